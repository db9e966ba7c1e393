#include <gtest/gtest.h>

#include <set>

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/inifile.h"
#include "platform/base/qttext.h"
#include "platform/base/process.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/report/barcode.h"
#include "platform/report/designer.h"
#include "platform/report/errorlist.h"
#include "platform/report/pdf.h"
#include "platform/report/prepared.h"
#include "platform/report/preview.h"
#include "platform/ui/dialogs.h"
#include "platform/data/datasetmodel.h"
#include "program/price/fPrBase.h"
#include "program/price/fPrLCFG.h"
#include "program/price/fPrMain.h"
#include "program/price/tests/fixture.h"

namespace zorv::price::testing {
namespace {

using Ini = std::vector<std::pair<std::string, std::string>>;

// The window on a refreshed fixture, shown offscreen with block 0.
struct Window {
  Working w;
  std::unique_ptr<TPR_MAIN> main;
  explicit Window(const Ini& ini = {}) : w(ini) {
    w.dm->CloseAll();
    main = std::make_unique<TPR_MAIN>(w.fixture.folder, w.fixture.enterprise);
    main->resize(900, 600);
    main->show();
    QApplication::setActiveWindow(main.get());
    main->DBGrid->setFocus();
  }
  int Count() { return main->txt_RecInFilter->text().toInt(); }
  std::string Current(const char* field) {
    return std::string(base::trimBlanks(main->CurrentTable().FieldByName(field).AsString()));
  }
};

// Answers input boxes in turn and keeps their captions and prompts.
struct Answers {
  std::vector<std::string> asked;
  explicit Answers(std::vector<std::string> answers) {
    auto queue = std::make_shared<std::vector<std::string>>(std::move(answers));
    TPR_MAIN::InputHook = [this, queue](const std::string& caption, const std::string& prompt) -> std::optional<std::string> {
      asked.push_back(caption + "|" + prompt);
      if (queue->empty()) return std::nullopt;
      std::string a = queue->front();
      queue->erase(queue->begin());
      return a;
    };
  }
  ~Answers() { TPR_MAIN::InputHook = nullptr; }
};

TEST(PriceWindow, ShowsTheBlockWithItsStatus) {
  Window win({{"ScladName", W("Основной")}});
  EXPECT_EQ(win.Count(), 5);
  EXPECT_EQ(win.main->txt_Block->text(), base::toQString(W("Ном.спр.")));
  EXPECT_EQ(win.main->txt_Sclad->text(), base::toQString(W("Основной")));
  EXPECT_EQ(win.main->txt_Cena->text(), "OCENA1");
  EXPECT_TRUE(win.main->DBGrid->isColumnHidden(5));
  EXPECT_FALSE(win.main->edt_Part->isEnabled());
  EXPECT_EQ(win.main->gridModel->data(win.main->gridModel->index(0, 3)).toString(), base::toQString(W("Крепёж")));
  EXPECT_EQ(win.main->gridModel->data(win.main->gridModel->index(0, 8)).toString(), "100.000");
}

// Before a first refresh the status names the folder where the working files are missing, as
// this system writes paths, and the grid shows no table. A folder named in Russian on the disk
// (UTF-8) reads as its letters.
TEST(PriceWindow, WithoutWorkingFilesNamesTheirFolder) {
  Fixture fixture;
  const std::string russian = fixture.dir.path() + "/Цены";
  std::filesystem::create_directories(russian);
  for (const auto& [folder, shown] : {std::pair{fixture.folder, fixture.folder}, {russian, fixture.dir.path() + W("/Цены")}}) {
    TPR_MAIN main(folder, fixture.enterprise);
    main.show();
    EXPECT_EQ(base::fromQString(main.txt_Path->text()), W("  Не найдены файлы баз данных в ") + shown + "/DB/  ");
    EXPECT_FALSE(main.DM().BASES.IsOpen());
  }
}

// The program stopped in a refresh's reindex: the working tables are there without their index
// files. The window opens them all the same, indexed again, and says nothing.
TEST(PriceWindow, TablesLeftWithoutIndexesAreIndexedAgainOnOpening) {
  Working w;
  w.dm->CloseAll();
  for (const auto& entry : std::filesystem::directory_iterator(w.fixture.folder + "/DB"))
    if (base::upper1251(entry.path().extension().string()) == ".CDX") std::filesystem::remove(entry.path());
  BoxRecorder boxes;
  TPR_MAIN main(w.fixture.folder, w.fixture.enterprise);
  main.show();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{});
  EXPECT_EQ(main.txt_RecInFilter->text().toInt(), 5);
  EXPECT_TRUE(main.DM().KART.IsOpen() && main.DM().KART.HasIndex());
}

// Tables left without indexes, one of them damaged (cut off in the middle): the reindex before the
// window opens them fails and says so in one box; no table is opened to fail once more each.
TEST(PriceWindow, AFailedReindexOnOpeningIsToldOnce) {
  Working w;
  w.dm->CloseAll();
  for (const auto& entry : std::filesystem::directory_iterator(w.fixture.folder + "/DB"))
    if (base::upper1251(entry.path().extension().string()) == ".CDX") std::filesystem::remove(entry.path());
  const std::string table = w.fixture.folder + "/DB/MLABEL.DBF";
  std::filesystem::resize_file(table, std::filesystem::file_size(table) / 2);
  BoxRecorder boxes;
  TPR_MAIN main(w.fixture.folder, w.fixture.enterprise);
  main.show();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind(W("При обновлении БД возникли ошибки!!!"), 0), 0u) << boxes.texts[0];
  for (TApTable* t : main.DM().WorkTables()) EXPECT_FALSE(t->IsOpen()) << t->FileName();
}

// What a window opened on the folder now shows: its boxes, its status line, whether any of its
// tables opened and the rows in its filter.
struct Opened {
  std::vector<std::string> boxes;
  std::string path;
  bool anyOpen = false;
  int rows = 0;
};
Opened OpenWindow(const Fixture& fixture) {
  BoxRecorder boxes;
  TPR_MAIN window(fixture.folder, fixture.enterprise);
  window.show();
  Opened seen{boxes.texts, base::fromQString(window.txt_Path->text()), false, window.txt_RecInFilter->text().toInt()};
  for (TApTable* t : window.DM().WorkTables()) seen.anyOpen = seen.anyOpen || t->IsOpen();
  return seen;
}

