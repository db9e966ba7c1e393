// The tree model and the tree view: deletion and the node that becomes current, the delete
// callback, sorting, the display order under expansion and collapse, search, keys, clicks and
// the header's sort, a model owned or not, and the drawing as a golden log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

using test::cp;
using test::key;

std::vector<std::string> deleted;
void noteDeleted(xsTree*, void*, xsTreeNode* node) { deleted.emplace_back(node->texts[0]); }

std::vector<std::string> order(xsTree* t) {
  std::vector<std::string> out;
  for (int i = 0; i < t->order->count; ++i) out.emplace_back(t->order->nodes[i]->texts[0]);
  return out;
}

using Texts = std::vector<std::string>;

TEST(TreeModel, DeletingTheCurrentNodeSelectsNextPreviousOrParent) {
  struct Case {
    const char* what;
    int deleteIndex;  // of a, b, c under p
    int currentIndex;
    const char* expected;
  };
  const Case cases[] = {
      {"next sibling", 0, 0, "b"}, {"previous sibling", 2, 2, "b"}, {"not current", 0, 1, "b"},
  };
  for (const Case& c : cases) {
    xsTree* t = xsTreeCreate();
    xsTreeNode* p = xsTreeAddNode(t, nullptr, 0, "p", nullptr, 0);
    xsTreeNode* kids[3];
    int i = 0;
    for (const char* text : {"a", "b", "c"}) kids[i++] = xsTreeAddNode(t, p, 1, text, nullptr, 0);
    p->expanded = 1;
    t->current = kids[c.currentIndex];
    EXPECT_EQ(xsTreeDelNode(t, kids[c.deleteIndex]), 1);
    EXPECT_STREQ(t->current->texts[0], c.expected) << c.what;
    EXPECT_EQ(t->currentRow, c.deleteIndex == 0 ? 2 : 3) << c.what;  // the row follows its node
    EXPECT_EQ(p->childCount, 2);
    EXPECT_EQ(t->nodeCount, 3);
    xsTreeDestroy(t);
  }
  // The last child goes to its parent; a subtree holding the current node gives way too.
  xsTree* t = xsTreeCreate();
  xsTreeNode* root = xsTreeAddNode(t, nullptr, 0, "root", nullptr, 0);
  xsTreeNode* only = xsTreeAddNode(t, root, 0, "only", nullptr, 0);
  xsTreeNode* deep = xsTreeAddNode(t, only, 1, "deep", nullptr, 0);
  xsTreeNode* second = xsTreeAddNode(t, nullptr, 0, "second", nullptr, 0);
  t->current = deep;
  deleted.clear();
  t->onDelete = noteDeleted;
  xsTreeDelNode(t, only);
  EXPECT_EQ(t->current, root);
  EXPECT_EQ(deleted, (Texts{"only", "deep"}));
  EXPECT_EQ(root->firstChild, nullptr);
  EXPECT_EQ(t->nodeCount, 2);
  deleted.clear();
  xsTreeDelNode(t, root);  // the first root: its next sibling takes its place
  EXPECT_EQ(t->firstRoot, second);
  EXPECT_EQ(second->prev, nullptr);
  EXPECT_EQ(xsTreeDelNode(t, nullptr), 0);
  xsTreeDestroy(t);
  EXPECT_EQ(deleted, (Texts{"root", "second"}));
}

