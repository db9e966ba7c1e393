// The shell's smaller windows: the diagnostics window's report-environment file (golden, every
// value escaped) and its kill button, the enterprise properties from the shell's script session and
// from a console window's script, the notepad, the notice viewer with its rich-text reader, the
// about window's version text, the splash, the view settings and the shortcut dialog.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QInputDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTextBrowser>
#include <QTreeWidget>
#include <fstream>
#include <thread>

#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/keys.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/GControls.h"
#include "shell/core/MainActions.h"
#include "shell/core/QtText.h"
#include "shell/core/RtfReader.h"
#include "shell/core/ShellStart.h"
#include "shell/core/TreeStart.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fAbout.h"
#include "shell/core/fDebug.h"
#include "shell/core/fNotepad.h"
#include "shell/core/fProperties.h"
#include "shell/core/fSettings.h"
#include "mainwindow.h"
#include "scriptsession.h"

namespace zorv {
namespace {

using testing::MainWindowTest;
using testing::ScriptSessionTest;

std::string Golden(const char* name) {
  std::ifstream in(std::string(ZORV_SHELL_GOLDEN) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Answers the next modal dialog with `result` after `look` has seen it.
void AnswerDialogs(std::function<int(QDialog&)> look) {
  ui::setModalHook([look](QDialog& d) -> std::optional<int> { return look(d); });
}

class ShellWindows : public testing::ShellTest {
protected:
  void TearDown() override {
    ui::setModalHook(nullptr);
    ShellTest::TearDown();
  }
};

TEST_F(ShellWindows, TheReportEnvironmentFileHasItsSevenLinesWithEveryValueEscaped) {
  TReporterValues v;
  v.iduser = "{5D1A6C2E-0000-4000-8000-000000000001}";
  v.login = "O'Brien & Co";
  v.fio = W("Иванов <script>");
  v.guid = "{5D1A6C2E-0000-4000-8000-0000000000DB}";
  v.typetune = "T";
  v.basePath = "/not/written/";
  v.proFileName = "/srv/zorv/PRO/zorv5pro.dbc";
  v.databaseFileName = W("C:\\DEMO\\\"Склад\"\\zorv5.dbc");
  EXPECT_EQ(ReporterXml(v), Golden("ZorvReporter.xml"));
}

TEST_F(ShellWindows, TheDiagnosticsWindowWritesTheTestFileAndAsksBeforeItEndsTheProgram) {
  ActiveConfig.UserId = "{5D1A6C2E-0000-4000-8000-000000000001}";
  ActiveConfig.SERVER_USER = "ADMIN";
  ActiveConfig.DB_PRO_PATH = "/srv/pro/";
  ShowDebugWindow();
  ASSERT_TRUE(DebugWindowShown());
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "frmDebug") window = w;
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->frameGeometry().center(), ui::screenWorkArea(window).center()) << "centred on the screen";
  window->findChild<QPushButton*>("Button3")->click();
  EXPECT_EQ(dir.read("config/zorv5/ZorvReporter.xml"), ReporterXml(DefaultReporterValues()));
  EXPECT_NE(dir.read("config/zorv5/ZorvReporter.xml").find("ProFileName=\"/srv/pro/zorv5pro.dbc\""), std::string::npos);

  // The open-file count is on the fourth tab.
  EXPECT_TRUE(window->findChild<QTabBar*>("PageLoad")->tabText(3).startsWith(Q(W("Открытые файлы: "))));
  EXPECT_FALSE(LoadedModules().empty());

  answerBox = [](const ui::MessageBoxParams&) { return ui::mrNo; };
  window->findChild<QPushButton*>("Button4")->click();
  ASSERT_EQ(boxes.size(), 1u) << "the kill button asks first";
  EXPECT_FALSE(QuitRequested);
  CloseDebugWindow();
  EXPECT_FALSE(DebugWindowShown());
}

// The test file that cannot be written is told in Russian, with the file's name and why; the
// system's own words go to the log.
TEST_F(ShellWindows, TheDiagnosticsWindowSaysInRussianWhyItsTestFileCannotBeWritten) {
  std::filesystem::create_directories(dir / "config/zorv5/ZorvReporter.xml/kept");
  ShowDebugWindow();
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "frmDebug") window = w;
  ASSERT_NE(window, nullptr);
  boxes.clear();
  window->findChild<QPushButton*>("Button3")->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Не удалось записать файл " + ReporterXmlPath() + ": на этом месте папка.");
  EXPECT_NE(ErrorLog().find("TfrmDebug.Button3Click: "), std::string::npos) << "the system's words are in the log";
  EXPECT_TRUE(std::filesystem::is_directory(dir / "config/zorv5/ZorvReporter.xml/kept"));
  CloseDebugWindow();
}

// With no desktop opener on the machine the user is told in Russian what could not be opened; the
// system's words go to the log.
TEST_F(ShellWindows, AFileWithNoProgramToOpenItIsToldInRussian) {
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir / "empty").c_str(), 1);
  // The name in the system's text, and as the disk spells it (the help menu's files).
  for (const std::string& name : {W(dir / "Справка/Прочти.txt"), dir / "Справка/Прочти.txt"}) {
    boxes.clear();
    const bool opened = OpenWithDesktop(name);
    EXPECT_FALSE(opened);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(U(boxes[0].text), "Не удалось открыть " + (dir / "Справка/Прочти.txt") + ": не найдена программа для его открытия.");
  }
  setenv("PATH", path.c_str(), 1);
  EXPECT_NE(ErrorLog().find("OpenWithDesktop: "), std::string::npos);
}

