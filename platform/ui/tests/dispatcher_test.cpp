#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/ui/dialogs.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/messages.h"
#include "platform/ui/windowids.h"
#include "scriptthread.h"
#include "watchdog.h"

namespace zorv::ui {
namespace {

using namespace std::chrono_literals;

using test::Watchdog;

// Runs the event loop until `done` holds (bounded by the watchdog of the test).
template <class F>
void spinUntil(F done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(Dispatcher, ServesSendsFromWorkersInOrderWhileAModalDialogRuns) {
  Watchdog watchdog(120s);
  constexpr int kThreads = 4, kPerThread = 2500;
  std::vector<std::vector<int>> served(kThreads);  // touched on the UI thread only
  std::atomic<int> wrongThread{0}, refused{0}, finished{0}, fromDialog{0}, nested{0};
  std::vector<std::thread> workers;

  QDialog dialog;
  QTimer dialogSends;  // the dialog itself keeps sending while it is up
  QObject::connect(&dialogSends, &QTimer::timeout, [&] {
    send([&] { ++fromDialog; });
    if (finished == kThreads) dialog.accept();
  });
  QTimer::singleShot(0, &dialog, [&] {
    dialogSends.start(1);
    for (int t = 0; t < kThreads; ++t)
      workers.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          bool ok = send([&, t, i] {
            if (!isUiThread()) ++wrongThread;
            served[t].push_back(i);
            // One request opens a dialog of its own; the others go on inside it.
            if (t == 0 && i == 100) {
              QDialog inner;
              QTimer::singleShot(20, &inner, [&] { inner.accept(); });
              runModal(inner);
              ++nested;
            }
            // Another opens a message box, closed as by Esc.
            // The inner dialog above may be open on top of the box or the box on top of it, so
            // look for the box itself rather than whatever modal window is on top.
            if (t == 1 && i == 200) {
              std::function<void()> closeBox = [&closeBox] {
                for (QWidget* w : QApplication::topLevelWidgets())
                  if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    box->close();
                    return;
                  }
                QTimer::singleShot(5, closeBox);
              };
              QTimer::singleShot(20, closeBox);
              MessageBoxParams box;
              box.text = "?";
              box.buttons = {okButton(), cancelButton()};
              if (messageBox(box) == mrCancel) ++nested;
            }
          });
          if (!ok) ++refused;
        }
        ++finished;
      });
  });
  EXPECT_EQ(runModal(dialog), QDialog::Accepted);
  for (auto& w : workers) w.join();

  EXPECT_EQ(wrongThread, 0);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(nested, 2);
  EXPECT_GT(fromDialog, 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(served[t].size(), size_t(kPerThread)) << "thread " << t;
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(served[t][i], i) << "thread " << t;
  }
}

