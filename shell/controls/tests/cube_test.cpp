// The analysis cube's description: fields with their defaults and limits, the errors a script's
// description can carry, and the cube's error texts.
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "platform/base/qttext.h"
#include "platform/base/tests/tempdir.h"
#include "platform/dbf/dbf.h"
#include "shell/controls/CubePivot.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/controls/DCManager.h"
#include "shell/controls/fDCube.h"
#include "shell/core/Z5ConstTyp.h"
#include "platform/ui/dialogs.h"
#include <QApplication>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "mainwindow.h"
#include "shell/core/MainActions.h"

namespace zorv::testing {
namespace {


TEST(DCManagerTest, DescriptionFilesAndTheirErrors) {
  base::testing::TempDir dir;
  const std::string global = "[Global]\nStorageProcedure=pro_turnover\nFormCaption=Turnover\n";
  struct Case {
    const char* label;
    std::string text;
    std::string error;  // empty: loads
  } cases[] = {
      {"two fields", global + "FieldsCount=2\n[Field1]\nName=ACCOUNT\n[Field2]\nName=SUMMA\nCaption=Sum\nOrientation=3\n"
                                "AggregateFunc=2\nGroupFooterType=4\nNumberFormat=#,##0.00\nGroupFooterCaption=Total\n",
       ""},
      {"no FieldsCount", global, W("Количество полей для построения куба не определено")},
      {"FieldsCount 0", global + "FieldsCount=0\n", W("Количество полей для построения куба не определено")},
      {"a field without Name", global + "FieldsCount=2\n[Field1]\nName=A\n[Field2]\nCaption=B\n",
       W("Не определено наименование поля №") + "2"},
      {"a blank Name", global + "FieldsCount=1\n[Field1]\nName=   \n", W("Не определено наименование поля №") + "1"},
      {"no procedure", "[Global]\nFieldsCount=1\n[Field1]\nName=A\n", W("Не определено наименование хранимой процедуры")},
  };
  for (const Case& c : cases) {
    std::string path = dir.write(std::string(c.label) + ".ini", c.text);
    TDCManager m;
    try {
      m.Load(path);
      EXPECT_TRUE(c.error.empty()) << c.label;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error) << c.label;
    }
  }
  TDCManager m;
  m.Load(dir / "two fields.ini");
  EXPECT_EQ(m.FormCaption(), "Turnover");
  ASSERT_EQ(m.FieldsCount(), 2);
  TDCField f;
  ASSERT_TRUE(m.GetField(1, f));
  // Defaults: captions and the number format take the name, the numbers 1.
  EXPECT_EQ(f.Caption, "ACCOUNT");
  EXPECT_EQ(f.GroupFooterCaption, "ACCOUNT");
  EXPECT_EQ(f.NumberFormat, "ACCOUNT");
  EXPECT_EQ(f.Orientation, 1);
  EXPECT_EQ(f.AggregateFunc, 1);
  EXPECT_EQ(f.GroupFooterType, 1);
  ASSERT_TRUE(m.GetField(2, f));
  EXPECT_EQ(f.Caption, "Sum");
  EXPECT_EQ(f.GroupFooterCaption, "Total");
  EXPECT_EQ(f.NumberFormat, "#,##0.00");
  EXPECT_EQ(f.Orientation, 3);
  EXPECT_EQ(f.AggregateFunc, 2);
  EXPECT_EQ(f.GroupFooterType, 4);
  TDCField untouched;
  untouched.Name = "keep";
  EXPECT_FALSE(m.GetField(3, untouched));
  EXPECT_FALSE(m.GetField(0, untouched));
  EXPECT_EQ(untouched.Name, "keep");

  // Longer texts are cut: captions at 100 characters, names and formats at 50.
  std::string longText(120, 'x');
  dir.write("long.ini", global + "FieldsCount=1\n[Field1]\nName=" + longText + "\nCaption=" + longText + "\n");
  m.Load(dir / "long.ini");
  ASSERT_TRUE(m.GetField(1, f));
  EXPECT_EQ(f.Name.size(), 50u);
  EXPECT_EQ(f.Caption.size(), 100u);
  EXPECT_EQ(f.NumberFormat.size(), 50u);

