// One form text with the reference and analytic edits, the grid, a label and a memo, a pop-up
// button with its menu and a data tree, over data sets whose rows, search, sort list and scope
// live in a script module run by the real VM; the form loads offscreen and the script drives it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include "controlstest.h"
#include "scriptcontrolstest.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/formreader.h"
#include "shell/controls/DBTreeView.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbLabel.h"
#include "shell/controls/xbLabelEditAnalitRefer.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/controls/xbMemo.h"
#include "shell/controls/xbPopupButton.h"
#include "shell/controls/xbPopupMenu.h"
#include "shell/core/NewDataset.h"

namespace zorv::testing {
namespace {

const char* const kFormText =
    "object frmControls: TfrmUnit\n"
    "  object tbGoods: TZorvDataset\n  end\n"
    "  object dsGoods: TDataSource\n    DataSet = tbGoods\n  end\n"
    "  object tbGroups: TZorvDataset\n  end\n"
    "  object dsGroups: TDataSource\n    DataSet = tbGroups\n  end\n"
    "  object edClient: xbLabelEditRefer\n    Left = 8\n    Top = 8\n    Width = 260\n    Height = 21\n"
    "    Caption = 'Client'\n    LabelWidth = 80\n    TypeFindFieldName = 'NAME'\n  end\n"
    "  object edSchet: xbLabelEditAnalitRefer\n    Left = 8\n    Top = 34\n    Width = 260\n    Height = 21\n"
    "    Caption = 'Account'\n    LabelWidth = 80\n    InitMask = '99-999'\n    UseStandartHint = False\n"
    "    PrevControl = edClient\n  end\n"
    "  object gridGoods: xbGrid\n    Left = 8\n    Top = 60\n    Width = 300\n    Height = 120\n"
    "    DataSource = dsGoods\n    OptionsEh = [dghIncSearch]\n    SearchMenuNameVar = 'oMenu'\n"
    "    Columns = <\n      item\n        FieldName = 'CODE'\n        Title.Caption = 'Code'\n      end\n"
    "      item\n        FieldName = 'NAME'\n        Width = 150\n      end>\n  end\n"
    "  object lblName: xbLabel\n    Left = 8\n    Top = 186\n    DataSource = dsGoods\n    DataField = 'NAME'\n  end\n"
    "  object mmNote: xbMemo\n    Left = 8\n    Top = 204\n    Width = 200\n    Height = 40\n"
    "    DataSource = dsGoods\n    DataField = 'NOTE'\n  end\n"
    "  object pmActions: xbPopupMenu\n  end\n"
    "  object btnActions: xbPopupButton\n    Left = 220\n    Top = 186\n    Width = 80\n    Height = 25\n"
    "    Caption = 'Actions'\n    PopupMenu = pmActions\n  end\n"
    "  object tvGroups: xbDBTreeView\n    Left = 320\n    Top = 8\n    Width = 160\n    Height = 200\n"
    "    DataSource = dsGroups\n    IDField = 'ID'\n    ParentIDField = 'PARENT'\n    DisplayField = 'NAME'\n"
    "    TreeIndex = 'PKEY'\n    SeekIndex = 'IKEY'\n  end\n"
    "end\n";

class ControlsFormTest : public ScriptControlsTest {
protected:
  void SetUp() override {
    ScriptControlsTest::SetUp();
    Load("controlsb");
    ui::registerClass(ScriptFormRoot::staticClassInfo());
    formObject = NewObject("ControlsFormNew");
    goods = NewObject("GoodsRowsNew");
    groups = NewObject("GroupRowsNew");
    root = std::make_unique<ScriptFormRoot>();
    root->resize(500, 260);
    ui::readComponent(*root, kFormText);
    root->HBForm = formObject;
    for (auto [name, rows] : {std::pair{"tbGoods", goods}, {"tbGroups", groups}}) {
      auto* ds = Get<TZorvDataset>(name);
      ds->xbsClassName = "TRowTable";
      ds->xbsClassPointer = rows;
      ds->Open();
    }
    // The menu's items as the script's menu calls add them: owned by the menu, calling its object.
    auto* menu = Get<xbPopupMenu>("pmActions");
    menu->ScriptObject = formObject;
    for (auto [caption, tag] : {std::pair{"Copy", 7}, {"Move", 8}}) {
      ui::Component* item = ui::createComponent("TMenuItem", menu, menu);
      ui::setPropertyText(*item, "Caption", caption);
      item->setTag(tag);
    }
    Get<TDBTreeView>("tvGroups")->RebuildTree();
    root->show();
    QApplication::setActiveWindow(root.get());
    QApplication::processEvents();
    TakeLog();
  }
  void TearDown() override {
    ui::setModalHook(nullptr);
    root.reset();
    ScriptControlsTest::TearDown();
  }
  template <class T>
  T* Get(const char* name) {
    return dynamic_cast<T*>(root->findComponent(name));
  }
  std::string TakeLog() { return xbsCallText(0, "TakeFormLog"); }
  std::string Goods(const char* field) { return Get<TZorvDataset>("tbGoods")->FieldByName(field).AsString(); }

