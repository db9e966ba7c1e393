/*
 * Implements the dialog controls that show data: a captioned frame, a tree, a check list, a lookup
 * edit, and editors for analytics and dimensions. Each keeps its settings in members that go to
 * and from the report stream, and wraps a Qt widget made in CreateWidget; the typed accessors give
 * null while there is no widget, so the members must serve alone then. Most controls name a data
 * set object of a dialog page, and BindWidget passes the settings and the source to the widget
 * again after a change. Choices are copied back by ReadWidget, and a table at the end registers
 * the classes.
 */
#include "shell/reports/frDataControls.h"

#include <algorithm>
#include <unordered_map>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QTreeWidget>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/data/dataset.h"
#include "platform/report/dialogs.h"
#include "platform/report/engine.h"
#include "platform/report/hooks.h"
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "platform/report/text.h"
#include "platform/report/fieldseditor.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/zco/NVAnalytics.h"
#include "shell/controls/zco/NVDBCheckLst.h"
#include "shell/controls/zco/NVDBLookup.h"
#include "shell/controls/zco/zcoControls.h"
#include "shell/controls/zco/zcoDimensions.h"

namespace zorv {

using report::MakeProp;
using report::PropType;
using report::Value;
using report::W;

namespace {

report::PropInfo ChoiceProp(std::string name, std::function<std::string()> choices) {
  report::PropInfo info = MakeProp(std::move(name), PropType::String, report::pfChoices);
  // The function is kept, not its result, so the choices are worked out when they are asked for
  // and reflect the dialog at that time. The functions passed below capture their control, so they
  // must not be called after it is gone.
  info.choices = std::move(choices);
  return info;
}

std::string JoinSorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string out;
  // Builds the ";" list of choices: "b" and "a" come out as "a;b", and no names give an empty
  // text.
  for (const std::string& n : names) out += (out.empty() ? "" : ";") + n;
  return out;
}

// A control's window shows its data set's rows, so the set opens when the dialog makes the window:
// the report opens its data sets only after its dialogs.
void OpenForDialog(const data::DataSource* source) {
  data::DataSet* ds = source ? source->GetDataSet() : nullptr;
  if (ds && !ds->Active()) ds->Open();
}

}  // namespace

DialogDataSource FindDialogDataSource(const report::TfrView& control, const std::string& name) {
  const report::TfrPage* page = control.Parent;
  std::string_view object = name;
  // The split is at the last dot, so "Page1.Set" looks for Set on Page1 and "A.B.Set" for Set on
  // "A.B". A name without a dot is looked up on the control's own page.
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && page && page->Report) {
    page = page->Report->FindPage(std::string_view(name).substr(0, dot));
    object = std::string_view(name).substr(dot + 1);
  }
  if (!page || object.empty()) return {};
  // An object of that name which is not a data set control counts as not found.
  auto* set = dynamic_cast<report::TfrDataSetControl*>(page->FindObject(object));
  if (!set) return {};
  // The flag is separate from the source, so a caller can tell a missing object from one that
  // merely gave no source.
  return {true, set->GetDataSource()};
}

// Lists only the sets on the control's own page; a set on another page can still be named by
// typing the page before it, which FindDialogDataSource understands.
std::string DialogDataSetNames(const report::TfrView& control) {
  std::vector<std::string> names;
  if (control.Parent)
    for (const auto& o : control.Parent->Objects)
      if (o.get() != &control && dynamic_cast<const report::TfrDataSetControl*>(o.get())) names.push_back(o->Name);
  return JoinSorted(std::move(names));
}

std::string FieldNamesOf(const data::DataSource* source) {
  const data::DataSet* ds = source ? source->GetDataSet() : nullptr;
  std::string out;
  // The names stay in the order DataSetFieldNames gives them, unlike the sorted data set names. No
  // source or no data set gives an empty list.
  if (ds)
    for (const std::string& n : report::DataSetFieldNames(*ds)) out += (out.empty() ? "" : ";") + n;
  return out;
}

bool TfrDataBoundControl::SetSourceName(const std::string& name) {
  const DialogDataSource found = FindDialogDataSource(*this, name);
  // An unknown name changes nothing, so the earlier source stays bound. ReadFields sets SourceName
  // without this check, so a name from the stream may match no data set.
  if (!found.found) return false;
  SourceName = name;
  BindWidget();
  return true;
}

// ---- TfrGroupFrameControl ----------------------------------------------------------------------

TfrGroupFrameControl::TfrGroupFrameControl() {
  dx = 121;
  dy = 97;
}

std::unique_ptr<report::TfrView> TfrGroupFrameControl::Clone() const {
  auto copy = std::make_unique<TfrGroupFrameControl>(*this);
  copy->Widget = nullptr;
  return copy;
}

int TfrGroupFrameControl::CaptionHeight() const {
  // A live frame measures its own caption; without one the application font stands in, so the
  // border can be worked out in the designer too.
  if (auto* frame = qobject_cast<TzcoGroupFrame*>(Widget)) return frame->CaptionExtent().height();
  return QFontMetrics(QApplication::font()).height();
}

QRect TfrGroupFrameControl::InnerRect() const {
  const int h = CaptionHeight();
  // The area inside the border, in the control's own coordinates. With a caption height of 16 and
  // the default size of 121 by 97 it runs from (9, 17) to (112, 88). A very small control gives an
  // invalid rectangle.
  return QRect(QPoint(h / 2 + 1, h + 1), QPoint(dx - h / 2 - 1, dy - h / 2 - 1));
}

bool TfrGroupFrameControl::HitsAt(int px, int py) const {
  if (!TfrView::HitsAt(px, py)) return false;
  // Only the border and the caption react to the mouse, so objects placed inside the frame can be
  // picked. The point comes in page coordinates, hence the subtraction.
  return !InnerRect().contains(px - x, py - y);
}

