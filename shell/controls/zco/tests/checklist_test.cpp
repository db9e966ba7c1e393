// The data-aware check list: loading, the checked keys in check order, three states, the key text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "shell/controls/zco/NVDBCheckLst.h"
#include "shell/controls/zco/tests/fakedatasets.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using test::W;

// An in-memory list with one key and one name column. Only a string key gets a width (10); other
// key types pass 0. The source is declared after the data set because it is built from its
// address, and so it is also destroyed first.
struct CheckSource {
  data::MemDataSet ds;
  data::DataSource source{&ds};
  explicit CheckSource(FieldType keyType = FieldType::Integer) {
    ds.Name = "qList";
    ds.GetFieldDefs().Add("ID", keyType, keyType == FieldType::String ? 10 : 0);
    ds.GetFieldDefs().Add("NAME", FieldType::String, 20);
  }
  // Needs a closed data set. The rows survive the Close, so the second Open shows them to an
  // attached box. Where the box rejects its field settings, the DataError comes out of this call.
  void Open(const std::vector<std::pair<Value, std::string>>& rows) {
    ds.Open();
    for (const auto& [key, name] : rows) ds.AppendRecord({key, Value(name)});
    // The list loads when its source becomes active: open again with the rows in place.
    ds.Close();
    ds.Open();
  }
};

// The name and both field names are set before the source is attached, because loading reads the
// fields and a load error quotes the name. Each test declares its CheckSource first, so the box
// goes away before the source it was given.
struct List {
  TNVDBCheckListBox box;
  List(CheckSource& s, const std::string& key = "ID", const std::string& list = "NAME") {
    box.setName("lstGoods");
    box.KeyField = key;
    box.ListField = list;
    box.SetDataSource(&s.source);
  }
};

TEST(CheckList, KeysFollowTheOrderOfChecking) {
  CheckSource s;
  List l(s);
  s.Open({{Value(int64_t(10)), "A"}, {Value(int64_t(20)), "B"}, {Value(int64_t(30)), "C"}});
  ASSERT_EQ(l.box.Count(), 3);
  l.box.SetChecked(2, true);
  l.box.SetChecked(0, true);
  l.box.SetChecked(1, true);
  // Keys are joined by the byte 1. The literal is split because a hex escape takes in every hex
  // digit after it: "\x0110" would be read as one character.
  EXPECT_EQ(l.box.GetSelKeysAsString(), "30\x01" "10\x01" "20");
  // The index counts checked items, not rows: 0 is the item checked first, row 2 with key 30.
  EXPECT_EQ(std::get<int64_t>(l.box.GetSelectedKey(0)), 30);
  EXPECT_EQ(l.box.SelectedText(1), "A");
  l.box.SetState(2, CheckState::Grayed);  // grayed is not checked
  EXPECT_EQ(l.box.GetSelKeysAsString(), "10\x01" "20");
  // Row 0 holds key 10. Key 20 moves up from row 1 to row 0 and must stay checked although its row
  // number changes.
  l.box.DeleteItem(0);  // the item goes from the checked ones too
  EXPECT_EQ(l.box.GetSelKeysAsString(), "20");
  l.box.UncheckAll();
  EXPECT_EQ(l.box.GetSelKeysAsString(), "");
}

TEST(CheckList, SettingTheKeyTextChecksEachKeyOnce) {
  CheckSource s(FieldType::String);
  List l(s);
  s.Open({{Value(std::string("ab")), "A"}, {Value(std::string("x")), "X1"}, {Value(std::string("x")), "X2"},
          {Value(std::string("y")), "Y"}});
  // Checked beforehand to show that setting the key text replaces the earlier selection instead of
  // adding to it.
  l.box.SetChecked(3, true);
  // Each key in the text takes one item not yet taken: the first x checks row 1 and the second x
  // row 2. A single x, as in the next call, checks row 1 alone.
  l.box.SetSelKeysAsString("AB\x01x\x01x");
  EXPECT_TRUE(l.box.GetChecked(0));  // letter case does not matter
  EXPECT_TRUE(l.box.GetChecked(1));
  EXPECT_TRUE(l.box.GetChecked(2));
  EXPECT_FALSE(l.box.GetChecked(3));
  l.box.SetSelKeysAsString("x");
  EXPECT_TRUE(l.box.GetChecked(1));
  EXPECT_FALSE(l.box.GetChecked(2));
  l.box.SetSelKeysAsString("");
  for (int i = 0; i < l.box.Count(); ++i) EXPECT_FALSE(l.box.GetChecked(i));
}

