#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <QTableView>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/dialogs.h"
#include "program/price/PriceDocUpdate.h"
#include "program/price/fPrDoc.h"
#include "program/price/fPrMain.h"
#include "program/price/tests/fixture.h"

namespace zorv::price::testing {
namespace {

using Ini = std::vector<std::pair<std::string, std::string>>;

// The enterprise's data changed after the refresh: new names and prices, item 120 without price.
std::vector<Item> ChangedItems() {
  auto items = Fixture::DefaultItems();
  for (Item& it : items) {
    it.name = W("Новое ") + it.nnum;
    if (it.nnum == "120") it.ocena1 = 0;
  }
  return items;
}

struct Update {
  Working w;
  std::vector<std::pair<std::string, std::string>> marked;  // table, NNUM of the marked row
  BoxRecorder boxes;
  std::unique_ptr<TPriceDocUpdate> update;
  explicit Update(const Ini& ini) : w(ini) {
    w.fixture.WriteEnterprise(ChangedItems());
    update = std::make_unique<TPriceDocUpdate>(*w.dm, w.progress, [this](TApTable& t, uint32_t recno) {
      t.Engine().goTo(recno);
      marked.push_back({t.Name, std::string(base::trimBlanks(t.Text("NNUM")))});
    });
    if (!update->OpenEarlierTables("MDOC_D")) std::abort();
    update->ShowMoves();
    update->B_MOVES.First();  // the heading row is filtered in, then the first movement
    update->B_MOVES.Next();
    update->B_MSCLAD.First();
    update->ChooseMovement();
    update->B_MDOC.First();  // document 5
    update->ReadDocumentItems();
  }
  std::string Name(TApTable& t, const std::string& key) {
    if (!t.Engine().seek(key, false)) return "-";
    return std::string(base::trimBlanks(t.Text("NAME")));
  }
};

// "Из документа" in the window: the movement it opens on, the first document, its goods taken.
// `lines`: the number of lines the document window shows for it.
void UpdateFromFirstDocument(TPR_MAIN& main, int* lines = nullptr) {
  ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
    if (auto* moves = dynamic_cast<TfrmSELECT_MOVES*>(&dialog)) {
      moves->btOk->click();
      return dialog.result() == QDialog::Accepted ? ui::mrOk : ui::mrCancel;
    }
    auto* docs = dynamic_cast<TfrmMDOC*>(&dialog);
    docs->DBGrid_MDOC->setCurrentIndex(docs->DBGrid_MDOC->model()->index(0, 1));
    if (lines) *lines = docs->DBGrid_MDOCM->model()->rowCount();
    docs->btUpdate->click();
    return ui::mrOk;
  });
  main.bt_ReadFromDoc->click();
  ui::setModalHook(nullptr);
}

TEST(PriceDocUpdate, CopiesTheDocumentsItemsAndMarksThem) {
  struct Case {
    const char* what;
    Ini ini;
    std::vector<std::pair<std::string, std::string>> marked;
    std::string name12, name120, batchP2;
    size_t boxes;
  } cases[] = {
      {"block 0", {}, {{"BASES", "12"}, {"BASES", "120"}}, W("Новое 12"), W("Новое 120"), W("Партия 2"), 1},
      {"block 0, no zero prices", {{"NotViewZeroPrice", "1"}}, {{"BASES", "12"}}, W("Новое 12"), W("Шурупы"), W("Партия 2"), 1},
      {"block 1", {{"Block", "1"}}, {{"SPR_PART", "12"}}, W("Гвозди \"сотка\""), W("Шурупы"), W("Партия 2"), 0},
  };
  for (const Case& c : cases) {
    Update u(c.ini);
    EXPECT_EQ(u.marked, c.marked) << c.what;
    EXPECT_EQ(u.Name(u.w.dm->BASES, "001  12           "), c.name12) << c.what;
    EXPECT_EQ(u.Name(u.w.dm->BASES, "001  120          "), c.name120) << c.what;
    EXPECT_EQ(u.Name(u.w.dm->SPR_PART, "001  12           P2"), c.batchP2) << c.what;
    ASSERT_EQ(u.boxes.texts.size(), c.boxes) << c.what;
    if (c.boxes) {
      EXPECT_EQ(u.boxes.texts[0].rfind(W("Товар с номенклатурным номером 99           \nиз накладной № 5         \nв номеклатуре ЗОРВ-4 не найден."), 0), 0u)
          << u.boxes.texts[0];
    }
  }
}