bool TfrGroupFrameControl::DrawDesign(QPainter& painter) const {
  const QSize size(std::max(1, dx + 1), std::max(1, dy + 1));
  // The frame is drawn on a transparent image first, so that whatever lies under its middle on the
  // page still shows through.
  QImage bitmap(size, QImage::Format_ARGB32_Premultiplied);
  bitmap.fill(Qt::transparent);
  {
    // This painter must be finished before the image is drawn on the page, which is what the
    // surrounding block is for.
    QPainter canvas(&bitmap);
    QRegion band(QRect(QPoint(0, 0), size));
    const QRect inner = InnerRect();
    // Cuts the middle out of the area to be filled. When the control is too small to have a
    // middle, the whole of it is filled.
    if (inner.isValid()) band -= QRegion(inner);
    canvas.setClipRegion(band);
    canvas.fillRect(QRect(QPoint(0, 0), size), QApplication::palette().color(QPalette::Button));
    // The clip is only for the background; the frame's lines and caption are drawn without it.
    canvas.setClipping(false);
    TzcoGroupFrame frame;
    frame.SetHotTrack(false);
    frame.SetCaption(Caption);
    frame.resize(size);
    frame.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);  // no background: the inside stays clear
  }
  painter.drawImage(QPoint(x, y), bitmap);
  return true;
}

QWidget* TfrGroupFrameControl::CreateWidget(QWidget* parent) {
  auto* frame = new TzcoGroupFrame(nullptr, parent);
  frame->SetHotTrack(false);
  frame->SetCaption(Caption);
  Widget = frame;
  return frame;
}

void TfrGroupFrameControl::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  Caption = s.String();
}

void TfrGroupFrameControl::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.String(Caption);
}

void TfrGroupFrameControl::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  TfrControl::XmlAttributes(attributes);
  attributes.emplace_back("Caption", Caption);
}

void TfrGroupFrameControl::DefineProperties(report::PropList& list) const {
  TfrControl::DefineProperties(list);
  list.push_back(MakeProp("Caption", PropType::String));
}

std::optional<Value> TfrGroupFrameControl::GetPropValue(std::string_view n) {
  if (n == "CAPTION") return Caption;
  return TfrControl::GetPropValue(n);
}

bool TfrGroupFrameControl::SetPropValue(std::string_view n, const Value& v) {
  if (n != "CAPTION") return TfrControl::SetPropValue(n, v);
  Caption = report::ToText(v);
  // A frame that is open takes the new caption at once; otherwise CreateWidget and DrawDesign pick
  // it up from the member.
  if (auto* frame = qobject_cast<TzcoGroupFrame*>(Widget)) frame->SetCaption(Caption);
  return true;
}

// ---- TfrTreeView -------------------------------------------------------------------------------

TfrTreeView::TfrTreeView() {
  dx = 121;
  dy = 97;
}

std::unique_ptr<report::TfrView> TfrTreeView::Clone() const {
  auto copy = std::make_unique<TfrTreeView>(*this);
  copy->Widget = nullptr;
  return copy;
}

namespace {

// The path of indexes from the root down to `node`.
std::vector<int> PathTo(const std::vector<TfrTreeView::Node>& nodes, int node) {
  std::vector<int> path;
  // Ends at a top node, whose parent is -1. It can't run in a circle, because BuildTree gives a
  // node only a parent that was added earlier and so has a lower index.
  for (; node >= 0; node = nodes[size_t(node)].parent) path.push_back(node);
  std::reverse(path.begin(), path.end());
  return path;
}

// Whether node `a` comes before node `b` in tree order: an ancestor comes first, and siblings in
// the order they were added, which is the order of their indexes.
bool ComesBefore(const std::vector<TfrTreeView::Node>& nodes, int a, int b) {
  const std::vector<int> pa = PathTo(nodes, a), pb = PathTo(nodes, b);
  size_t i = 0;
  while (i < pa.size() && i < pb.size() && pa[i] == pb[i]) ++i;
  // The loop has skipped the shared ancestors, so either one path is used up or the two nodes part
  // at position i, where the lower index is the earlier sibling.
  if (i == pa.size()) return true;   // a is b or above it
  if (i == pb.size()) return false;  // b is above a
  return pa[i] < pb[i];
}

}  // namespace

bool TfrTreeView::BuildTree() {
  Nodes.clear();
  // The selection is an index into Nodes, so it can't outlive the old nodes.
  Selected = -1;
  data::DataSource* source = Source();
  data::DataSet* ds = source ? source->GetDataSet() : nullptr;
  // The first three fields are taken by position: parent identifier, own identifier, text. With
  // fewer fields, or a set that is not open, the tree is left empty.
  if (ds && ds->Active() && ds->FieldCount() >= 3) {
    // The first node in tree order of each identifier, kept as nodes come: a new node is placed
    // after its parent's subtree, so the order of the nodes already there never changes. Walking
    // the whole tree for every record took minutes on a catalogue of a few thousand rows.
    std::unordered_map<int64_t, int> firstById;
    for (ds->First(); !ds->Eof(); ds->Next()) {
      Node node;
      const int64_t parentId = ds->Fields(0).AsInteger();
      node.id = ds->Fields(1).AsInteger();
      node.text = ds->Fields(2).AsString();
      // Only rows already read can be parents, so a row that comes before its parent becomes a top
      // node. The row's own identifier is added after this lookup, which keeps a row that names
      // itself as parent from becoming its own child.
      if (auto found = firstById.find(parentId); found != firstById.end()) node.parent = found->second;
      const int index = int(Nodes.size());
      Nodes.push_back(std::move(node));
      auto [first, added] = firstById.try_emplace(Nodes.back().id, index);
      // Identifiers may repeat, and children go to the one that is first in the tree, not in the
      // data. With rows (parent, id) of (0,1), (0,2), (2,5), (1,5), the last is node 3 on path 0-3
      // and the earlier 5 is node 2 on path 1-2. Node 3 comes first, so later children of 5 go
      // under it.
      if (!added && ComesBefore(Nodes, index, first->second)) first->second = index;
    }
  }
  ShowNodes();
  return true;
}