// Two workplaces on one price folder: the second window, while the first holds the working
// tables, says once which file another workstation has and opens none; the first's tables and
// files stay whole, and once it closes the second opens them all.
TEST(PriceWindow, ASecondWorkplaceWaitsForTheFirstWithOneBox) {
  Window first;
  ASSERT_EQ(first.Count(), 5);
  const std::string db = first.w.fixture.folder + "/DB/";
  const auto before = base::readFile(db + "MLABEL.DBF");
  Opened second = OpenWindow(first.w.fixture);
  EXPECT_EQ(second.boxes, std::vector<std::string>{W("Файл MLABEL.DBF открыт на другой рабочей станции.\n"
                                                     "Закройте там печать ценников и повторите операцию.")});
  EXPECT_EQ(second.path, W("  Файлы баз данных в ") + db + W(" заняты другой рабочей станцией  "));
  EXPECT_FALSE(second.anyOpen);
  EXPECT_EQ(first.Count(), 5);
  EXPECT_EQ(base::readFile(db + "MLABEL.DBF"), before);
  first.main.reset();
  second = OpenWindow(first.w.fixture);
  EXPECT_EQ(second.boxes, std::vector<std::string>{});
  EXPECT_EQ(second.rows, 5);
}

// Another workplace refreshing or reindexing the shared folder holds its work lock: this window's
// refresh and reindex, and a window opened meanwhile, each say so in one box and change nothing;
// the window keeps its rows. Once the other has finished, a window opens.
TEST(PriceWindow, WaitsWhileAnotherWorkplaceRebuildsTheTables) {
  Window win;
  const std::string db = win.w.fixture.folder + "/DB/";
  const int other = ::open((db + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const std::vector<std::string> busy{W("Файлы баз данных печати ценников обновляет или индексирует другая рабочая станция.\n"
                                        "Повторите операцию, когда она закончит.")};
  const auto before = base::readFile(db + "MLABEL.DBF");
  auto firstRow = [&] { return win.main->gridModel->data(win.main->gridModel->index(0, 4)).toString(); };
  const QString first = firstRow();
  ASSERT_FALSE(first.trimmed().isEmpty());
  {
    BoxRecorder boxes;
    for (QToolButton* button : {win.main->bt_ReRead, win.main->bt_ReIndex}) {
      boxes.texts.clear();
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_EQ(boxes.texts, busy);
      EXPECT_EQ(win.Count(), 5);
      EXPECT_EQ(firstRow(), first);
    }
  }
  EXPECT_EQ(base::readFile(db + "MLABEL.DBF"), before);
  EXPECT_TRUE(base::findExisting(db + "MLABEL.CDX"));
  win.main.reset();
  Opened meanwhile = OpenWindow(win.w.fixture);
  EXPECT_EQ(meanwhile.boxes, busy);
  EXPECT_FALSE(meanwhile.anyOpen);
  ::close(other);
  Opened after = OpenWindow(win.w.fixture);
  EXPECT_EQ(after.boxes, std::vector<std::string>{});
  EXPECT_EQ(after.rows, 5);
}

// The program killed in a refresh's clean-up pass (a workplace of its own, here a child process):
// the tables open again, indexed, with a box that says the refresh did not finish (the closed item
// it would have dropped is still shown). A whole refresh then drops it, and the box is not shown
// again.
TEST(PriceWindow, ARefreshCutShortIsToldWhenTheTablesOpenAgain) {
  Working w(Ini{{"DelCloseNom", "1"}});
  w.dm->CloseAll();
  struct KilledInThePass : RecordingProgress {
    void ShowProgress(const std::string& caption, bool) override {
      if (caption == W("Обработка номенклатуры...")) ::raise(SIGKILL);
    }
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    KilledInThePass progress;
    TPriceSettings settings(w.fixture.folder, w.fixture.enterprise);
    TPriceData(settings, progress).Refresh();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const std::vector<std::string> told{W("Последнее обновление данных из ЗОРВа не было завершено.\n"
                                        "Таблицы могут содержать не все изменения: повторите обновление.")};
  Opened cut = OpenWindow(w.fixture);
  EXPECT_EQ(cut.boxes, told);
  EXPECT_EQ(cut.rows, 5);
  {
    BoxRecorder boxes;
    TPR_MAIN window(w.fixture.folder, w.fixture.enterprise);
    window.show();
    boxes.texts.clear();
    QTest::mouseClick(window.bt_ReRead, Qt::LeftButton);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{});
    EXPECT_EQ(window.txt_RecInFilter->text().toInt(), 4);
  }
  Opened whole = OpenWindow(w.fixture);
  EXPECT_EQ(whole.boxes, std::vector<std::string>{});
  EXPECT_EQ(whole.rows, 4);
}

// At about a thousand pixels every caption of the window's top rows and of its grid's header is
// whole: no control is narrower than its text, and the rows fit the window.
TEST(PriceWindow, TopRowsAndColumnCaptionsAreWholeAtAThousandPixels) {
  Window win;
  win.main->resize(1000, 650);
  QApplication::processEvents();
  EXPECT_LE(win.main->minimumSizeHint().width(), 1000);
  for (QWidget* w : std::initializer_list<QWidget*>{win.main->lbl_Grup, win.main->lbl_NNum, win.main->lbl_Part,
                                                    win.main->bt_Go, win.main->bt_Filter, win.main->bt_SetMyFilter,
                                                    win.main->bt_ClearFilter, win.main->bt_Edit, win.main->bt_BaseEdit,
                                                    win.main->bt_SeekName, win.main->bt_SeekAdd, win.main->bt_Find,
                                                    win.main->bt_UserFilter}) {
    EXPECT_GE(w->width(), w->sizeHint().width()) << base::fromQString(w->objectName());
    EXPECT_LE(w->geometry().right(), win.main->width()) << base::fromQString(w->objectName());
  }
  QHeaderView* header = win.main->DBGrid->horizontalHeader();
  for (int c = 0; c < header->count(); ++c)
    if (!header->isSectionHidden(c)) {
      EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
    }
}

// While its dialogs are open (the document windows, a label preview) the grid is a strip at the top
// of its place; the panels, the tool bar and the status line stay where they were, and the grid
// fills its place again afterwards. Block 4 keeps the contents grid beside it.
TEST(PriceWindow, ACollapsedGridLeavesTheWindowsPartsInPlace) {
  for (const char* block : {"0", "4"}) {
    SCOPED_TRACE(block);
    Window win(Ini{{"Block", block}});
    win.main->resize(1000, 650);
    QApplication::processEvents();
    TPR_MAIN& m = *win.main;
    auto where = [&](QWidget* w) { return QRect(w->mapTo(&m, QPoint(0, 0)), w->size()); };
    const std::vector<QWidget*> parts = {m.bt_Filter, m.bt_Edit, m.ToolBar_Left, m.txt_RecInFilter, m.bt_Close};
    std::vector<QRect> before;
    for (QWidget* w : parts) before.push_back(where(w));
    const QRect grid = where(m.DBGrid);
    std::vector<QRect> during, dialogGrid;
    ui::setModalHook([&](QDialog&) -> std::optional<int> {
      QApplication::processEvents();
      for (QWidget* w : parts) during.push_back(where(w));
      dialogGrid.push_back(where(m.DBGrid));
      return ui::mrCancel;
    });
    m.bt_ReadFromDoc->setEnabled(true);
    m.bt_ReadFromDoc->click();
    ui::setModalHook(nullptr);
    ASSERT_EQ(dialogGrid.size(), 1u);
    EXPECT_EQ(during, before);
    EXPECT_EQ(dialogGrid[0].topLeft(), grid.topLeft());
    EXPECT_EQ(dialogGrid[0].height(), 22);
    QApplication::processEvents();
    EXPECT_EQ(where(m.DBGrid), grid);
  }
}

TEST(PriceWindow, StandardFilterCounts) {
  struct Case {
    Ini ini;
    const char* grup;
    const char* nnum;
    int count;
  } cases[] = {
      {{}, "", "", 5},
      {{}, "001", "", 3},
      {{}, "001", "12", 2},    // "12" and "120": the engine's comparison is not exact
      {{}, "001", "12\"", 0},  // a quote is part of the value
      {{}, "001", "7", 1},
      {{{"NotViewZeroPrice", "1"}}, "001", "", 2},  // item 7 has no price
  };
  for (const Case& c : cases) {
    Window win(c.ini);
    BoxRecorder boxes;
    win.main->edt_Grup->setText(c.grup);
    win.main->edt_NNum->setText(QString::fromUtf8(c.nnum));
    win.main->bt_Filter->click();
    EXPECT_EQ(win.Count(), c.count) << c.grup << "/" << c.nnum;
    EXPECT_TRUE(boxes.texts.empty());
  }
}

TEST(PriceWindow, UserFilterAsksItsQuestionsInOrder) {
  Window win({{"FilterBlock1", "0"}, {"FilterName1", W("По номеру")}, {"Filter1", W("GRUP=\"[<Группу>]\".AND.NNUM=[<Номер>]")},
              {"FilterBlock2", "2"}, {"FilterName2", W("Чужой")}, {"Filter2", "GRUP=\"001\""}});
  Answers answers({"001", "\"7\""});  // the quotes the user types go in as typed
  win.main->UserFilter(1);
  EXPECT_EQ(win.Count(), 1);
  EXPECT_EQ(win.Current("NNUM"), "7");
  ASSERT_EQ(answers.asked.size(), 2u);
  EXPECT_EQ(answers.asked[0], W("Введите параметр № 1 для фильтра|Введите Группу"));
  EXPECT_EQ(answers.asked[1], W("Введите параметр № 2 для фильтра|Введите Номер"));
  EXPECT_EQ(win.main->pmn_Filter->actions().size(), 1);  // only the filters of block 0
  BoxRecorder boxes;
  win.main->UserFilter(2);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{W("Фильтр настроен для друого блока")});
  EXPECT_EQ(win.Count(), 1);
}

// A user filter whose condition the answer breaks, chosen from the filter menu: one box names the
// filter and the condition, and the rows stay as they were.
TEST(PriceWindow, AUserFilterThatCannotBeSetSaysSo) {
  Window win({{"FilterBlock1", "0"}, {"FilterName1", W("Дорогие")}, {"Filter1", "OCENA1>[<PRICE>]"}});
  const int before = win.Count();
  Answers answers({"abc)"});
  BoxRecorder boxes;
  ASSERT_EQ(win.main->pmn_Filter->actions().size(), 1);
  win.main->pmn_Filter->actions()[0]->trigger();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{W("Ошибка в условии фильтра \"Дорогие\":\nOCENA1>abc)")});
  EXPECT_EQ(win.Count(), before);
  EXPECT_EQ(win.main->CurrentTable().Query(), "");
}