TEST(PriceDocUpdate, HallPriceListKeysByItemWithoutBatch) {
  {
    Update u({{"Block", "2"}, {"PriceTZfromNom", "1"}});
    EXPECT_EQ(u.marked, (std::vector<std::pair<std::string, std::string>>{{"M_PRICE", "12"}, {"M_PRICE", "120"}}));
    EXPECT_EQ(u.Name(u.w.dm->M_PRICE, "M1   001  12                "), W("Новое 12"));  // five blanks as batch
    EXPECT_EQ(u.Name(u.w.dm->BASES, "001  12           "), W("Новое 12"));
    EXPECT_EQ(u.boxes.texts.size(), 2u);  // item 99, in both tables
  }
  {
    Update u(Ini{{"Block", "2"}});  // the line's batch P2 is not in the price list
    EXPECT_EQ(u.marked, (std::vector<std::pair<std::string, std::string>>{{"M_PRICE", "120"}}));
    EXPECT_EQ(u.boxes.texts.size(), 3u);
    EXPECT_NE(u.boxes.texts[0].find(W("в прайс-листе торгового зала ЗОРВ-4 не найден.")), std::string::npos);
  }
}

TEST(PriceDocUpdate, DocumentFilterTakesValuesAsLiterals) {
  Update u(Ini{});
  EXPECT_TRUE(u.update->SetDocumentFilter(W("\"РОМАШКА"), 0));
  EXPECT_EQ(u.update->B_MDOC.QueryCount(), 1);
  EXPECT_EQ(std::string(base::trimBlanks(u.update->B_MDOC.Text("NUMDOC"))), "5");
  u.boxes.texts.clear();
  EXPECT_FALSE(u.update->SetDocumentFilter("\")+(\"", 0));
  EXPECT_EQ(u.boxes.texts, std::vector<std::string>{W("В БД не найдено ни одного документа,\n\nудовлетворяющего заданным условиям")});
  EXPECT_EQ(u.update->B_MDOC.QueryCount(), 2);  // the prefix filter again
  EXPECT_TRUE(u.update->SetDocumentFilter("", base::julianFromYmd(2024, 1, 6)));
  EXPECT_EQ(std::string(base::trimBlanks(u.update->B_MDOC.Text("NUMDOC"))), "6");
}

// The document window's date typed by keys into the blank picker filters by that date; Delete
// empties the picker, and the filter is by the prefix alone again.
TEST(PriceDocUpdate, ADateTypedIntoTheBlankPickerFilters) {
  Update u(Ini{});
  TfrmMDOC docs(*u.update);
  docs.show();
  docs.edt_Date->setFocus();
  QTest::keyClicks(docs.edt_Date, "06.01.2024");
  docs.bt_Filter->click();
  EXPECT_EQ(docs.edt_Date->date(), QDate(2024, 1, 6));
  EXPECT_EQ(u.update->B_MDOC.QueryCount(), 1);
  EXPECT_EQ(std::string(base::trimBlanks(u.update->B_MDOC.Text("NUMDOC"))), "6");
  QTest::keyClick(docs.edt_Date, Qt::Key_Delete);
  docs.bt_Filter->click();
  EXPECT_EQ(docs.edt_Date->date(), docs.edt_Date->minimumDate());
  EXPECT_EQ(u.update->B_MDOC.QueryCount(), 2);
}

TEST(PriceDocUpdate, MissingEarlierTablesChangeNothing) {
  Working w;
  std::filesystem::remove(w.fixture.enterprise + "/TZ/MAG_SEK.DBF");
  BoxRecorder boxes;
  TPriceDocUpdate update(*w.dm, w.progress, nullptr);
  EXPECT_FALSE(update.OpenEarlierTables("MDOC_D"));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind(W("Не найдены БД программы ЗОРВ-4."), 0), 0u);
}