  try {
    m.Load(dir / "missing.ini");
    FAIL() << "a missing file loads";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), W("Не найден файл описания:") + "\r\n" + (dir / "missing.ini"));
  }
}

TEST(DCManagerTest, ErrorTexts) {
  struct Case {
    int number;
    const char* text;
  } cases[] = {
      {1000, "Ошибка при построении/трансляции агрегатного запроса."},
      {1003, "Ошибка инициализации ODBC. Убедитесь в том, что ODBC установлено."},
      {1005, "Ошибка инициализации BDE. Убедитесь в том, что BDE установлено."},
      {1008, "Невозможно установить RDOсоединение.\r\nПроверьте свойства DCConnectType, DCConnect."},
      {1018, "Выполнение запроса неудалось, т.к. в компоненте нет полей."},
      {999, "Неизвестная ошибка."},
      {1019, "Неизвестная ошибка."},
  };
  for (const Case& c : cases) EXPECT_EQ(CubeErrorText(c.number), W(c.text)) << c.number;
  for (int n = 1000; n <= 1018; ++n) EXPECT_NE(CubeErrorText(n), CubeErrorText(999)) << n;
}

// Turnover by account (rows) and month (columns): 3 accounts, 2 months, one deleted record.
std::string TurnoverTable(const base::testing::TempDir& dir) {
  std::string path = dir / "turnover.dbf";
  auto t = dbf::Table::create(path, {{"ACCOUNT", 'C', 10}, {"MONTH", 'C', 3}, {"SUMMA", 'N', 12, 2}, {"NOTE", 'C', 5}});
  struct Row {
    const char* account;
    const char* month;
    double sum;
    bool deleted;
  } rows[] = {{"62", "JAN", 100, false}, {"62", "JAN", 50.5, false}, {"62", "FEB", 10, false},
              {"41", "FEB", 7.25, false}, {"41", "FEB", 1000, true},  {"90", "JAN", -3, false}};
  for (const Row& r : rows) {
    t->appendBlank();
    t->setString(0, r.account);
    t->setString(1, r.month);
    t->setNumber(2, r.sum);
    t->setDeleted(r.deleted);
    t->commit();
  }
  t->close();
  return path;
}

TDCField CubeField(const char* name, int orientation, int aggregate = caSum, int footer = cfTotal,
                   const char* format = "0.00") {
  TDCField f;
  f.Name = name;
  f.Orientation = orientation;
  f.AggregateFunc = aggregate;
  f.GroupFooterType = footer;
  f.NumberFormat = format;
  return f;
}

TEST(CubePivotTest, CrossTabOfATableWithItsSums) {
  base::testing::TempDir dir;
  CubePivot pivot({CubeField("ACCOUNT", coRow), CubeField("MONTH", coColumn), CubeField("SUMMA", coData),
                   CubeField("NOTE", coHidden)});
  CubePivot::LoadTable(pivot, TurnoverTable(dir));
  using Key = CubePivot::Key;
  EXPECT_EQ(pivot.RowKeys(), (std::vector<Key>{{"41"}, {"62"}, {"90"}}));
  EXPECT_EQ(pivot.ColumnKeys(), (std::vector<Key>{{"FEB"}, {"JAN"}}));
  const int T = CubePivot::kTotal;
  struct Case {
    int row, column;
    const char* text;
  } cases[] = {
      {1, 1, "150.50"}, {1, 0, "10.00"}, {0, 0, "7.25"},  // the deleted 1000 is left out
      {0, 1, ""},                                         // no record there
      {2, 1, "-3.00"},  {1, T, "160.50"}, {T, 1, "147.50"}, {T, 0, "17.25"}, {T, T, "164.75"},
  };
  for (const Case& c : cases) EXPECT_EQ(pivot.Text(c.row, c.column, 0), c.text) << c.row << "," << c.column;
}