TEST(PriceWindow, MarksThenShiftF6ShowsOnlyThem) {
  Window win;
  QTableView* grid = win.main->DBGrid;
  grid->setCurrentIndex(win.main->gridModel->index(0, 1));
  QTest::keyClick(grid, Qt::Key_Space);
  QTest::keyClick(grid, Qt::Key_Down);
  QTest::keyClick(grid, Qt::Key_Insert);
  ASSERT_EQ(win.main->Marks().size(), 2u);
  EXPECT_EQ(win.main->txt_RecInMyFilter->text(), "2");
  EXPECT_EQ(win.main->gridModel->data(win.main->gridModel->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
  QTest::keyClick(grid, Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(win.Count(), 2);
  win.main->edt_Grup->setText("001");
  win.main->bt_Filter->click();  // a standard filter keeps the marked set
  EXPECT_EQ(win.Count(), 2);
  QTest::keyClick(grid, Qt::Key_F6, Qt::ControlModifier);
  EXPECT_EQ(win.Count(), 5);
  EXPECT_TRUE(win.main->Marks().empty());
  win.main->ApplyMarkedFilter();  // nothing marked: nothing changes
  EXPECT_EQ(win.Count(), 5);
}

// The arrow keys move the row from where the window stands, and on from where a mark stepped down
// to: the column a block hides is never the current one.
TEST(PriceWindow, ArrowKeysMoveBetweenMarks) {
  Window win;
  QTableView* grid = win.main->DBGrid;
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->currentIndex().row(), 1);
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Down, Qt::Key_Space}) QTest::keyClick(grid, key);
  EXPECT_EQ(grid->currentIndex().row(), 4);
  QTest::keyClick(grid, Qt::Key_F6, Qt::ShiftModifier);
  ASSERT_EQ(win.Count(), 2);
  std::vector<std::string> shown;
  for (int row = 0; row < 2; ++row)
    shown.push_back(base::fromQString(win.main->gridModel->data(win.main->gridModel->index(row, 4)).toString().trimmed()));
  EXPECT_EQ(shown, (std::vector<std::string>{"120", "31"}));
}

