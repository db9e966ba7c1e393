// The analytic segment editor: loading from a list source, the typed-code check, the segment form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "shell/controls/zco/NVAnalytics.h"
#include "shell/controls/zco/frmList.h"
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
    auto type = [&](int row, int column, const char* utf8) {
      form.grid->setCurrentCell(row, column);
      form.grid->editItem(form.grid->item(row, column));
      QWidget* editor = QApplication::focusWidget();
      EXPECT_NE(editor, form.grid) << "an editor is open";
      QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
      for (QChar c : QString::fromUtf8(utf8)) QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), {});
      QTest::keyClick(editor, Qt::Key_Return);
      QApplication::processEvents();
    };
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

}  // namespace
}  // namespace zorv
