// The tree model: nodes in sibling chains with one text per column, optional sorting of each
// sibling level by the first column, and the display order (roots and the children of expanded
// nodes, depth first) that views draw and move along. Nodes belong to the model; their user data
// belongs to the caller, who hears of every deleted node through the delete callback.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bridge/kit/kitcore.h"
#include "utility/trimbo.h"

using namespace zorv::kit;

namespace {

constexpr int kOrderStep = 20;
constexpr int kFirstColumnWidth = 100;

xsTreeOps treeOps = {xsTreeClearAllNodes, xsTreeAddNode, xsTreeDelNode, xsTreeAddField, xsTreeSetColumnValue, nullptr};

int columnCount(const xsTree* t) { return t->columns ? t->columns->count : 0; }

void appendToOrder(xsTreeOrder* order, xsTreeNode* node) {
  if (order->count == order->capacity) {
    const size_t old = size_t(order->capacity) * sizeof(xsTreeNode*);
    order->capacity += kOrderStep;
    order->nodes = static_cast<xsTreeNode**>(reallocate(order->nodes, old, size_t(order->capacity) * sizeof(xsTreeNode*)));
  }
  order->nodes[order->count++] = node;
}

void walkShown(xsTreeOrder* order, xsTreeNode* first) {
  for (xsTreeNode* n = first; n; n = n->next) {
    appendToOrder(order, n);
    if (n->expanded) walkShown(order, n->firstChild);
  }
}

xsTreeNode*& firstOf(xsTree* t, xsTreeNode* parent) { return parent ? parent->firstChild : t->firstRoot; }

// Sorts one sibling chain (and, when asked, every level below it first). Equal texts keep their
// order, as the adjacent exchanges of the chain would leave them.
void sortChain(xsTree* t, xsTreeNode* parent, bool recursive) {
  std::vector<xsTreeNode*> chain;
  for (xsTreeNode* n = firstOf(t, parent); n; n = n->next) chain.push_back(n);
  if (recursive)
    for (xsTreeNode* n : chain) sortChain(t, n, true);
  const bool descending = t->sort == XS_TREE_DESCENDING;
  std::stable_sort(chain.begin(), chain.end(), [&](const xsTreeNode* a, const xsTreeNode* b) {
    const int order = xsStrCmp(a->texts[0], b->texts[0]);
    return descending ? order > 0 : order < 0;
  });
  xsTreeNode* previous = nullptr;
  for (xsTreeNode* n : chain) {
    n->prev = previous;
    n->next = nullptr;
    if (previous) previous->next = n;
    previous = n;
  }
  firstOf(t, parent) = chain.empty() ? nullptr : chain.front();
}

bool isWithin(const xsTreeNode* node, const xsTreeNode* ancestor) {
  for (; node; node = node->parent)
    if (node == ancestor) return true;
  return false;
}

void freeNode(xsTree* t, xsTreeNode* node) {
  for (int i = 0; i < columnCount(t); ++i) release(node->texts[i]);
  release(node->texts);
  release(node);
  t->nodeCount -= 1;
}

// The children of a node, each chain in order, every child's own children first.
void deleteChildren(xsTree* t, xsTreeNode* node) {
  for (xsTreeNode* child = node->firstChild; child;) {
    xsTreeNode* next = child->next;
    deleteChildren(t, child);
    if (t->onDelete) t->onDelete(t, t->userValue, child);
    freeNode(t, child);
    child = next;
  }
  node->firstChild = nullptr;
  node->childCount = 0;
}

bool isShown(const xsTreeNode* node) {
  for (const xsTreeNode* p = node->parent; p; p = p->parent)
    if (!p->expanded) return false;
  return true;
}

// The node drawn last under `node`: its own last shown descendant, or itself.
xsTreeNode* lastShownUnder(xsTreeNode* node) {
  while (node->expanded && node->firstChild) {
    xsTreeNode* child = node->firstChild;
    while (child->next) child = child->next;
    node = child;
  }
  return node;
}

// A node just appended as the last of its siblings takes its place in the display order
// without the order being built again: right after what is drawn before it. Nodes are mostly
// added near the end, so the search runs from there.
void insertShown(xsTree* t, xsTreeNode* node) {
  if (!isShown(node)) return;
  xsTreeNode* before = node->prev ? lastShownUnder(node->prev) : node->parent;
  xsTreeOrder* order = t->order;
  int at = 0;  // the 0-based place of the new node
  if (before) {
    at = -1;
    for (int i = order->count - 1; i >= 0 && at < 0; --i)
      if (order->nodes[i] == before) at = i + 1;
    if (at < 0) return;  // not shown after all
  }
  appendToOrder(order, node);
  std::memmove(order->nodes + at + 1, order->nodes + at, size_t(order->count - 1 - at) * sizeof(xsTreeNode*));
  order->nodes[at] = node;
  if (t->current && t->current != node && t->currentRow > at) t->currentRow += 1;
}

// The node that takes a deleted node's place as the current one.
xsTreeNode* successorOf(xsTreeNode* node) {
  if (node->next) return node->next;
  if (node->prev) return node->prev;
  return node->parent;
}

}  // namespace

