// The program's ways in shared windows: the script console window's system menu, the new-record command, the caption allowance, ReplaceConnection
// and the export DSetDSAfterAppendEvent.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "controlstest.h"
#include "platform/base/qttext.h"
#include "formroot.h"
#include "program/forms/FormVariants.h"
#include "scriptcontrolstest.h"
#include "scriptrows.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbGrid.h"
#include "shell/core/BObject.h"
#include "shell/core/Z5Form.h"

namespace zorv::testing {
namespace {

// The menu starts with two items and is adjusted twice. Five at the end, namely those two, the
// next-window item, a separator and the font item, show that the calls double nothing between
// them.
TEST(ProgramSystemMenu, CloseCaptionNextWindowAndFontItem) {
  TZ5Form form(nullptr, TWindowKind::ConsoleScript);
  QMenu menu;
  menu.addAction("&Restore");
  QAction* close = menu.addAction("&Close");
  close->setShortcut(QKeySequence::Close);
  forms::AdjustSystemMenu(form, menu, false);
  forms::AdjustSystemMenu(form, menu, true);
  QList<QAction*> items = menu.actions();
  ASSERT_EQ(items.size(), 5);
  // Checked through the pointer taken before the calls: the existing action was renamed in place,
  // not replaced by a new one.
  EXPECT_EQ(base::fromQString(close->text()), W("Закрыть"));
  EXPECT_EQ(base::fromQString(items[2]->text()), W("Следующее окно"));
  EXPECT_TRUE(items[3]->isSeparator());
  EXPECT_EQ(base::fromQString(items[4]->text()), W("Выбрать шрифт..."));
  EXPECT_EQ(items[4]->data().toULongLong(), 1234u);
}

// Only the panel between the window and the edit is changed, so the answers show that the state of
// a control's parents counts too. A null control is answered with false.
TEST(ProgramControls, AvailableOnlyWhenVisibleEnabledAndFocusedWhenAsked) {
  QWidget window;
  QWidget panel(&window);
  xbEdit edit;
  edit.setParent(&panel);
  window.show();
  EXPECT_TRUE(forms::IsControlAvailable(&edit, false));
  EXPECT_FALSE(forms::IsControlAvailable(&edit, true)) << "not focused";
  panel.setEnabled(false);
  EXPECT_FALSE(forms::IsControlAvailable(&edit, false));
  // Enabled again first, so the next refusal can come from the hiding alone.
  panel.setEnabled(true);
  panel.hide();
  EXPECT_FALSE(forms::IsControlAvailable(&edit, false));
  EXPECT_FALSE(forms::IsControlAvailable(nullptr, false));
}

// The sets, sources, grids and business objects made here are all created with the window as
// owner; the tests keep plain pointers that are good until the window goes.
class ProgramNewRecord : public ScriptControlsTest {
protected:
  void SetUp() override {
    ScriptControlsTest::SetUp();
    root = std::make_unique<ScriptFormRoot>();
    root->resize(400, 300);
  }
  // The window goes first, while what the base fixture set up still stands.
  void TearDown() override {
    root.reset();
    ScriptControlsTest::TearDown();
  }
  // Rows owned by the window, with a business object of the window when asked.
  TZorvDataset* Rows(bool withBinder) {
    int32_t obj = NewObject("RowTableNew");
    xbsCall(obj, "AddField", {XbsArg::Text("CODE"), XbsArg::Text("N"), XbsArg::Int(6), XbsArg::Int(0)});
    xbsCall(obj, "Fill", {XbsArg::Int(2)});
    TBObject* binder = nullptr;
    if (withBinder) {
      binder = new TBObject(root.get());
      binder->xbsClassName = "TRowTable";
      binder->xbsClassPointer = obj;
      // Switched on by hand, so that ReplaceConnection has an active object to switch off.
      binder->SetActive(true);
    }
    auto* ds = new TZorvDataset(root.get());
    ds->xbsClassPointer = obj;
    ds->xbsClassName = "TRowTable";
    if (binder) ds->SetBObject(binder);
    ds->Open();
    return ds;
  }
  xbGrid* Grid(TZorvDataset* rows) {
    auto* source = new TDataSource(root.get());
    source->SetDataSet(rows);
    auto* grid = new xbGrid(root.get());
    // Puts the grid in the window's widget tree, so showing the window shows it unless it was
    // hidden itself.
    grid->setParent(root.get());
    grid->SetDataSource(source);
    return grid;
  }
  std::unique_ptr<ScriptFormRoot> root;
};

// AddNewRecord gets nothing but the window and has to find the set from there.
TEST_F(ProgramNewRecord, OneWritableSetWithoutBusinessObjectAppendsWithoutAGrid) {
  TZorvDataset* rows = Rows(false);
  forms::AddNewRecord(*root);
  EXPECT_EQ(rows->State(), data::DataSetState::Insert);
}

// Differs from the test before only in ReadOnly; the set stays in the Browse state that Open gave
// it.
TEST_F(ProgramNewRecord, ReadOnlySetAppendsNothing) {
  TZorvDataset* rows = Rows(false);
  rows->ReadOnly = true;
  forms::AddNewRecord(*root);
  EXPECT_EQ(rows->State(), data::DataSetState::Browse);
}

// Both sets have a business object, the same edit type and a grid, so the visible grid alone
// decides.
TEST_F(ProgramNewRecord, SeveralGridsTheAvailableOne) {
  TZorvDataset* first = Rows(true);
  TZorvDataset* second = Rows(true);
  for (TZorvDataset* s : {first, second}) xbsCall(s->xbsClassPointer, "SetEditType", {XbsArg::Int(1)});
  xbGrid* hidden = Grid(first);
  Grid(second);
  // Qt keeps a child that was hidden explicitly out of sight when its parent is shown afterwards.
  hidden->hide();
  root->show();
  forms::AddNewRecord(*root);
  EXPECT_EQ(first->State(), data::DataSetState::Browse) << "not available";
  EXPECT_EQ(second->State(), data::DataSetState::Insert);
}

TEST_F(ProgramNewRecord, ReplaceConnectionClosesTheSetsAndDeactivatesTheBusinessObjects) {
  TZorvDataset* rows = Rows(true);
  // Stops the test here when there is no object, as the last check dereferences it.
  ASSERT_TRUE(rows->BObject());
  forms::ReplaceConnection(*root);
  EXPECT_FALSE(rows->Active());
  EXPECT_FALSE(rows->BObject()->Active());
}

// A caption of 23 takes the height from 200 to 204. The design height then adds nothing, and the 4
// already added stay.
TEST(ProgramCaption, TallerCaptionGrowsTheWindowWhileTheControlsHoldTheirLayout) {
  FormRoot root;
  root.resize(300, 200);
  auto* edit = new xbEdit(&root);
  edit->setParent(&root);
  edit->Align = 5;
  edit->Anchors = 15;
  forms::AllowForCaption(root, 23);
  EXPECT_EQ(root.height(), 204);
  EXPECT_EQ(edit->Align, 5);
  EXPECT_EQ(edit->Anchors, 15);
  forms::AllowForCaption(root, forms::kDesignCaptionHeight);
  EXPECT_EQ(root.height(), 204);
}

// Passes when neither the handle 0 nor the handle of a plain widget brings the call down.
TEST(ProgramExport, AfterAppendEventWithoutAFormDoesNothing) {
  DSetDSAfterAppendEvent(0, 1);
  QWidget notAForm;
  DSetDSAfterAppendEvent(uint32_t(ui::registerWindow(&notAForm)), 1);
  SUCCEED();
}

}  // namespace
}  // namespace zorv::testing
