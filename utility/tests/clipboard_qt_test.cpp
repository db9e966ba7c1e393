// The clipboard in a process with a Qt GUI application: the system clipboard in UTF-16.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QString>

#include <string>
#include <thread>

#include "trimbo.h"

namespace {

// "Привет, ёлка" in 1251 and in UTF-16.
const char* const kRussian1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xB8\xEB\xEA\xE0";
const QString kRussian = QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0");

TEST(TrimboClipboardQt, TextCrossesToTheSystemClipboardIn1251) {
  QClipboard* system = QGuiApplication::clipboard();
  ASSERT_EQ(ClipboardSetText(kRussian1251), 1);
  EXPECT_EQ(system->text(), kRussian);

  system->setText(kRussian);
  char buffer[64] = {};
  EXPECT_EQ(ClipboardGetSize(), static_cast<int>(std::string(kRussian1251).size()) + 1);
  ASSERT_EQ(ClipboardGetText(buffer, sizeof buffer - 1), 1);
  EXPECT_STREQ(buffer, kRussian1251);

  system->setText(QStringLiteral("abcdef"));
  ASSERT_EQ(ClipboardGetText(buffer, 3), 1);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(ClipboardGetSize(), 7);

  // A character the code page lacks comes out as '?'; the size counts what GetText stores.
  system->setText(QString::fromUtf8("a\xE2\x82\xAC" "b\xF0\x9F\x98\x80"));  // a, euro sign, b, emoji
  ASSERT_EQ(ClipboardGetText(buffer, sizeof buffer - 1), 1);
  EXPECT_STREQ(buffer, "a\x88" "b?");
  EXPECT_EQ(ClipboardGetSize(), 5);

  system->clear();
  EXPECT_EQ(ClipboardGetSize(), 0);
  EXPECT_EQ(ClipboardGetText(buffer, 10), 0);
}

// Counts the cross-thread calls delivered to the application object.
class MetaCallCounter : public QObject {
 public:
  int calls = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && event->type() == QEvent::MetaCall) ++calls;
    return false;
  }
};

TEST(TrimboClipboardQt, OtherThreadsAreServedOnTheGuiThread) {
  MetaCallCounter counter;
  qApp->installEventFilter(&counter);
  QEventLoop loop;
  int setResult = 0, getResult = 0;
  char buffer[32] = {};
  std::thread worker([&] {
    setResult = ClipboardSetText(kRussian1251);
    getResult = ClipboardGetText(buffer, sizeof buffer - 1);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  qApp->removeEventFilter(&counter);
  EXPECT_EQ(counter.calls, 2);  // the set and the get ran on this thread
  EXPECT_EQ(setResult, 1);
  EXPECT_EQ(getResult, 1);
  EXPECT_STREQ(buffer, kRussian1251);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), kRussian);
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
