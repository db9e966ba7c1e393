// The data-aware check list: loading, the checked keys in check order, three states, the key text.
#include <gtest/gtest.h>

#include <QTest>

#include "shell/controls/zco/NVDBCheckLst.h"
#include "shell/controls/zco/tests/fakedatasets.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using test::W;

struct CheckSource {
  data::MemDataSet ds;
  data::DataSource source{&ds};
  explicit CheckSource(FieldType keyType = FieldType::Integer) {
    ds.Name = "qList";
    ds.GetFieldDefs().Add("ID", keyType, keyType == FieldType::String ? 10 : 0);
    ds.GetFieldDefs().Add("NAME", FieldType::String, 20);
  }
  void Open(const std::vector<std::pair<Value, std::string>>& rows) {
    ds.Open();
    for (const auto& [key, name] : rows) ds.AppendRecord({key, Value(name)});
    // The list loads when its source becomes active: open again with the rows in place.
    ds.Close();
    ds.Open();
  }
};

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
  EXPECT_EQ(l.box.GetSelKeysAsString(), "30\x01" "10\x01" "20");
  EXPECT_EQ(std::get<int64_t>(l.box.GetSelectedKey(0)), 30);
  EXPECT_EQ(l.box.SelectedText(1), "A");
  l.box.SetState(2, CheckState::Grayed);  // grayed is not checked
  EXPECT_EQ(l.box.GetSelKeysAsString(), "10\x01" "20");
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
  l.box.SetChecked(3, true);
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
  l.box.AllowGrayed = true;
  l.box.Toggle(0);
  EXPECT_EQ(l.box.GetState(0), CheckState::Grayed);
  l.box.Toggle(0);
  EXPECT_EQ(l.box.GetState(0), CheckState::Checked);
  l.box.Toggle(5);  // not an item
  EXPECT_EQ(clicks, 4);
  l.box.setCurrentRow(0);
  QTest::keyClick(&l.box, Qt::Key_Space);
  EXPECT_EQ(l.box.GetState(0), CheckState::Unchecked);
}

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
      s.Open({{Value(int64_t(1)), "A"}});
      ADD_FAILURE() << c.property;
    } catch (const data::DataError& e) {
      EXPECT_EQ(e.what(), expected);
    }
    EXPECT_EQ(l.box.Count(), 0);
  }
}

TEST(CheckList, FindWrapsAroundAndReportsAMiss) {
  CheckSource s;
  List l(s);
  s.Open({{Value(int64_t(1)), "Alpha"}, {Value(int64_t(2)), "Beta"}, {Value(int64_t(3)), "Alphabet"}});
  test::Answers answers;
  EXPECT_TRUE(l.box.FindText("alp", false));
  EXPECT_EQ(l.box.currentRow(), 0);
  EXPECT_TRUE(l.box.FindText("alp", false));
  EXPECT_EQ(l.box.currentRow(), 2);
  EXPECT_TRUE(l.box.FindText("alp", false));  // wraps to the top
  EXPECT_EQ(l.box.currentRow(), 0);
  EXPECT_TRUE(l.box.FindText("ETA", true));
  EXPECT_EQ(l.box.currentRow(), 1);
  EXPECT_FALSE(l.box.FindText("zzz", true));
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, W("Запись не найдена!"));
}

TEST(CheckList, ClosingTheSourceEmptiesTheList) {
  CheckSource s;
  List l(s);
  s.Open({{Value(int64_t(1)), "A"}, {Value(int64_t(2)), "B"}});
  l.box.SetChecked(1, true);
  s.ds.Close();
  EXPECT_EQ(l.box.Count(), 0);
  EXPECT_EQ(l.box.SelectedCount(), 0);
  EXPECT_THROW(l.box.ItemText(0), std::out_of_range);
}

}  // namespace
}  // namespace zorv