std::vector<int> TfrTreeView::TreeOrder() const {
  // Without recursion: a data set may nest its rows as deep as it has rows.
  std::vector<std::vector<int>> children(Nodes.size() + 1);  // the last list is the root's
  // Running through the nodes by index leaves each list of children in the order they were added.
  // Parents -1, 0, -1, 0 give the top list 0, 2 and node 0 the list 1, 3, so the final order is 0,
  // 1, 3, 2.
  for (int i = 0; i < int(Nodes.size()); ++i) {
    const int parent = Nodes[size_t(i)].parent;
    children[parent < 0 ? Nodes.size() : size_t(parent)].push_back(i);
  }
  std::vector<int> order;
  order.reserve(Nodes.size());
  std::vector<std::pair<size_t, size_t>> stack{{Nodes.size(), 0}};  // (list, next child in it)
  while (!stack.empty()) {
    auto& [list, next] = stack.back();
    if (next == children[list].size()) {
      stack.pop_back();
      continue;
    }
    // The next position must be advanced before the push below: adding to the stack may move its
    // entries, and the references list and next are then no longer valid.
    const int child = children[list][next++];
    order.push_back(child);
    stack.emplace_back(size_t(child), 0);
  }
  return order;
}

bool TfrTreeView::SelectItem(int64_t id) {
  // Takes over the user's current node first, so that Selected is right even when the identifier
  // is not found and the selection stays.
  ReadWidget();
  // Searching in tree order means that of several nodes with the same identifier the topmost is
  // chosen.
  for (int i : TreeOrder())
    if (Nodes[size_t(i)].id == id) {
      Selected = i;
      if (auto* tree = qobject_cast<QTreeWidget*>(Widget))
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
          if ((*it)->data(0, Qt::UserRole).toInt() == i) tree->setCurrentItem(*it);
      return true;
    }
  return false;
}

void TfrTreeView::ShowNodes() {
  auto* tree = qobject_cast<QTreeWidget*>(Widget);
  if (!tree) return;
  tree->clear();
  std::vector<QTreeWidgetItem*> items(Nodes.size(), nullptr);
  // Tree order puts a parent before its children, so the parent's window item already exists when
  // a child asks for it.
  for (int i : TreeOrder()) {
    const Node& node = Nodes[size_t(i)];
    auto* item = node.parent < 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(items[size_t(node.parent)]);
    item->setText(0, base::toQString(node.text));
    // Links the window item to its node; ReadWidget and SelectItem rely on this index, so the
    // nodes must be shown again whenever Nodes changes.
    item->setData(0, Qt::UserRole, i);
    items[size_t(i)] = item;
    if (i == Selected) tree->setCurrentItem(item);
  }
}

QWidget* TfrTreeView::CreateWidget(QWidget* parent) {
  // Makes the data set ready but reads no rows: the window shows the nodes there are, and
  // BuildTree is what fills them from the set.
  OpenForDialog(Source());
  auto* tree = new QTreeWidget(parent);
  tree->setHeaderHidden(true);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);  // read-only
  tree->setMouseTracking(false);                              // no hot tracking
  Widget = tree;
  ShowNodes();
  return tree;
}

void TfrTreeView::ReadWidget() {
  auto* tree = qobject_cast<QTreeWidget*>(Widget);
  if (!tree) return;
  QTreeWidgetItem* item = tree->currentItem();
  // With no current item the selection becomes -1, the value the script methods treat as nothing
  // selected.
  Selected = item ? item->data(0, Qt::UserRole).toInt() : -1;
}

void TfrTreeView::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  SourceName = s.String();
}

void TfrTreeView::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.String(SourceName);
}

void TfrTreeView::DefineProperties(report::PropList& list) const {
  TfrControl::DefineProperties(list);
  list.push_back(ChoiceProp("DataSource", [this] { return DialogDataSetNames(*this); }));
  list.push_back(MakeProp("HASCHILDREN", PropType::Boolean, report::pfReadOnly));
}

std::optional<Value> TfrTreeView::GetPropValue(std::string_view n) {
  if (n == "DATASOURCE") return SourceName;
  if (n == "HASCHILDREN") {
    ReadWidget();
    // Parents are stored in the children, so the whole list is searched for a node that points to
    // the selected one. With nothing selected the answer is false; without that test -1 would
    // match the top nodes.
    return Selected >= 0 && std::any_of(Nodes.begin(), Nodes.end(), [&](const Node& c) { return c.parent == Selected; });
  }
  return TfrControl::GetPropValue(n);
}

bool TfrTreeView::SetPropValue(std::string_view n, const Value& v) {
  if (n != "DATASOURCE") return TfrControl::SetPropValue(n, v);
  SetSourceName(report::ToText(v));
  return true;
}

std::optional<Value> TfrTreeView::DoMethod(std::string_view n, const report::MethodArgs& args) {
  if (n == "BUILDTREE") return BuildTree();
  if (n == "CLEAR") {
    Nodes.clear();
    // Reset together with the nodes, because an old index would point at nothing or, after the
    // next build, at another row.
    Selected = -1;
    ShowNodes();
    return true;
  }
  if (n == "SELECTITEM") return SelectItem(report::ToInt64(args.Eval(0)));
  // The methods below ask about the selection, which the user may have changed in the window since
  // the last read.
  ReadWidget();
  const bool any = Selected >= 0 && Selected < int(Nodes.size());
  if (n == "ISSELECTED") return any;
  // An empty value, not an empty text, stands for no selection, so a selected node with no text
  // can be told apart.
  if (n == "SELECTEDTEXT") return any ? Value(Nodes[size_t(Selected)].text) : Value{};
  if (n == "SELECTEDVALUE") return any ? Value(Nodes[size_t(Selected)].id) : Value{};
  return TfrControl::DoMethod(n, args);
}

// ---- TfrNVDBCheckListBox -----------------------------------------------------------------------