// The test panel's labels fill their edits again from the session; "<--" offers the folder choice
// from where its row says, a folder chosen replaces the edit, a cancelled choice leaves it. The
// modules tab lists code only, not the fonts and caches also mapped into the process.
TEST_F(ShellWindows, TheDiagnosticsTestPanelRefillsByItsLabelsAndChoosesFolders) {
  ActiveConfig.DB_PRO_PATH = dir / "pro/";
  ActiveConfig.DbFolder = dir / "db/";
  for (const char* sub : {"pro", "db", "res", "chosen"}) std::filesystem::create_directories(dir / sub);
  ShowDebugWindow();
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "frmDebug") window = w;
  ASSERT_NE(window, nullptr);
  auto edit = [&](const char* name) { return window->findChild<QLineEdit*>(name); };
  auto label = [&](const char* text) -> QLabel* {
    for (QLabel* l : window->findChildren<QLabel*>())
      if (l->text() == text) return l;
    return nullptr;
  };
  edit("PRO_FILE_NAME")->setText("typed");
  ASSERT_NE(label("PRO_FILE_NAME"), nullptr);
  QTest::mouseClick(label("PRO_FILE_NAME"), Qt::LeftButton);
  EXPECT_EQ(FromQ(edit("PRO_FILE_NAME")->text()), DefaultReporterValues().proFileName);
  edit("RESERVED_DB_PATH")->setText("kept");
  QTest::mouseClick(label("RESERVED_DB_PATH"), Qt::LeftButton);
  EXPECT_EQ(edit("RESERVED_DB_PATH")->text(), "kept") << "a reserve path's label fills nothing";

  struct Case {
    const char* button;
    const char* edit;
    std::string start;
    bool choose;
  } cases[] = {{"Button10", "PRO_FILE_NAME", dir / "pro", true},
               {"Button11", "DATABASE_FILENAME", dir / "db", false},
               {"Button12", "RESERVED_DB_PATH", dir / "res", true}};
  edit("RESERVED_DB_PATH")->setText(QString::fromStdString(dir / "res"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const QString before = edit(c.edit)->text();
    std::string startedAt;
    AnswerDialogs([&](QDialog& d) {
      auto& files = static_cast<QFileDialog&>(d);
      startedAt = FromQ(files.directory().absolutePath());
      if (!c.choose) return int(QDialog::Rejected);
      files.selectFile(QString::fromStdString(dir / "chosen"));
      return int(QDialog::Accepted);
    });
    auto* button = window->findChild<QPushButton*>(c.button);
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(startedAt, c.start);
    if (c.choose) EXPECT_EQ(FromQ(edit(c.edit)->text()), dir / "chosen/");
    else EXPECT_EQ(edit(c.edit)->text(), before);
  }
  CloseDebugWindow();

  const std::vector<std::string> modules = LoadedModules();
  EXPECT_NE(std::find(modules.begin(), modules.end(), std::filesystem::read_symlink("/proc/self/exe").string()),
            modules.end());
  for (const std::string& m : modules) {
    std::ifstream in(m, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "\x7F" "ELF") << m;
  }
}

class ShellScriptWindows : public ScriptSessionTest {
protected:
  void SetUp() override {
    ScriptSessionTest::SetUp();
    Load("shellwin");
  }
  void TearDown() override {
    ui::setModalHook(nullptr);
    Ext.DReadKey = nullptr;
    ScriptSessionTest::TearDown();
  }
  static std::string Shared(const char* name) { return testing::SharedText(name); }
};

TEST_F(ShellScriptWindows, PropertiesShowThePeriodOfTheShellsSessionAndTheRolesName) {
  ActiveConfig.DB_WORK_NAME = W("Демонстрационное предприятие");
  ActiveConfig.SERVER_USER = "ADMIN";
  ActiveConfig.RoleName = W("Кладовщик");
  ActiveConfig.DbFolder = "/srv/zorv/DEMO/";
  std::map<std::string, QString> shown;
  AnswerDialogs([&](QDialog& d) {
    for (const char* name : {"Label6", "Label7", "Label8", "Label10"}) shown[name] = d.findChild<QLabel*>(name)->text();
    shown["Memo1"] = d.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    return 1;
  });
  EXPECT_EQ(ShowEntProperties(nullptr), "01.01.2024");
  EXPECT_EQ(shown["Label10"], "01.01.2024");
  EXPECT_EQ(shown["Label6"], Q(W("Демонстрационное предприятие")));
  EXPECT_EQ(shown["Label7"], "ADMIN");
  EXPECT_EQ(shown["Label8"], Q(W("Кладовщик"))) << "the role's name, not the user's";
  EXPECT_EQ(shown["Memo1"], "/srv/zorv/DEMO/");
  EXPECT_EQ(PeriodText("2024"), "2024");
}

