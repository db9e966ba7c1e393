// The analytic segment editor: loading from a list source, the typed-code check, the segment form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "platform/base/text.h"
#include "shell/controls/zco/NVAnalytics.h"
#include "shell/controls/zco/frmList.h"
#include "shell/controls/zco/tests/analyticsserver.h"
#include "shell/controls/zco/tests/fakedatasets.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using test::W;

// Three segments of lengths 2, 3 and 2 of account 41.1, with their PrefSuf values.
struct ListSource {
  data::MemDataSet ds;
  data::DataSource source{&ds};
  explicit ListSource(std::vector<std::string> prefs = {"1", "1", "1"}, bool rows = true) {
    auto& d = ds.GetFieldDefs();
    for (const char* name : {"Account", "SegmentID", "SegmentName", "ListCaption", "Pref_suf", "SQLText"})
      d.Add(name, FieldType::String, 60);
    d.Add("SegmentLength", FieldType::Integer);
    ds.Open();
    if (rows) {
      int n = 0;
      for (int length : {2, 3, 2}) {
        const std::string id = "S" + std::to_string(n);
        ds.AppendRecord({Value(std::string("41.1")), Value(id), Value("Seg" + id), Value("List" + id),
                         Value(prefs[size_t(n)]), Value("select " + id + " UNION SELECT all"),
                         Value(int64_t(length))});
        ++n;
      }
    }
    ds.Close();
  }
};

// Codes of every segment: "01", "05" (two characters) and "001" (three).
struct SegmentRefer : test::FakeServer {
  SegmentRefer() {
    Define("analytics.refer_analit", [] {
      auto ds = std::make_unique<test::FakeNamedDataSet>(
          "refer", std::vector<test::Column>{{"CodeField"}, {"NameField"}, {"IsAllField", FieldType::Boolean}}, 1);
      ds->RowsFor = [](const data::Params&) {
        return std::vector<std::vector<Value>>{{Value(std::string("01")), Value(W("Первый")), Value(false)},
                                               {Value(std::string("05")), Value(W("Пятый")), Value(false)},
                                               {Value(std::string("001")), Value(W("Склад")), Value(false)}};
      };
      return ds;
    });
  }
};

struct Editor {
  QWidget window;
  TNVSegmentAnalytics* edit = new TNVSegmentAnalytics(nullptr, &window);
  QLineEdit* other = new QLineEdit(&window);
  int clicks = 0;
  explicit Editor(ListSource& list, const std::string& filter = " ") {
    edit->SetFilterPrefSuff(filter);
    edit->SetListSource(&list.source);
    list.ds.Open();
    edit->OnClick = [this] { ++clicks; };
    other->move(0, 40);
    window.show();
    QApplication::setActiveWindow(&window);
  }
  void TypeAndLeave(const std::string& text) {
    edit->ctrlEdit->setFocus();
    edit->SetText(text);
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
};

// Text typed into a cell of the segment form over what it holds, then Enter, as the user types it.
void TypeIntoCell(TNVFormSegmentAnalytics& form, int row, int column, const char* utf8) {
  form.grid->setCurrentCell(row, column);
  form.grid->editItem(form.grid->item(row, column));
  QWidget* editor = QApplication::focusWidget();
  EXPECT_NE(editor, form.grid) << "an editor is open";
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  for (QChar c : QString::fromUtf8(utf8)) QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), {});
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
}

TEST(SegmentEditor, LoadsTheSegmentsAndShowsAllValues) {
  SegmentRefer refer;
  ListSource list;
  Editor e(list);
  EXPECT_EQ(e.edit->Account, "41.1");
  EXPECT_EQ(e.edit->GetText(), "  -   -  ");
  EXPECT_TRUE(e.edit->InSync());
  EXPECT_TRUE(e.edit->ctrlButton->isEnabled());
  EXPECT_TRUE(e.edit->ctrlButton2->isHidden());  // no group segments
  EXPECT_TRUE(e.edit->GetAnyAnalytics());
  EXPECT_EQ(e.edit->GetCountSegShow(), 3);
  EXPECT_EQ(e.edit->GetCodeMask(), "**-***-**");
}

TEST(SegmentEditor, ListSourceWithoutRecordsDisablesTheButtons) {
  SegmentRefer refer;
  ListSource list({"1", "1", "1"}, false);
  Editor e(list);
  EXPECT_FALSE(e.edit->ctrlButton->isEnabled());
  EXPECT_FALSE(e.edit->ctrlButton2->isEnabled());
}