TfrNVDBCheckListBox::TfrNVDBCheckListBox() {
  dx = 121;
  dy = 97;
}

std::unique_ptr<report::TfrView> TfrNVDBCheckListBox::Clone() const {
  auto copy = std::make_unique<TfrNVDBCheckListBox>(*this);
  copy->Widget = nullptr;
  return copy;
}

TNVDBCheckListBox* TfrNVDBCheckListBox::List() const { return qobject_cast<TNVDBCheckListBox*>(Widget); }

QWidget* TfrNVDBCheckListBox::CreateWidget(QWidget* parent) {
  OpenForDialog(Source());
  auto* list = new TNVDBCheckListBox(nullptr, parent);
  list->setObjectName(base::toQString(Name));
  // BindWidget finds the list through Widget, so this must come before it.
  Widget = list;
  BindWidget();
  // Ticks kept from before are applied after BindWidget, which loads the items those keys refer
  // to.
  if (!selKeys_.empty()) list->SetSelKeysAsString(selKeys_);
  return list;
}

void TfrNVDBCheckListBox::BindWidget() {
  TNVDBCheckListBox* list = List();
  if (!list) return;
  // The field names are set before the source, so that the items are loaded with the current ones.
  list->KeyField = KeyField;
  list->ListField = ListField;
  data::DataSource* source = Source();
  list->SetDataSource(source);
  // With a set that is not open the list is only connected; its items are loaded by a later call
  // made while the set is open.
  if (source && source->GetDataSet() && source->GetDataSet()->Active()) list->LoadItems();
}

void TfrNVDBCheckListBox::ReadWidget() {
  // Keeps the ticked keys in the control, so they can still be read without a window and given to
  // the next one.
  if (TNVDBCheckListBox* list = List()) selKeys_ = list->GetSelKeysAsString();
}

void TfrNVDBCheckListBox::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  SourceName = s.String();
  KeyField = s.String();
  ListField = s.String();
}

void TfrNVDBCheckListBox::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.String(SourceName);
  s.String(KeyField);
  s.String(ListField);
}

void TfrNVDBCheckListBox::DefineProperties(report::PropList& list) const {
  TfrControl::DefineProperties(list);
  list.push_back(ChoiceProp("DataSource", [this] { return DialogDataSetNames(*this); }));
  // The fields offered come from the source bound at that moment, so the choices follow a change
  // of DataSource.
  list.push_back(ChoiceProp("KeyField", [this] { return FieldNamesOf(Source()); }));
  list.push_back(ChoiceProp("ListField", [this] { return FieldNamesOf(Source()); }));
  list.push_back(MakeProp("ItemIndex", PropType::Integer));
  list.push_back(MakeProp("Items.Count", PropType::Integer, report::pfReadOnly));
  list.push_back(MakeProp("SelectedItems.Count", PropType::Integer, report::pfReadOnly));
  list.push_back(MakeProp("SelKeysAsString", PropType::String));
}

std::optional<Value> TfrNVDBCheckListBox::GetPropValue(std::string_view n) {
  TNVDBCheckListBox* list = List();
  if (n == "DATASOURCE") return SourceName;
  if (n == "KEYFIELD") return KeyField;
  if (n == "LISTFIELD") return ListField;
  // Without a window the counts are 0 and the index is -1; only SELKEYSASSTRING still has a kept
  // value to give.
  if (n == "ITEMS.COUNT") return int64_t(list ? list->Count() : 0);
  if (n == "ITEMINDEX") return int64_t(list ? list->currentRow() : -1);
  if (n == "SELECTEDITEMS.COUNT") return int64_t(list ? list->SelectedCount() : 0);
  if (n == "SELKEYSASSTRING") {
    ReadWidget();
    return selKeys_;
  }
  return TfrControl::GetPropValue(n);
}

bool TfrNVDBCheckListBox::SetPropValue(std::string_view n, const Value& v) {
  TNVDBCheckListBox* list = List();
  if (n == "DATASOURCE") {
    SetSourceName(report::ToText(v));
  } else if (n == "KEYFIELD" || n == "LISTFIELD") {
    (n == "KEYFIELD" ? KeyField : ListField) = report::ToText(v);
    BindWidget();
  } else if (n == "ITEMINDEX") {
    if (list) list->setCurrentRow(int(report::ToInt64(v)));
  } else if (n == "SELKEYSASSTRING") {
    // Stored even when there is no window, for CreateWidget to apply later.
    selKeys_ = report::ToText(v);
    if (list) list->SetSelKeysAsString(selKeys_);
  } else {
    // The base class has to set Name first, since the widget's object name is then taken from it.
    if (!TfrControl::SetPropValue(n, v)) return false;
    if (n == "NAME" && list) list->setObjectName(base::toQString(Name));
  }
  return true;
}

std::optional<Value> TfrNVDBCheckListBox::DoMethod(std::string_view n, const report::MethodArgs& args) {
  TNVDBCheckListBox* list = List();
  if (n == "CHECKEDALL" || n == "UNCHECKEDALL") {
    // With no window there is nothing to tick and the call still succeeds.
    if (list) n == "CHECKEDALL" ? list->CheckAll() : list->UncheckAll();
    return true;
  }
  return TfrControl::DoMethod(n, args);
}

std::optional<Value> TfrNVDBCheckListBox::GetIndexProperty(std::string_view n, const Value& index) {
  TNVDBCheckListBox* list = List();
  const int i = int(report::ToInt64(index));
  if (!list) return TfrControl::GetIndexProperty(n, index);
  // Two numberings are in use here. SELECTEDVALUES and SELECTEDKEYS count the ticked items only,
  // the rest count all rows: with ten rows and two of them ticked, index 7 suits KEYS but is out
  // of range for SELECTEDKEYS. Out of range gives an empty value, false or 0 instead of an error.
  if (n == "SELECTEDVALUES") return i >= 0 && i < list->SelectedCount() ? Value(list->SelectedText(i)) : Value{};
  if (n == "SELECTEDKEYS") return i >= 0 && i < list->SelectedCount() ? list->GetSelectedKey(i) : Value{};
  const bool item = i >= 0 && i < list->Count();
  if (n == "KEYS") return item ? list->GetKey(i) : Value{};
  if (n == "CHECKED") return item && list->GetChecked(i);
  if (n == "STATE") return int64_t(item ? int(list->GetState(i)) : 0);
  return TfrControl::GetIndexProperty(n, index);
}