struct ReadKeyFake {
  static inline std::vector<std::pair<int32_t, std::string>> keys;
  static inline std::thread script;
  // The console's script answers on a thread of its own, as the bridge's key queue would.
  static int32_t DReadKey(DynVMSession*, int32_t key, const char* name) {
    keys.emplace_back(key, name ? name : "");
    if (key == -2015) script = std::thread([] { SharedDataSet("ReportGuidIDS", "15.03.2025"); });
    return 1;
  }
};

TEST_F(ShellScriptWindows, PropertiesAskAConsoleWindowsScriptThroughTheBridge) {
  QString period;
  AnswerDialogs([&](QDialog& d) {
    period = d.findChild<QLabel*>("Label10")->text();
    return 1;
  });
  ActiveConfig.RoleName = "R";
  EXPECT_EQ(ShowEntProperties(vm), "") << "without the bridge's DReadKey nothing is asked";
  EXPECT_TRUE(period.isEmpty()) << "and no dialog stays";
  EXPECT_NE(ErrorLog().find("fProperties.ShowEntProperties"), std::string::npos);

  ReadKeyFake::keys.clear();
  Ext.DReadKey = &ReadKeyFake::DReadKey;
  EXPECT_EQ(ShowEntProperties(vm), "15.03.2025");
  ReadKeyFake::script.join();
  EXPECT_EQ(period, "15.03.2025");
  EXPECT_EQ(ReadKeyFake::keys, (std::vector<std::pair<int32_t, std::string>>{{-2015, "GetDBEGPERIOD"}, {1, ""}}));
}

TEST_F(ShellScriptWindows, TheAboutWindowsVersionTakesTheServicePackMonthFromTheScripts) {
  ActiveConfig.VerVer = "ZORV 5 [SP0] build";
  base::RegistryHive machine(dir / "machine.reg");
  machine.setString(ShellRegistryKey(), "SP", "0");
  EXPECT_EQ(U(AboutVersionText()), "RV 5 [SP0] \nДата выпуска: Октябрь 2007");
  machine.setString(ShellRegistryKey(), "SP", "3");
  EXPECT_EQ(U(AboutVersionText()), "RV 5 [SP0] \nПакет обновления №3 (Март 2025)");
}

TEST_F(ShellScriptWindows, RunBlueFunctionHandsBackTheTextTheScriptLeft) {
  Ext.dynvmRunThread = &dynvmRunThread;
  EXPECT_EQ(RunBlueFunction("x\"y"), "blue:x\"y") << "the parameters reach the script as one literal";
  EXPECT_EQ(Shared("ZORV5MAIN"), "x\"y|||Y");
  EXPECT_EQ(RunBlueFunction("num"), "") << "a number is no text";
  EXPECT_EQ(ErrorLog().find("RunBlueFunction"), std::string::npos) << U(ErrorLog());
  // A script that fails hands back nothing and says why: its thread has no caller to report to.
  EXPECT_EQ(RunBlueFunction("fail"), "");
  EXPECT_NE(ErrorLog().find("RunBlueFunction: BASE/1084 Argument error: /"), std::string::npos) << U(ErrorLog());
  Ext.dynvmRunThread = nullptr;
}

TEST_F(ShellScriptWindows, AModuleFormsParametersAreOneArrayOrNothing) {
  struct Case {
    const char* params;
    bool array;
  } cases[] = {{"\"a\", 1", true},       {"{\"a\", 1}", true}, {"  {1}", true},
               {"1}, Quit(), {2", false}, {"{1} + {2}", false}, {"{1}; Quit()", false}};
  for (const Case& c : cases) {
    VMItem* item = ParametersArray(c.params);
    EXPECT_EQ(item != nullptr, c.array) << c.params;
    if (item) xItemRelease(vm, item);
  }
}