// Through the window: the movement window skips its heading, also when "ОК" is pressed at once on
// the movement it opens on; the document window copies.
TEST(PriceDocUpdate, FromTheWindow) {
  for (const bool atOnce : {false, true}) {
    Working w;
    w.dm->CloseAll();
    w.fixture.WriteEnterprise(ChangedItems());
    TPR_MAIN main(w.fixture.folder, w.fixture.enterprise);
    main.show();
    BoxRecorder boxes;
    std::vector<std::string> seen;
    std::string movement;
    ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
      seen.push_back(dialog.objectName().toStdString());
      if (auto* moves = dynamic_cast<TfrmSELECT_MOVES*>(&dialog)) {
        if (!atOnce) moves->dbg_Moves->setCurrentIndex(moves->dbg_Moves->model()->index(0, 1));  // the heading
        EXPECT_EQ(moves->dbg_Moves->currentIndex().row(), 1);
        moves->btOk->click();
        return dialog.result() == QDialog::Accepted ? ui::mrOk : ui::mrCancel;
      }
      auto* docs = dynamic_cast<TfrmMDOC*>(&dialog);
      movement = docs->lbl_Vid->text().trimmed().toStdString();
      docs->DBGrid_MDOC->setCurrentIndex(docs->DBGrid_MDOC->model()->index(0, 1));
      EXPECT_EQ(docs->DBGrid_MDOCM->model()->rowCount(), 3);
      docs->btUpdate->click();
      return ui::mrOk;
    });
    main.bt_ReadFromDoc->click();
    ui::setModalHook(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"frmSELECT_MOVES", "frmMDOC"})) << atOnce;
    EXPECT_EQ(movement, "Приход от поставщика") << atOnce;
    EXPECT_EQ(main.Marks().size(), 2u) << atOnce;
    EXPECT_EQ(main.txt_RecInMyFilter->text(), "2") << atOnce;
  }
}

// Records the enterprise deleted are gone for the update: a good taken out of its goods list is
// "not found" (its old label row is neither changed nor marked), and a document whose lines were
// all deleted shows no line and takes and marks nothing.
TEST(PriceDocUpdate, RecordsDeletedInTheEnterpriseAreNotTaken) {
  struct Case {
    const char* what;
    const char* file;
    std::vector<std::string> deletedNnums;  // "" deletes every record
    int lines;
    std::vector<std::string> marked;
    size_t boxes;
  } cases[] = {
      {"a deleted good", "SCLAD/MLABEL.DBF", {"120"}, 3, {"12"}, 2},
      {"a document without lines", "SCLAD/MDOCM.DBF", {""}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Working w;
    w.dm->CloseAll();
    w.fixture.WriteEnterprise(ChangedItems());
    {
      auto t = dbf::Table::open(w.fixture.enterprise + "/" + c.file, {.mode = dbf::OpenMode::Exclusive});
      for (t->goTop(); !t->eof(); t->skip(1)) {
        std::string nnum(base::trimBlanks(t->getString(t->fieldIndex("NNUM"))));
        for (const std::string& d : c.deletedNnums)
          if (d.empty() || d == nnum) t->setDeleted(true);
      }
      t->commit();
    }
    TPR_MAIN main(w.fixture.folder, w.fixture.enterprise);
    main.show();
    BoxRecorder boxes;
    int lines = -1;
    UpdateFromFirstDocument(main, &lines);
    EXPECT_EQ(lines, c.lines);
    std::vector<std::string> marked;
    for (uint32_t recno : main.Marks()) {
      main.DM().BASES.Engine().goTo(recno);
      marked.push_back(std::string(base::trimBlanks(main.DM().BASES.Text("NNUM"))));
    }
    EXPECT_EQ(marked, c.marked);
    ASSERT_EQ(boxes.texts.size(), c.boxes);
    if (c.boxes) {
      EXPECT_NE(boxes.texts[0].find(W("номенклатурным номером 120")), std::string::npos) << boxes.texts[0];
    }
    dbf::Table& bases = main.DM().BASES.Engine();
    ASSERT_TRUE(bases.seek("001  120", false));
    EXPECT_EQ(std::string(base::trimBlanks(main.DM().BASES.Text("NAME"))), W("Шурупы"));
  }
}

// Numbers and groups with Russian letters: the earlier generation's tables and the working tables
// keep them in code page 866 and their tags fold them by that code page, so the update finds the
// good in both (upper or lower case letters), copies it and marks it, without a box.
TEST(PriceDocUpdate, TakesGoodsWhoseCodesHaveRussianLetters) {
  auto items = Fixture::DefaultItems();
  const std::string group = W("Гр1"), number = W("Яр-120");
  for (Item& it : items)
    if (it.nnum == "120") it.grup = group, it.nnum = number;
  Working w({}, items);
  w.dm->CloseAll();
  for (Item& it : items) it.name = W("Новое ") + it.nnum;
  w.fixture.WriteEnterprise(items);
  {
    auto lines = dbf::Table::open(w.fixture.enterprise + "/SCLAD/MDOCM.DBF", {.mode = dbf::OpenMode::Exclusive});
    lines->setTranslate(true);
    for (lines->goTop(); !lines->eof(); lines->skip(1))
      if (base::trimBlanks(lines->getString(lines->fieldIndex("NNUM"))) == "120") {
        lines->setString(lines->fieldIndex("GRUP"), group);
        lines->setString(lines->fieldIndex("NNUM"), number);
      }
    lines->commit();
  }
  TPR_MAIN main(w.fixture.folder, w.fixture.enterprise);
  main.show();
  BoxRecorder boxes;
  UpdateFromFirstDocument(main);
  std::vector<std::string> marked;
  for (uint32_t recno : main.Marks()) {
    main.DM().BASES.Engine().goTo(recno);
    marked.push_back(std::string(base::trimBlanks(main.DM().BASES.Text("NNUM"))) + " " +
                     std::string(base::trimBlanks(main.DM().BASES.Text("NAME"))));
  }
  EXPECT_EQ(marked, (std::vector<std::string>{"12 " + W("Новое 12"), number + " " + W("Новое ") + number}));
  // The good 99 of the document is not in the goods list: its box is the only one.
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find(W("номенклатурным номером 99")), std::string::npos) << boxes.texts[0];
  EXPECT_EQ(main.DM().BASES.Engine().count(), 5u);  // changed in place, nothing appended
}