TEST(PriceWindow, TypedNumberFindsTheEqualValue) {
  Window win;
  QTableView* grid = win.main->DBGrid;
  QTest::keyClicks(grid, "12");
  EXPECT_TRUE(win.main->txt_FindNNum->isVisible());
  EXPECT_EQ(win.main->txt_FindNNum->text(), "12");
  QTest::keyClick(grid, Qt::Key_Return);
  ASSERT_EQ(win.main->Marks().size(), 1u);
  EXPECT_EQ(win.Current("NNUM"), "12");
  EXPECT_FALSE(win.main->txt_FindNNum->isVisible());
  grid->setCurrentIndex(win.main->gridModel->index(1, 1));
  const uint32_t shown = win.main->gridModel->RecNoOfRow(1);
  QTest::keyClicks(grid, "999");
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(win.main->Marks().size(), 1u);  // not there: a beep, no mark
  QTest::keyClick(grid, Qt::Key_Space);      // the row shown as current is still the one marked
  EXPECT_TRUE(win.main->IsMarked(shown));
  EXPECT_EQ(win.main->Marks().size(), 2u);
  QTest::keyClicks(grid, "13");
  QTest::keyClick(grid, Qt::Key_Backspace);
  QTest::keyClick(grid, Qt::Key_Escape);
  EXPECT_TRUE(win.main->TypedNumber().empty());
}

