// The field callbacks on a form's data set: storing values by the field's type, the edit state a
// store begins and gives up when the value is refused, and field properties by name.
#include "fakemain.h"
#include "platform/data/field.h"
#include "platform/data/memdataset.h"
#include "shell/core/tests/shelltest.h"
#include "shell/scriptforms/callbacks/Conventions.h"
#include "shell/scriptforms/callbacks/Exports.h"
#include "testform.h"

namespace zorv {
namespace {

using testing::OnScriptThread;
using testing::ShellTest;
using testing::TestForm;

// An in-memory table that is also a component, so it can have a form as owner and be addressed by
// object id. The order of AddField fixes the indexes the tests use: 0 is NAME, 1 is QTY, 2 is
// PRICE.
class TestTable : public data::MemDataSet, public ui::Component {
  ZORV_UI_PUBLISHED(TestTable)
public:
  explicit TestTable(ui::Component* owner) : ui::Component(owner) {
    AddField(data::FieldType::String, "NAME", 20);
    AddField(data::FieldType::Integer, "QTY");
    AddField(data::FieldType::Float, "PRICE");
  }
  bool readOnly = false;

protected:
  bool GetCanModify() const override { return !readOnly; }
};

// Created on first use and never deleted, so references to it stay valid until the process ends.
const ui::ClassInfo& TestTable::staticClassInfo() {
  static auto* info = new ui::ClassInfo("TTestTable", &ui::Component::staticClassInfo());
  return *info;
}

class HostDataSets : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    table = new TestTable(&form);
    table->Open();
    id = hostcb::ObjectIdOf(table);
  }
  TestForm form;
  TestTable* table = nullptr;
  uint32_t id = 0;
};

// The first store finds no row and begins an insert; the second must land in that same new row, as
// both values are read back from it. The lower-case "name" finds NAME, and "12,5" here and "7.25"
// below show that comma and point both serve as the decimal sign.
TEST_F(HostDataSets, AStoreIntoAnEmptyDataSetAppends) {
  OnScriptThread([&] {
    DSetFieldValue(id, "name", W("Гвозди").c_str());
    DSetFieldValue(id, "PRICE", "12,5");
    return 0;
  });
  EXPECT_EQ(table->State(), data::DataSetState::Insert);
  EXPECT_EQ(table->FieldByName("NAME").AsString(), W("Гвозди"));
  EXPECT_DOUBLE_EQ(table->FieldByName("PRICE").AsFloat(), 12.5);
  table->Post();
  DSetFieldValue(id, "PRICE", "7.25");
  EXPECT_EQ(table->State(), data::DataSetState::Edit) << "a row there: edit";
  EXPECT_DOUBLE_EQ(table->FieldByName("PRICE").AsFloat(), 7.25);
  // The edit begun by the store above is still open, and the spaces around the 3 do not make the
  // value refused.
  DSetFieldValue(id, "QTY", " 3 ");
  EXPECT_EQ(table->FieldByName("QTY").AsInteger(), 3);
}

TEST_F(HostDataSets, ARefusedValueGivesUpTheEditItBegan) {
  table->AppendRecord({std::string("a"), int64_t(1), 2.0});
  // The row holds QTY 1, so reading 1 afterwards shows that the refused text left nothing behind.
  DSetFieldValue(id, "QTY", "many");
  EXPECT_EQ(table->State(), data::DataSetState::Browse) << "the edit this call began is cancelled";
  EXPECT_EQ(table->FieldByName("QTY").AsInteger(), 1);
  EXPECT_NE(ErrorLog().find("DSetFieldValue: " + W("значение \"many\" не является числом")), std::string::npos)
      << "said in Russian";

  DSetFieldValue(id, "NOSUCH", "1");
  EXPECT_EQ(table->State(), data::DataSetState::Browse);

  table->readOnly = true;
  // 5 is a valid integer, so only readOnly, through GetCanModify, can keep QTY at 1.
  DSetFieldValue(id, "QTY", "5");
  EXPECT_EQ(table->State(), data::DataSetState::Browse) << "a read-only data set is not put into edit";
  EXPECT_EQ(table->FieldByName("QTY").AsInteger(), 1);
}

TEST_F(HostDataSets, FieldPropertiesByName) {
  EXPECT_EQ(DGetFieldIntProperty(id, "name", "Size"), 20);
  EXPECT_EQ(DSetFieldStrProperty(id, 1, "editmask", "999"), 1);
  EXPECT_EQ(table->Fields(1).EditMask, "999");
  DSetFieldStrProperty(id, 0, "DisplayLabel", W("Товар").c_str());
  // DISPLAYNAME returns the label set just above. The returned buffer is the caller's to give back
  // through DFreeShellMemory.
  char* text = OnScriptThread([&] { return DGetFieldStrProperty(id, 0, "DISPLAYNAME"); });
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), W("Товар"));
  DFreeShellMemory(text);
  EXPECT_EQ(DGetFieldStrProperty(id, 9, "FieldName"), nullptr) << "no such field";
  EXPECT_EQ(DGetFieldIntProperty(id, "NAME", "NoSuchProperty"), 0);
  // These two stores are judged by the error log, where each refusal must leave its own text.
  DSetFieldStrProperty(id, 1, "DisplayWidth", "wide");
  DSetFieldStrProperty(id, 1, "Visible", "yes");
  // What a refused property says to the user, in Russian.
  for (const char* said : {"у поля нет свойства \"NoSuchProperty\"", "значение \"wide\" не является целым числом",
                           "значение \"yes\" не является логическим (True или False)"})
    EXPECT_NE(ErrorLog().find(W(said)), std::string::npos) << said;
  delete table;
  // The id is only a number and outlives the table, so lookups by it must give null or 0 once the
  // object is gone.
  EXPECT_EQ(DGetFieldStrProperty(id, 0, "FieldName"), nullptr) << "a dead id";
  EXPECT_EQ(DRecNo(id), 0);
}

}  // namespace
}  // namespace zorv