// Months held as numbers stand in the order of their values (1, 2, 10), not of their texts;
// text values keep the order of their bytes.
TEST(CubePivotTest, ValuesOfANumberColumnGoByTheirValue) {
  base::testing::TempDir dir;
  std::string path = dir / "sales.dbf";
  auto t = dbf::Table::create(path, {{"REGION", 'C', 20}, {"MONTH", 'N', 2}, {"SUMMA", 'N', 12, 2}});
  struct Row {
    std::string region;
    int month;
    double sum;
  } rows[] = {{W("Москва"), 10, 5}, {W("Архангельск"), 2, 7}, {W("Москва"), 1, 1}, {W("Москва"), 2, 2}, {W("Архангельск"), 10, 3}};
  for (const Row& r : rows) {
    t->appendBlank();
    t->setString(0, r.region);
    t->setNumber(1, r.month);
    t->setNumber(2, r.sum);
    t->commit();
  }
  t->close();
  CubePivot pivot({CubeField("REGION", coRow), CubeField("MONTH", coColumn), CubeField("SUMMA", coData)});
  CubePivot::LoadTable(pivot, path);
  using Key = CubePivot::Key;
  EXPECT_EQ(pivot.ColumnKeys(), (std::vector<Key>{{"1"}, {"2"}, {"10"}}));
  EXPECT_EQ(pivot.RowKeys(), (std::vector<Key>{{W("Архангельск")}, {W("Москва")}}));
  const int T = CubePivot::kTotal;
  struct Case {
    int row, column;
    const char* text;
  } cases[] = {{0, 0, ""}, {0, 1, "7.00"}, {0, 2, "3.00"}, {1, 0, "1.00"}, {1, 2, "5.00"},
               {T, 1, "9.00"}, {T, 2, "8.00"}, {1, T, "8.00"}, {T, T, "18.00"}};
  for (const Case& c : cases) EXPECT_EQ(pivot.Text(c.row, c.column, 0), c.text) << c.row << "," << c.column;
}

TEST(CubePivotTest, AggregatesFootersAndFormats) {
  struct Case {
    int aggregate, footer;
    const char* format;
    const char* cell;   // account 62, January
    const char* total;  // all of account 62
  } cases[] = {
      {caSum, cfTotal, "0.00", "150.50", "160.50"},
      {caCount, cfTotal, "0", "2", "3"},
      {caMin, cfTotal, "0.0", "50.5", "10.0"},
      {caMax, cfTotal, "0.0", "100.0", "100.0"},
      {caAverage, cfTotal, "0.00", "75.25", "53.50"},
      {caSum, cfNone, "0.00", "150.50", ""},   // no footer: no totals
      {caSum, cfTotal, "SUMMA", "150.5", "160.5"},  // a format without digit places: the plain number
      {caSum, cfTotal, "#,##0.00", "150.50", "160.50"},
  };
  base::testing::TempDir dir;
  std::string table = TurnoverTable(dir);
  for (const Case& c : cases) {
    CubePivot pivot({CubeField("ACCOUNT", coRow), CubeField("MONTH", coColumn),
                     CubeField("SUMMA", coData, c.aggregate, c.footer, c.format)});
    CubePivot::LoadTable(pivot, table);
    EXPECT_EQ(pivot.Text(1, 1, 0), c.cell) << c.aggregate << " " << c.format;
    EXPECT_EQ(pivot.Text(1, CubePivot::kTotal, 0), c.total) << c.aggregate << " " << c.format;
  }
  // Without row or column fields everything is one cell.
  CubePivot flat({CubeField("SUMMA", coData)});
  CubePivot::LoadTable(flat, table);
  EXPECT_EQ(flat.Text(0, 0, 0), "164.75");
  // A field the table lacks is an error.
  CubePivot wrong({CubeField("NOSUCH", coRow)});
  EXPECT_THROW(CubePivot::LoadTable(wrong, table), std::runtime_error);
}

