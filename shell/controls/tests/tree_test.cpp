// The data tree over script rows: levels read through the parent key's scope, placeholders of
// nodes with children, the data set following the selection, rebuilds, caption edits and the
// field checks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "controlstest.h"
#include "scriptcontrolstest.h"
#include "scriptrows.h"
#include "shell/controls/DBTreeView.h"
#include "shell/controls/DataSource.h"

namespace zorv::testing {
namespace {

// Answers the tree's events: notes each (its name and the node's caption), refuses the steps
// named in `refuse` and renames an edited caption when `rename` is set.
class Gate : public ui::Component {
  ZORV_UI_PUBLISHED(Gate)
public:
  Gate() : ui::Component(nullptr) {}
  std::string log, refuse, rename;
  ui::EventHandler On(const std::string& event) { return {this, event}; }
};

const ui::ClassInfo& Gate::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TreeTestGate", &ui::Component::staticClassInfo());
    ui::ClassBuilder<Gate> b(*ci);
    for (const char* event : {"Changing", "Change", "Expanding", "Expanded", "Collapsing", "Collapsed", "Editing",
                              "EditingNode", "Edited", "EditNode"})
      b.method(event, [event = std::string(event)](Gate& g, ui::EventArgs& a) {
        g.log += event + ":" + a.text + ";";
        if (g.refuse.find(event + ";") != std::string::npos) a.cancel = false;
        if (event == "Edited" && !g.rename.empty()) a.text = g.rename;
      });
    return ci;
  }();
  return *info;
}

class TreeTest : public ScriptControlsTest {
protected:
  void SetUp() override {
    ScriptControlsTest::SetUp();
    ActiveConfig.Title = "Zorv";
    // id, parent, name, terminal: Goods (Food (Bread), Tools), Services.
    std::vector<std::vector<data::Value>> rows;
    for (auto [id, parent, name, terminal] :
         std::initializer_list<std::tuple<int, int, const char*, bool>>{
             {1, 0, "Goods", false}, {2, 0, "Services", true}, {12, 1, "Food", false}, {13, 1, "Tools", true},
             {120, 12, "Bread", true}})
      rows.push_back({int64_t(id), int64_t(parent), std::string(name), terminal, TDBTreeView::KeyOf(parent),
                      TDBTreeView::KeyOf(id)});
    script = NewRowTable({{"ID", 'N', 6, 0, "ID"}, {"PARENT", 'N', 6, 0, "PARENT"}, {"NAME", 'C', 20, 0, "NAME"}, {"ISTERMINAL", 'L', 1, 0, "ISTERMINAL"},
                          {"PKEY", 'C', 10, 0, "PKEY"}, {"IKEY", 'C', 10, 0, "IKEY"}},
                         rows);
    ASSERT_NE(script, 0);
    objects.push_back(script);
    data = OpenScriptDataset(script, false);
    source.SetDataSet(data.ds.get());
    tree = std::make_unique<TDBTreeView>(nullptr);
    tree->setName("tvGroups");
    tree->TreeIndex = "PKEY";
    tree->SeekIndex = "IKEY";
    tree->DisplayField = "NAME";
    tree->StoredFieldsList = {"PKEY"};
    tree->SetDataSource(&source);
    tree->SetIDField("ID");
    tree->SetParentIDField("PARENT");
    tree->show();
    tree->RebuildTree();
  }
  void TearDown() override {
    tree.reset();
    data = {};
    ScriptControlsTest::TearDown();
  }
  QTreeWidgetItem* Find(const char* caption) {
    auto found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  std::string Current() { return data.ds->FieldByName("NAME").AsString(); }
  // A caption's editor is open.
  bool Editing() const {
    for (auto* editor : tree->viewport()->findChildren<QLineEdit*>())
      if (editor->isVisible()) return true;
    return false;
  }

  int32_t script = 0;
  ScriptDataset data;
  TDataSource source;
  std::unique_ptr<TDBTreeView> tree;
};

TEST_F(TreeTest, LevelsPlaceholdersAndSelection) {
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* goods = tree->topLevelItem(0);
  EXPECT_TRUE(goods->isExpanded()) << "the first node is expanded";
  ASSERT_EQ(goods->childCount(), 2);
  QTreeWidgetItem* food = goods->child(0);
  QTreeWidgetItem* tools = goods->child(1);
  EXPECT_EQ(food->text(0), "Food");
  // Only nodes with children carry the placeholder.
  ASSERT_EQ(food->childCount(), 1);
  EXPECT_EQ(food->child(0)->text(0), TDBTreeView::kPlaceholder);
  EXPECT_EQ(tools->childCount(), 0);
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 0);
  // Expanding reads the level through the scope on "        12".
  food->setExpanded(true);
  ASSERT_EQ(food->childCount(), 1);
  EXPECT_EQ(food->child(0)->text(0), "Bread");
  EXPECT_EQ(TDBTreeView::KeyOf(12), "        12");
  // The data set follows the selection.
  tree->setCurrentItem(food->child(0));
  EXPECT_EQ(Current(), "Bread");
  // Collapsing puts the placeholder back.
  food->setExpanded(false);
  ASSERT_EQ(food->childCount(), 1);
  EXPECT_EQ(food->child(0)->text(0), TDBTreeView::kPlaceholder);
  EXPECT_EQ(tree->NodeRecords().front(), (std::vector<std::string>{"1", TDBTreeView::KeyOf(0)}));
}