TEST_F(ShellWindows, TheNoticeViewerAndItsRichText) {
  EXPECT_EQ(U(ViewRtfCaption("upgrade.rtf")), "Импорт данных их ЗОРВ-5");
  EXPECT_EQ(U(ViewRtfCaption("Upgrade_ZO.rtf")), "Импорт данных их ЗОРВ-ОФИС");
  EXPECT_EQ(U(ViewRtfCaption("UPGRADEZ4.RTF")), "Импорт данных их ЗОРВ-4");
  EXPECT_EQ(U(ViewRtfCaption("docs\\upgrade.rtf")), "Импорт данных их ЗОРВ-4") << "the whole name is compared";

  int asked = 0;
  AnswerDialogs([&](QDialog&) {
    ++asked;
    return 2;
  });
  ActiveConfig.README_PATH = dir.path() + "/readme/";
  EXPECT_EQ(StartViewRtf("upgrade.rtf"), 1) << "no such file: go on";
  EXPECT_EQ(asked, 0);
  dir.write("readme/upgrade.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\b \\'cf\\'f0\\'e8\\b0 m\\par x}");
  QString text;
  AnswerDialogs([&](QDialog& d) {
    text = d.findChild<QTextBrowser*>("re1")->toPlainText();
    EXPECT_EQ(d.windowTitle(), Q(W("Импорт данных их ЗОРВ-5")));
    return 2;
  });
  EXPECT_EQ(StartViewRtf("upgrade.rtf"), 2);
  EXPECT_EQ(text, Q(W("Приm")) + "\nx");

  struct Case {
    const char* rtf;
    const char* html;  // inside <body>
  } cases[] = {
      {"{\\rtf1 a\\par b}", "a<br>b"},
      {"{\\rtf1{\\colortbl;\\red0;}{\\*\\generator X;}plain}", "plain"},
      {"{\\rtf1\\i it\\i0  no}", "<i>it</i> no"},
      {"{\\rtf1 \\u1046?x}", "Жx"},
      {"{\\rtf1 a<b&c}", "a&lt;b&amp;c"},
      {"{\\rtf1 \\{\\}\\\\}", "{}\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(RtfToHtml(c.rtf), std::string("<html><body>") + c.html + "</body></html>") << c.rtf;
}

TEST_F(ShellWindows, TheSplashAndTheViewSettingsValues) {
  ActiveConfig.IMAGES_PATH = dir.path() + "/images";
  ShowSplash();
  EXPECT_FALSE(SplashShown()) << "no Logo.bmp";
  EXPECT_NE(QApplication::overrideCursor(), nullptr) << "but the hourglass";
  HideSplash();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  EXPECT_EQ(PanelsSettingText(true, 12, true), std::string("0") + char(12) + "01");
  EXPECT_EQ(PanelsSettingText(false, 14, false), std::string("1") + char(14) + "00");
  EXPECT_EQ(U(ScaleLabel(10)), "нет");
  EXPECT_EQ(ScaleLabel(12), "x1.2");
  EXPECT_EQ(ScaleLabel(16), "x1.6");
}

class ShellSettingsWindows : public MainWindowTest {
protected:
  void TearDown() override {
    ui::setModalHook(nullptr);
    MainWindowTest::TearDown();
  }
  // A notepad on a file holding `text`, "1" typed into it; null when none opened.
  QPointer<TfrmNotepad> NotepadWithTyping(const std::string& name, const std::string& text) {
    dir.write(name, text);
    StartNotepad(dir / name, "", false, false);
    QPointer<TfrmNotepad> pad = qobject_cast<TfrmNotepad*>(main->ActiveMdiChild());
    if (pad) QTest::keyClicks(pad->Memo(), "1");
    boxes.clear();
    return pad;
  }
};

// A notice chosen from "Readme" in a folder named in Russian letters reaches the desktop's opener
// as the disk names it.
TEST_F(ShellSettingsWindows, TheHelpMenusFileGoesToTheDesktopAsTheDiskNamesIt) {
  dir.write("Справка/Прочти.txt", "x");
  ActiveConfig.README_PATH = W(dir / "Справка/");
  std::vector<std::string> opened;
  SetDesktopOpenerForTests([&opened](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  AnswerDialogs([this](QDialog& d) {
    auto& files = static_cast<QFileDialog&>(d);
    files.selectFile(QString::fromStdString(dir / "Справка/Прочти.txt"));
    return int(QDialog::Accepted);
  });
  main->Actions()["actHelpReadme"]->trigger();
  SetDesktopOpenerForTests(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], dir / "Справка/Прочти.txt");
  EXPECT_TRUE(base::fileExists(opened[0]));
}

TEST_F(ShellSettingsWindows, TheViewSettingsSaveWhatTheyShowHoweverTheyAreClosed) {
  AnswerDialogs([](QDialog& d) {
    d.findChild<QSlider*>("trScale")->setValue(12);
    d.findChild<QCheckBox*>("ch1")->setChecked(true);
    d.findChild<QCheckBox*>("ch4")->setChecked(true);
    return ui::mrCancel;  // the close box
  });
  EXPECT_FALSE(StartViewSettings());
  EXPECT_EQ(ReadRegValue("PanelsSetting", kRootUser, kKeyShell, ""), std::string("0") + char(12) + "01");
  EXPECT_EQ(ReadRegValue("PanelsVisible", kRootUser, kKeyShell, ""), "11");
  EXPECT_EQ(ActiveConfig.Scale, 12);
  EXPECT_TRUE(ActiveConfig.ShortTaskNames) << "changes act at once";
  EXPECT_TRUE(main->LargeButtons());
}

// The console font applied is kept at once, as the next start reads it; applied unchanged it is no
// change and nothing is written.
TEST_F(ShellSettingsWindows, TheConsoleFontAppliedIsKeptAtOnce) {
  struct Case {
    int width;
    bool changed;
    std::string stored;
  } cases[] = {{10, false, "none"}, {12, true, "\b0\b12\b14\b\b\b\b"}};
  for (const Case& c : cases) {
    ActiveConfig.ConsoleFontKind = 0;
    ActiveConfig.ConsoleCellWidth = 10;
    ActiveConfig.ConsoleCellHeight = 14;
    AnswerDialogs([&c](QDialog& d) {
      d.findChild<QSpinBox*>("SE1")->setValue(c.width);
      return ui::mrOk;
    });
    EXPECT_EQ(StartChangeFont(), c.changed) << c.width;
    EXPECT_EQ(ReadRegValue("ConsoleSettings", kRootUser, kKeyShell, "none"), c.stored) << c.width;
  }
  ActiveConfig.ConsoleCellWidth = 0;
  ReLoadSettings();
  EXPECT_EQ(ActiveConfig.ConsoleCellWidth, 12) << "the next start takes it";
}

// A size typed below the least, as the user types it into the running dialog and applies it with
// Enter, is taken as the least; it was dropped for the value before while the dialog closed as
// applied.
TEST_F(ShellSettingsWindows, AFontSizeTypedBelowTheLeastIsTakenAsTheLeast) {
  struct Case {
    const char* field;
    const char* typed;
    int width, height;
  } cases[] = {{"SE1", "2", 4, 14}, {"SE2", "3", 10, 4}, {"SE1", "57", 57, 14}};
  for (const Case& c : cases) {
    ActiveConfig.ConsoleFontKind = 0;
    ActiveConfig.ConsoleCellWidth = 10;
    ActiveConfig.ConsoleCellHeight = 14;
    QTimer::singleShot(0, [&c] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      auto* field = dialog->findChild<QSpinBox*>(c.field);
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(field, c.typed);
      QTest::keyClick(field, Qt::Key_Return);
      if (dialog->isVisible()) {
        ADD_FAILURE() << "Enter did not apply the dialog";
        static_cast<QDialog*>(dialog)->done(ui::mrCancel);
      }
    });
    EXPECT_TRUE(StartChangeFont()) << c.field << " " << c.typed;
    EXPECT_EQ(ActiveConfig.ConsoleCellWidth, c.width) << c.typed;
    EXPECT_EQ(ActiveConfig.ConsoleCellHeight, c.height) << c.typed;
  }
}

// View settings that cannot be written act for this run and say that they are not kept.
TEST_F(ShellSettingsWindows, ViewSettingsThatCannotBeKeptSaySo) {
  dir.write("blocked", "");
  base::setRegistryPath(base::Hive::CurrentUser, dir / "blocked/user.reg");
  AnswerDialogs([](QDialog& d) {
    d.findChild<QCheckBox*>("ch4")->setChecked(true);
    return ui::mrOk;
  });
  EXPECT_TRUE(StartViewSettings());
  EXPECT_TRUE(ActiveConfig.ShortTaskNames);
  EXPECT_NE(ErrorLog().find("TfrmViewSettings.SaveToRegistry: " + W("настройки вида не сохранены в файле ")),
            std::string::npos);
}

TEST_F(ShellSettingsWindows, AShortcutAnotherCommandHasIsRefusedWithItsName) {
  QTreeWidget tree;
  auto* group = new QTreeWidgetItem(&tree);
  auto leaf = [&](const char* caption, const char* action, const char* key) {
    auto* item = new QTreeWidgetItem(group);
    item->setText(0, Q(W(caption)));
    item->setData(0, Qt::UserRole, action);
    item->setData(0, Qt::UserRole + 1, int(ui::textToShortCut(key)));
    return item;
  };
  leaf("Сохранить", "actRecordsSave", "F10");
  QTreeWidgetItem* print = leaf("Печать...", "actFilePrint", "F9");
  leaf("Удалить", "actRecordsDelete", "");
  QTreeWidgetItem* other = leaf("Выход", "actFileExit", "");
  tree.setCurrentItem(print);
  auto press = [](const char* key) {
    AnswerDialogs([key](QDialog& d) {
      d.findChild<QKeySequenceEdit*>("HK1")->setKeySequence(ui::shortCutToKeySequence(ui::textToShortCut(key)));
      d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      return d.result() == ui::mrOk ? ui::mrOk : ui::mrCancel;
    });
  };
  press("F10");
  EXPECT_EQ(StartHotKey(&tree), ui::mrCancel) << "the dialog stays open";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Выбранная комбинация клавиш уже задействована для 'Сохранить'");
  EXPECT_EQ(print->data(0, Qt::UserRole + 1).toInt(), int(ui::textToShortCut("F9")));
  press("F11");
  EXPECT_EQ(StartHotKey(&tree), ui::mrOk);
  EXPECT_EQ(print->data(0, Qt::UserRole + 1).toInt(), int(ui::textToShortCut("F11")));
  tree.setCurrentItem(other);
  press("");
  EXPECT_EQ(StartHotKey(&tree), ui::mrOk) << "no shortcut on two commands is allowed";

  ApplyHotKeys(&tree);
  EXPECT_EQ(main->Actions().Find("actFilePrint")->ShortCut, ui::textToShortCut("F11"));
  main->LoadHotKeys();
  EXPECT_EQ(main->Actions().Find("actFilePrint")->ShortCut, ui::textToShortCut("F11")) << "[HotKeys] keeps it";
  EXPECT_EQ(main->Actions().Find("actRecordsSave")->ShortCut, ui::textToShortCut("F10"));
}

// A key that types or edits text is no command's shortcut without Ctrl or Alt: the application's key
// hook would take it from every field. Function keys alone and keys with Ctrl or Alt are taken.
TEST_F(ShellSettingsWindows, AKeyThatTypesTextIsRefusedAsAShortcutWithoutCtrlOrAlt) {
  QTreeWidget tree;
  auto* leaf = new QTreeWidgetItem(&tree);
  leaf->setText(0, Q(W("Новая запись")));
  leaf->setData(0, Qt::UserRole, "actRecordsNewRecord");
  leaf->setData(0, Qt::UserRole + 1, int(ui::textToShortCut("F4")));
  tree.setCurrentItem(leaf);
  struct Case {
    const char* key;
    bool taken;
  } cases[] = {{"A", false},      {"Shift+A", false}, {"5", false},      {"Space", false}, {"Del", false},
               {"Shift+Ins", false}, {"Left", false}, {"Num 7", false},  {"/", false},     {"Ctrl+A", true},
               {"Alt+5", true},   {"F7", true},       {"Shift+F2", true}};
  for (const Case& c : cases) {
    const uint16_t shortCut = ui::textToShortCut(c.key);
    ASSERT_NE(shortCut, 0) << c.key;
    leaf->setData(0, Qt::UserRole + 1, int(ui::textToShortCut("F4")));
    boxes.clear();
    AnswerDialogs([shortCut](QDialog& d) {
      d.findChild<QKeySequenceEdit*>("HK1")->setKeySequence(ui::shortCutToKeySequence(shortCut));
      d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      return d.result() == ui::mrOk ? ui::mrOk : ui::mrCancel;
    });
    EXPECT_EQ(StartHotKey(&tree), c.taken ? ui::mrOk : ui::mrCancel) << c.key;
    EXPECT_EQ(uint16_t(leaf->data(0, Qt::UserRole + 1).toInt()), c.taken ? shortCut : ui::textToShortCut("F4")) << c.key;
    ASSERT_EQ(boxes.size(), c.taken ? 0u : 1u) << c.key;
    if (!c.taken) {
      EXPECT_EQ(U(boxes[0].text), "Эта клавиша без Ctrl или Alt нужна для ввода текста: выберите сочетание с Ctrl или Alt.");
    }
  }
}

// Keys as the user types them into the running dialog: the field holds one combination, the last
// typed; Enter is the dialog's OK and Escape its "Отмена" (they were taken as further chords).
TEST_F(ShellSettingsWindows, TheNewShortcutFieldHoldsOneCombinationAndEnterAndEscapeEndTheDialog) {
  QTreeWidget tree;
  auto* leaf = new QTreeWidgetItem(&tree);
  leaf->setText(0, Q(W("Выход")));
  leaf->setData(0, Qt::UserRole, "actFileExit");
  leaf->setData(0, Qt::UserRole + 1, 0);
  tree.setCurrentItem(leaf);
  auto typeIntoTheDialog = [](std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
    QTimer::singleShot(0, [keys] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      auto* field = dialog->findChild<QKeySequenceEdit*>("HK1");
      for (auto [key, mods] : keys) QTest::keyClick(field, key, mods);
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the keys did not end the dialog";
        static_cast<QDialog*>(dialog)->done(-1);
      }
    });
  };
  struct Case {
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    int result;
    const char* shortCut;
  };
  for (const Case& c : {Case{{{Qt::Key_E, Qt::ControlModifier}, {Qt::Key_Return, Qt::NoModifier}}, ui::mrOk, "Ctrl+E"},
                        Case{{{Qt::Key_E, Qt::ControlModifier}, {Qt::Key_F11, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}},
                             ui::mrOk, "F11"},
                        Case{{{Qt::Key_F12, Qt::NoModifier}, {Qt::Key_Escape, Qt::NoModifier}}, ui::mrCancel, "F11"}}) {
    typeIntoTheDialog(c.keys);
    EXPECT_EQ(StartHotKey(&tree), c.result) << c.shortCut;
    EXPECT_EQ(leaf->data(0, Qt::UserRole + 1).toInt(), int(ui::textToShortCut(c.shortCut)));
    EXPECT_EQ(leaf->text(1).toStdString(), c.result == ui::mrOk ? c.shortCut : "F11");
  }
}