TEST(SegmentEditor, HiddenSegmentsByPrefSuf) {
  SegmentRefer refer;
  ListSource list({"1", "3", "2"});
  Editor e(list, "12");
  EXPECT_EQ(e.edit->GetText(), "  -  ");
  EXPECT_EQ(e.edit->GetCodeMask(), "**-!!!-**");
  EXPECT_EQ(e.edit->Segments.GetMaskaForWhere(), "_______%");
}

TEST(SegmentEditor, TypedCodeIsReadWhereTheShownTextHasEachSegment) {
  SegmentRefer refer;
  ListSource list({"3", "1", "1"});  // the first segment hidden: the text holds the second and third
  Editor e(list, "1");
  ASSERT_EQ(e.edit->GetText(), "   -  ");
  test::Answers answers;
  e.edit->ctrlEdit->setFocus();
  e.edit->ctrlEdit->selectAll();
  QTest::keyClicks(e.edit->ctrlEdit, "001-05");
  QTest::keyClick(e.edit->ctrlEdit, Qt::Key_Tab);
  QApplication::processEvents();
  for (const auto& box : answers.boxes) ADD_FAILURE() << box.text;
  EXPECT_EQ(e.clicks, 1);
  EXPECT_EQ(e.edit->GetCodeMask(), "!!-001-05");
  e.TypeAndLeave("001-5");
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, W("Длина 3 сегмента неверна!"));
}

TEST(SegmentEditor, TypedCodesAreCheckedSegmentBySegment) {
  SegmentRefer refer;
  ListSource list;
  Editor e(list);
  test::Answers answers;
  e.other->setFocus(Qt::TabFocusReason);  // leaving without typing checks nothing
  QApplication::processEvents();
  EXPECT_TRUE(answers.boxes.empty());
  struct Case {
    std::string text, message;
  } cases[] = {{"01-00", W("Длина 2 сегмента неверна!")},
               {"01-999-05", W("Для сегмента 2 нет записи с кодом 999")},
               {"77-001-05", W("Для сегмента 1 нет записи с кодом 77")}};
  for (const Case& c : cases) {
    answers.boxes.clear();
    e.TypeAndLeave(c.text);
    ASSERT_EQ(answers.boxes.size(), 1u) << c.text;
    EXPECT_EQ(answers.boxes[0].text, c.message);
    EXPECT_TRUE(answers.boxes[0].caption.empty());
    EXPECT_EQ(answers.boxes[0].icon, ui::MessageIcon::Warning);
    EXPECT_TRUE(e.edit->ctrlEdit->hasFocus());
  }
  EXPECT_EQ(e.clicks, 0);
  answers.boxes.clear();
  e.TypeAndLeave("01-001-05");
  EXPECT_TRUE(answers.boxes.empty());
  EXPECT_EQ(e.clicks, 1);
  EXPECT_EQ(e.edit->GetCodeMask(), "01-001-05");
}

TEST(SegmentEditor, CancelKeepsTextAndSegmentsAsTheyWere) {
  SegmentRefer refer;
  ListSource list;
  Editor e(list);
  test::Answers answers;
  answers.modal = [](QDialog& d) {
    if (auto* list = dynamic_cast<TNVFormList*>(&d)) {
      list->DataSet()->Last();  // "001"
      return int(ui::mrOk);
    }
    auto& form = dynamic_cast<TNVFormSegmentAnalytics&>(d);
    EXPECT_EQ(form.grid->rowCount(), 3);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Сегменты аналитики по счету 41.1"));
    form.PickCode(1);
    form.ToggleUsed(2);
    EXPECT_EQ(form.grid->item(1, 1)->text(), "001");
    return int(ui::mrCancel);
  };
  e.edit->ctrlButton->click();
  EXPECT_EQ(e.edit->GetText(), "  -   -  ");
  EXPECT_EQ(e.edit->GetCodeMask(), "**-***-**");
  EXPECT_EQ(e.clicks, 0);
  answers.modal = [](QDialog& d) {
    auto& form = dynamic_cast<TNVFormSegmentAnalytics&>(d);
    form.SearchCode(0, 1, "05");  // a typed code, found whole
    form.SearchCode(2, 2, "nothing");
    return int(ui::mrOk);
  };
  e.edit->ctrlButton->click();
  EXPECT_EQ(e.edit->GetText(), "05-   -  ");
  EXPECT_EQ(e.edit->Segments.GetItem(0)->Name, W("Пятый"));
  EXPECT_EQ(e.clicks, 1);
}