// Esc closes the window, with its frame in the main window's area, as "Закрыть" does, once no
// control wants it: a typed number is emptied first, an open cell editor is left first.
TEST(PriceWindow, EscClosesTheWindowOnceNoControlTakesIt) {
  struct Case {
    const char* what;
    std::function<void(TPR_MAIN&)> setUp;
    int escapes;  // presses until the window is gone
  } cases[] = {
      {"grid", [](TPR_MAIN& m) { m.DBGrid->setFocus(); }, 1},
      {"typed number", [](TPR_MAIN& m) { m.DBGrid->setFocus(); QTest::keyClicks(m.DBGrid, "12"); }, 2},
      {"cell editor",
       [](TPR_MAIN& m) {
         m.bt_Edit->click();
         m.DBGrid->setFocus();
         m.DBGrid->setCurrentIndex(m.gridModel->index(0, 6));
         m.DBGrid->edit(m.gridModel->index(0, 6));
       },
       2},
      {"number edit", [](TPR_MAIN& m) { m.edt_NNum->setFocus(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Working w;
    w.dm->CloseAll();
    QMdiArea area;
    area.resize(1100, 750);
    QPointer<TPR_MAIN> main = new TPR_MAIN(w.fixture.folder, w.fixture.enterprise);
    auto* frame = new QMdiSubWindow;
    frame->setWidget(main);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    area.addSubWindow(frame);
    area.show();
    QApplication::setActiveWindow(&area);
    area.setActiveSubWindow(frame);
    c.setUp(*main);
    for (int i = 1; i <= c.escapes; ++i) {
      ASSERT_TRUE(main) << "closed before Esc " << i;
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      QTest::keyClick(focus, Qt::Key_Escape);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(main);
    EXPECT_TRUE(area.subWindowList().isEmpty());
  }
}

TEST(PriceWindow, TextSearchKeepsQuotesOutOfTheCode) {
  Window win;
  {
    Answers answers({W("\"СОТКА")});
    win.main->TextSearch(TPR_MAIN::SearchFrom::Start);
    EXPECT_EQ(win.Current("NNUM"), "12");
    EXPECT_EQ(answers.asked[0], W("Запрос|Введите часть поля (наименование товара)"));
  }
  {
    Answers answers({W("краска")});
    win.main->TextSearch(TPR_MAIN::SearchFrom::Start);
    EXPECT_EQ(win.Current("NNUM"), "31");
    win.main->TextSearch(TPR_MAIN::SearchFrom::Continue);
    EXPECT_EQ(win.Current("NNUM"), "32");
  }
  BoxRecorder boxes;
  Answers answers({"\")+CHR(65"});
  win.main->TextSearch(TPR_MAIN::SearchFrom::Start);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{W("Запись не найдена")});
  EXPECT_EQ(win.Current("NNUM"), "32");  // back where it was
}

TEST(PriceWindow, GroupMarksAndMarkAll) {
  Window win;
  win.main->GoToRecNo(2);  // "120" of group 001
  win.main->MarkGroup(true, TPR_MAIN::GroupMark::WholeGroup);
  EXPECT_EQ(win.main->Marks().size(), 3u);
  win.main->MarkGroup(false, TPR_MAIN::GroupMark::ToEnd);
  EXPECT_EQ(win.main->Marks().size(), 1u);
  win.main->MarkAllVisible(true);
  EXPECT_EQ(win.main->Marks().size(), 5u);
  win.main->MarkAllVisible(false);
  EXPECT_TRUE(win.main->Marks().empty());
  // "Убрать выделение со всех видимых записей" is offered only while rows are marked.
  auto unmarkOffered = [&] {
    win.main->pmn_Selection->popup(win.main->mapToGlobal(QPoint(10, 10)));
    const bool offered = win.main->pmn_Selection->findChild<QAction*>("UnmarkAll")->isEnabled();
    win.main->pmn_Selection->hide();
    return offered;
  };
  EXPECT_FALSE(unmarkOffered());
  win.main->ToggleMark();
  EXPECT_TRUE(unmarkOffered());
}

}  // namespace
}  // namespace zorv::price::testing

namespace zorv::price::testing {
namespace {

// A label form saved under FRF and printed from the print menu: the preview gets the prepared
// labels of the rows shown; the design menu opens the designer on the same form.
TEST(PriceWindow, PrintsAndDesignsAFormFromItsMenu) {
  Window win({{"Name1", W("Ценник")}, {"File1", "\"FRF/label.frf\""}, {"Name2", "-"}});
  {
    report::TfrReport form;
    report::TfrPage* page = form.AddPage();
    page->AddBand(report::BandType::MasterData, "Band1", 40, 30, "BASE_MLABEL");
    page->AddMemo("Label", 40, 40, 500, 20, "[BASE_MLABEL.NNUM] [K2B('01    ', KOLTEK)]");
    form.Dictionary.BandDataSources = {"DM.GRUP", "BASE_MLABEL", "dm.tmptb"};
    win.w.fixture.dir.write("price/FRF/label.frf", form.SaveToString());
  }
  win.main->BuildMenus();
  ASSERT_EQ(win.main->pmn_Print->actions().size(), 2);
  EXPECT_TRUE(win.main->pmn_Print->actions()[1]->isSeparator());
  win.main->edt_Grup->setText("002");
  win.main->bt_Filter->click();
  EXPECT_EQ(win.main->ReportTitle(), W("Мой Отчёт"));
  std::vector<std::string> seen;
  std::string dump, title;
  bool fitsWidth = false, handZoomKept = false;
  ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
    seen.push_back(dialog.metaObject()->className());
    if (auto* preview = dynamic_cast<report::TfrPreviewForm*>(&dialog)) {
      dump = preview->Report().PreparedPages.Dump();
      title = base::fromQString(preview->windowTitle());
      // The preview starts at page width: the page fills the view's width, nothing to scroll sideways.
      preview->show();
      QCoreApplication::processEvents();
      auto* scroll = preview->findChild<QScrollArea*>("ScrollBox");
      const int room = scroll->viewport()->width();
      fitsWidth = preview->Zoom() != 1.0 && preview->PageView->width() <= room && preview->PageView->width() >= room - 2 &&
                  !scroll->horizontalScrollBar()->isVisible();
      // A zoom by hand (a scale of the zoom menu, then a key) stays when the window's size changes.
      for (QAction* scale : preview->ZoomMenu->actions())
        if (scale->text() == "75%") scale->trigger();
      preview->resize(preview->width() + 100, preview->height());
      QCoreApplication::processEvents();
      handZoomKept = preview->Zoom() == 0.75;
      preview->findChild<QAction*>("actZoomIn")->trigger();
      const double zoomed = preview->Zoom();
      preview->resize(preview->width() - 100, preview->height());
      QCoreApplication::processEvents();
      handZoomKept = handZoomKept && preview->Zoom() == zoomed;
    }
    // The designer's Save writes the label form back to the file it came from, asking nothing.
    if (auto* designer = dynamic_cast<report::TfrDesignerForm*>(&dialog)) {
      designer->ChooseFile = [&](bool, const std::string&, const std::string&) {
        seen.push_back("file dialog");
        return std::string();
      };
      designer->Report().Pages[0]->AddMemo("Added", 40, 80, 100, 20, "new");
      designer->findChild<QAction*>("FileSave")->trigger();
    }
    return ui::mrOk;
  });
  win.main->pmn_Print->actions()[0]->trigger();
  win.main->pmn_Design->actions()[0]->trigger();
  ui::setModalHook(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(title, W("Ценник"));  // the form's name captions its preview
  EXPECT_TRUE(fitsWidth);
  EXPECT_TRUE(handZoomKept);
  // The designer offers bands no table of the data module the form's dictionary named.
  EXPECT_EQ(win.main->frReport().Dictionary.BandDataSources, std::vector<std::string>{"BASE_MLABEL"});
  EXPECT_NE(dump.find("31            4.000"), std::string::npos) << dump;
  EXPECT_NE(dump.find("32            -2.000"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("120"), std::string::npos) << dump;
  report::TfrReport saved;
  saved.LoadFromString(win.w.fixture.dir.read("price/FRF/label.frf"));
  EXPECT_NE(saved.FindObject("Added"), nullptr);
}

// A label form with a barcode prints each item's barcode from the shop's barcode table: bars on
// the preview's page and in the PDF; the barcodes the kind cannot carry (a wrong check digit, a
// short one) print as crossed boxes and are named in the error list before the preview opens.
TEST(PriceWindow, PrintsTheShopsBarcodesOnItsLabels) {
  Window win({{"Name1", W("Ценник")}, {"File1", "\"FRF/label.frf\""}});
  {
    report::TfrReport form;
    report::TfrPage* page = form.AddPage();
    page->AddBand(report::BandType::MasterData, "Band1", 40, 80, "BASE_MLABEL");
    // 67 modules and quiet zones of 7: 2 units a module.
    page->AddBarCode("BarCode1", report::BarcodeKind::Ean8, 40, 44, 162, 72, "[MB2B('M1   ', 'BARCODE')]");
    win.w.fixture.dir.write("price/FRF/label.frf", form.SaveToString());
  }
  win.main->BuildMenus();
  std::vector<std::string> errors;
  std::vector<int> bars;
  const std::string pdf = win.w.fixture.dir / "labels.pdf";
  std::string pdfError;
  bool saved = false;
  ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
    if (auto* list = dynamic_cast<report::TErrorListFRForm*>(&dialog))
      for (int i = 0; i < list->List()->count(); ++i) errors.push_back(base::fromQString(list->List()->item(i)->text()));
    if (auto* preview = dynamic_cast<report::TfrPreviewForm*>(&dialog)) {
      const report::TfrPreparedPages& pages = preview->Report().PreparedPages;
      constexpr int kScale = 4;
      QImage image(pages.Page(0).Width * kScale, pages.Page(0).Height * kScale, QImage::Format_RGB32);
      {
        QPainter painter(&image);
        painter.scale(kScale, kScale);
        report::DrawPreparedPage(painter, pages, 0);
      }
      // Dark runs across each label's barcode, a third of the way down.
      for (const auto& o : pages.LoadObjects(0)) {
        if (o->Name != "BarCode1") continue;
        int runs = 0;
        bool dark = false;
        for (int x = o->x * kScale; x < (o->x + o->dx) * kScale; ++x) {
          const bool now = image.pixelColor(x, (o->y + 24) * kScale).lightness() < 128;
          runs += now && !dark;
          dark = now;
        }
        bars.push_back(runs);
      }
      saved = preview->SaveByFileType(pdf, &pdfError);
    }
    return ui::mrOk;
  });
  win.main->pmn_Print->actions()[0]->trigger();
  ui::setModalHook(nullptr);
  // Items 12, 120, 7, 31 and 32 in the shop: 46000 and the item's number.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        W("Объект BarCode1: неверная контрольная цифра штрих-кода EAN-8: 46000120 (должна быть 5)"),
                        W("Объект BarCode1: штрих-код EAN-8 должен содержать 7 или 8 цифр: 460007")}));
  EXPECT_EQ(bars, (std::vector<int>{22, 4, 4, 22, 22}));
  ASSERT_TRUE(saved) << pdfError;
  std::string text;
  ASSERT_EQ(base::runProcess({"pdftotext", "-layout", pdf, "-"}, &text), 0) << text;
  // The digits under the bars: 4600 0125 for item 12 (its check digit 5 added), 4600 0316 for 31.
  for (const char* half : {"0125", "0316", "0323"}) EXPECT_NE(text.find(half), std::string::npos) << half << "\n" << text;
}