TEST(Dispatcher, SendOnTheUiThreadRunsAtOnceAndPassesExceptionsBack) {
  int ran = 0;
  EXPECT_TRUE(send([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(sendFor([] { return 42; }, -1), 42);

  Watchdog watchdog(60s);
  std::atomic<bool> caught{false}, done{false};
  std::thread worker([&] {
    try {
      send([] { throw std::runtime_error("from the UI thread"); });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "from the UI thread";
    }
    done = true;
  });
  spinUntil([&] { return done.load(); });
  worker.join();
  EXPECT_TRUE(caught);
}

// A test's script thread may start asking long after the UI thread began to serve it (a loaded
// machine, a sanitizer build): its requests are answered whenever they come, and the wait ends
// with the thread.
TEST(Dispatcher, AScriptThreadThatAsksLateIsStillAnswered) {
  Watchdog watchdog(60s);
  for (auto delay : {0ms, 300ms}) {
    const bool onUiThread = test::OnScriptThread([delay] {
      std::this_thread::sleep_for(delay);
      return sendFor([] { return isUiThread(); }, false);
    });
    EXPECT_TRUE(onUiThread) << "asked after " << delay.count() << " ms";
  }
}

TEST(Dispatcher, PostedRequestCompletesAndItsWaitIsBounded) {
  Watchdog watchdog(60s);
  std::shared_ptr<Completion> completion;
  std::atomic<bool> timedOut{false}, ranLater{false}, waited{false};
  std::thread worker([&] {
    completion = post([&] { ranLater = isUiThread(); });
    // The UI thread serves nothing until this wait has ended.
    timedOut = !completion->wait(10ms);
    waited = true;
  });
  while (!waited) std::this_thread::sleep_for(1ms);
  worker.join();
  EXPECT_TRUE(timedOut);
  EXPECT_FALSE(completion->done());
  // On the UI thread a wait serves the queue instead of blocking.
  EXPECT_TRUE(completion->wait(0ms));
  EXPECT_TRUE(ranLater);
  EXPECT_EQ(completion->error(), nullptr);
}

TEST(Dispatcher, WithoutUiThreadSendsAreRefusedAndQueuedRequestsCancelled) {
  Watchdog watchdog(60s);
  std::shared_ptr<Completion> queued = post([] {});
  unbindUiThread();
  EXPECT_TRUE(queued->cancelled());
  EXPECT_FALSE(hasUiThread());
  bool sent = true;
  std::thread worker([&] { sent = send([] {}); });
  worker.join();
  EXPECT_FALSE(sent);
  EXPECT_TRUE(post([] {})->cancelled());
  bindUiThread();
  EXPECT_TRUE(hasUiThread());
  EXPECT_TRUE(isUiThread());
}

TEST(WindowIds, MessagesReachTheWindowByNumberUntilItGoes) {
  Watchdog watchdog(60s);
  auto* widget = new QWidget;
  std::vector<uint32_t> seen;
  WindowId id = registerWindow(widget, 7, [&](uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
    seen.push_back(m);
    return intptr_t(w) + l;
  });
  ASSERT_NE(id, 0u);
  EXPECT_EQ(findWindow(id, 7), widget);
  EXPECT_EQ(findWindow(id, 8), nullptr);
  EXPECT_EQ(windowIdOf(widget), id);

  intptr_t answer = 0;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = sendMessage(id, msg::HostRequest, 40, 2);
    done = true;
  });
  spinUntil([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(answer, 42);
  EXPECT_TRUE(postMessage(id, msg::CloseScriptWindow));
  processRequests();
  EXPECT_EQ(seen, (std::vector<uint32_t>{msg::HostRequest, msg::CloseScriptWindow}));

  delete widget;
  EXPECT_FALSE(isWindow(id));
  EXPECT_EQ(findWindow(id), nullptr);
  EXPECT_EQ(windowIdOf(widget), 0u);
  EXPECT_EQ(sendMessage(id, msg::HostRequest, 1, 1), 0);
  EXPECT_FALSE(postMessage(id, msg::HostRequest));
  // No window at all (a main window not made yet): the answer reads as 0.
  EXPECT_EQ(sendMessage(0, msg::HostRequest, 1, 1), 0);
}

TEST(Dialogs, HooksAnswerMessageBoxesAndModalDialogs) {
  MessageBoxParams seen;
  auto previous = setMessageBoxHook([&](const MessageBoxParams& params) -> std::optional<int> {
    seen = params;
    return mrNo;
  });
  MessageBoxParams params;
  params.caption = "\xC2\xCE\xCF\xD0\xCE\xD1";  // "ВОПРОС"
  params.text = "?";
  params.buttons = {yesButton(), noButton()};
  params.icon = MessageIcon::Question;
  EXPECT_EQ(messageBox(params), mrNo);
  EXPECT_EQ(seen.caption, params.caption);
  ASSERT_EQ(seen.buttons.size(), 2u);
  EXPECT_EQ(seen.buttons[1].caption, "\xCD\xE5\xF2");
  setMessageBoxHook(previous);

  // Without a message-box hook the real box runs, answered by the modal hook.
  auto previousModal = setModalHook([](QDialog&) -> std::optional<int> { return mrYes; });
  EXPECT_EQ(messageBox(params), mrYes);
  QDialog dialog;
  EXPECT_EQ(runModal(dialog), mrYes);
  setModalHook(previousModal);

  // A real box closed by Esc answers its escape button.
  params.escapeButton = 1;
  QTimer::singleShot(0, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  EXPECT_EQ(messageBox(params), mrNo);
}

// Every box is wide and high enough for its text at the box's own font, with room to the edges.
TEST(Dialogs, TheBoxHoldsItsTextWithAMargin) {
  struct Shown {
    QRect box, label;
    QString text;
    QFont font;
  } shown;
  auto previous = setModalHook([&](QDialog& d) -> std::optional<int> {
    d.show();
    QApplication::processEvents();
    auto* label = d.findChild<QLabel*>("qt_msgbox_label");
    if (!label) return mrCancel;
    shown = {d.rect(), QRect(label->mapTo(&d, label->contentsRect().topLeft()), label->contentsRect().size()),
             label->text(), label->font()};
    return mrOk;
  });
  const std::string longWord = "/home/user/" + std::string(150, 'x') + ".pdf";
  const struct Case {
    const char* what;
    std::string text;
    MessageIcon icon;
  } cases[] = {
      {"one line", "\xD1\xEE\xF5\xF0\xE0\xED\xE5\xED\xE8\xE5 \xE2 \xE0\xF0\xF5\xE8\xE2 "
                   "\xE2\xFB\xEF\xEE\xEB\xED\xE5\xED\xEE.",  // "Сохранение в архив выполнено."
       MessageIcon::Information},
      {"no icon", "Record not found!", MessageIcon::None},
      {"lines", "first line\nsecond, a longer line\n\tthird", MessageIcon::Warning},
      {"wrapped", std::string(40, ' ') + "a text of a message that goes on and on, and on again, to make it wrap "
                  "somewhere along the line, perhaps twice or more than that, and then once more",
       MessageIcon::Question},
      {"a long file name", "Cannot write " + longWord, MessageIcon::Error},
  };
  for (const Case& c : cases) {
    shown = {};
    MessageBoxParams params;
    params.text = c.text;
    params.icon = c.icon;
    EXPECT_EQ(messageBox(params), mrOk) << c.what;
    ASSERT_FALSE(shown.label.isEmpty()) << c.what;
    const QRect needed = QFontMetrics(shown.font).boundingRect(QRect(QPoint(0, 0), QSize(shown.label.width(), 1 << 20)),
                                                               Qt::TextWordWrap | Qt::TextExpandTabs, shown.text);
    EXPECT_LE(needed.width(), shown.label.width()) << c.what;
    EXPECT_LE(needed.height(), shown.label.height()) << c.what;
    EXPECT_TRUE(shown.box.adjusted(5, 5, -5, -5).contains(shown.label)) << c.what;
  }
  setModalHook(previous);
}

}  // namespace
}  // namespace zorv::ui