// Codes typed into the segment grid's cells, as the user types them: Enter in the code or the
// name column takes the row found whole; the form stays open until OK.
TEST(SegmentEditor, CodesTypedIntoTheGridAreLookedUp) {
  SegmentRefer refer;
  ListSource list;
  Editor e(list);
  test::Answers answers;
  answers.modal = [](QDialog& d) {
    auto& form = dynamic_cast<TNVFormSegmentAnalytics&>(d);
    form.show();
    QApplication::setActiveWindow(&form);
    auto type = [&](int row, int column, const char* utf8) { TypeIntoCell(form, row, column, utf8); };
    type(0, 1, "05");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.grid->item(0, 2)->text(), QString::fromUtf8("Пятый"));
    type(2, 2, "Первый");
    EXPECT_EQ(form.grid->item(2, 1)->text(), "01");
    type(1, 1, "999");  // not there: the cell gets its code back
    EXPECT_EQ(form.grid->item(1, 1)->text(), "   ");
    form.hide();
    return int(ui::mrOk);
  };
  e.edit->ctrlButton->click();
  EXPECT_EQ(e.edit->GetText(), "05-   -01");
  EXPECT_EQ(answers.boxes.size(), 1u) << "the failed find says so once";
}

TEST(SegmentEditor, CodeMaskRoundTrip) {
  SegmentRefer refer;
  ListSource list;
  Editor e(list);
  e.edit->SetCodeMask("05-!!!-01");
  EXPECT_EQ(e.edit->GetText(), "05-   -01");
  EXPECT_EQ(e.edit->GetCodeMask(), "05-!!!-01");
  EXPECT_EQ(e.edit->GetCountSegShow(), 2);
  EXPECT_FALSE(e.edit->GetAnyAnalytics());
}

// ---- over the data server of a small installation -----------------------------------------------

// The reference lists of an account's segments on a small installation's data server: a
// warehouse (3 characters) and a group of goods (2) from the enterprise's books, with Russian
// names; the "analytics" library runs the select texts the segments build with the server's SQL.
struct AnalyticsServer : test::AnalyticsInstallation {
  AnalyticsServer() {
    Books();
    inst.Table(inst.ent, "dual", {dataserver::test::fd("X", 'C', 1)}, {{"x"}});
    Library("FUNCTION refer_analit_PARAMS()\n"
            "RETURN {{\"CSQL\", 1, \"M\"}}\n"
            "FUNCTION refer_analit(cSql)\n"
            "RETURN SQLRESULT(cSql)\n");
  }
};

// The account's segment rows as the report dialog's data set gives them.
struct ServerListSource {
  data::MemDataSet ds;
  data::DataSource source{&ds};
  ServerListSource() {
    auto& d = ds.GetFieldDefs();
    for (const char* name : {"Account", "SegmentID", "SegmentName", "ListCaption", "Pref_suf", "AlgoritmCode",
                             "AlgoritmText", "TablePath", "TableName"})
      d.Add(name, FieldType::String, 60);
    d.Add("SegmentLength", FieldType::Integer);
    ds.Open();
    for (auto [length, table, name] : {std::tuple{3, "sklad", "Склад"}, {2, "grtov", "Группа товаров"}})
      ds.AppendRecord({Value(std::string("41.1")), Value(std::string("01")), Value(W(name)), Value(W(name)),
                       Value(std::string("1")), Value(std::string("KOD")), Value(std::string("NAIM")),
                       Value(std::string()), Value(std::string(table)), Value(int64_t(length))});
    ds.Close();
  }
};

struct ServerEditor : AnalyticsServer {
  ServerListSource list;
  QWidget window;
  TNVSegmentAnalytics* edit = new TNVSegmentAnalytics(nullptr, &window);
  QLineEdit* other = new QLineEdit(&window);
  int clicks = 0;

  ServerEditor() {
    edit->SetListSource(&list.source);
    list.ds.Open();
    edit->OnClick = [this] { ++clicks; };
    other->move(0, 40);
    window.show();
    QApplication::setActiveWindow(&window);
  }
  // Keys typed into the edit over all it holds, then Tab.
  void TypeAndLeave(const char* keys) {
    edit->ctrlEdit->setFocus();
    QTest::keyClick(edit->ctrlEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit->ctrlEdit, keys);
    QTest::keyClick(edit->ctrlEdit, Qt::Key_Tab);
    QApplication::processEvents();
  }
};