// [CENA] on a form prints the price column the settings chose, as the window's grid shows it; a
// form that defines CENA itself keeps its own.
// A form over another table than the one shown (its warning said so) prints its own rows' price
// where its table has the column, and no price where it has not: never the shown row's price on
// every label.
TEST(PriceWindow, CenaPrintsThePriceColumnTheSettingsChose) {
  struct Case {
    const char* block;
    const char* number;
    const char* dataSet;
    const char* column;  // what [CENA] prints on each label, "" nothing
    bool ownVariable;
  } cases[] = {{"0", "1", "BASE_MLABEL", "OCENA1", false}, {"0", "2", "BASE_MLABEL", "OCENA2", false},
               {"0", "2", "BASE_MLABEL", "OCENA1", true},  {"2", "5", "BASE_TZ", "SUMOUTR", false},
               {"3", "5", "BASE_TZ", "SUMOUTR", false},    {"2", "5", "BASE_MLABEL", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.block) + " " + c.number + " " + c.dataSet);
    Window win({{"Block", c.block}, {"CenaNumber", c.number}, {"Name1", W("Ценник")}, {"File1", "\"FRF/label.frf\""}});
    BoxRecorder boxes;
    {
      report::TfrReport form;
      if (c.ownVariable) form.Dictionary.SetVariable("CENA", "BASE_MLABEL.OCENA1");
      report::TfrPage* page = form.AddPage();
      page->AddBand(report::BandType::MasterData, "Band1", 40, 40, c.dataSet);
      page->AddMemo("Cena", 40, 44, 100, 16, "[CENA]");
      page->AddMemo("Column", 150, 44, 100, 16, *c.column ? std::string("[") + c.dataSet + "." + c.column + "]" : "");
      win.w.fixture.dir.write("price/FRF/label.frf", form.SaveToString());
    }
    win.main->BuildMenus();
    std::vector<std::pair<std::string, std::string>> printed;  // [CENA], the column, label by label
    ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
      if (auto* preview = dynamic_cast<report::TfrPreviewForm*>(&dialog)) {
        const report::TfrPreparedPages& pages = preview->Report().PreparedPages;
        for (int i = 0; i < pages.Count(); ++i) {
          std::string cena;
          for (const auto& o : pages.LoadObjects(i)) {
            const std::string text = o->Memo.empty() ? "" : o->Memo[0];
            if (o->Name == "Cena") cena = text;
            if (o->Name == "Column") printed.emplace_back(cena, text);
          }
        }
      }
      return ui::mrOk;
    });
    win.main->pmn_Print->actions()[0]->trigger();
    ui::setModalHook(nullptr);
    ASSERT_EQ(printed.size(), 5u);
    std::set<std::string> prices;
    for (const auto& [cena, column] : printed) {
      EXPECT_EQ(cena, column);
      prices.insert(column);
    }
    EXPECT_EQ(prices.size() > 1, *c.column != 0) << "the labels' prices differ";
  }
}

// Another workplace saves a block and price of its own into the shared settings file: this window
// goes on with the ones it shows. Its stock column, status line and zero-price filter and the
// [CENA] of its labels stay those of the nomenclature and OCENA1, until it chooses itself.
TEST(PriceWindow, AnotherWorkplacesSettingsLeaveThisWindowsBlockAndPrice) {
  Window win({{"NotViewZeroPrice", "1"}, {"Name1", W("Ценник")}, {"File1", "FRF/label.frf"}});
  win.w.fixture.dir.write("price/FRF/label.frf", report::TfrReport().SaveToString());
  const int rows = win.Count();
  {
    TPriceSettings other(win.w.fixture.folder, win.w.fixture.enterprise);
    TSettingsChanges changes(other);
    other.WriteMainString("Block", "2");
    other.WriteMainString("CenaNumber", "5");
  }
  BoxRecorder boxes;
  QTest::mouseClick(win.main->bt_ClearFilter, Qt::LeftButton);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{});
  EXPECT_EQ(win.Count(), rows);
  EXPECT_EQ(win.main->txt_Cena->text(), "OCENA1");
  EXPECT_EQ(win.main->gridModel->data(win.main->gridModel->index(0, 8)).toString(), "100.000");
  ASSERT_TRUE(win.main->LoadForm(1));
  const std::string* cena = win.main->frReport().Dictionary.FindVariable("CENA");
  ASSERT_NE(cena, nullptr);
  EXPECT_EQ(*cena, "BASE_MLABEL.OCENA1");
  // Its own save keeps the block and price it shows, both together.
  TfrmPrLCFG cfg(*win.main);
  cfg.FormShow();
  cfg.cbx_Cena->setCurrentIndex(2);
  ASSERT_TRUE(cfg.sbt_CloseClick());
  base::IniFile ini(win.w.fixture.folder + "/price_ini.ini");
  EXPECT_EQ(ini.readString("MAIN", "Block", "?") + ini.readString("MAIN", "CenaNumber", "?"), "03");
  EXPECT_EQ(win.main->gridModel->Columns()[7].field, "OCENA3");
}

// A label form whose expression fails (STR2FLOAT of a text that is no number) ends the print
// with the engine's error, told in a box (nothing leaves the menu's slot); the window's grid,
// shrunk while printing, is whole again afterwards.
// Writes the label form "Ценник" of the window's settings: one row of `text` over the nomenclature.
void WriteOneLineForm(Window& win, const char* text) {
  report::TfrReport form;
  report::TfrPage* page = form.AddPage();
  page->AddBand(report::BandType::MasterData, "Band1", 40, 30, "BASE_MLABEL");
  page->AddMemo("Label", 40, 40, 500, 20, text);
  win.w.fixture.dir.write("price/FRF/label.frf", form.SaveToString());
  win.main->BuildMenus();
}

TEST(PriceWindow, AFailedPrintGivesTheGridBack) {
  Window win({{"Name1", W("Ценник")}, {"File1", "\"FRF/label.frf\""}});
  WriteOneLineForm(win, "[STR2FLOAT('abc')]");
  ASSERT_FALSE(win.main->pmn_Print->actions().isEmpty());
  const int height = win.main->DBGrid->height();
  BoxRecorder boxes;
  EXPECT_NO_THROW(win.main->pmn_Print->actions()[0]->trigger());
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind(W("Ошибка печати формы Ценник\n"), 0), 0u) << boxes.texts[0];
  EXPECT_EQ(win.main->DBGrid->maximumHeight(), QWIDGETSIZE_MAX);
  EXPECT_EQ(win.main->DBGrid->height(), height);
}

// A label form with no row to print (a filter that leaves none, or the tables held by another
// workplace) opens no preview of a blank page: empty reports are not printed.
TEST(PriceWindow, ALabelFormWithoutRowsOpensNoPreview) {
  Window win({{"Name1", W("Ценник")}, {"File1", "\"FRF/label.frf\""}});
  WriteOneLineForm(win, "[BASE_MLABEL.NNUM]");
  std::vector<std::string> previews;
  ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
    if (auto* preview = dynamic_cast<report::TfrPreviewForm*>(&dialog)) previews.push_back(preview->Report().PreparedPages.Dump());
    return ui::mrOk;
  });
  win.main->edt_NNum->setText("404");
  win.main->bt_Filter->click();
  ASSERT_EQ(win.Count(), 0);
  win.main->pmn_Print->actions()[0]->trigger();
  EXPECT_TRUE(previews.empty()) << previews.front();
  win.main->bt_ClearFilter->click();
  win.main->pmn_Print->actions()[0]->trigger();
  ui::setModalHook(nullptr);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_NE(previews[0].find("120"), std::string::npos) << previews[0];
}

}  // namespace
}  // namespace zorv::price::testing

