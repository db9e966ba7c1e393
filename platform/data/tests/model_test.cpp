// The grid adapter under a real QTableView (offscreen).
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>

#include "platform/data/datasetmodel.h"
#include "platform/data/memdataset.h"

namespace zorv::data {
namespace {

std::unique_ptr<MemDataSet> Numbers(int rows) {
  auto ds = std::make_unique<MemDataSet>();
  ds->GetFieldDefs().Add("N", FieldType::Integer);
  ds->GetFieldDefs().Add("NAME", FieldType::String, 30);
  ds->Open();
  ds->DisableControls();
  for (int i = 1; i <= rows; ++i) ds->AppendRecord({int64_t(i), "row " + std::to_string(i)});
  ds->EnableControls();
  ds->First();
  return ds;
}

// The model under a shown view, which reads its first rows.
void Show(QTableView& view, DataSetModel& model) {
  view.setModel(&model);
  view.show();
  QApplication::processEvents();
}

TEST(DataSetModel, ViewShowsLargeTableWithoutReadingItAll) {
  auto ds = Numbers(100000);
  ds->FieldByName("NAME").DisplayLabel = "\xC8\xEC\xFF";  // "Имя" in 1251
  DataSource source(ds.get());
  DataSetModel model(&source);
  QTableView view;
  view.resize(400, 300);
  int scrolls = 0;
  ds->AfterScroll = [&](DataSet&) { ++scrolls; };
  ds->ResetFetchCount();
  view.setModel(&model);
  view.show();
  QApplication::processEvents();

  EXPECT_GT(model.rowCount(), 0);
  EXPECT_LT(model.rowCount(), 100000);
  EXPECT_LT(ds->FetchCount(), 2000) << "records read for the first screen";
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Имя"));
  QModelIndex first = model.index(0, 1);
  EXPECT_EQ(model.data(first).toString(), "row 1");
  EXPECT_TRUE(view.visualRect(first).isValid());

  // Scrolling to the end of what was read asks for the next rows only.
  int before = model.rowCount();
  view.scrollToBottom();
  QApplication::processEvents();
  EXPECT_GT(model.rowCount(), before);
  EXPECT_LT(model.rowCount(), 100000);
  EXPECT_EQ(model.data(model.index(before, 0)).toString(), QString::number(before + 1));
  EXPECT_EQ(ds->FieldByName("N").AsInteger(), 1) << "reading rows leaves the current record where it was";
  EXPECT_EQ(scrolls, 0) << "and moves nothing that anyone could see";
  QSignalSpy moved(&model, &DataSetModel::currentRecordChanged);
  ds->Next();
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(ds->FieldByName("N").AsInteger(), 2);
  EXPECT_EQ(model.currentRow(), 1);
}

TEST(DataSetModel, CellEditReachesDatasetThroughPost) {
  auto ds = Numbers(50);
  DataSource source(ds.get());
  DataSetModel model(&source);
  QTableView view;
  Show(view, model);
  std::vector<std::string> log;
  ds->BeforePost = [&](DataSet& d) { log.push_back("BeforePost " + d.FieldByName("NAME").AsString()); };
  ds->AfterPost = [&](DataSet&) { log.push_back("AfterPost"); };

  // Type into the cell editor of row 3 and commit it as the user would.
  QModelIndex cell = model.index(2, 1);
  ASSERT_TRUE(model.flags(cell) & Qt::ItemIsEditable);
  view.setCurrentIndex(cell);
  view.edit(cell);
  auto* editor = view.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "row 3");
  editor->setText(QString::fromUtf8("Строка 3"));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();

  EXPECT_EQ(log, (std::vector<std::string>{"BeforePost \xD1\xF2\xF0\xEE\xEA\xE0 3", "AfterPost"}));
  ASSERT_TRUE(ds->Locate("N", {int64_t(3)}));
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "\xD1\xF2\xF0\xEE\xEA\xE0 3") << "stored as 1251";
  EXPECT_EQ(model.data(cell).toString(), QString::fromUtf8("Строка 3"));