bool TfrNVDBCheckListBox::SetIndexProperty(std::string_view n, const Value& index, const Value& value) {
  TNVDBCheckListBox* list = List();
  const int i = int(report::ToInt64(index));
  if (n != "CHECKED" && n != "STATE") return TfrControl::SetIndexProperty(n, index, value);
  // An index outside the list or a state outside 0 to 2 is passed over quietly, and the property
  // still counts as set.
  if (list && i >= 0 && i < list->Count()) {
    if (n == "CHECKED") list->SetChecked(i, report::ToBool(value));
    else if (const int64_t state = report::ToInt64(value); state >= 0 && state <= 2)
      list->SetState(i, CheckState(state));
  }
  return true;
}

// ---- TfrNVDBList -------------------------------------------------------------------------------

namespace {

// Runs the control's "OnEnter" script when its edit takes the focus.
class EnterWatcher : public QObject {
public:
  // The watcher belongs to the edit it is installed on and goes away with it. It holds a reference
  // to the control, which has to live at least as long.
  EnterWatcher(TfrNVDBList& control, QObject* parent) : QObject(parent), control_(control) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) control_.Entered();
    // False lets the event go on to the edit; the watcher only listens, so taking the focus works
    // as usual.
    return false;
  }

private:
  TfrNVDBList& control_;
};

}  // namespace

TfrNVDBList::TfrNVDBList() {
  dx = 121;
  dy = 21;
}

std::unique_ptr<report::TfrView> TfrNVDBList::Clone() const {
  auto copy = std::make_unique<TfrNVDBList>(*this);
  copy->Widget = nullptr;
  return copy;
}

TNVDBLookupEdit* TfrNVDBList::Edit() const { return qobject_cast<TNVDBLookupEdit*>(Widget); }

QWidget* TfrNVDBList::CreateWidget(QWidget* parent) {
  OpenForDialog(Source());
  auto* edit = new TNVDBLookupEdit(nullptr, parent);
  edit->setObjectName(base::toQString(Name));
  Widget = edit;
  // The validation settings and the source have to be in place before the kept value is given to
  // the edit, because the check below asks whether that value was found.
  BindWidget();
  if (!data::IsNull(Chosen)) {
    edit->SetValue(Chosen);
    // A choice kept from an earlier run that the list no longer holds is no choice: the script
    // would get a key the user never saw in the edit.
    if ((SelectOnly || Validation) && !edit->Picked()) {
      // Both are cleared, so that the edit and what a script reads as Text agree.
      edit->SetValue(Value{});
      Chosen = Value{};
    }
  }
  // The watcher goes on the inner line edit, since a focus event is sent to the widget that takes
  // the focus, not to the one around it.
  edit->ctrlEdit->installEventFilter(new EnterWatcher(*this, edit));
  return edit;
}

void TfrNVDBList::BindWidget() {
  TNVDBLookupEdit* edit = Edit();
  if (!edit) return;
  // The whole set of settings is passed each time, with the source last so that it is bound with
  // the current fields. SetPropValue relies on this after changing one of them.
  edit->SetKeyField(KeyField);
  edit->SetListField(ListField);
  edit->GridFieldLists = GridFieldLists;
  edit->GridFieldCaptions = GridFieldCaptions;
  edit->GridDefaultCol = GridDefaultCol;
  edit->SetValidationValue(Validation);
  edit->SetSelectOnly(SelectOnly);
  edit->SetPartialKey(PartialKey);
  edit->SetDataSource(Source());
}

void TfrNVDBList::ReadWidget() {
  if (TNVDBLookupEdit* edit = Edit()) {
    // The value and the text shown for it are read together, so Text and Caption describe the same
    // choice.
    Chosen = edit->GetValue();
    Caption = edit->GetDisplayText();
  }
}

void TfrNVDBList::Entered() {
  // Without a running report engine there is nothing to run the script in, so entering the edit
  // then does nothing.
  report::TfrEngine* engine = report::frCurrent().engine;
  if (engine && !OnEnter.empty()) report::RunControlScript(*engine, *this, OnEnter);
}

bool TfrNVDBList::EditProperty(std::string_view n) {
  if (n != "GRIDFIELDLISTS" && n != "GRIDFIELDCAPTIONS") return TfrControl::EditProperty(n);
  // The grid settings are edited through a hidden temporary edit, so this works in the designer,
  // where the control may have no window, and leaves an open one alone.
  TNVDBLookupEdit edit(nullptr, QApplication::activeWindow());
  edit.setName(Name);
  edit.setVisible(false);
  QWidget* shown = Widget;
  // BindWidget works on whatever Widget points to, so the temporary edit is put there to receive
  // the settings. The real pointer must be put back, as the temporary one is gone when this method
  // ends.
  Widget = &edit;
  BindWidget();
  Widget = shown;
  try {
    // Cancelling leaves both members as they were.
    if (edit.EditGridSettings() != ui::mrOk) return false;
  } catch (const std::exception& e) {
    report::ShowMessageBox(W("Ошибка"), e.what(), ui::MessageIcon::Error);
    return false;
  }
  // Both texts are taken over whichever property was opened, since one dialog edits the two
  // together.
  GridFieldLists = edit.GridFieldLists;
  GridFieldCaptions = edit.GridFieldCaptions;
  return true;
}