TEST(CheckList, TogglingCyclesThroughGrayedOnlyWhenAllowed) {
  CheckSource s;
  List l(s);
  s.Open({{Value(int64_t(1)), "A"}});
  int clicks = 0;
  l.box.OnClickCheck = [&] { ++clicks; };
  l.box.Toggle(0);
  EXPECT_EQ(l.box.GetState(0), CheckState::Checked);
  l.box.Toggle(0);
  EXPECT_EQ(l.box.GetState(0), CheckState::Unchecked);
  // With graying allowed the cycle is unchecked, grayed, checked, unchecked; without it, only
  // checked and unchecked alternate.
  l.box.AllowGrayed = true;
  l.box.Toggle(0);
  EXPECT_EQ(l.box.GetState(0), CheckState::Grayed);
  l.box.Toggle(0);
  EXPECT_EQ(l.box.GetState(0), CheckState::Checked);
  // An index outside the list is ignored without a click event, so the count stays at the four
  // real toggles.
  l.box.Toggle(5);  // not an item
  EXPECT_EQ(clicks, 4);
  // Space acts on the current row, so one has to be set before the key is sent.
  l.box.setCurrentRow(0);
  QTest::keyClick(&l.box, Qt::Key_Space);
  EXPECT_EQ(l.box.GetState(0), CheckState::Unchecked);
}

// The two kinds of bad setting have different texts: a property left empty is reported as not set,
// while one naming an absent column is reported as holding a field that does not exist.
TEST(CheckList, LoadErrorsNameTheProperty) {
  struct Case {
    std::string key, list, property;
    bool missing;
  } cases[] = {{"ID", "", "ListField", false}, {"", "NAME", "KeyField", false},
               {"ID", "NOPE", "ListField", true}, {"NOPE", "NAME", "KeyField", true}};
  for (const Case& c : cases) {
    CheckSource s;
    List l(s, c.key, c.list);
    const std::string expected =
        W(c.missing ? "Источник qList не может быть активирован. Так как в lstGoods свойство " 
                    : "Источник qList не может быть активирован. Так как в lstGoods не установленно свойство ") +
        c.property + (c.missing ? W(" содержит не существующее поле") : "");
    try {
      // Reaching the line after this one means that nothing was thrown, which counts as a failure
      // for that property.
      s.Open({{Value(int64_t(1)), "A"}});
      ADD_FAILURE() << c.property;
    } catch (const data::DataError& e) {
      EXPECT_EQ(e.what(), expected);
    }
    // A refused load leaves no items behind.
    EXPECT_EQ(l.box.Count(), 0);
  }
}

// A form's data set has no name of its own: the errors name its component ("tbList").
TEST(CheckList, LoadErrorsNameAFormsDataSetByItsComponent) {
  struct FormDataSet : data::MemDataSet, ui::Component {
    const ui::ClassInfo& classInfo() const override { return ui::Component::staticClassInfo(); }
  } ds;
  // This sets the component's name; the data set's own Name, which CheckSource fills in, stays
  // unset here.
  ds.setName("tbList");
  ds.GetFieldDefs().Add("ID", FieldType::Integer);
  ds.GetFieldDefs().Add("NAME", FieldType::String, 20);
  data::DataSource source(&ds);
  TNVDBCheckListBox box;
  box.setName("lstGoods");
  box.KeyField = "ID";
  box.ListField = "NOPE";
  box.SetDataSource(&source);
  try {
    // No rows are added: the fields are checked on opening, even for an empty data set.
    ds.Open();
    ADD_FAILURE() << "opened";
  } catch (const data::DataError& e) {
    EXPECT_EQ(e.what(), W("Источник tbList не может быть активирован. Так как в lstGoods свойство ListField содержит "
                          "не существующее поле"));
  }
}

TEST(CheckList, FindWrapsAroundAndReportsAMiss) {
  CheckSource s;
  List l(s);
  s.Open({{Value(int64_t(1)), "Alpha"}, {Value(int64_t(2)), "Beta"}, {Value(int64_t(3)), "Alphabet"}});
  test::Answers answers;
  // The search ignores letter case and goes on from the row after the current one. With false,
  // "alp" matches at the start of a text, so it stops at rows 0 and 2 and passes over "Beta".
  EXPECT_TRUE(l.box.FindText("alp", false));
  EXPECT_EQ(l.box.currentRow(), 0);
  EXPECT_TRUE(l.box.FindText("alp", false));
  EXPECT_EQ(l.box.currentRow(), 2);
  EXPECT_TRUE(l.box.FindText("alp", false));  // wraps to the top
  EXPECT_EQ(l.box.currentRow(), 0);
  // With true the match may lie inside the text: "ETA" is found in "Beta".
  EXPECT_TRUE(l.box.FindText("ETA", true));
  EXPECT_EQ(l.box.currentRow(), 1);
  EXPECT_FALSE(l.box.FindText("zzz", true));
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, W("Запись не найдена!"));
}