// The program stopped while the update wrote a good the labels did not have yet: the table holds
// the record, its index file is the one from before (the index is saved after the record). The
// window opened next shows the good, and the same update again does not take it twice.
TEST(PriceDocUpdate, AGoodWrittenWithoutItsIndexIsShownAfterAStop) {
  Working w;
  w.dm->CloseAll();
  const std::string db = w.fixture.folder + "/DB/";
  const std::string indexBefore = w.fixture.dir.read("price/DB/MLABEL.CDX");
  auto items = ChangedItems();
  items.push_back({"002", "99", W("Краска новая"), 300, 1, "", ""});
  w.fixture.WriteEnterprise(items);
  BoxRecorder boxes;
  {
    TPR_MAIN main(w.fixture.folder, w.fixture.enterprise);
    main.show();
    UpdateFromFirstDocument(main);
    ASSERT_EQ(main.Marks().size(), 3u);
  }
  w.fixture.dir.write("price/DB/MLABEL.CDX", indexBefore);
  TPR_MAIN main(w.fixture.folder, w.fixture.enterprise);
  main.show();
  EXPECT_EQ(main.txt_RecInFilter->text(), "6");
  UpdateFromFirstDocument(main);
  EXPECT_EQ(main.txt_RecInFilter->text(), "6");
  EXPECT_EQ(main.DM().BASES.Engine().recCount(), 6u);
}

// A document of more goods than the window marks: every good is taken, the first ones marked up to
// the limit, and the limit is told once, not once for every further line.
TEST(PriceDocUpdate, ADocumentOfMoreGoodsThanMarksTellsTheLimitOnce) {
  Working w;
  w.dm->CloseAll();
  auto items = ChangedItems();
  const size_t extra = kMarksLimit + 1;
  for (size_t i = 0; i < extra; ++i) items.push_back({"003", "N" + std::to_string(i), "Good " + std::to_string(i), 10, 1, "", ""});
  w.fixture.WriteEnterprise(items);
  {
    auto lines = dbf::Table::open(w.fixture.enterprise + "/SCLAD/MDOCM.DBF", {.mode = dbf::OpenMode::Exclusive});
    lines->goTop();
    std::vector<std::string> key;
    for (const char* f : {"SCLAD", "VID", "TYPE", "CODEDOC", "NUMDOC"}) key.push_back(lines->getString(lines->fieldIndex(f)));
    const int32_t date = lines->getDate(lines->fieldIndex("DATE"));
    for (size_t i = 0; i < extra; ++i) {
      lines->appendBlank();
      int f = 0;
      for (const char* name : {"SCLAD", "VID", "TYPE", "CODEDOC", "NUMDOC"}) lines->setString(lines->fieldIndex(name), key[f++]);
      lines->setDate(lines->fieldIndex("DATE"), date);
      lines->setString(lines->fieldIndex("GRUP"), "003");
      lines->setString(lines->fieldIndex("NNUM"), "N" + std::to_string(i));
      lines->setNumber(lines->fieldIndex("KOL"), 1);
    }
    lines->commit();
  }
  TPR_MAIN main(w.fixture.folder, w.fixture.enterprise);
  main.show();
  BoxRecorder boxes;
  int shown = -1;
  UpdateFromFirstDocument(main, &shown);
  EXPECT_EQ(shown, int(3 + extra));
  EXPECT_EQ(main.Marks().size(), kMarksLimit);
  EXPECT_EQ(main.DM().BASES.Engine().count(), 5 + extra);  // every good taken
  const std::string limit = W("Кол-во произвольно отмеченных позиций\nне может быть более 5000");
  EXPECT_EQ(std::count(boxes.texts.begin(), boxes.texts.end(), limit), 1) << boxes.texts.size();
}