  std::unique_ptr<ScriptFormRoot> root;
  int32_t formObject = 0, goods = 0, groups = 0;
};

TEST_F(ControlsFormTest, TheFormTextBuildsTheWidgetTreeOverTheScriptsRows) {
  for (const char* name : {"edClient", "edSchet", "gridGoods", "lblName", "mmNote", "btnActions", "tvGroups"}) {
    auto* c = root->findComponent(name);
    ASSERT_NE(c, nullptr) << name;
    ASSERT_NE(c->widget(), nullptr) << name;
    EXPECT_EQ(c->widget()->parentWidget(), root.get()) << name;
    EXPECT_TRUE(c->widget()->isVisible()) << name;
  }
  EXPECT_EQ(Get<xbLabelEditAnalitRefer>("edSchet")->PrevControl, Get<xbLabelEditRefer>("edClient"));
  auto* grid = Get<xbGrid>("gridGoods");
  EXPECT_EQ(grid->geometry(), QRect(8, 60, 300, 120));
  ASSERT_NE(grid->Model(), nullptr);
  EXPECT_EQ(grid->Model()->rowCount(), 3);
  EXPECT_EQ(grid->Model()->headerData(0, Qt::Horizontal).toString(), "Code");
  EXPECT_EQ(grid->columnWidth(1), 150);
  EXPECT_EQ(Get<xbLabel>("lblName")->text(), "Bolts");
  EXPECT_EQ(Get<xbMemo>("mmNote")->Text(), "steel");
  EXPECT_EQ(Get<xbPopupButton>("btnActions")->PopupMenu, Get<xbPopupMenu>("pmActions"));
  EXPECT_EQ(Get<xbPopupMenu>("pmActions")->Menu()->actions().size(), 2);
  auto* tree = Get<TDBTreeView>("tvGroups");
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Goods");
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2) << "the first node is read at once";
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 0) << "a terminal node has no placeholder";
}

TEST_F(ControlsFormTest, TheScriptAnswersEveryControl) {
  // The grid's typing goes to the script's search; label and memo follow the record.
  auto* grid = Get<xbGrid>("gridGoods");
  grid->setFocus();
  grid->setCurrentIndex(grid->Model()->index(0, 1));
  QTest::keyClicks(grid, "N");
  EXPECT_EQ(Goods("NAME"), "Nails");
  EXPECT_EQ(Get<xbLabel>("lblName")->text(), "Nails");
  EXPECT_EQ(Get<xbMemo>("mmNote")->Text(), "short");

  // Sort and search: the script's sort list, then its search menu in the search window.
  ui::setModalHook([](QDialog& d) -> std::optional<int> {
    if (auto* list = d.findChild<QListWidget*>("lbSortList")) list->setCurrentRow(1);
    return ui::mrOk;
  });
  grid->ShowSort();
  grid->GridFind(0, formObject);
  EXPECT_EQ(TakeLog(), "Sort gridGoods tbGoods 1;Search gridGoods tbGoods 2;");
  ui::setModalHook(nullptr);

  // The memo posts what was typed when it is left, into the script's row.
  auto* memo = Get<xbMemo>("mmNote");
  memo->setFocus();
  QTest::keyClicks(memo, "!");
  grid->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(xbsCallText(goods, "Value", {XbsArg::Int(2), XbsArg::Text("NOTE")}), "!short");

  // The pop-up button drops the menu; its items call the form object's Exec with their tag.
  auto* menu = Get<xbPopupMenu>("pmActions");
  QTest::mouseClick(Get<xbPopupButton>("btnActions"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu->Menu()->isVisible(); }));
  menu->Menu()->actions()[1]->trigger();
  menu->Menu()->hide();
  EXPECT_EQ(TakeLog(), "Exec 8;");

  // The tree moves its data set to the chosen group.
  auto* tree = Get<TDBTreeView>("tvGroups");
  tree->setCurrentItem(tree->topLevelItem(1));
  EXPECT_EQ(Get<TZorvDataset>("tbGroups")->FieldByName("NAME").AsString(), "Services");

  // The analytic edit keeps to the script's mask, typed key by key.
  auto* schet = Get<xbLabelEditAnalitRefer>("edSchet");
  schet->SetScriptObject(NewObject("AnalitNew", {XbsArg::Int(0)}));
  schet->SetEnabledEdit(true);
  schet->SetText("  -   ");
  schet->Edit()->setFocus();
  schet->Edit()->setCursorPosition(0);
  QTest::keyClicks(schet->Edit(), "12345");
  EXPECT_EQ(schet->GetText(), "12-345");

  // The reference edit: F2 hands the script the form object, its name and its text.
  auto* client = Get<xbLabelEditRefer>("edClient");
  client->SetVisibleButton(true);
  client->SetText("Iv");
  client->Edit()->setFocus();
  GridLog();
  QTest::keyClick(client->Edit(), Qt::Key_F2);
  EXPECT_EQ(GridLog(), "Refer O|edClient||||||1|Iv|U;");
}

}  // namespace
}  // namespace zorv::testing