TEST_F(ShellSettingsWindows, TheNotepadOpensAnOemFileAsAnMdiChildOrEmptyWithoutAName) {
  dir.write("note.txt", base::cp1251ToCp866(W("Привет")));
  StartNotepad(dir / "note.txt", "", false, true);
  auto* pad = qobject_cast<TfrmNotepad*>(main->ActiveMdiChild());
  ASSERT_NE(pad, nullptr) << "an MDI child, and the call came back at once";
  EXPECT_EQ(pad->Memo()->toPlainText(), Q(W("Привет")));
  EXPECT_EQ(pad->windowTitle(), QString::fromStdString(dir / "note.txt"));
  EXPECT_EQ(main->MenuBar()->Item(2).Caption, W("Формат")) << "its menus on the main window's strip";

  StartNotepad("", "", false, false);
  auto* empty = qobject_cast<TfrmNotepad*>(main->ActiveMdiChild());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->windowTitle(), Q(W("Без имени")));
  EXPECT_TRUE(empty->FileName().empty());
}

// Ctrl+S typed into the notepad keeps the file's own line ends and its no-break spaces, and leaves
// a file marked read-only as it was, saying so.
TEST_F(ShellSettingsWindows, TheNotepadSavesWithTheFilesLineEndsAndLeavesAReadOnlyFile) {
  struct Case {
    const char* file;
    std::string text;
    bool readOnly;
    std::string saved;
  };
  for (const Case& c : {Case{"crlf.txt", W("Цена\u00A0100\r\nИтог\r\n"), false, W("1Цена\u00A0100\r\nИтог\r\n")},
                        Case{"lf.txt", W("Цена\nИтог"), false, W("1Цена\nИтог")},
                        Case{"ro.txt", W("Итог\r\n"), true, W("Итог\r\n")}}) {
    dir.write(c.file, c.text);
    if (c.readOnly) std::filesystem::permissions(dir / c.file, std::filesystem::perms::owner_read);
    boxes.clear();
    StartNotepad(dir / c.file, "", false, false);
    auto* pad = qobject_cast<TfrmNotepad*>(main->ActiveMdiChild());
    ASSERT_NE(pad, nullptr) << c.file;
    QTest::keyClicks(pad->Memo(), "1");
    QTest::keyClick(pad->Memo(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dir.read(c.file), c.saved) << c.file;
    EXPECT_EQ(boxes.size(), c.readOnly ? 1u : 0u) << c.file;
    EXPECT_EQ(pad->Memo()->document()->isModified(), c.readOnly) << c.file << ": unsaved stays unsaved";
    pad->MdiWindow()->close();
  }
}

// A file that is there but cannot be read (here a folder) is told and not shown empty, where the
// next save would write over it.
TEST_F(ShellSettingsWindows, TheNotepadDoesNotOpenAFileItCannotRead) {
  std::filesystem::create_directories(dir / "folder.txt");
  StartNotepad(dir / "folder.txt", "", false, false);
  QApplication::processEvents();
  EXPECT_EQ(main->ActiveMdiChild(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Не удалось прочитать файл " + (dir / "folder.txt") + ".");
}

// A file that cannot be written is told once, in Russian, and the typed text stays unsaved.
TEST_F(ShellSettingsWindows, TheNotepadSaysInRussianWhyAFileCannotBeWritten) {
  dir.write("blocked", "");
  const std::string name = dir / "blocked/note.txt";
  StartNotepad(name, "", false, false);
  auto* pad = qobject_cast<TfrmNotepad*>(main->ActiveMdiChild());
  ASSERT_NE(pad, nullptr);
  QTest::keyClicks(pad->Memo(), "abc");
  boxes.clear();
  QTest::keyClick(pad->Memo(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Не удалось сохранить файл " + name + ": нет такой папки.");
  EXPECT_TRUE(pad->Memo()->document()->isModified());
  EXPECT_NE(ErrorLog().find("TfrmNotepad.Save: "), std::string::npos) << "the system's words are in the log";
  pad->Memo()->document()->setModified(false);
}

// A modal notepad (a script's VIEW with .T.) ends with Esc, typed into or not, and leaves nothing
// behind: it freed itself as it closed and was freed a second time.
TEST_F(ShellSettingsWindows, AModalNotepadClosedByEscapeIsGoneOnce) {
  for (bool typed : {false, true}) {
    answerBox = [](const ui::MessageBoxParams&) { return ui::mrNo; };
    boxes.clear();
    QTimer::singleShot(0, [typed] {
      auto* pad = qobject_cast<TfrmNotepad*>(QApplication::activeModalWidget());
      if (!pad) return;
      if (typed) QTest::keyClicks(pad->Memo(), "abc");
      QTest::keyClick(pad->Memo(), Qt::Key_Escape);
    });
    StartNotepad("", "", true, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(boxes.size(), typed ? 1u : 0u) << typed;
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TfrmNotepad*>(w), nullptr) << typed;
  }
}

// "Время и дата" (F5) writes the short date and the long time the way the user's locale writes
// them, without the time zone's Latin name.
TEST_F(ShellSettingsWindows, TheNotepadsTimeAndDateHasNoTimeZone) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  EXPECT_EQ(DateTimeText(QDateTime(QDate(2024, 12, 13), QTime(9, 5, 7))), "13.12.2024 09:05:07");
  StartNotepad("", "", false, false);
  auto* pad = qobject_cast<TfrmNotepad*>(main->ActiveMdiChild());
  ASSERT_NE(pad, nullptr);
  QTest::keyClick(pad->Memo(), Qt::Key_F5);
  QLocale::setDefault(before);
  EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(pad->Memo()->toPlainText()).hasMatch())
      << pad->Memo()->toPlainText().toStdString();
  pad->Memo()->document()->setModified(false);
}

// Esc on typed text asks first: "Да" saves and closes, "Нет" closes, "Отмена" keeps the window.
TEST_F(ShellSettingsWindows, TheNotepadAsksBeforeEscapeLosesTypedText) {
  struct Case {
    int answer;
    bool open;
    std::string saved;
  };
  for (const Case& c : {Case{ui::mrCancel, true, "a\n"}, Case{ui::mrNo, false, "a\n"}, Case{ui::mrYes, false, "1a\n"}}) {
    QPointer<TfrmNotepad> pad = NotepadWithTyping("a.txt", "a\n");
    ASSERT_NE(pad, nullptr);
    answerBox = [&c](const ui::MessageBoxParams&) { return c.answer; };
    QTest::keyClick(pad->Memo(), Qt::Key_Escape);
    EXPECT_EQ(boxes.size(), 1u) << c.answer;
    EXPECT_EQ(pad && pad->isVisible(), c.open) << c.answer;
    EXPECT_EQ(dir.read("a.txt"), c.saved) << c.answer;
    if (pad) {
      pad->Memo()->document()->setModified(false);
      QTest::keyClick(pad->Memo(), Qt::Key_Escape);
      EXPECT_FALSE(pad && pad->isVisible()) << "unchanged text closes unasked";
      EXPECT_EQ(boxes.size(), 1u);
    }
  }
}

// Ending the program asks a notepad with typed text too: its "Отмена" keeps the program and the
// notepad open, the file as it was.
TEST_F(ShellSettingsWindows, EndingTheProgramAsksTheNotepadOverTypedText) {
  QPointer<TfrmNotepad> pad = NotepadWithTyping("e.txt", "e\n");
  ASSERT_NE(pad, nullptr);
  answerBox = [this](const ui::MessageBoxParams&) { return boxes.size() == 1 ? ui::mrYes : ui::mrCancel; };
  EXPECT_FALSE(main->close());
  ASSERT_EQ(boxes.size(), 2u) << "the ending's question, then the notepad's";
  EXPECT_TRUE(pad && pad->isVisible());
  EXPECT_EQ(dir.read("e.txt"), "e\n");
}

// A file another user saved while the notepad had it open is not written over unasked: "Нет" keeps
// their text and ours unsaved, "Да" writes ours; a save after our own asks nothing.
TEST_F(ShellSettingsWindows, TheNotepadAsksBeforeWritingOverAFileChangedMeanwhile) {
  struct Case {
    int answer;
    std::string saved;
  };
  for (const Case& c : {Case{ui::mrNo, W("Чужая правка\n")}, Case{ui::mrYes, "1c\n"}}) {
    QPointer<TfrmNotepad> pad = NotepadWithTyping("c.txt", "c\n");
    ASSERT_NE(pad, nullptr);
    dir.write("c.txt", W("Чужая правка\n"));
    const std::filesystem::path file = dir / "c.txt";
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
    answerBox = [&c](const ui::MessageBoxParams&) { return c.answer; };
    QTest::keyClick(pad->Memo(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(boxes.size(), 1u) << c.answer;
    EXPECT_EQ(U(boxes[0].text), "Файл " + (dir / "c.txt") +
                                     " изменён другим пользователем после открытия. Записать поверх его изменений?");
    EXPECT_EQ(dir.read("c.txt"), c.saved) << c.answer;
    EXPECT_EQ(pad->Memo()->document()->isModified(), c.answer == ui::mrNo) << c.answer;
    if (c.answer == ui::mrYes) {
      QTest::keyClicks(pad->Memo(), "2");
      QTest::keyClick(pad->Memo(), Qt::Key_S, Qt::ControlModifier);
      EXPECT_EQ(boxes.size(), 1u) << "our own save changed nothing under us";
      EXPECT_EQ(dir.read("c.txt"), "12c\n");
    }
    pad->Memo()->document()->setModified(false);
    pad->MdiWindow()->close();
  }
}

// "Заменить..." (Ctrl+H) is an edit like any other: the window knows its text changed, undo takes it
// back, and the no-break spaces around it stay.
TEST_F(ShellSettingsWindows, TheNotepadsReplaceLeavesTheTextChangedAndUndoable) {
  dir.write("r.txt", W("Цена\u00A0100 руб"));
  StartNotepad(dir / "r.txt", "", false, false);
  auto* pad = qobject_cast<TfrmNotepad*>(main->ActiveMdiChild());
  ASSERT_NE(pad, nullptr);
  QStringList answers{Q(W("руб")), Q(W("коп"))};
  QTimer typer;
  QObject::connect(&typer, &QTimer::timeout, [&answers] {
    if (auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()); d && !answers.isEmpty()) {
      d->setTextValue(answers.takeFirst());
      d->accept();
    }
  });
  typer.start(10);
  QTest::keyClick(pad->Memo(), Qt::Key_H, Qt::ControlModifier);
  EXPECT_TRUE(answers.isEmpty());
  EXPECT_EQ(FromQ(pad->Memo()->document()->toRawText()), W("Цена\u00A0100 коп"));
  EXPECT_TRUE(pad->Memo()->document()->isModified());
  pad->Memo()->undo();
  EXPECT_EQ(FromQ(pad->Memo()->document()->toRawText()), W("Цена\u00A0100 руб"));
}

// A notepad closed from elsewhere while its print or font dialog is up takes the dialog along, once.
TEST_F(ShellWindows, ANotepadClosedWhileItsDialogIsUpTakesTheDialogAlong) {
  for (int tag : {5, 20}) {
    auto* pad = new TfrmNotepad;
    QPointer<TfrmNotepad> alive = pad;
    pad->show();
    bool asked = false;
    QTimer::singleShot(0, [&] {
      QWidget* up = QApplication::activeModalWidget();
      asked = up && up->parent() == pad;
      delete pad;
    });
    pad->Command(tag);
    EXPECT_TRUE(asked) << tag;
    EXPECT_TRUE(alive.isNull()) << tag;
  }
}

}  // namespace
}  // namespace zorv
