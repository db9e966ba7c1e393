// The data module on connections that are not open: the error table code by code, the notices,
// the offer of recovery, and the image lists and skins from the images folder.
#include <QImage>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "platform/base/paths.h"
#include "shell/core/DataModule.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/Z5Form.h"
#include "shelltest.h"

namespace zorv {
namespace {

using testing::ShellTest;

class ShellDataModule : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    Neighbours().StartDBSelect = [this](int mode) {
      loginModes.push_back(mode);
      return 2;
    };
    answerBox = [](const ui::MessageBoxParams& p) -> std::optional<int> {
      // The recovery question is declined; everything else is read and closed.
      return p.buttons.size() == 2 && p.buttons[1].result == 1 ? 1 : ui::mrOk;
    };
  }
  void TearDown() override {
    delete DM;
    DM = nullptr;
    ShellTest::TearDown();
  }
  std::vector<int> loginModes;
};

TEST_F(ShellDataModule, ErrorsCodeByCode) {
  enum Handler { Pro, Work };
  const auto pro = TDataBaseType::dbtPro, work = TDataBaseType::dbtWork;
  struct Case {
    Handler handler;
    TDataBaseType type;
    uint32_t code;
    const char* box;  // "" = no box
    ui::MessageIcon icon;
    const char* logged;
    bool login;
  } cases[] = {
      {Pro, pro, 5, "Необходимо выполнить востановление серверной части", ui::MessageIcon::Question, "ZrvCnnProError N:5 msg", false},
      {Pro, work, 9729, "Необходимо выполнить восстановление базы данных", ui::MessageIcon::Question, "ZrvCnnProError N:9729 msg", false},
      {Pro, pro, 10054, "Нет соединения с сервером.", ui::MessageIcon::Warning, "", true},
      {Pro, pro, 0x80040010, "Нет соединения с сервером.", ui::MessageIcon::Warning, "", true},
      {Pro, pro, 0x800484D6, "Соединение прервано администратором на сервере", ui::MessageIcon::Warning, "", true},
      {Pro, pro, 0x80047537, "msg", ui::MessageIcon::Warning, "", false},
      {Pro, pro, 42, "msg", ui::MessageIcon::Warning, "", false},
      {Work, work, 1273, "Необходимо выполнить восстановление базы данных", ui::MessageIcon::Question, "", false},
      {Work, work, 10054, "", ui::MessageIcon::None, "", false},
      {Work, work, 0x80040010, "", ui::MessageIcon::None, "", false},
      {Work, work, 0x80047537, "", ui::MessageIcon::None, "", false},
      {Work, work, 0x800484D6, "src\nmsg", ui::MessageIcon::Error, "", false},
      {Work, work, 42, "src\nmsg", ui::MessageIcon::Error, "", false},
  };
  DM = new TDM();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.handler) + " " + std::to_string(c.code));
    boxes.clear();
    loginModes.clear();
    std::filesystem::remove(dir / "state/zorv5/Errors.log");
    if (c.handler == Pro)
      DM->ZrvCnnPro.OnError(DM->ZrvCnnPro, c.type, c.code, "src", "msg");
    else
      DM->ZrvCnn.OnError(DM->ZrvCnn, c.type, c.code, "src", "msg");
    if (*c.box) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(U(boxes[0].text), c.box);
      EXPECT_EQ(boxes[0].icon, c.icon);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    if (*c.logged) {
      EXPECT_NE(ErrorLog().find(c.logged), std::string::npos) << U(ErrorLog());
    } else {
      EXPECT_EQ(ErrorLog(), "");
    }
    EXPECT_EQ(loginModes, c.login ? std::vector<int>{1} : std::vector<int>{});
    if (c.handler == Work) {
      EXPECT_EQ(DM->LastErrorCode, c.code);
      EXPECT_EQ(DM->LastErrorText, "msg");
    }
  }
}