// The movement list by keys: a heading in the middle is passed downwards by Down and upwards by Up
// (else no key could reach the movements above it), the heading at the top gives the row below it,
// and the row shown selected is the one "ОК" takes.
TEST(PriceDocUpdate, KeysPassTheMovementHeadingsBothWays) {
  Working w;
  {
    auto moves = dbf::Table::open(w.fixture.enterprise + "/SCLAD/MOVES.DBF", {.mode = dbf::OpenMode::Exclusive});
    for (moves->goTop(); !moves->eof(); moves->skip(1))
      if (moves->getNumber(moves->fieldIndex("NUM")) == 3) moves->setString(moves->fieldIndex("TYPE"), "");  // "Расход" heads
    moves->appendBlank();
    moves->setNumber(moves->fieldIndex("NUM"), 5);
    moves->setString(moves->fieldIndex("VID"), "R");
    moves->setString(moves->fieldIndex("TYPE"), "2");
    moves->setString(moves->fieldIndex("NAME"), base::utf8ToCp866("Расход покупателю"));
    moves->setString(moves->fieldIndex("STATUS"), "\xFB");
    moves->commit();
  }
  TPriceDocUpdate update(*w.dm, w.progress, nullptr);
  ASSERT_TRUE(update.OpenEarlierTables("MDOC_D"));
  TfrmSELECT_MOVES moves(update);
  moves.show();
  QTableView* grid = moves.dbg_Moves;
  grid->setFocus();
  auto where = [&] {
    QApplication::processEvents();
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    const int shown = selected.size() == 1 ? selected[0].row() : -1;
    update.B_MOVES.EngineToCurrentRow();
    return std::to_string(grid->currentIndex().row()) + "/" + std::to_string(shown) + " " +
           std::string(base::trimBlanks(base::cp866ToCp1251(update.B_MOVES.Engine().rawField(update.B_MOVES.Engine().fieldIndex("NAME")))));
  };
  EXPECT_EQ(where(), "1/1 " + W("Приход от поставщика"));
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(where(), "3/3 " + W("Расход покупателю"));
  QTest::keyClick(grid, Qt::Key_Up);
  EXPECT_EQ(where(), "1/1 " + W("Приход от поставщика"));
  QTest::keyClick(grid, Qt::Key_Up);
  EXPECT_EQ(where(), "1/1 " + W("Приход от поставщика"));
  QTest::keyClick(grid, Qt::Key_End);
  QTest::keyClick(grid, Qt::Key_Up);
  EXPECT_EQ(where(), "1/1 " + W("Приход от поставщика"));
  moves.btOk->click();
  EXPECT_EQ(moves.result(), QDialog::Accepted);
}

// A window whose working tables another workplace holds has nowhere to write a document's goods:
// "Из документа" says who holds them and opens no window. Without the working files the status
// line's text is said.
TEST(PriceDocUpdate, NeedsTheWorkingTablesOpen) {
  Working w;
  w.dm->CloseAll();
  w.fixture.WriteEnterprise(ChangedItems());
  BoxRecorder boxes;
  std::vector<std::string> seen;
  auto readFromDoc = [&](TPR_MAIN& main) {
    boxes.texts.clear();
    ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
      seen.push_back(dialog.objectName().toStdString());
      return ui::mrCancel;
    });
    main.bt_ReadFromDoc->click();
    ui::setModalHook(nullptr);
  };
  {
    auto first = std::make_unique<TPR_MAIN>(w.fixture.folder, w.fixture.enterprise);
    first->show();
    TPR_MAIN second(w.fixture.folder, w.fixture.enterprise);
    second.show();
    readFromDoc(second);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{W("Файл MLABEL.DBF открыт на другой рабочей станции.\n"
                                                      "Закройте там печать ценников и повторите операцию.")});
  }
  std::filesystem::remove(w.fixture.folder + "/DB/MKITM.DBF");
  TPR_MAIN alone(w.fixture.folder, w.fixture.enterprise);
  alone.show();
  readFromDoc(alone);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{W("Не найдены файлы баз данных в ") + w.fixture.folder + "/DB/"});
  EXPECT_EQ(seen, std::vector<std::string>{});
}

}  // namespace
}  // namespace zorv::price::testing