TEST_F(TreeTest, ARebuildKeepsTheSelectedNode) {
  EventLog log;
  tree->OnRebuildTree = log.Handler();
  tree->setCurrentItem(Find("Tools"));
  EXPECT_EQ(Current(), "Tools");
  // A new group above moves Tools down one place; it stays selected by its identifier.
  xbsCall(script, "AddRowOf", {XbsArg::Int(11), XbsArg::Int(1), XbsArg::Text("Drinks"), XbsArg::Bool(true),
                               XbsArg::Text(TDBTreeView::KeyOf(1)), XbsArg::Text(TDBTreeView::KeyOf(11))});
  data.ds->Refresh();
  tree->RebuildTree();
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(tree->currentItem()->text(0), "Tools");
  EXPECT_EQ(Current(), "Tools");
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 3);
  EXPECT_NE(log.Take().find("tvGroups;"), std::string::npos);
}

TEST_F(TreeTest, ARebuildMovesTheDataSetOnlyWhenTheSelectionChanged) {
  tree->setCurrentItem(Find("Tools"));
  // Someone else moves the data set; a rebuild keeps Tools selected and leaves the record alone.
  ASSERT_TRUE(data.ds->Locate("NAME", {std::string("Food")}));
  tree->RebuildTree();
  EXPECT_EQ(tree->currentItem()->text(0), "Tools");
  EXPECT_EQ(Current(), "Food");
  // The selected node not read again (its level is collapsed after a rebuild): the first node is
  // selected and the data set goes to it.
  Find("Food")->setExpanded(true);
  tree->setCurrentItem(Find("Bread"));
  EXPECT_EQ(Current(), "Bread");
  ASSERT_TRUE(data.ds->Locate("NAME", {std::string("Tools")}));
  tree->RebuildTree();
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  EXPECT_EQ(Current(), "Goods");
}

// Collapsing a node by its button while a node below it is selected: the selection goes up to
// the collapsed node, and the data set with it (the record below is no longer shown).
TEST_F(TreeTest, CollapsingAboveTheSelectionMovesTheDataSetToTheCollapsedNode) {
  Find("Food")->setExpanded(true);
  for (auto [selected, collapsed] : {std::pair{"Bread", "Food"}, {"Tools", "Goods"}}) {
    QTreeWidgetItem* node = Find(collapsed);
    tree->setCurrentItem(Find(selected));
    ASSERT_EQ(Current(), selected);
    const QRect r = tree->visualItemRect(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() - tree->indentation() / 2, r.center().y()));
    ASSERT_FALSE(node->isExpanded()) << collapsed;
    EXPECT_EQ(tree->currentItem(), node) << collapsed;
    EXPECT_EQ(Current(), collapsed);
  }
}

TEST_F(TreeTest, CaptionEditsAreWrittenBack) {
  QTreeWidgetItem* tools = Find("Tools");
  tree->setCurrentItem(tools);
  tools->setText(0, "Hardware");
  EXPECT_EQ(data.ds->State(), data::DataSetState::Browse);
  EXPECT_EQ(Current(), "Hardware");
}