// Items of a form text have no keys: the checked ones are still told apart by their place.
TEST(CheckList, KeylessItemsKeepTheirOrderOfChecking) {
  TNVDBCheckListBox box;
  box.SetItemTexts({"One", "Two", "Three"});
  box.SetChecked(2, true);
  box.SetChecked(0, true);
  ASSERT_EQ(box.SelectedCount(), 2);
  EXPECT_EQ(box.SelectedText(0), "Three");
  EXPECT_EQ(box.SelectedText(1), "One");
  // "Three" moves from row 2 to row 1 here, which is why the next SetChecked addresses it as 1.
  box.DeleteItem(1);  // an unchecked item takes no checked one with it
  ASSERT_EQ(box.SelectedCount(), 2);
  box.SetChecked(1, false);  // "Three"
  ASSERT_EQ(box.SelectedCount(), 1);
  EXPECT_EQ(box.SelectedText(0), "One");
}

// A click in an item's check box changes its state once, and the box shows that state.
TEST(CheckList, AClickInTheBoxTogglesOnceAndShowsIt) {
  CheckSource s;
  List l(s);
  s.Open({{Value(int64_t(1)), "A"}, {Value(int64_t(2)), "B"}});
  l.box.resize(200, 100);
  l.box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&l.box));
  int clicks = 0;
  l.box.OnClickCheck = [&] { ++clicks; };
  // The rectangle is in viewport coordinates, so the clicks are sent to the viewport and not to
  // the list itself.
  const QRect row = l.box.visualItemRect(l.box.item(1));
  const QPoint box(row.left() + 4, row.center().y());
  const QPoint text(row.right() - 4, row.center().y());
  QTest::mouseClick(l.box.viewport(), Qt::LeftButton, {}, box);
  // The box's own state and the check state that Qt draws are compared separately. Toggling twice
  // for one click would bring both back to unchecked.
  EXPECT_EQ(l.box.GetState(1), CheckState::Checked);
  EXPECT_EQ(l.box.item(1)->checkState(), Qt::Checked);
  QTest::mouseClick(l.box.viewport(), Qt::LeftButton, {}, text);  // the text selects only
  EXPECT_EQ(l.box.GetState(1), CheckState::Checked);
  EXPECT_EQ(l.box.item(1)->checkState(), Qt::Checked);
  QTest::mouseClick(l.box.viewport(), Qt::LeftButton, {}, box);
  EXPECT_EQ(l.box.GetState(1), CheckState::Unchecked);
  EXPECT_EQ(l.box.item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(l.box.GetSelKeysAsString(), "");
}

// Russian letters typed key by key (QTest's own typing knows Latin keys only).
void TypeText(QWidget* widget, const char* utf8) {
  // The character travels as the event's text with no key code, and the line edit inserts that
  // text.
  for (QChar c : QString::fromUtf8(utf8)) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), {});
}

// F7 opens the find window with its text ready for typing; Enter finds, Alt+F7 finds inside.
TEST(CheckList, F7TakesTheTypedTextIntoTheFindWindow) {
  CheckSource s;
  List l(s);
  test::Answers answers;
  s.Open({{Value(int64_t(1)), W("Болты")}, {Value(int64_t(2)), W("Брус")}, {Value(int64_t(3)), W("Гвозди")}});
  l.box.show();
  QApplication::setActiveWindow(&l.box);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&l.box));
  l.box.setCurrentRow(0);
  QTest::keyClick(&l.box, Qt::Key_F7);
  QApplication::processEvents();
  // The cast gives null when nothing, or something other than a line edit, has the focus, so the
  // assertion stops the test before the pointer is used.
  auto* typed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(typed, nullptr) << "the find text has the focus";
  EXPECT_NE(typed->window(), l.box.window());
  TypeText(typed, "бр");
  QTest::keyClick(typed, Qt::Key_Return);
  EXPECT_EQ(l.box.currentRow(), 1);
  typed->window()->hide();
  QApplication::setActiveWindow(&l.box);
  QTest::keyClick(&l.box, Qt::Key_F7, Qt::AltModifier);
  QApplication::processEvents();
  QApplication::processEvents();  // what the find text's focus brought along
  // The same line edit is expected again: the find window is kept and reused, with its last text.
  ASSERT_EQ(QApplication::focusWidget(), typed);
  EXPECT_EQ(typed->selectedText(), QString::fromUtf8("бр")) << "the last text, ready to be typed over";
  // "зд" stands in the middle of "Гвозди", so row 2 is reached only if Alt+F7 really switched to
  // searching inside the text.
  TypeText(typed, "зд");
  QTest::keyClick(typed, Qt::Key_Return);
  EXPECT_EQ(l.box.currentRow(), 2);
  EXPECT_TRUE(answers.boxes.empty());
}

TEST(CheckList, ClosingTheSourceEmptiesTheList) {
  CheckSource s;
  List l(s);
  s.Open({{Value(int64_t(1)), "A"}, {Value(int64_t(2)), "B"}});
  l.box.SetChecked(1, true);
  s.ds.Close();
  EXPECT_EQ(l.box.Count(), 0);
  // The checked items must go together with the rows, or they would refer to items that no longer
  // exist.
  EXPECT_EQ(l.box.SelectedCount(), 0);
  EXPECT_THROW(l.box.ItemText(0), std::out_of_range);
}

}  // namespace
}  // namespace zorv
