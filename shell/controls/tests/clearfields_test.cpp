// The edit button's clear action over a script's rows in the real VM: fields of the rows are
// cleared in the rows, a name the rows lack is the script object's to clear (ds_PutValue).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "formroot.h"
#include "platform/ui/numbers.h"
#include "scriptcontrolstest.h"
#include "scriptrows.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEditButton.h"

namespace zorv::testing {
namespace {

class ClearFieldsTest : public ScriptControlsTest {
protected:
  void SetUp() override {
    ScriptControlsTest::SetUp();
    root = std::make_unique<ScriptFormRoot>();
    root->resize(300, 100);
    source = new TDataSource(root.get());
    field = new xbLabelEditButton(root.get());
    field->setName("edName");
    field->setParent(root.get());
    script = NewObject("GridRowsNew");
    ASSERT_NE(script, 0);
    xbsCall(script, "AddField", {XbsArg::Text("CODE"), XbsArg::Text("N"), XbsArg::Int(6), XbsArg::Int(0)});
    xbsCall(script, "AddField", {XbsArg::Text("NAME"), XbsArg::Text("C"), XbsArg::Int(20), XbsArg::Int(0)});
    xbsCall(script, "AddField", {XbsArg::Text("SUMMA"), XbsArg::Text("N"), XbsArg::Int(10), XbsArg::Int(2)});
    xbsCall(script, "AddField", {XbsArg::Text("DDATE"), XbsArg::Text("D"), XbsArg::Int(8), XbsArg::Int(0)});
    xbsCall(script, "Fill", {XbsArg::Int(2)});
    rows = OpenScriptDataset(script, false);
    source->SetDataSet(rows.ds.get());
    field->SetDataSource(source);
    ui::setPropertyText(*field, "DataField", "NAME");
    root->show();
    field->Edit()->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    root.reset();
    rows = {};
    ScriptControlsTest::TearDown();
  }
  // The NAME the script holds for a record.
  std::string StoredName(int record) {
    return std::string(ui::trimBlanks(xbsCallText(script, "Value", {XbsArg::Int(record), XbsArg::Text("NAME")})));
  }

  std::unique_ptr<ScriptFormRoot> root;
  TDataSource* source = nullptr;
  xbLabelEditButton* field = nullptr;
  ScriptDataset rows;
  int32_t script = 0;
};

TEST_F(ClearFieldsTest, CtrlDelClearsTheRowsFieldsAndAsksTheScriptForTheRest) {
  ASSERT_EQ(StoredName(1), "Name 1");
  field->ClearFields = "NAME; NOSUCH";
  xbsCall(script, "SetLog", {XbsArg::Bool(true)});
  QTest::keyClick(field->Edit(), Qt::Key_Delete, Qt::ControlModifier);
  const std::string log = xbsCallText(script, "TakeLog");
  EXPECT_NE(log.find("ds_PutValue NOSUCH;"), std::string::npos) << log;
  EXPECT_EQ(StoredName(1), "") << log;
  EXPECT_EQ(StoredName(2), "Name 2") << "only the current record";
  EXPECT_EQ(field->Edit()->text(), "");
}

// The desktop program's clear button: a name the rows lack is skipped, not sent to the script;
// with no field of the rows named nothing is cleared.
TEST_F(ClearFieldsTest, TheProgramsClearButtonSkipsNamesTheRowsLack) {
  struct Restore {
    ~Restore() { ControlVariants().ClearOnlyFieldsOfTheSet = false; }
  } restore;
  ControlVariants().ClearOnlyFieldsOfTheSet = true;
  xbsCall(script, "SetLog", {XbsArg::Bool(true)});
  field->ClearFields = "NOSUCH";
  QTest::keyClick(field->Edit(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(StoredName(1), "Name 1");
  field->ClearFields = "NAME; NOSUCH";
  QTest::keyClick(field->Edit(), Qt::Key_Delete, Qt::ControlModifier);
  const std::string log = xbsCallText(script, "TakeLog");
  EXPECT_EQ(log.find("ds_PutValue NOSUCH"), std::string::npos) << log;
  EXPECT_EQ(StoredName(1), "");
  EXPECT_EQ(field->Edit()->text(), "");
}

}  // namespace
}  // namespace zorv::testing