// A caption belongs to its node's record wherever the data set stands: moved by another control,
// the data set goes back to the node's record; the record deleted meanwhile (from another desktop,
// the tree heard nothing), nothing is written anywhere and the tree is read again.
TEST_F(TreeTest, ACaptionEditGoesToItsNodesRecordOrNowhere) {
  tree->setCurrentItem(Find("Tools"));
  ASSERT_TRUE(data.ds->Locate("NAME", {std::string("Food")}));
  Find("Tools")->setText(0, "Hardware");
  EXPECT_EQ(Current(), "Hardware");
  EXPECT_TRUE(data.ds->Locate("NAME", {std::string("Food")})) << "the record the data set stood on keeps its name";

  tree->setCurrentItem(Find("Hardware"));
  tree->hide();
  ASSERT_TRUE(data.ds->Locate("NAME", {std::string("Hardware")}));
  data.ds->Delete();
  tree->show();
  const std::string standing = Current();
  boxes.clear();
  Find("Hardware")->setText(0, "Lost");
  EXPECT_EQ(Current(), standing);
  EXPECT_FALSE(data.ds->Locate("NAME", {std::string("Lost")}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(W("Запись не найдена.")), std::string::npos) << boxes[0].text;
  QApplication::processEvents();
  EXPECT_EQ(Find("Lost"), nullptr) << "the tree is read again";
  EXPECT_NE(Find("Food"), nullptr);
}

// A data set that takes no changes gets no caption typed: no editor opens over it. A caption it
// refuses anyway (set by a script) goes back to what the record holds.
TEST_F(TreeTest, ARefusedCaptionIsNotShown) {
  QTreeWidgetItem* tools = Find("Tools");
  tree->setCurrentItem(tools);
  data.ds->ReadOnly = true;
  tree->editItem(tools);
  EXPECT_FALSE(Editing());

  tools->setText(0, "Hardware");
  EXPECT_EQ(tools->text(0), "Tools");
  EXPECT_EQ(Current(), "Tools");
  EXPECT_EQ(data.ds->State(), data::DataSetState::Browse);

  data.ds->ReadOnly = false;
  tree->editItem(tools);
  EXPECT_TRUE(Editing());
}

// The script object refuses the edit (its record is held elsewhere): the caption goes back too.
TEST_F(TreeTest, ACaptionTheScriptRefusesGoesBack) {
  data = OpenScriptDataset(script, true);
  source.SetDataSet(data.ds.get());
  tree->RebuildTree();
  QTreeWidgetItem* tools = Find("Tools");
  ASSERT_NE(tools, nullptr);
  tree->setCurrentItem(tools);
  xbsCall(script, "SetCanEdit", {XbsArg::Bool(false)});
  tools->setText(0, "Hardware");
  EXPECT_EQ(tools->text(0), "Tools");
  EXPECT_EQ(Current(), "Tools");
  xbsCall(script, "SetCanEdit", {XbsArg::Bool(true)});
  tools->setText(0, "Hardware");
  EXPECT_EQ(Current(), "Hardware");
}

// Records edited while the tree shows (as a field of the form or the script edits them) stay in
// their edit until posted; then the tree is read again. Records that hang from no path to the
// root (two that are each other's parent, one that is its own, one whose parent is missing) are
// left out, and reading the tree ends.
TEST_F(TreeTest, EditsElsewhereArePostedAndRecordsOffThePathFromTheRootStayOut) {
  struct Move {
    const char* name;
    int parent;
  } moves[] = {{"Food", 120}, {"Services", 2}, {"Tools", 999}};
  for (const Move& m : moves) {
    ASSERT_TRUE(data.ds->Locate("NAME", {std::string(m.name)}));
    data.ds->Edit();
    data.ds->FieldByName("PARENT").SetAsInteger(m.parent);
    data.ds->FieldByName("PKEY").SetAsString(TDBTreeView::KeyOf(m.parent));
    data.ds->Post();
  }
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* goods = tree->topLevelItem(0);
  EXPECT_EQ(goods->text(0), "Goods");
  EXPECT_EQ(goods->childCount(), 0);
  for (const Move& m : moves) EXPECT_EQ(Find(m.name), nullptr) << m.name;
  EXPECT_EQ(Find("Bread"), nullptr);
  EXPECT_EQ(Current(), "Tools") << "the data set stays on the record the script posted last";
}

TEST_F(TreeTest, FieldChecksWarn) {
  boxes.clear();
  tree->SetIDField("NAME");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "tvGroups: Incorrect field type");
  EXPECT_EQ(tree->IDField(), "ID");
  tree->SetIDField("PARENT");
  EXPECT_EQ(boxes.back().text, "tvGroups: IDField and ParendIDField cann't refer to the same field!");
  tree->SetIDField("parent");
  EXPECT_EQ(boxes.back().text, "tvGroups" + W(": IDField и ParendIDField не могут ссылаться на одно поле !"));
}