TEST_F(ShellDataModule, NoticesOfTheSystemConnectionAreFilteredByTheirCode) {
  DM = new TDM();
  std::vector<std::string> cards;
  Neighbours().EnterpriseNotice = [&](const std::string& text) {
    cards.push_back(text);
    return true;
  };
  DM->ZrvCnnPro.OnServerMessage(DM->ZrvCnnPro, " 1001 service");
  DM->ZrvCnnPro.OnServerMessage(DM->ZrvCnnPro, "7000");
  EXPECT_TRUE(boxes.empty());
  DM->ZrvCnnPro.OnServerMessage(DM->ZrvCnnPro, "Backup 1001 done");
  DM->ZrvCnn.OnServerMessage(DM->ZrvCnn, "1001 service");
  ASSERT_EQ(boxes.size(), 2u) << "a code inside the text, and any notice of the work connection, are shown";
  EXPECT_EQ(boxes[1].icon, ui::MessageIcon::Warning);
  DM->ZrvCnnPro.OnServerMessage(DM->ZrvCnnPro, "CreateEnterprise:50");
  EXPECT_EQ(cards, (std::vector<std::string>{"CreateEnterprise:50"}));
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(ShellDataModule, RecoveryLeavesExclusiveModeAndReopensTheDatabasesWhateverTheLock) {
  DM = new TDM();
  std::vector<std::string> calls;
  ShellNeighbours& n = Neighbours();
  bool modal = false;
  n.SetModal = [&](bool on, int32_t) {
    calls.push_back(on ? "modal" : "end");
    return modal;
  };
  n.ReleaseDatabases = [&] { calls.push_back("release"); };
  n.ReopenDatabases = [&] { calls.push_back("reopen"); };
  n.StartRecover = [&](const RecoveryRequest&) {
    calls.push_back("recover");
    return RecoveryOutcome{};
  };
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return 0; };  // "Выполнить", "Ок"

  DM->OfferRecovery(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"modal"})) << "exclusive mode refused: nothing released";
  EXPECT_EQ(U(boxes.back().text), "Данный режим требует монопольной работы\r\nЗакройте лишние окна.");

  calls.clear();
  modal = true;
  DM->OfferRecovery(false);  // the server is not there: the lock is refused
  EXPECT_EQ(calls, (std::vector<std::string>{"modal", "release", "reopen", "end"}));
  EXPECT_EQ(U(boxes.back().text), "Не удалось заблокировать монопольно");
}

// A connection error met by a script thread's request: the thread hands the notice over and goes
// on; the windows, the message and the login are the UI thread's.
TEST_F(ShellDataModule, NoticesOfAnotherThreadRunOnTheUiThread) {
  DM = new TDM();
  std::thread::id loginOn, boxOn;
  Neighbours().StartDBSelect = [&](int mode) {
    loginOn = std::this_thread::get_id();
    loginModes.push_back(mode);
    return 2;
  };
  answerBox = [&](const ui::MessageBoxParams&) -> std::optional<int> {
    boxOn = std::this_thread::get_id();
    return ui::mrOk;
  };
  std::thread script([] {
    DM->ZrvCnnPro.OnError(DM->ZrvCnnPro, TDataBaseType::dbtPro, 10054, "src", "msg");
    DM->ZrvCnnPro.OnServerMessage(DM->ZrvCnnPro, "notice");
  });
  script.join();
  EXPECT_TRUE(loginModes.empty()) << "nothing ran on the script's thread";
  EXPECT_TRUE(boxes.empty());
  (void)QTest::qWaitFor([&] { return boxes.size() >= 2; }, 5000);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(U(boxes[0].text), "Нет соединения с сервером.");
  EXPECT_EQ(boxes[1].text, "notice");
  EXPECT_EQ(loginModes, std::vector<int>{1});
  EXPECT_EQ(loginOn, std::this_thread::get_id());
  EXPECT_EQ(boxOn, std::this_thread::get_id());
}