TEST(TreeModel, ColumnsTextsSortingAndTheDisplayOrder) {
  xsTree* t = xsTreeCreate();
  EXPECT_EQ(xsTreeAddField(t, 20), 2);
  xsTreeNode* b = xsTreeAddNode(t, nullptr, 0, "  b  ", nullptr, 0);
  EXPECT_EQ(t->current, b);  // the first root is current
  EXPECT_EQ(t->currentRow, 1);
  test::shownBoxes().clear();
  EXPECT_EQ(xsTreeAddField(t, 5), 0);
  ASSERT_EQ(test::shownBoxes().size(), 1u);
  EXPECT_EQ(test::shownBoxes()[0].text, cp("Добавление колонок Tree когда уже есть ноды!"));
  EXPECT_EQ(test::shownBoxes()[0].caption, "dbgTreeAddColumn");
  char buffer[4];
  EXPECT_EQ(xsTreeGetColumnValue(t, b, 1, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "b");  // trimmed on store
  EXPECT_EQ(xsTreeGetColumnValue(t, b, 2, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "");
  xsTreeSetColumnValue(t, b, 2, "second column");
  EXPECT_EQ(xsTreeGetColumnValue(t, b, 2, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "sec");
  for (int bad : {0, 3}) EXPECT_EQ(xsTreeGetColumnValue(t, b, bad, buffer, sizeof buffer), 0);
  EXPECT_EQ(xsTreeGetColumnValue(t, b, 1, buffer, 0), 0);
  EXPECT_EQ(xsTreeSetColumnValue(t, b, 3, "x"), 0);

  xsTreeAddNode(t, nullptr, 0, "a", nullptr, 0);
  xsTreeNode* c = xsTreeAddNode(t, nullptr, 0, "c", nullptr, 0);
  for (const char* text : {"z", "y", "x"}) xsTreeAddNode(t, c, 1, text, nullptr, 0);
  EXPECT_EQ(order(t), (Texts{"b", "a", "c"}));
  c->expanded = 1;
  EXPECT_EQ(xsTreeSort(t, 0, XS_TREE_ASCENDING), 1);  // every level
  EXPECT_EQ(order(t), (Texts{"a", "b", "c", "x", "y", "z"}));
  EXPECT_EQ(t->currentRow, 2);  // b is still current, now on row 2
  xsTreeAddNode(t, c, 1, "w", nullptr, 0);  // a sorted model keeps it in order among its siblings
  xsTreeAddNode(t, nullptr, 0, "0", nullptr, 0);
  EXPECT_EQ(order(t), (Texts{"0", "a", "b", "c", "w", "x", "y", "z"}));
  xsTreeSort(t, 0, XS_TREE_DESCENDING);
  EXPECT_EQ(order(t), (Texts{"c", "z", "y", "x", "w", "b", "a", "0"}));
  c->expanded = 0;
  treeRebuildOrder(t);
  EXPECT_EQ(order(t), (Texts{"c", "b", "a", "0"}));
  EXPECT_EQ(xsTreeClearAllNodes(t), 1);
  EXPECT_EQ(t->nodeCount, 0);
  EXPECT_EQ(t->current, nullptr);
  xsTreeDestroy(t);
}

TEST(TreeModel, TheOrderKeptAsNodesAreAddedIsTheOrderBuiltAfresh) {
  xsTree* t = xsTreeCreate();
  std::vector<xsTreeNode*> nodes;
  unsigned seed = 12345;
  auto next = [&](unsigned n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  for (int i = 0; i < 400; ++i) {
    xsTreeNode* parent = nodes.empty() || next(4) == 0 ? nullptr : nodes[next(unsigned(nodes.size()))];
    xsTreeNode* n = xsTreeAddNode(t, parent, 0, std::to_string(i).c_str(), nullptr, 0);
    n->expanded = next(3) != 0 ? 1 : 0;
    if (next(50) == 0) t->current = n, t->currentRow = treePositionOf(t, n);
    nodes.push_back(n);
    if (next(40) == 0) treeRebuildOrder(t);  // an expansion changed elsewhere is taken in
    const std::vector<std::string> kept = order(t);
    const int row = t->currentRow;
    treeRebuildOrder(t);
    ASSERT_EQ(kept, order(t)) << "after node " << i;
    ASSERT_EQ(row, t->currentRow) << "after node " << i;
  }
  xsTreeDestroy(t);
}

class TreeView : public ::testing::Test {
protected:
  void SetUp() override {
    form = test::newForm("Tree", 300, 240);
    view = xsTreeViewInit(form, "tree");
    xsControlMove(view, 10, 10, 200, 5 * 18 + 3 + 6, 0);  // five full rows and part of a sixth
    ASSERT_EQ(xsFormCreate(form), 1);
    ASSERT_NE(view->hwnd, 0u);
    model = xsTreeCreate();
    xsTreeViewSetTree(view, model, 1);
    selected.clear();
    v()->OnSelect = [](xsControl*, void*, xsTreeNode* node) { return selected.emplace_back(node->texts[0]), 1; };
    xsTreeViewBeginUpdate(view);
    root = xsTreeViewAddNode(view, nullptr, 0, "Root", reinterpret_cast<void*>(7), 0);
    for (int i = 1; i <= 8; ++i) {
      const std::string text = "Item " + std::to_string(i);
      items.push_back(xsTreeViewAddNode(view, root, i != 2, text.c_str(), nullptr, 0));
    }
    xsTreeViewAddNode(view, items[1], 1, "Inner", nullptr, 0);
    other = xsTreeViewAddNode(view, nullptr, 1, cp("Прочее").c_str(), nullptr, 0);
    root->expanded = 1;
    xsTreeViewEndUpdate(view);
    SetFocus(view->hwnd);
    test::drain();
    selected.clear();
  }
  void TearDown() override { DestroyWindow(form->hwnd); }
  xsTreeView* v() { return as<xsTreeView>(view); }
  std::string current() { return model->current ? model->current->texts[0] : "<none>"; }

  xsControl* form = nullptr;
  xsControl* view = nullptr;
  xsTree* model = nullptr;
  xsTreeNode* root = nullptr;
  xsTreeNode* other = nullptr;
  std::vector<xsTreeNode*> items;
  static std::vector<std::string> selected;
};
std::vector<std::string> TreeView::selected;

TEST_F(TreeView, KeysMoveExpandAndCollapseAndTellTheOwner) {
  EXPECT_EQ(model->bottomRow, 5);
  key(view->hwnd, Qt::Key_Down);
  EXPECT_EQ(current(), "Item 1");
  EXPECT_EQ(selected, (Texts{"Item 1"}));
  key(view->hwnd, Qt::Key_PageDown);
  EXPECT_EQ(current(), "Item 5");
  EXPECT_EQ(model->topRow, 5);  // past the bottom: the old bottom row is the new top
  key(view->hwnd, Qt::Key_Home);  // not a tree key: nothing moves
  EXPECT_EQ(current(), "Item 5");
  key(view->hwnd, Qt::Key_Left);  // a leaf walks back to its parent
  EXPECT_EQ(current(), "Root");
  EXPECT_EQ(model->topRow, 1);
  key(view->hwnd, Qt::Key_Left);  // an expanded node collapses
  EXPECT_EQ(order(model).size(), 2u);
  EXPECT_EQ(model->currentRow, 1);
  key(view->hwnd, Qt::Key_Right);  // and expands again
  key(view->hwnd, Qt::Key_Right);  // then moves to its first child
  EXPECT_EQ(current(), "Item 1");
  // A leaf never expands, neither by Right nor by Enter.
  key(view->hwnd, Qt::Key_Right);
  static int entered = 0;
  v()->OnEnter = [](xsControl*, void*, xsTreeNode*) { return ++entered; };
  key(view->hwnd, Qt::Key_Return);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(items[0]->expanded, 0);
  key(view->hwnd, Qt::Key_Down);
  key(view->hwnd, Qt::Key_Return);  // a node with children opens
  EXPECT_EQ(items[1]->expanded, 1);
  EXPECT_EQ(order(model)[3], "Inner");
  v()->OnKey = [](xsControl*, void*, xsTreeNode*, int key) { return key == 0x28 ? 1 : 0; };  // takes Down
  key(view->hwnd, Qt::Key_Down);
  EXPECT_EQ(current(), "Item 2");
}

TEST_F(TreeView, ClicksSelectAndToggleAndTheHeaderSorts) {
  // Row 2 (Item 1) by its text, row 3's box (Item 2, not a leaf).
  const int rowTop = 3;
  SendMessage(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(60, rowTop + 18 + 9));
  EXPECT_EQ(current(), "Item 1");
  SendMessage(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(18 + 8, rowTop + 2 * 18 + 8));
  EXPECT_EQ(current(), "Item 2");
  EXPECT_EQ(items[1]->expanded, 1);
  SendMessage(view->hwnd, WM_MBUTTONUP, 0, test::at(0, 0));  // the middle button toggles
  EXPECT_EQ(items[1]->expanded, 0);
  SendMessage(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(60, rowTop + 5 * 18 + 3));  // the partial line
  EXPECT_EQ(current(), "Item 5");
  EXPECT_EQ(model->topRow, 2);
  EXPECT_EQ(selected, (Texts{"Item 1", "Item 2", "Item 5"}));

  xsTreeViewAddColumn(view, 1, 20, 100, "Name", nullptr, nullptr);
  EXPECT_EQ(xsTreeViewAddColumn(view, 1, 20, 100, "Value", nullptr, nullptr), 2);
  EXPECT_EQ(v()->columns->headerVisible, 1);
  EXPECT_EQ(model->columns->count, 1);  // refused by the model: it has nodes
  xsTreeViewRefresh(view);
  SendMessage(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(30, 10));
  EXPECT_EQ(model->sort, XS_TREE_ASCENDING);
  EXPECT_EQ(current(), "Item 5");
  SendMessage(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(30, 10));
  EXPECT_EQ(model->sort, XS_TREE_DESCENDING);
  EXPECT_STREQ(model->firstRoot->texts[0], cp("Прочее").c_str());
  SendMessage(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(30, 10));
  EXPECT_EQ(model->sort, XS_TREE_UNSORTED);
}

TEST_F(TreeView, ADraggedColumnBorderMovesTheColumnsAfterIt) {
  xsTreeViewAddColumn(view, 1, 20, 60, "Name", nullptr, nullptr);
  xsTreeViewAddColumn(view, 1, 20, 60, "Type", nullptr, nullptr);
  xsTreeViewAddColumn(view, 1, 20, 60, "Value", nullptr, nullptr);
  v()->columns->proportional = 0;
  xsColumn** columns = v()->columns->columns;
  columns[0]->left = 0, columns[0]->right = 60;
  columns[1]->left = 60, columns[1]->right = 120;
  columns[2]->left = 120, columns[2]->right = 180;
  SendMessage(view->hwnd, WM_MOUSEMOVE, 0, test::at(60, 10));  // over the first border
  EXPECT_EQ(v()->columns->hoverColumn, 1);
  EXPECT_EQ(GetCapture(), view->hwnd);
  SendMessage(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(60, 10));
  EXPECT_EQ(v()->resizing, 1);
  SendMessage(view->hwnd, WM_MOUSEMOVE, MK_LBUTTON, test::at(80, 10));
  SendMessage(view->hwnd, WM_LBUTTONUP, 0, test::at(80, 10));
  EXPECT_EQ(v()->resizing, 0);
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_EQ(columns[0]->right, 80);
  EXPECT_EQ(columns[1]->left, 80);
  EXPECT_EQ(columns[1]->right, 140);  // later columns keep their widths
  EXPECT_EQ(columns[2]->right, 200);
  EXPECT_EQ(model->sort, XS_TREE_UNSORTED);  // a drag is no click on a title
}

TEST_F(TreeView, FindsByUserDataAndByTextIgnoringCase) {
  EXPECT_EQ(xsTreeViewFindNode(view, nullptr, reinterpret_cast<void*>(7), 0, -1, 0), root);
  EXPECT_EQ(xsTreeViewFindNode(view, nullptr, cp("прочее").c_str(), 0, 0, 0), other);
  EXPECT_EQ(xsTreeViewFindNode(view, nullptr, "ITEM 8", 0, 0, 0), items[7]);
  // Under a collapsed node only a deep search looks.
  EXPECT_EQ(xsTreeViewFindNode(view, nullptr, "inner", 0, 0, 0), nullptr);
  EXPECT_NE(xsTreeViewFindNode(view, nullptr, "inner", 0, 0, 1), nullptr);
  EXPECT_EQ(xsTreeViewFindNode(view, nullptr, "Root", 0, 1, 0), nullptr);  // no such column
  EXPECT_EQ(xsTreeViewFindNode(view, nullptr, "Root", 0, -2, 0), nullptr);
  EXPECT_EQ(xsTreeViewFindNodeFromChilds(view, root, "item 3", 0, 0), items[2]);
  EXPECT_EQ(xsTreeViewFindNodeFromChilds(view, nullptr, "item 3", 0, 0), nullptr);
  // Selecting a node under a closed parent opens the way to it.
  xsTreeNode* inner = items[1]->firstChild;
  EXPECT_EQ(xsTreeViewSetSelectedItem(view, inner), root);
  EXPECT_EQ(current(), "Inner");
  EXPECT_EQ(model->currentRow, 4);
}

TEST_F(TreeView, DrawsAsItsGoldenLog) {
  SetFocus(0);
  model->current = items[1];
  treeRebuildOrder(model);
  const std::string log = test::recordBackBuffer(view, [&] { xsTreeViewDraw(view, 0, 0); });
  EXPECT_EQ(log, test::golden("tree.log", log));
}

TEST(TreeViews, AViewFreesOnlyAModelItWasGivenToOwn) {
  xsControl* form = test::newForm("Owner", 200, 200);
  xsControl* view = xsTreeViewInit(form, "t");
  xsTree* kept = xsTreeCreate();
  xsTreeViewSetTree(view, kept, 0);
  deleted.clear();
  kept->onDelete = noteDeleted;
  xsTreeAddNode(kept, nullptr, 1, "survives", nullptr, 0);
  xsControlFree(form);
  EXPECT_TRUE(deleted.empty());
  EXPECT_EQ(kept->nodeCount, 1);
  xsTreeDestroy(kept);
  EXPECT_EQ(deleted, (Texts{"survives"}));
}

}  // namespace
}  // namespace zorv::kit