// The platform tree's events fire around each step, and a handler's refusal undoes it: the
// selection stays, the node stays folded or open, no editor opens; ReadOnly opens none at all.
TEST_F(TreeTest, EventsFireAroundEachStepAndARefusalUndoesIt) {
  Gate gate;
  for (auto [slot, event] : std::initializer_list<std::pair<ui::EventHandler TDBTreeView::*, const char*>>{
           {&TDBTreeView::OnChanging, "Changing"}, {&TDBTreeView::OnChange, "Change"},
           {&TDBTreeView::OnExpanding, "Expanding"}, {&TDBTreeView::OnExpanded, "Expanded"},
           {&TDBTreeView::OnCollapsing, "Collapsing"}, {&TDBTreeView::OnCollapsed, "Collapsed"},
           {&TDBTreeView::OnEditing, "Editing"}, {&TDBTreeView::OnEditingNode, "EditingNode"},
           {&TDBTreeView::OnEdited, "Edited"}, {&TDBTreeView::OnEditNode, "EditNode"}})
    (*tree).*slot = gate.On(event);
  tree->setCurrentItem(Find("Tools"));
  EXPECT_EQ(gate.log, "Changing:Tools;Change:Tools;");
  EXPECT_EQ(Current(), "Tools");
  gate.log.clear();
  gate.refuse = "Changing;";
  tree->setCurrentItem(Find("Food"));
  EXPECT_EQ(gate.log, "Changing:Food;");
  EXPECT_EQ(tree->currentItem()->text(0), "Tools") << "the selection went back";
  EXPECT_EQ(Current(), "Tools") << "the data set did not move";

  // Expanding: refused, the node stays folded with its placeholder; allowed, its level is read.
  gate.log.clear();
  gate.refuse = "Expanding;";
  QTreeWidgetItem* food = Find("Food");
  food->setExpanded(true);
  EXPECT_FALSE(food->isExpanded());
  ASSERT_EQ(food->childCount(), 1);
  EXPECT_EQ(food->child(0)->text(0), TDBTreeView::kPlaceholder);
  EXPECT_EQ(gate.log, "Expanding:Food;");
  gate.log.clear();
  gate.refuse.clear();
  food->setExpanded(true);
  EXPECT_TRUE(food->isExpanded());
  ASSERT_EQ(food->childCount(), 1);
  EXPECT_EQ(food->child(0)->text(0), "Bread");
  EXPECT_EQ(gate.log, "Expanding:Food;Expanded:Food;");
  // Collapsing: refused, the node stays open with its children.
  gate.log.clear();
  gate.refuse = "Collapsing;";
  food->setExpanded(false);
  EXPECT_TRUE(food->isExpanded());
  EXPECT_EQ(food->child(0)->text(0), "Bread");
  gate.refuse.clear();
  food->setExpanded(false);
  EXPECT_FALSE(food->isExpanded());
  EXPECT_EQ(gate.log, "Collapsing:Food;Collapsing:Food;Collapsed:Food;");

  // Editing: asked before the editor opens, refused by either event or by ReadOnly.
  QTreeWidgetItem* tools = Find("Tools");
  tree->setCurrentItem(tools);
  gate.log.clear();
  gate.refuse = "EditingNode;";
  tree->editItem(tools);
  EXPECT_FALSE(Editing());
  EXPECT_EQ(gate.log, "Editing:Tools;EditingNode:Tools;");
  gate.refuse.clear();
  tree->SetReadOnly(true);
  gate.log.clear();
  tree->editItem(tools);
  EXPECT_FALSE(Editing());
  EXPECT_EQ(gate.log, "") << "a read-only tree asks nobody";
  tree->SetReadOnly(false);
  tree->editItem(tools);
  EXPECT_TRUE(Editing());
  EXPECT_EQ(gate.log, "Editing:Tools;EditingNode:Tools;");
  QLineEdit* editor = nullptr;
  for (auto* e : tree->viewport()->findChildren<QLineEdit*>())
    if (e->isVisible()) editor = e;
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Escape);  // the editor closes, the caption as it was
  EXPECT_FALSE(Editing());
  EXPECT_EQ(tools->text(0), "Tools");
  // Edited: its var S is the caption stored; OnEditNode follows the write.
  gate.log.clear();
  gate.rename = "Hardware";
  tools->setText(0, "Tooling");
  EXPECT_EQ(gate.log, "Edited:Tooling;EditNode:Hardware;");
  EXPECT_EQ(tools->text(0), "Hardware");
  EXPECT_EQ(Current(), "Hardware");
}

}  // namespace
}  // namespace zorv::testing