  // A wrong value for the integer column is refused and the record keeps its value.
  QSignalSpy failures(&model, &DataSetModel::editFailed);
  EXPECT_FALSE(model.setData(model.index(4, 0), "five"));
  EXPECT_EQ(failures.count(), 1);
  EXPECT_TRUE(model.lastError().contains("'N'")) << model.lastError().toStdString();
  EXPECT_EQ(ds->State(), DataSetState::Browse);
  ASSERT_TRUE(ds->Locate("N", {int64_t(5)}));
  EXPECT_EQ(model.data(model.index(4, 0)).toString(), "5");

  // Edits made elsewhere show in the grid.
  ds->Edit();
  ds->FieldByName("NAME").SetAsString("outside");
  ds->Post();
  QApplication::processEvents();
  bool shown = false;
  for (int r = 0; r < model.rowCount(); ++r) shown |= model.data(model.index(r, 1)).toString() == "outside";
  EXPECT_TRUE(shown);
}

// A cell edit takes the record as its editor opens (the dataset's edit: a table locks the record
// there), so a second user is refused while the first types, and lets it go when left unwritten.
TEST(DataSetModel, AnEditTakesTheRecordAsItBeginsAndLetsItGoWhenLeftUnwritten) {
  auto ds = Numbers(5);
  DataSource source(ds.get());
  DataSetModel model(&source);
  QTableView view;
  Show(view, model);
  bool heldElsewhere = false;
  std::vector<std::string> log;
  ds->BeforeEdit = [&](DataSet&) {
    if (heldElsewhere) Abort();
    log.push_back("edit");
  };
  ds->AfterCancel = [&](DataSet&) { log.push_back("cancel"); };
  ds->AfterPost = [&](DataSet&) { log.push_back("post"); };
  const QModelIndex cell = model.index(2, 1);

  ASSERT_TRUE(model.beginEdit(cell));
  EXPECT_EQ(ds->State(), DataSetState::Edit) << "taken while the editor is open";
  EXPECT_EQ(ds->FieldByName("N").AsInteger(), 3);
  model.endEdit();  // Esc
  EXPECT_EQ(ds->State(), DataSetState::Browse);
  EXPECT_EQ(log, (std::vector<std::string>{"edit", "cancel"}));

  log.clear();
  ASSERT_TRUE(model.beginEdit(cell));
  EXPECT_TRUE(model.setData(cell, "three"));
  model.endEdit();
  EXPECT_EQ(log, (std::vector<std::string>{"edit", "post"})) << "written once, nothing cancelled";

  log.clear();
  heldElsewhere = true;
  EXPECT_FALSE(model.beginEdit(cell)) << "the record is another's";
  EXPECT_EQ(ds->State(), DataSetState::Browse);
}

TEST(DataSetModel, ColumnLayoutOrdersTitlesAlignsAndLocksColumns) {
  auto ds = Numbers(3);
  DataSource source(ds.get());
  DataSetModel model(&source);
  model.setColumns({{"name", "\xC8\xEC\xFF", int(Alignment::Center), false},
                    {"N", "", -1, true},
                    {"MISSING", "Gone", -1, false}});
  model.fetchMore({});
  ASSERT_EQ(model.columnCount(), 3);
  struct Case {
    int column;
    QVariant header, cell;
    Qt::Alignment align;
    bool editable;
  };
  const Case cases[] = {
      {0, QString::fromUtf8("Имя"), "row 1", Qt::AlignHCenter | Qt::AlignVCenter, true},
      {1, "N", "1", Qt::AlignRight | Qt::AlignVCenter, false},  // the field's own title and alignment
      {2, "Gone", "", Qt::AlignLeft | Qt::AlignVCenter, false},  // no such field: empty, read-only
  };
  for (const Case& c : cases) {
    QModelIndex cell = model.index(0, c.column);
    EXPECT_EQ(model.headerData(c.column, Qt::Horizontal), c.header) << c.column;
    EXPECT_EQ(model.data(cell), c.cell) << c.column;
    EXPECT_EQ(model.data(cell, Qt::TextAlignmentRole).value<Qt::Alignment>(), c.align) << c.column;
    EXPECT_EQ(bool(model.flags(cell) & Qt::ItemIsEditable), c.editable) << c.column;
  }
  EXPECT_EQ(model.columnField(0), &ds->FieldByName("NAME"));
  EXPECT_EQ(model.columnField(2), nullptr);
  EXPECT_FALSE(model.setData(model.index(0, 1), "7")) << "a read-only column refuses edits";
  EXPECT_FALSE(model.setData(model.index(0, 2), "7"));
  EXPECT_EQ(ds->FieldByName("N").AsInteger(), 1);

  // An empty layout is every visible field again.
  model.setColumns({});
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.columnField(0), &ds->FieldByName("N"));
}