// A cross-tab larger than a page prints on as many pages as it needs, each with the caption and
// the column headings, and the row headings beside every part of a row.
TEST(CubePrintTest, PagesRepeatTheHeadingsAndHoldEveryCellAsText) {
  base::testing::TempDir dir;
  QStandardItemModel model(70, 14);
  for (int c = 0; c < model.columnCount(); ++c)
    model.setHorizontalHeaderItem(c, new QStandardItem(QString::fromUtf8("Столбец %1\nСумма").arg(c + 1)));
  for (int r = 0; r < model.rowCount(); ++r) {
    model.setVerticalHeaderItem(r, new QStandardItem(QString::fromUtf8("Строка %1").arg(r + 1)));
    for (int c = 0; c < model.columnCount(); ++c) model.setItem(r, c, new QStandardItem(QString("%1.%2").arg(r + 1).arg(c + 10)));
  }
  const std::string pdf = dir / "cube.pdf";
  {
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    PrintCrossTab(printer, model, W("Продажи по группам"));
  }
  std::string text;
  ASSERT_EQ(base::runProcess({"pdftotext", "-layout", pdf, "-"}, &text), 0) << text;
  std::vector<std::string> pages;
  for (size_t at = 0, next; at < text.size(); at = next + 1) {
    next = text.find('\f', at);
    if (next == std::string::npos) next = text.size();
    if (text.find_first_not_of(" \n", at) < next) pages.push_back(text.substr(at, next - at));
  }
  ASSERT_GE(pages.size(), 4u) << "rows and columns both need more than one page";
  // Occurrences of `what` not followed by another digit.
  auto count = [&](const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      n += !std::isdigit(static_cast<unsigned char>(text[std::min(text.size() - 1, at + what.size())]));
    return n;
  };
  for (const std::string& page : pages) {
    EXPECT_NE(page.find("Продажи по группам"), std::string::npos) << page;
    EXPECT_NE(page.find("Столбец"), std::string::npos) << page;
    EXPECT_NE(page.find("Строка"), std::string::npos) << page;
  }
  for (int r = 1; r <= 70; ++r) {
    EXPECT_GE(count("Строка " + std::to_string(r)), 2) << r;  // once beside each part of the row
    EXPECT_EQ(count(" " + std::to_string(r) + ".23"), 1) << r;       // the last column's cell, once
  }
  for (int c = 1; c <= 14; ++c) EXPECT_GE(count("Столбец " + std::to_string(c)), 1) << c;

  // An empty cross-tab (a table without records) prints its caption alone.
  {
    QStandardItemModel empty;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    PrintCrossTab(printer, empty, W("Пусто"));
  }
  ASSERT_EQ(base::runProcess({"pdftotext", "-layout", pdf, "-"}, &text), 0) << text;
  EXPECT_NE(text.find("Пусто"), std::string::npos) << text;
}

class CubeWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ActiveConfig.TempPath = dir.path() + "/";
    ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
      shown.push_back(p.text);
      return ui::mrOk;
    });
  }
  void TearDown() override {
    ui::setMessageBoxHook(nullptr);
    ActiveConfig.TempPath.clear();
  }
  std::string Cell(const TfrmDCube& w, int row, int column) {
    return base::fromQString(w.Model().item(row, column)->text());
  }
  base::testing::TempDir dir;
  std::vector<std::string> shown;
};