TEST(ServerSegmentEditor, TypedCodesAreFoundInTheServersReferenceLists) {
  ServerEditor e;
  test::Answers answers;
  ASSERT_EQ(e.edit->Segments.GetCount(), 2) << (e.errorBoxes.empty() ? "" : e.errorBoxes[0]);
  EXPECT_EQ(e.edit->Account, "41.1");
  EXPECT_EQ(e.edit->GetText(), "   -  ");
  EXPECT_EQ(e.edit->GetCodeMask(), "***-**");

  e.TypeAndLeave("002-01");
  for (const auto& box : answers.boxes) ADD_FAILURE() << box.text;
  EXPECT_EQ(e.clicks, 1);
  EXPECT_EQ(e.edit->Segments.GetItem(0)->Name, W("Склад «Ёлочка»"));
  EXPECT_EQ(e.edit->Segments.GetItem(1)->Name, W("Продукты"));
  EXPECT_EQ(e.edit->GetCodeMask(), "002-01");
  EXPECT_EQ(e.edit->Segments.GetMaskaForWhere(), "002_01");

  // An empty segment is all its values; a code the list does not hold is said and nothing changes.
  e.TypeAndLeave("   -02");
  EXPECT_TRUE(answers.boxes.empty());
  EXPECT_EQ(e.edit->GetCodeMask(), "***-02");
  EXPECT_EQ(e.edit->Segments.GetMaskaForWhere(), "____02");
  e.TypeAndLeave("003-01");
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, W("Для сегмента 1 нет записи с кодом 003"));
  EXPECT_TRUE(e.edit->ctrlEdit->hasFocus());
  EXPECT_EQ(e.edit->GetCodeMask(), "***-02");
  // Quotes typed into a code stay in the searched value.
  answers.boxes.clear();
  e.TypeAndLeave("0'\"-01");
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, W("Для сегмента 1 нет записи с кодом 0'\""));
  EXPECT_EQ(e.clicks, 2);
  EXPECT_TRUE(e.errorBoxes.empty()) << e.errorBoxes[0];
}