void TfrNVDBList::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  SourceName = s.String();
  KeyField = s.String();
  ListField = s.String();
  GridFieldLists = s.String();
  GridFieldCaptions = s.String();
  Validation = s.Bool();
  SelectOnly = s.Bool();
  // Later fields were added at the end, each with its own version: a version 1 stream stops after
  // SelectOnly, version 2 adds PartialKey, version 3 GridDefaultCol and version 4 OnEnter. A
  // version 2 stream thus gives column 0 and no script. The order of reading must not change.
  PartialKey = version > 1 ? s.Bool() : false;
  GridDefaultCol = version > 2 ? s.Int() : 0;
  OnEnter = version > 3 ? s.StringList() : std::vector<std::string>{};
}

void TfrNVDBList::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.String(SourceName);
  s.String(KeyField);
  s.String(ListField);
  s.String(GridFieldLists);
  s.String(GridFieldCaptions);
  s.Bool(Validation);
  s.Bool(SelectOnly);
  // Every field is written, including those that ReadFields takes only from version 4 on, so the
  // version stored with this data must be above 3. A new field belongs after the last one, with a
  // version test of its own.
  s.Bool(PartialKey);
  s.Int(GridDefaultCol);
  s.StringList(OnEnter);
}

void TfrNVDBList::DefineProperties(report::PropList& list) const {
  TfrControl::DefineProperties(list);
  list.push_back(ChoiceProp("ListSource", [this] { return DialogDataSetNames(*this); }));
  list.push_back(ChoiceProp("KeyField", [this] { return FieldNamesOf(Source()); }));
  list.push_back(ChoiceProp("ListField", [this] { return FieldNamesOf(Source()); }));
  list.push_back(MakeProp("GridFieldCaptions", PropType::String, report::pfEditor));
  list.push_back(MakeProp("GridDefaultCol", PropType::Integer));
  list.push_back(MakeProp("GridFieldLists", PropType::String, report::pfEditor));
  list.push_back(MakeProp("Validation", PropType::Boolean));
  list.push_back(MakeProp("SelectOnly", PropType::Boolean));
  list.push_back(MakeProp("OnEnter", PropType::Text, report::pfEditor));
  list.push_back(MakeProp("PartialKey", PropType::Boolean));
  // Text carries the chosen key value, while Caption is what the edit displays for it.
  list.push_back(MakeProp("Text", PropType::String));
  list.push_back(MakeProp("Caption", PropType::String, report::pfReadOnly));
}

std::optional<Value> TfrNVDBList::GetPropValue(std::string_view n) {
  ReadWidget();
  if (n == "TEXT") return Chosen;
  if (n == "CAPTION") return Caption;
  if (n == "LISTSOURCE") return SourceName;
  if (n == "KEYFIELD") return KeyField;
  if (n == "LISTFIELD") return ListField;
  if (n == "GRIDFIELDLISTS") return GridFieldLists;
  if (n == "GRIDFIELDCAPTIONS") return GridFieldCaptions;
  if (n == "VALIDATION") return Validation;
  if (n == "SELECTONLY") return SelectOnly;
  if (n == "PARTIALKEY") return PartialKey;
  if (n == "GRIDDEFAULTCOL") return int64_t(GridDefaultCol);
  if (n == "ONENTER") return report::JoinLines(OnEnter);
  return TfrControl::GetPropValue(n);
}

bool TfrNVDBList::SetPropValue(std::string_view n, const Value& v) {
  if (n == "TEXT") {
    // Kept without a window too, so a value set before the dialog opens is given to the edit by
    // CreateWidget.
    Chosen = v;
    if (TNVDBLookupEdit* edit = Edit()) {
      edit->SetValue(v);
      // Read back from the edit at once, because it finds the display text that belongs to the new
      // value.
      Caption = edit->GetDisplayText();
    }
    return true;
  }
  if (n == "LISTSOURCE") {
    SetSourceName(report::ToText(v));
    return true;
  }
  if (n == "ONENTER") OnEnter = report::SplitLines(report::ToText(v));
  else if (n == "KEYFIELD") KeyField = report::ToText(v);
  else if (n == "LISTFIELD") ListField = report::ToText(v);
  else if (n == "GRIDFIELDLISTS") GridFieldLists = report::ToText(v);
  else if (n == "GRIDFIELDCAPTIONS") GridFieldCaptions = report::ToText(v);
  else if (n == "VALIDATION") Validation = report::ToBool(v);
  else if (n == "SELECTONLY") SelectOnly = report::ToBool(v);
  else if (n == "PARTIALKEY") PartialKey = report::ToBool(v);
  else if (n == "GRIDDEFAULTCOL") GridDefaultCol = int32_t(report::ToInt64(v));
  else {
    if (!TfrControl::SetPropValue(n, v)) return false;
    if (n == "NAME" && Widget) Widget->setObjectName(base::toQString(Name));
    return true;
  }
  // Reached by the settings above that changed a member, so an open edit takes the new setting
  // straight away; without a window the call does nothing.
  BindWidget();
  return true;
}

// ---- TfrNVAnalytics ----------------------------------------------------------------------------

TfrNVAnalytics::TfrNVAnalytics() {
  dx = 121;
  dy = 21;
}

std::unique_ptr<report::TfrView> TfrNVAnalytics::Clone() const {
  auto copy = std::make_unique<TfrNVAnalytics>(*this);
  copy->Widget = nullptr;
  return copy;
}

TNVSegmentAnalytics* TfrNVAnalytics::Editor() const { return qobject_cast<TNVSegmentAnalytics*>(Widget); }

QWidget* TfrNVAnalytics::CreateWidget(QWidget* parent) {
  auto* editor = new TNVSegmentAnalytics(nullptr, parent);
  Widget = editor;
  BindWidget();
  return editor;
}

void TfrNVAnalytics::BindWidget() {
  TNVSegmentAnalytics* editor = Editor();
  if (!editor) return;
  // The caption, filter texts and default column are set before the list source, so they are in
  // place when the editor is bound to it.
  editor->FormCaption = FormCaption;
  editor->SetFilterPrefSuff(FilterPrefSuff);
  editor->SetGridDefaultCol(GridDefaultCol);
  editor->SetListSource(Source());
}