namespace zorv::price::testing {
namespace {

// Block 1 searches the goods name its batches take from the nomenclature (a calculated field).
TEST(PriceWindow, BatchBlockSearchesTheCalculatedGoodsName) {
  Window win(Ini{{"Block", "1"}});
  EXPECT_EQ(win.main->txt_Sclad->text(), base::toQString(W("Партионный учет")));
  Answers answers({W("шурупы")});
  win.main->TextSearch(TPR_MAIN::SearchFrom::Start);
  EXPECT_EQ(win.Current("NNUM"), "120");
  EXPECT_EQ(win.Current("NAME_TOVAR"), W("Шурупы"));
}

}  // namespace
}  // namespace zorv::price::testing

namespace zorv::price::testing {
namespace {

// The window on a refreshed fixture, block 0, with edit mode on.
struct EditWindow : Window {
  EditWindow() { main->bt_Edit->click(); }
  // Puts `text` into the cell's editor and presses Enter, as a user does.
  void Type(int row, int column, const QString& text) {
    QTableView* grid = main->DBGrid;
    QApplication::setActiveWindow(main.get());  // the progress splash took it
    QModelIndex cell = main->gridModel->index(row, column);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->parentWidget(), grid->viewport());
    editor->setText(text);  // Cyrillic text cannot be typed as key clicks
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits on a queued call
  }
  std::string Cell(int row, int column) {
    return base::fromQString(main->gridModel->data(main->gridModel->index(row, column)).toString());
  }
};

// The working nomenclature as the file holds it, after the window let go of it.
struct Stored {
  std::unique_ptr<dbf::Table> table;
  explicit Stored(const std::string& folder) {
    table = dbf::Table::open(folder + "/DB/MLABEL.DBF");
    table->setTranslate(true);
  }
  std::string Text(uint32_t recno, const char* field) {
    table->goTo(recno);
    return std::string(base::trimBlanks(table->getString(table->fieldIndex(field))));
  }
  std::string Raw(uint32_t recno) {
    table->goTo(recno);
    return std::string(table->record(), size_t(table->recordSize()));
  }
};

TEST(PriceEdit, OnlyStoredFieldsAreEditableAndOnlyInEditMode) {
  EditWindow win;
  TPriceGridModel* model = win.main->gridModel;
  auto editable = [&](int column) { return bool(model->flags(model->index(0, column)) & Qt::ItemIsEditable); };
  EXPECT_TRUE(editable(6));   // NAME
  EXPECT_TRUE(editable(7));   // the price column
  EXPECT_FALSE(editable(0));  // the marks
  EXPECT_FALSE(editable(3));  // the group's name, calculated
  EXPECT_FALSE(editable(8));  // the stock, calculated
  QTest::keyClick(win.main->DBGrid, Qt::Key_Space);  // no marking while editing
  EXPECT_TRUE(win.main->Marks().empty());
  win.main->bt_Edit->click();
  EXPECT_FALSE(editable(6));
  EXPECT_EQ(win.main->DBGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST(PriceEdit, ValuesSurviveTheWindowAndARefusedOneChangesNothing) {
  EditWindow win;
  win.Type(1, 6, base::toQString(W("Шурупы оцинкованные")));
  win.Type(1, 7, "4.5");
  EXPECT_EQ(win.Cell(1, 6), W("Шурупы оцинкованные"));
  EXPECT_EQ(win.Cell(1, 3), W("Крепёж"));  // the row is read again, its calculated fields too
  const uint32_t recno = win.main->gridModel->RecNoOfRow(1);
  std::string before;
  {
    win.main->CurrentTable().CloseFile();
    Stored stored(win.w.fixture.folder);
    EXPECT_EQ(stored.Text(recno, "NAME"), W("Шурупы оцинкованные"));
    EXPECT_EQ(stored.Text(recno, "OCENA1"), "4.50");
    EXPECT_EQ(stored.Text(recno, "NNUM"), "120");  // untouched fields keep their bytes
    before = stored.Raw(recno);
  }
  win.main->OpenPriceTables();
  ASSERT_EQ(win.main->gridModel->RecNoOfRow(1), recno);
  struct Case {
    int column;
    QString text;
    const char* field;
    const char* reason;  // the whole message after the lead: in the user's words, no English
  } cases[] = {
      {7, "abc", "OCENA1", "введённый текст не является числом"},
      {7, "1e15", "OCENA1", "число не помещается в поле"},  // more digits than the file's field holds
      {6, QString(41, QChar('x')), "NAME", "текст длиннее поля (40 символов)"},
  };
  for (const Case& c : cases) {
    BoxRecorder boxes;
    win.Type(1, c.column, c.text);
    ASSERT_EQ(boxes.texts.size(), 1u) << c.text.toStdString();
    EXPECT_EQ(boxes.texts[0], W("Значение поля ") + c.field + W(" не записано:\n") + W(c.reason));
    EXPECT_EQ(win.main->CurrentTable().State(), data::DataSetState::Browse);
    EXPECT_EQ(win.Cell(1, 7), "4.50");
  }
  win.main->CurrentTable().CloseFile();
  Stored stored(win.w.fixture.folder);
  EXPECT_EQ(stored.Raw(recno), before);
}

// The price column shows its numbers as the shell's grids do (two decimals, right aligned); the
// editor opens on the stored number and the file keeps it as typed.
TEST(PriceEdit, ThePriceColumnShowsMoneyAndEditsTheStoredNumber) {
  EditWindow win;
  EXPECT_EQ(win.Cell(0, 7), "15.50");
  EXPECT_EQ(win.Cell(3, 7), "250.00");
  win.Type(1, 7, "1662.5");
  EXPECT_EQ(win.Cell(1, 7), "1662.50");
  const QModelIndex price = win.main->gridModel->index(1, 7);
  EXPECT_EQ(win.main->gridModel->data(price, Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_EQ(win.main->gridModel->data(win.main->gridModel->index(1, 6), Qt::TextAlignmentRole), QVariant());
  win.main->DBGrid->setCurrentIndex(price);
  win.main->DBGrid->edit(price);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "1662.5");
  QTest::keyClick(editor, Qt::Key_Return);  // committed unchanged: nothing is written
  QCoreApplication::processEvents();
  EXPECT_EQ(win.Cell(1, 7), "1662.50");
  const uint32_t recno = win.main->gridModel->RecNoOfRow(1);
  win.main->CurrentTable().CloseFile();
  Stored stored(win.w.fixture.folder);
  EXPECT_EQ(stored.Text(recno, "OCENA1"), "1662.50");
}

// A post that the file refuses half way puts the record back: the value set before the refused
// one does not reach the file either.
TEST(PriceEdit, ARefusedPostLeavesTheRecordWhole) {
  Working w;
  TApTable& bases = w.dm->BASES;
  bases.First();
  const uint32_t recno = uint32_t(data::BookmarkInt(bases.GetBookmark()));
  const std::string name = bases.FieldByName("NAME").AsString();
  bases.Edit();
  bases.FieldByName("NAME").SetAsString("changed");
  bases.FieldByName("OCENA1").SetAsFloat(1e15);
  EXPECT_THROW(bases.Post(), data::DataError);
  bases.Cancel();
  bases.Engine().goTop();  // moves away: a dirty record would be written now
  w.dm->CloseAll();
  Stored stored(w.fixture.folder);
  EXPECT_EQ(stored.Text(recno, "NAME"), std::string(base::trimBlanks(name)));
}

}  // namespace
}  // namespace zorv::price::testing

namespace zorv::price::testing {
namespace {

// An autonomous installation edits its nomenclature and groups by hand: the editor sees every
// record whatever the window's filter, keeps the keys unique, and the window resets its filter.
TEST(PriceBaseEditor, AddsAndChangesRecordsWithUniqueKeys) {
  Window win(Ini{{"Autonom", "1"}});
  ASSERT_TRUE(win.main->bt_BaseEdit->isEnabled());
  win.main->edt_Grup->setText("002");
  win.main->bt_Filter->click();
  ASSERT_EQ(win.Count(), 2);
  std::vector<std::string> boxesSeen;
  int rowsShown = -1;
  ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
    auto* editor = dynamic_cast<TfrmBaseEdit*>(&dialog);
    if (!editor) return ui::mrOk;
    editor->show();
    QCoreApplication::processEvents();
    TfrmBaseEdit::Page& nom = editor->PageAt(0);
    while (nom.model->canFetchMore({})) nom.model->fetchMore({});
    rowsShown = nom.model->rowCount();
    auto box = [](TfrmBaseEdit::Page& page, const char* field) {
      for (auto& [name, edit] : page.edits)
        if (name == field) return edit;
      return static_cast<QLineEdit*>(nullptr);
    };
    BoxRecorder boxes;
    editor->bt_Add->click();
    EXPECT_FALSE(box(nom, "NNUM")->isReadOnly());
    box(nom, "GRUP")->setText("001");
    box(nom, "NAME")->setText(base::toQString(W("Дюбели")));
    editor->bt_Post->click();  // no number
    box(nom, "NNUM")->setText("12");
    editor->bt_Post->click();  // the number of another item
    box(nom, "NNUM")->setText("13");
    box(nom, "OCENA1")->setText("9.9");
    editor->bt_Post->click();
    EXPECT_EQ(nom.table->State(), data::DataSetState::Browse);
    editor->pages->setCurrentIndex(1);
    TfrmBaseEdit::Page& groups = editor->PageAt(1);
    editor->bt_Edit->click();
    box(groups, "NAME")->setText(base::toQString(W("Метизы")));
    editor->bt_Post->click();
    editor->bt_Edit->click();
    box(groups, "CODE")->setText("002");  // the other group's code
    editor->bt_Post->click();
    editor->bt_Cancel->click();
    boxesSeen = boxes.texts;
    editor->bt_Close->click();
    return ui::mrCancel;
  });
  win.main->bt_BaseEdit->click();
  ui::setModalHook(nullptr);
  EXPECT_EQ(rowsShown, 5);  // not the two of the window's filter
  EXPECT_EQ(boxesSeen, (std::vector<std::string>{W("Не заполнено поле NNUM"), W("Запись с таким кодом уже есть в справочнике"),
                                                 W("Запись с таким кодом уже есть в справочнике")}));
  EXPECT_EQ(win.Count(), 6);  // the filter reset, the new item among the rows
  win.main->close();
  win.main.reset();
  auto mlabel = dbf::Table::open(win.w.fixture.folder + "/DB/MLABEL.DBF");
  mlabel->setTranslate(true);
  mlabel->goBottom();
  EXPECT_EQ(base::trimBlanks(mlabel->getString(mlabel->fieldIndex("NNUM"))), "13");
  EXPECT_EQ(base::trimBlanks(mlabel->getString(mlabel->fieldIndex("NAME"))), W("Дюбели"));
  EXPECT_DOUBLE_EQ(mlabel->getNumber(mlabel->fieldIndex("OCENA1")), 9.9);
  auto mgrup = dbf::Table::open(win.w.fixture.folder + "/DB/MGRUP.DBF");
  mgrup->setTranslate(true);
  mgrup->goTop();
  EXPECT_EQ(base::trimBlanks(mgrup->getString(mgrup->fieldIndex("CODE"))), "001");
  EXPECT_EQ(base::trimBlanks(mgrup->getString(mgrup->fieldIndex("NAME"))), W("Метизы"));
}

}  // namespace
}  // namespace zorv::price::testing