// The segment form: "..." of a row opens the server's list of its codes (all values first), a code
// picked there reaches the row; Esc leaves the editor's text as it was, OK takes the choice.
TEST(ServerSegmentEditor, CodesPickedFromTheServersListInTheSegmentForm) {
  ServerEditor e;
  test::Answers answers;
  int picks = 0;
  bool accept = false;
  answers.modal = [&](QDialog& d) {
    if (auto* list = dynamic_cast<TNVFormList*>(&d)) {
      ++picks;
      EXPECT_EQ(list->DataSet()->RecordCount(), 3);
      // The second warehouse, with its Russian name.
      EXPECT_TRUE(list->DataSet()->Locate("CodeField", {Value(std::string("002"))}));
      return int(ui::mrOk);
    }
    auto& form = dynamic_cast<TNVFormSegmentAnalytics&>(d);
    form.show();
    QApplication::setActiveWindow(&form);
    EXPECT_EQ(form.grid->rowCount(), 2);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Сегменты аналитики по счету 41.1"));
    const QRect cell = form.grid->visualRect(form.grid->model()->index(0, 3));
    QTest::mouseClick(form.grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(form.grid->item(0, 1)->text(), "002");
    EXPECT_EQ(form.grid->item(0, 2)->text(), QString::fromUtf8("Склад «Ёлочка»"));
    form.hide();
    return int(accept ? ui::mrOk : ui::mrCancel);
  };
  e.edit->ctrlButton->click();
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(e.edit->GetText(), "   -  ");
  EXPECT_EQ(e.edit->GetCodeMask(), "***-**");
  EXPECT_EQ(e.clicks, 0);
  accept = true;
  e.edit->ctrlButton->click();
  EXPECT_EQ(e.edit->GetText(), "002-  ");
  EXPECT_EQ(e.edit->GetCodeMask(), "002-**");
  EXPECT_EQ(e.edit->Segments.GetItem(0)->Name, W("Склад «Ёлочка»"));
  EXPECT_EQ(e.clicks, 1);
  EXPECT_TRUE(e.errorBoxes.empty()) << e.errorBoxes[0];
}

// Codes and names typed into the segment form's cells are found whole in the server's lists, a
// Russian name as well; a text the list does not hold gives the cell its code back.
TEST(ServerSegmentEditor, CodesAndNamesTypedIntoTheFormAreFoundOnTheServer) {
  ServerEditor e;
  test::Answers answers;
  answers.modal = [&](QDialog& d) {
    auto& form = dynamic_cast<TNVFormSegmentAnalytics&>(d);
    form.show();
    QApplication::setActiveWindow(&form);
    auto type = [&](int row, int column, const char* utf8) { TypeIntoCell(form, row, column, utf8); };
    type(1, 2, "Хозтовары");
    EXPECT_EQ(form.grid->item(1, 1)->text(), "02");
    type(0, 1, "001");
    EXPECT_EQ(form.grid->item(0, 2)->text(), QString::fromUtf8("Основной склад"));
    type(0, 1, "009");
    EXPECT_EQ(form.grid->item(0, 1)->text(), "001");
    form.hide();
    return int(ui::mrOk);
  };
  e.edit->ctrlButton->click();
  EXPECT_EQ(e.edit->GetText(), "001-02");
  EXPECT_EQ(answers.boxes.size(), 1u) << "the failed find says so";
  EXPECT_TRUE(e.errorBoxes.empty()) << e.errorBoxes[0];
}

// The account's rows themselves from the server, as a report dialog's data set reads them: its
// cursors keep 10 characters of a column's name ("SegmentLen"), and a group's sub-segments come
// from the group class. The account: a warehouse, then the goods as a group of one segment.
TEST(ServerSegmentEditor, RowsAndGroupsReadFromTheServersCursors) {
  AnalyticsServer server;
  using dataserver::test::fd;
  server.inst.Table(server.inst.ent, "segrows",
                    {fd("SCHET", 'C', 10), fd("GRP", 'C', 22), fd("SEGLEN", 'N', 3), fd("SEGID", 'C', 22),
                     fd("SEGNAME", 'C', 30), fd("CAPTION", 'C', 40), fd("PREFSUF", 'C', 1), fd("ALGCODE", 'C', 20),
                     fd("ALGTEXT", 'C', 20), fd("TPATH", 'C', 20), fd("TNAME", 'C', 20), fd("ISGROUP", 'L', 1)},
                    {{"41.2", "", "3", "S1", W("Склад"), W("Склады"), "1", "KOD", "NAIM", "", "sklad", "F"},
                     {"41.2", "", "2", "G1", W("Товар"), W("Товары"), "1", "KOD", "NAIM", "", "grtov", "T"},
                     {"", "G1", "2", "S2", W("Группа товаров"), W("Группы"), "", "KOD", "NAIM", "", "grtov", "F"}});
  const std::string columns =
      "seglen as SegmentLength, segid as SegmentID, segname as SegmentName, caption as ListCaption, "
      "prefsuf as Pref_suf, algcode as AlgoritmCode, algtext as AlgoritmText, tpath as TablePath, "
      "tname as TableName, isgroup as IsGroup";
  server.Library("FUNCTION refer_analit_PARAMS()\n"
                 "RETURN {{\"CSQL\", 1, \"M\"}}\n"
                 "FUNCTION refer_analit(cSql)\n"
                 "RETURN SQLRESULT(cSql)\n"
                 "FUNCTION segments_PARAMS()\n"
                 "RETURN {{\"CACCOUNT\", 1, \"C\"}}\n"
                 "FUNCTION segments(cAccount)\n"
                 "RETURN SQLRESULT(\"select schet as Account, " + columns + " from segrows where schet = ?\", ;\n"
                 "  {cAccount})\n"
                 "FUNCTION segmentsfromgrop_PARAMS()\n"
                 "RETURN {{\"CGROUP\", 1, \"C\"}}\n"
                 "FUNCTION segmentsfromgrop(cGroup)\n"
                 "RETURN SQLRESULT(\"select " + columns + " from segrows where grp = ?\", {cGroup})\n");
  TzalZDFDataSet rows;
  data::DataSource source(&rows);
  rows.SetDSClassName("analytics.segments");
  NamedParam(rows, 0).SetAsString("41.2");
  TNVSegmentAnalytics edit;
  edit.SetListSource(&source);
  rows.Open();
  ASSERT_EQ(edit.Segments.GetCount(), 2);
  EXPECT_EQ(edit.Segments.TopLevel().size(), 2u);
  EXPECT_EQ(base::trimmedRight(edit.Account), "41.2");
  EXPECT_EQ(base::trimmedRight(edit.Segments.GetItem(1)->SegmentName), W("Группа товаров"));
  EXPECT_EQ(edit.Segments.GetItem(1)->PrefSuf, "3") << "a blank one";
  EXPECT_FALSE(edit.ctrlButton2->isHidden()) << "a group was read";
  EXPECT_EQ(edit.GetText(), "   -  ");
  edit.SetCodeMask("002-01");
  EXPECT_EQ(edit.GetText(), "002-01");
  EXPECT_EQ(edit.Segments.GetItem(1)->Name, W("Продукты"));
  EXPECT_TRUE(server.errorBoxes.empty()) << server.errorBoxes[0];
}

}  // namespace
}  // namespace zorv