std::string TfrNVAnalytics::ShowNamesAsString() const {
  std::string out;
  if (TNVSegmentAnalytics* editor = Editor())
    for (TNVSegment* s : editor->Segments.Leaves())
      if (!s->IsAll) out += s->SegmentName + "; ";
  // Each name is followed by "; ", so the last two characters are cut: "Dept; Item; " becomes
  // "Dept; Item". With no names the text is empty and must not be shortened.
  return out.size() >= 2 ? out.substr(0, out.size() - 2) : out;
}

std::string TfrNVAnalytics::ShowValuesAsString(bool withEmpty) const {
  std::string out;
  if (TNVSegmentAnalytics* editor = Editor())
    for (TNVSegment* s : editor->Segments.Leaves()) {
      // A segment with a chosen value gives its name, trimmed code and value name, such as "Dept:
      // 10 Sales". A segment standing for all values is left out, or shown as "Item: - " when
      // withEmpty is true.
      if (!s->IsAll) out += s->SegmentName + ": " + base::trimmed(s->Code) + " " + s->Name + "; ";
      else if (withEmpty) out += s->SegmentName + ": - ; ";
    }
  return out.size() >= 2 ? out.substr(0, out.size() - 2) : out;
}

void TfrNVAnalytics::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  SourceName = s.String();
  s.String();  // two texts of an older layout, not used
  s.String();
  // Fields missing from an older stream get defaults: version 1 has neither, so the filter text is
  // empty and the column is 1; version 2 lacks only the column.
  FilterPrefSuff = version > 1 ? s.String() : std::string();
  GridDefaultCol = version > 2 ? s.Int() : 1;
}

void TfrNVAnalytics::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  s.String(SourceName);
  // Two empty texts fill the places that ReadFields skips; without them the fields that follow
  // would be read from the wrong position.
  s.String({});
  s.String({});
  s.String(FilterPrefSuff);
  s.Int(GridDefaultCol);
}

void TfrNVAnalytics::DefineProperties(report::PropList& list) const {
  TfrControl::DefineProperties(list);
  list.push_back(ChoiceProp("ListSource", [this] { return DialogDataSetNames(*this); }));
  // These are results of the editor and are listed as read-only, though SetPropValue accepts
  // MaskaForFilter to bring back an earlier choice.
  for (const char* name : {"ReadCode", "ReadCodeField", "ReadText", "Text", "CountSegments", "MaskaForFilter",
                           "UpdateSQL", "CountSegShow", "ShowNamesAsString", "ShowValuesAsString",
                           "ShowValuesAsString2", "MaskaForWhere", "AnyAnalytics"})
    list.push_back(MakeProp(name, PropType::String, report::pfReadOnly));
  list.push_back(MakeProp("FormCaption", PropType::String));
  list.push_back(MakeProp("FilterPrefSuff", PropType::String));
  list.push_back(MakeProp("GridDefaultCol", PropType::Integer));
}

std::optional<Value> TfrNVAnalytics::GetPropValue(std::string_view n) {
  TNVSegmentAnalytics* editor = Editor();
  if (n == "LISTSOURCE") return SourceName;
  if (n == "FORMCAPTION") return FormCaption;
  if (n == "FILTERPREFSUFF") return FilterPrefSuff;
  if (n == "GRIDDEFAULTCOL") return int64_t(GridDefaultCol);
  if (n == "SHOWNAMESASSTRING") return ShowNamesAsString();
  if (n == "SHOWVALUESASSTRING") return ShowValuesAsString(false);
  if (n == "SHOWVALUESASSTRING2") return ShowValuesAsString(true);
  if (n == "TEXT") return editor ? editor->GetText() : std::string();
  if (n == "COUNTSEGMENTS") return int64_t(editor ? editor->Segments.GetCount() : 0);
  if (n == "COUNTSEGSHOW") return int64_t(editor ? editor->GetCountSegShow() : 0);
  if (n == "MASKAFORFILTER") return editor ? editor->Segments.GetMaskaForFilter() : std::string();
  if (n == "MASKAFORWHERE") return editor ? editor->Segments.GetMaskaForWhere() : std::string();
  // With no window no segment can have been narrowed, so the answer is true; the other results
  // that need the editor are then empty or 0.
  if (n == "ANYANALYTICS") return !editor || editor->GetAnyAnalytics();
  return TfrControl::GetPropValue(n);
}

bool TfrNVAnalytics::SetPropValue(std::string_view n, const Value& v) {
  if (n == "LISTSOURCE") {
    SetSourceName(report::ToText(v));
    return true;
  }
  // The user's kept choice given back to the editor (the dialog values of the report store).
  if (n == "MASKAFORFILTER") {
    // The mask goes straight to the open editor and no member keeps it, so it has to be set after
    // the window is made.
    if (TNVSegmentAnalytics* editor = Editor()) editor->SetCodeMask(report::ToText(v));
    return true;
  }
  if (n == "FORMCAPTION") FormCaption = report::ToText(v);
  else if (n == "FILTERPREFSUFF") FilterPrefSuff = report::ToText(v);
  else if (n == "GRIDDEFAULTCOL") GridDefaultCol = int32_t(report::ToInt64(v));
  else return TfrControl::SetPropValue(n, v);
  // The three settings above reach an open editor through the full binding, which also gives it
  // the list source again.
  BindWidget();
  return true;
}

// ---- TfrDimensions -----------------------------------------------------------------------------

TfrDimensions::TfrDimensions() {
  dx = 121;
  dy = 21;
}

std::unique_ptr<report::TfrView> TfrDimensions::Clone() const {
  auto copy = std::make_unique<TfrDimensions>(*this);
  copy->Widget = nullptr;
  return copy;
}

TzcoDimensions* TfrDimensions::Editor() const { return qobject_cast<TzcoDimensions*>(Widget); }