// The loss met inside a modal window (its own request, or a timer's, failing): that window's loop
// returns only after the handler, so the login waits for it; meanwhile the same loss reported again
// (the failing request going on, a script thread's request) shows neither a second message nor a
// second login. A loss after the login is told again.
TEST_F(ShellDataModule, ALossMetInsideAModalWindowIsToldOnceAndTheLoginComesAfterItsLoop) {
  DM = new TDM();
  auto lost = [] { DM->ZrvCnnPro.OnError(DM->ZrvCnnPro, TDataBaseType::dbtPro, 10054, "src", "msg"); };
  auto told = [&] {
    return std::count_if(boxes.begin(), boxes.end(), [](const ui::MessageBoxParams& b) {
      return U(b.text) == "Нет соединения с сервером.";
    });
  };
  auto* form = new TZ5Form();
  bool loginInsideLoop = true;
  QTimer::singleShot(0, form, [&] {
    lost();
    lost();
    loginInsideLoop = !loginModes.empty();
  });
  form->ShowModal();
  delete form;
  EXPECT_FALSE(loginInsideLoop);
  EXPECT_TRUE(LostConnectionRunning());
  lost();
  // What the window's owner shows on its way out is the session before's too: closed, not in the
  // login's way.
  TZ5Form late;
  late.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !LostConnectionRunning(); }, 10000));
  EXPECT_EQ(told(), 1);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(loginModes, std::vector<int>{1});
  EXPECT_FALSE(late.isVisible());

  lost();
  EXPECT_EQ(told(), 2);
  EXPECT_EQ(loginModes, (std::vector<int>{1, 1}));
}

TEST_F(ShellDataModule, ImagesAndSkinsFromTheImagesFolder) {
  ActiveConfig.IMAGES_PATH = dir / "Imgs/";
  std::filesystem::create_directories(ActiveConfig.IMAGES_PATH);
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  red.setPixel(0, 0, qRgb(255, 0, 255));
  ASSERT_TRUE(red.save(QString::fromStdString(dir / "Imgs/small16.bmp"), "BMP")) << "found in any letter case";
  ASSERT_TRUE(red.save(QString::fromStdString(dir / "Imgs/Small18.bmp"), "BMP"));
  ASSERT_TRUE(red.save(QString::fromStdString(dir / "Imgs/MainFormBack.bmp"), "BMP"));
  DM = new TDM();
  EXPECT_EQ(qAlpha(DM->imgList[17].pixel(5, 5)), 0) << "missing: blank";
  EXPECT_EQ(DM->imgList[18].pixel(5, 5), qRgb(255, 0, 0)) << "the numbering goes on";
  EXPECT_EQ(qAlpha(DM->imgList[18].pixel(0, 0)), 0) << "fuchsia is transparent";
  EXPECT_EQ(DM->imgList[16].pixel(5, 5), qRgb(255, 0, 0));
  EXPECT_EQ(DM->toolImg[0].width(), 32);
  EXPECT_TRUE(DM->MainFormBack.has_value());
  EXPECT_FALSE(DM->ToolBarBack.has_value()) << "no background for that part";
  EXPECT_EQ(ErrorLog(), "");
  // The main window's own background is the one loaded.
  auto* main = new TfrmMainConsole();
  const QBrush back = main->MdiArea()->background();
  EXPECT_FALSE(back.texture().isNull()) << "the main window's background is painted";
  if (!back.texture().isNull()) {
    EXPECT_EQ(back.texture().toImage().pixel(5, 5), qRgb(255, 0, 0));
  }
  delete main;
}

// The pictures drawn at build time beside the programs: every one the tool bar (large and small)
// and the status bar use is there, each a picture on a transparent ground.
TEST_F(ShellDataModule, ThePictureOfEveryToolButtonAndStatusPanelIsBesideThePrograms) {
  ActiveConfig.IMAGES_PATH = base::joinPath(base::programFolder(), "Imgs/");
  DM = new TDM();
  auto drawn = [](const QImage& image) {
    int opaque = 0, clear = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ++(qAlpha(image.pixel(x, y)) ? opaque : clear);
    return opaque > 0 && clear > 0;
  };
  for (int i : {19, 15, 1, 2, 4, 3, 0, 5, 18, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 20})
    EXPECT_TRUE(drawn(DM->toolImg[size_t(i)])) << "Big" << i;
  for (int i : {29, 48, 45, 7, 11, 9, 15, 12, 80, 42, 27, 26, 28, 41, 21, 22, 23, 24, 31, 83, 49, 51, 52})
    EXPECT_TRUE(drawn(DM->imgList[size_t(i)])) << "Small" << i;
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
}  // namespace zorv