namespace zorv::price::testing {
namespace {

TEST(PriceSplash, LaysOutByTheGaugeAndTakesModifiedKeys) {
  TfrmProgressSplash splash;
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
  splash.SetGauge(100, 0);
  splash.ShowProgress("with", true);
  EXPECT_TRUE(splash.Gauge->isVisible());
  EXPECT_EQ(splash.Caption->y(), splash.Picture->y() - 5);
  EXPECT_EQ(splash.Gauge->y(), 40);
  EXPECT_EQ(splash.ProgressBar->y(), 57);
  QTest::keyClick(&splash, Qt::Key_A, Qt::ShiftModifier);
  EXPECT_EQ(splash.Gauge->value(), 65);  // the key's code
  QTest::keyClick(&splash, Qt::Key_B);
  EXPECT_EQ(splash.Gauge->value(), 65);  // no modifier: not the gauge's
  splash.ShowProgress("without", false);
  EXPECT_FALSE(splash.Gauge->isVisible());
  EXPECT_EQ(splash.Caption->y(), splash.Picture->y() + 5);
  EXPECT_EQ(splash.ProgressBar->y(), 50);
  splash.Gauge->show();
  splash.HideProgress();
  EXPECT_TRUE(splash.Gauge->isHidden());  // closing hides the gauge
}

}  // namespace
}  // namespace zorv::price::testing