TEST_F(CubeWindowTest, ShowsTheCrossTabAndDeletesBothFilesOnClosing) {
  std::string table = TurnoverTable(dir);
  std::string description = dir.write("cube.ini",
                                      "[Global]\nStorageProcedure=p\nFormCaption=Turnover\nFieldsCount=3\n"
                                      "[Field1]\nName=ACCOUNT\nOrientation=1\n[Field2]\nName=MONTH\nOrientation=2\n"
                                      "[Field3]\nName=SUMMA\nOrientation=3\nNumberFormat=0.00\nGroupFooterCaption=All\n");
  std::string printed;
  {
    TfrmDCube window;
    EXPECT_EQ(ActiveConfig.CubeWnd, window.Handle());
    // The table's path in double quotes, as scripts pass it.
    window.StartDCube(description, "\"" + table + "\"", "id");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(window.TableFile(), table);
    EXPECT_EQ(base::fromQString(window.windowTitle()), "Turnover");
    const QStandardItemModel& m = window.Model();
    ASSERT_EQ(m.columnCount(), 3);  // FEB, JAN, total
    ASSERT_EQ(m.rowCount(), 4);     // 41, 62, 90, total
    EXPECT_EQ(base::fromQString(m.horizontalHeaderItem(1)->text()), "JAN");
    EXPECT_EQ(base::fromQString(m.verticalHeaderItem(1)->text()), "62");
    EXPECT_EQ(Cell(window, 1, 1), "150.50");
    EXPECT_EQ(Cell(window, 1, 2), "160.50");
    EXPECT_EQ(Cell(window, 3, 2), "164.75");
    EXPECT_EQ(Cell(window, 0, 1), "");
    window.Print = [&](QTableView& view, const std::string& header) {
      printed = header;
      EXPECT_EQ(&view, window.View());
    };
    window.DoCommand(38, "");
    EXPECT_EQ(printed, "");
    window.DoCommand(TfrmDCube::kPrintCommand, "");
    EXPECT_EQ(printed, "Turnover");
    window.close();
    EXPECT_EQ(ActiveConfig.CubeWnd, 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(description));
  EXPECT_FALSE(std::filesystem::exists(table));
}

// Fields move between rows, columns and data from the window's menu; the sums stay the table's.
TEST_F(CubeWindowTest, FieldsMoveBetweenRowsColumnsAndData) {
  std::string table = TurnoverTable(dir);
  std::string description = dir.write("cube.ini",
                                      "[Global]\nStorageProcedure=p\nFieldsCount=3\n"
                                      "[Field1]\nName=ACCOUNT\nOrientation=1\n[Field2]\nName=MONTH\nOrientation=2\n"
                                      "[Field3]\nName=SUMMA\nOrientation=3\nNumberFormat=0.00\nGroupFooterCaption=All\n");
  TfrmDCube window;
  window.StartDCube(description, table, "id");
  window.show();
  // ACCOUNT goes to the columns through the table's own menu (its first field, second place).
  bool menuShown = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    menuShown = true;
    menu->actions().at(0)->menu()->actions().at(1)->trigger();
    menu->close();
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), window.View()->viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(window.View()->viewport(), &click);
  ASSERT_TRUE(menuShown);
  EXPECT_EQ(window.Fields()[0].Orientation, coColumn);
  window.MoveField(2, coRow);
  const QStandardItemModel& m = window.Model();
  ASSERT_EQ(m.rowCount(), 3);     // FEB, JAN, total
  ASSERT_EQ(m.columnCount(), 4);  // 41, 62, 90, total
  EXPECT_EQ(base::fromQString(m.verticalHeaderItem(0)->text()), "FEB");
  EXPECT_EQ(base::fromQString(m.horizontalHeaderItem(1)->text()), "62");
  EXPECT_EQ(Cell(window, 0, 1), "10.00");
  EXPECT_EQ(Cell(window, 1, 1), "150.50");
  EXPECT_EQ(Cell(window, 0, 3), "17.25");
  EXPECT_EQ(Cell(window, 1, 3), "147.50");
  EXPECT_EQ(Cell(window, 2, 3), "164.75");
  // The data field out of sight leaves nothing to show; back in the data, the sums come back.
  window.MoveField(3, coHidden);
  EXPECT_EQ(m.columnCount(), 0);
  window.MoveField(3, coData);
  EXPECT_EQ(Cell(window, 2, 3), "164.75");
  window.MoveField(9, coRow);
  EXPECT_EQ(m.rowCount(), 3);
  window.close();
}

TEST_F(CubeWindowTest, AFailedStartLeavesAnEmptyWindowAndStillDeletesTheFiles) {
  std::string table = TurnoverTable(dir);
  std::string description = dir.write("cube.ini", "[Global]\nStorageProcedure=p\n");
  base::testing::TempDir elsewhere;
  std::string outside = elsewhere.write("keep.ini", "[Global]\n");
  {
    TfrmDCube window;
    window.StartDCube(description, table, "");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(W("Количество полей для построения куба не определено")), std::string::npos) << shown[0];
    EXPECT_EQ(window.Model().rowCount(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(description));
  EXPECT_FALSE(std::filesystem::exists(table));
  // A missing description is a warning; a file outside the temporary folder is never deleted.
  shown.clear();
  DeleteErrorLog();
  {
    TfrmDCube window;
    window.StartDCube(dir / "none.ini", outside, "");
    ASSERT_EQ(shown.size(), 1u);
    // The back quotes of the text are the message dialog's line break.
    EXPECT_EQ(shown[0], W("Не найден файл инициализации:") + "\n" + (dir / "none.ini"));
  }
  EXPECT_TRUE(std::filesystem::exists(outside));
  // The file kept is told in the error log (shown to the user in its box) in Russian.
  std::ifstream log(ErrorLogPath(), std::ios::binary);
  std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("keep.ini: файл вне временной папки сеанса, не удалён"), std::string::npos) << logged;
}