namespace zorv::kit {

void treeRebuildOrder(xsTree* t) {
  t->order->count = 0;
  walkShown(t->order, t->firstRoot);
  // The current row follows its node wherever the order moved it.
  for (int i = 0; i < t->order->count; ++i)
    if (t->order->nodes[i] == t->current) t->currentRow = i + 1;
  if (!t->current) t->currentRow = 0;
}

int treePositionOf(const xsTree* t, const xsTreeNode* node) {
  for (int i = 0; i < t->order->count; ++i)
    if (t->order->nodes[i] == node) return i + 1;
  return 0;
}

}  // namespace zorv::kit

XSKIT_API xsTree* xsTreeCreate(void) {
  auto* t = make<xsTree>();
  t->order = make<xsTreeOrder>();
  t->columns = make<arsFields>();
  t->ops = &treeOps;
  xsTreeAddField(t, kFirstColumnWidth);
  return t;
}

XSKIT_API int xsTreeDestroy(xsTree* t) {
  if (!t) return 0;
  t->ops->ClearAllNodes(t);
  release(t->order->nodes);
  release(t->order);
  release(t->columns->entries);
  release(t->columns);
  release(t);
  return 1;
}

XSKIT_API int xsTreeAddField(xsTree* t, int width) {
  if (!t) return 0;
  if (t->nodeCount > 0) {
    xsMessageBox(cp1251("Добавление колонок Tree когда уже есть ноды!").c_str(), "dbgTreeAddColumn", MB_OK);
    return 0;
  }
  arsFields* columns = t->columns;
  const size_t old = size_t(columns->count) * sizeof(arsField);
  columns->entries = static_cast<arsField*>(reallocate(columns->entries, old, old + sizeof(arsField)));
  columns->entries[columns->count] = arsField{t->totalWidth, width + 1};
  columns->count += 1;
  t->totalWidth += width + 1;
  return columns->count;
}

XSKIT_API xsTreeNode* xsTreeAddNode(xsTree* t, xsTreeNode* parent, int leaf, const char* text, void* userData,
                                    int style) {
  if (!t) return nullptr;
  auto* node = make<xsTreeNode>();
  node->parent = parent;
  node->level = parent ? parent->level + 1 : 1;
  node->leaf = leaf ? 1 : 0;
  node->userData = userData;
  node->style = style;
  node->texts = static_cast<char**>(allocate(size_t(columnCount(t)) * sizeof(char*)));
  xsTreeSetColumnValue(t, node, 1, text);
  xsTreeNode*& first = firstOf(t, parent);
  const bool firstRoot = !parent && !t->firstRoot;
  if (!first) {
    first = node;
  } else {
    xsTreeNode* last = first;
    while (last->next) last = last->next;
    last->next = node;
    node->prev = last;
  }
  if (parent) parent->childCount += 1;
  t->nodeCount += 1;
  if (firstRoot) {
    t->current = node;
    t->currentRow = t->topRow = 1;
  }
  if (t->sort) {
    sortChain(t, parent, false);
    treeRebuildOrder(t);
  } else {
    insertShown(t, node);
  }
  return node;
}

XSKIT_API int xsTreeDelNode(xsTree* t, xsTreeNode* node) {
  if (!t || !node) return 0;
  if (t->onDelete) t->onDelete(t, t->userValue, node);
  // A current node inside the subtree that goes (the node itself or below it) gives way too.
  if (isWithin(t->current, node)) t->current = successorOf(node);
  if (isWithin(t->savedNode, node)) t->savedNode = nullptr;
  deleteChildren(t, node);
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  xsTreeNode*& first = firstOf(t, node->parent);
  if (first == node) first = node->next;
  if (node->parent) node->parent->childCount -= 1;
  freeNode(t, node);
  treeRebuildOrder(t);
  return 1;
}

XSKIT_API int xsTreeClearAllNodes(xsTree* t) {
  if (!t) return 0;
  for (xsTreeNode* n = t->firstRoot; n;) {
    xsTreeNode* next = n->next;
    deleteChildren(t, n);
    if (t->onDelete) t->onDelete(t, t->userValue, n);
    freeNode(t, n);
    n = next;
  }
  t->firstRoot = t->current = t->savedNode = nullptr;
  t->currentRow = t->topRow = t->bottomRow = 0;
  t->order->count = 0;
  return 1;
}

XSKIT_API int xsTreeSetColumnValue(xsTree* t, xsTreeNode* node, int column, const char* text) {
  if (!t || !node || column < 1 || column > columnCount(t)) return 0;
  char* copy = copyText(text ? text : "");
  xsAllTrim(copy);
  release(node->texts[column - 1]);
  node->texts[column - 1] = copy;
  return 1;
}

XSKIT_API int xsTreeGetColumnValue(xsTree* t, xsTreeNode* node, int column, char* buffer, int size) {
  if (!t || !node || !buffer || size < 1 || column < 1 || column > columnCount(t)) return 0;
  const char* text = node->texts[column - 1] ? node->texts[column - 1] : "";
  const size_t n = std::min(std::strlen(text), size_t(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return 1;
}

XSKIT_API int xsTreeSort(xsTree* t, int, int sort) {
  if (!t) return 0;
  t->sort = sort;
  if (sort) {
    sortChain(t, nullptr, true);
    treeRebuildOrder(t);
  }
  return 1;
}