QWidget* TfrDimensions::CreateWidget(QWidget* parent) {
  auto* editor = new TzcoDimensions(nullptr, parent);
  editor->SetDSName(DSName);
  editor->SetAccount(Account);
  editor->ShowOutput = FieldOutputVisible;
  editor->ShowDetailed = FieldDetailedVisible;
  Widget = editor;
  // The selection is applied last, after the data source name and account it depends on; an empty
  // one is not passed, so a new editor keeps its own starting state.
  if (!SelectData.empty()) editor->SetSelectData(SelectData);
  return editor;
}

void TfrDimensions::ReadWidget() {
  // The member keeps the selection, so it can be read without a window and given to the next one.
  if (TzcoDimensions* editor = Editor()) SelectData = editor->GetSelectData();
}

void TfrDimensions::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrControl::ReadFields(s, version, mode);
  // This control stores a version byte of its own ahead of its fields, apart from the version
  // passed in. With 1 the data ends after DSName and the two visibility flags keep the values they
  // have.
  const uint8_t own = s.Byte();
  Account = s.String();
  DSName = s.String();
  if (own > 1) {
    FieldOutputVisible = s.Bool();
    FieldDetailedVisible = s.Bool();
  }
}

void TfrDimensions::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrControl::WriteFields(s, mode);
  // Marks the layout that includes the two flags; ReadFields reads them only when this byte is
  // above 1, so it must be raised if a field is added.
  s.Byte(2);
  s.String(Account);
  s.String(DSName);
  s.Bool(FieldOutputVisible);
  s.Bool(FieldDetailedVisible);
}

void TfrDimensions::DefineProperties(report::PropList& list) const {
  TfrControl::DefineProperties(list);
  list.push_back(MakeProp("Account", PropType::String));
  list.push_back(MakeProp("DSName", PropType::String));
  list.push_back(MakeProp("SelectData", PropType::String));
  list.push_back(MakeProp("ShowValuesAsString", PropType::String, report::pfReadOnly));
  list.push_back(MakeProp("FieldOutputVisible", PropType::Boolean));
  list.push_back(MakeProp("FieldDetailedVisible", PropType::Boolean));
}

std::optional<Value> TfrDimensions::GetPropValue(std::string_view n) {
  if (n == "ACCOUNT") return Account;
  if (n == "DSNAME") return DSName;
  if (n == "FIELDOUTPUTVISIBLE") return FieldOutputVisible;
  if (n == "FIELDDETAILEDVISIBLE") return FieldDetailedVisible;
  if (n == "SELECTDATA") {
    // The user may have changed the selection since it was last stored, so it is read from the
    // editor first.
    ReadWidget();
    return SelectData;
  }
  if (n == "SHOWVALUESASSTRING") return Editor() ? Editor()->GetShowValuesAsString() : std::string();
  return TfrControl::GetPropValue(n);
}

bool TfrDimensions::SetPropValue(std::string_view n, const Value& v) {
  // Each branch stores the value and also passes it to an open editor, so a change shows at once;
  // without a window CreateWidget passes on the same members.
  TzcoDimensions* editor = Editor();
  if (n == "ACCOUNT") {
    Account = report::ToText(v);
    if (editor) editor->SetAccount(Account);
  } else if (n == "DSNAME") {
    DSName = report::ToText(v);
    if (editor) editor->SetDSName(DSName);
  } else if (n == "FIELDOUTPUTVISIBLE") {
    FieldOutputVisible = report::ToBool(v);
    if (editor) editor->ShowOutput = FieldOutputVisible;
  } else if (n == "FIELDDETAILEDVISIBLE") {
    FieldDetailedVisible = report::ToBool(v);
    if (editor) editor->ShowDetailed = FieldDetailedVisible;
  } else if (n == "SELECTDATA") {
    SelectData = report::ToText(v);
    if (editor) editor->SetSelectData(SelectData);
  } else {
    return TfrControl::SetPropValue(n, v);
  }
  return true;
}

// ---- registration ------------------------------------------------------------------------------

namespace {

// What registering one class takes: the name it is stored under, a function that makes a new
// object, the icon name and the end of the hint.
struct ControlEntry {
  const char* className;
  std::function<std::unique_ptr<report::TfrView>()> create;
  const char* icon;
  const char* hintSuffix;
};

const std::vector<ControlEntry>& DataControlEntries() {
  // One table, built on the first call, serves both registering and unregistering, so a control
  // added here is handled by both.
  static const std::vector<ControlEntry> entries = {
      {"TfrGroupFrameControl", [] { return std::make_unique<TfrGroupFrameControl>(); }, "FR_GROUPFRAME", "'GroupFrame'"},
      {"TfrTreeView", [] { return std::make_unique<TfrTreeView>(); }, "FR_TREEVIEW", "'TreeView'"},
      {"TfrNVDBCheckListBox", [] { return std::make_unique<TfrNVDBCheckListBox>(); }, "FR_DBCHECKLISTBOX",
       "'DBCheckListBox'"},
      {"TfrNVDBList", [] { return std::make_unique<TfrNVDBList>(); }, "FR_DBLIST", "'DBList'"},
      {"TfrNVAnalytics", [] { return std::make_unique<TfrNVAnalytics>(); }, "FR_NVANALYTICS", "'Analytics'"},
      {"TfrDimensions", [] { return std::make_unique<TfrDimensions>(); }, "FR_Z5DIM",
       "'Dimensions' (выбор измерений)"},
  };
  return entries;
}

}  // namespace

void RegisterDataControls() {
  // The hint is a common phrase followed by the entry's own ending, such as 'TreeView'.
  for (const ControlEntry& e : DataControlEntries())
    report::frRegisterControl(e.className, e.create, e.icon, W("Вставить элемент управления ") + W(e.hintSuffix));
}

void UnRegisterDataControls() {
  for (const ControlEntry& e : DataControlEntries()) report::frUnRegisterObject(e.className);
}

}  // namespace zorv