// The cube the scripts' cube call opens: an MDI child of the main window, printed by the main
// window's print action (to a PDF chosen in the print dialog), its files deleted on closing.
class CubeInMainWindowTest : public MainWindowTest {};

TEST_F(CubeInMainWindowTest, OpensAsAnMdiChildAndThePrintActionPrintsIt) {
  // The session's temporary folder with Russian letters: the session keeps it in the system's text,
  // and the scripts name the cube's files in it so.
  std::filesystem::create_directories(dir / "Врем");
  ActiveConfig.TempPath = base::utf8ToCp1251(dir / "Врем/");
  base::testing::TempDir data;
  std::string table = dir / "Врем/turnover.dbf";
  std::filesystem::rename(TurnoverTable(data), table);
  std::string description = dir / "Врем/cube.ini";
  std::ofstream(description) << "[Global]\nStorageProcedure=p\nFormCaption=Turnover\nFieldsCount=2\n"
                                 "[Field1]\nName=ACCOUNT\nOrientation=1\n[Field2]\nName=SUMMA\nOrientation=3\n";

  ShowCubeWindow(ActiveConfig.TempPath + "cube.ini", ActiveConfig.TempPath + "turnover.dbf", "id");
  QApplication::processEvents();
  auto* cube = dynamic_cast<TfrmDCube*>(main->ActiveMdiChild());
  ASSERT_NE(cube, nullptr);
  ASSERT_NE(cube->MdiWindow(), nullptr);
  // 640 by 480, centred on the main window's work area.
  const QRect placed = cube->MdiWindow()->geometry(), area = cube->MdiWindow()->parentWidget()->rect();
  EXPECT_EQ(placed.size(), QSize(640, 480));
  EXPECT_LE((placed.center() - area.center()).manhattanLength(), 2) << placed.x() << "," << placed.y();
  EXPECT_EQ(ActiveConfig.CubeWnd, cube->Handle());
  EXPECT_EQ(cube->Model().rowCount(), 4);  // 41, 62, 90, total

  std::string pdf = dir / "cube.pdf";
  bool asked = false;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    auto* dialog = dynamic_cast<QPrintDialog*>(&d);
    if (!dialog) return std::nullopt;
    asked = true;
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(QString::fromStdString(pdf));
    return QDialog::Accepted;
  });
  TMainAction* print = main->Actions().Find("actFilePrint");
  ASSERT_NE(print, nullptr);
  EXPECT_TRUE(main->Actions().Execute(*print));
  ui::setModalHook(nullptr);
  EXPECT_TRUE(asked);
  // The file read back holds the caption, the headings and the sums as text.
  std::string text;
  ASSERT_EQ(base::runProcess({"pdftotext", "-layout", pdf, "-"}, &text), 0) << text;
  for (const char* expected : {"Turnover", "62", "160.5", "164.75"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

  // Esc closes the window with its MDI frame: no empty frame stays in the main window.
  QPointer<QMdiSubWindow> frame = cube->MdiWindow();
  QTest::keyClick(cube->View(), Qt::Key_Escape);
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frame.isNull() || !frame->isVisible());
  for (QMdiSubWindow* sub : main->MdiArea()->subWindowList()) EXPECT_NE(sub->widget(), nullptr);
  EXPECT_EQ(ActiveConfig.CubeWnd, 0u);
  EXPECT_FALSE(std::filesystem::exists(description));
  EXPECT_FALSE(std::filesystem::exists(table));
}

}  // namespace
}  // namespace zorv::testing