// A new record in a list longer than the rows read so far: an append's row stands after the last
// record (the rest is read as it begins, while the dataset still browses), an insert's before the
// record it began on; either leaves with the record when posted or cancelled.
TEST(DataSetModel, AnAppendsRowStandsAfterTheLastRecordAnInsertsBeforeItsOwn) {
  struct Case {
    const char* name;
    bool append;
    bool post;
    int row;  // of the new record: after the 200 records, or on the insert's own (the fifth)
  };
  for (const Case& c : {Case{"append, posted", true, true, 200}, Case{"append, cancelled", true, false, 200},
                        Case{"insert, cancelled", false, false, 4}}) {
    SCOPED_TRACE(c.name);
    auto ds = Numbers(200);
    DataSource source(ds.get());
    DataSetModel model(&source);
    model.setFetchBatch(64);
    QTableView view;
    view.resize(400, 300);
    Show(view, model);
    ASSERT_LT(model.rowCount(), 200) << "the view reads a first batch only";
    for (int i = 0; i < 4; ++i) ds->Next();
    if (c.append) ds->Append();
    else ds->Insert();
    ASSERT_TRUE(model.inserting());
    EXPECT_EQ(model.rowCount(), c.append ? 201 : 65);
    EXPECT_EQ(model.currentRow(), c.row);
    EXPECT_EQ(model.data(model.index(c.row, 0)).toString(), "");
    if (c.append) {
      EXPECT_EQ(model.data(model.index(199, 0)).toString(), "200");
    } else {
      EXPECT_EQ(model.data(model.index(5, 0)).toString(), "5") << "the record it began on follows it";
    }
    ds->FieldByName("N").SetAsInteger(1000);
    if (c.post) ds->Post();
    else ds->Cancel();
    QApplication::processEvents();
    EXPECT_FALSE(model.inserting());
    EXPECT_EQ(ds->RecordCount(), c.post ? 201 : 200);
    if (c.post) {
      while (model.canFetchMore({})) model.fetchMore({});
      EXPECT_EQ(model.rowCount(), 201);
      EXPECT_EQ(model.data(model.index(200, 0)).toString(), "1000");
    }
  }
}

// A logical field shows as a check box without text, as the grids of the system show it; an empty
// logical shows neither.
TEST(DataSetModel, ALogicalFieldIsACheckBoxWithoutText) {
  MemDataSet ds;
  ds.GetFieldDefs().Add("POSTED", FieldType::Boolean);
  ds.Open();
  ds.AppendRecord({true});
  ds.AppendRecord({false});
  ds.Append();
  ds.Post();
  ds.First();
  DataSource source(&ds);
  DataSetModel model(&source);
  QTableView view;
  Show(view, model);
  ASSERT_EQ(model.rowCount(), 3);
  const QVariant states[] = {int(Qt::Checked), int(Qt::Unchecked), QVariant()};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(model.data(model.index(row, 0)).toString(), "") << row;
    EXPECT_EQ(model.data(model.index(row, 0), Qt::CheckStateRole), states[row]) << row;
  }
}

}  // namespace
}  // namespace zorv::data

int main(int argc, char** argv) {
  // Listing the tests (CTest's discovery) runs without the test environment: no display there.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
