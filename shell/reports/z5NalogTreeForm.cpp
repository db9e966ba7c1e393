/*
 * Edits a two-level tree of sections and the objects under them; tree_ holds the data and the tree
 * widget only mirrors it. A command or a drop changes tree_, sets section_ and child_ to the node
 * that should be current, and calls Rebuild, which refills the widget and refreshes the buttons
 * and the property grid. Clicks and keys go the other way, from the widget's current item into
 * section_ and child_, and rebuilding_ closes that path while the widget is being refilled.
 * EditNalogReport runs the form modally and takes the edited text back only when it is accepted.
 */
#include "shell/reports/z5NalogTreeForm.h"

#include <algorithm>
#include <utility>

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/report/render.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/frExternalView.h"

namespace zorv {

using report::W;

namespace {

// The tree with the editor's drag rule: object nodes onto section nodes only.
class SectionTreeView : public QTreeWidget {
public:
  SectionTreeView(Tz5NalogTreeForm& form, QWidget* parent) : QTreeWidget(parent), form_(form) {
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
  }

protected:
  // Both ends of the drag become section and child numbers, so CanDrop judges them against tree_
  // and not against the widget's items. The base handler is not called, so its own drop rules play
  // no part.
  void dragMoveEvent(QDragMoveEvent* event) override {
    auto [fs, fc] = Place(currentItem());
    auto [ts, tc] = Place(itemAt(event->position().toPoint()));
    if (form_.CanDrop(fs, fc, ts, tc)) event->acceptProposedAction();
    else event->ignore();
  }
  void dropEvent(QDropEvent* event) override {
    // The places are taken as plain numbers before Drop runs, because its Rebuild clears the
    // widget and destroys the items they came from.
    auto [fs, fc] = Place(currentItem());
    auto [ts, tc] = Place(itemAt(event->position().toPoint()));
    event->setDropAction(Qt::IgnoreAction);  // the editor moves the node itself
    event->accept();
    if (form_.CanDrop(fs, fc, ts, tc)) form_.Drop(fs, fc, ts);
  }

private:
  // Gives {-1, -1} for no item, {section, -1} for a section and {section, child} for an object.
  // The second object of the first section is {0, 1}.
  std::pair<int, int> Place(QTreeWidgetItem* item) const {
    if (!item) return {-1, -1};
    if (QTreeWidgetItem* parent = item->parent()) return {indexOfTopLevelItem(parent), parent->indexOfChild(item)};
    return {indexOfTopLevelItem(item), -1};
  }
  Tz5NalogTreeForm& form_;
};

}  // namespace

// Keeps a reference to the report, which SetTreeText and AutoFill read later, so the report must
// outlive the form.
Tz5NalogTreeForm::Tz5NalogTreeForm(const report::TfrReport& report, QWidget* parent) : QDialog(parent), report_(report) {
  setObjectName("z5NalogTreeForm");
  setWindowTitle("z5NalogTreeForm");
  resize(511, 506);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  TreeView = new SectionTreeView(*this, this);
  TreeView->setObjectName("TreeView");
  TreeView->setHeaderHidden(true);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  top->addWidget(TreeView, 1);
  auto* commands = new QVBoxLayout;
  auto button = [&](const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(name);
    commands->addWidget(b);
    return b;
  };
  btnCreate = button("btnCreate", "Создать раздел");
  btnDelete = button("btnDelete", "Удалить раздел");
  btnUp = button("btnUp", "Вверх");
  btnDown = button("btnDown", "Вниз");
  btnAuto = button("btnAuto", "Автозаполнение");
  btnAuto->setToolTip(QString::fromUtf8("Создать дерево автоматически"));
  commands->addStretch();
  top->addLayout(commands);
  layout->addLayout(top, 1);
  Grid = new QTableWidget(5, 2, this);
  Grid->setObjectName("Grid");
  Grid->setHorizontalHeaderLabels({QString::fromUtf8("Свойство"), QString::fromUtf8("Значение")});
  Grid->verticalHeader()->hide();
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  int row = 0;
  // ShowProperties fills the second column by row number, so this order must match the order of
  // its values.
  for (const char* name : {"ArrayNum=", "ArrayType=", "Name=", "NalogName=", "SaveInArxiv="})
    Grid->setItem(row++, 0, new QTableWidgetItem(QString::fromLatin1(name)));
  layout->addWidget(Grid);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  buttons->addButton(QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // A cancelled box comes back as an empty string, not as nullopt; CreateSection treats the two
  // alike.
  AskText = [this](const std::string& caption, const std::string& prompt) -> std::optional<std::string> {
    bool ok = false;
    QString text = QInputDialog::getText(this, report::QText(caption), report::QText(prompt), QLineEdit::Normal, {}, &ok);
    return ok ? report::FromQText(text) : std::string();
  };
  Confirm = [this](const std::string& text) {
    return QMessageBox::question(this, QString::fromUtf8("Вопрос"), report::QText(text)) == QMessageBox::Yes;
  };
  connect(btnCreate, &QPushButton::clicked, this, &Tz5NalogTreeForm::CreateSection);
  connect(btnDelete, &QPushButton::clicked, this, &Tz5NalogTreeForm::DeleteSection);
  connect(btnUp, &QPushButton::clicked, this, &Tz5NalogTreeForm::MoveUp);
  connect(btnDown, &QPushButton::clicked, this, &Tz5NalogTreeForm::MoveDown);
  connect(btnAuto, &QPushButton::clicked, this, &Tz5NalogTreeForm::AutoFill);
  // The node the commands act on follows the tree's current node, whether a click or a key moved it.
  connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Without the flag, clearing and refilling the widget in Rebuild would overwrite the very
    // selection that Rebuild is about to restore.
    if (rebuilding_ || !item) return;
    QTreeWidgetItem* parent = item->parent();
    section_ = TreeView->indexOfTopLevelItem(parent ? parent : item);
    child_ = parent ? parent->indexOfChild(item) : -1;
    UpdateCommands();
    ShowProperties();
  });
  // Must stay after the widgets are made: it ends in Rebuild, which uses the tree, the grid and
  // the buttons.
  SetTreeText({});
}

void Tz5NalogTreeForm::SetTreeText(const std::string& text) {
  tree_.Load(text, report_);
  // The old numbers belong to the previous tree and could point at an unrelated node in the new
  // one.
  section_ = child_ = -1;
  Rebuild();
}

void Tz5NalogTreeForm::Rebuild() {
  // The earlier value is put back at the end, not plain false, so a nested call cannot lift the
  // guard of an outer one.
  const bool wasRebuilding = std::exchange(rebuilding_, true);
  TreeView->clear();
  for (const SectionNode& s : tree_.sections) {
    auto* item = new QTreeWidgetItem(TreeView, {report::QText(s.text)});
    item->setData(0, Qt::UserRole, QStringLiteral("section"));
    for (const SectionNode& c : s.children) new QTreeWidgetItem(item, {report::QText(c.text)});
  }
  TreeView->expandAll();
  // A section number out of range leaves no current item, and a child number out of range falls
  // back to its section's item. section_ and child_ themselves are not corrected here.
  if (section_ >= 0 && section_ < TreeView->topLevelItemCount()) {
    QTreeWidgetItem* item = TreeView->topLevelItem(section_);
    TreeView->setCurrentItem(child_ >= 0 && child_ < item->childCount() ? item->child(child_) : item);
  }
  rebuilding_ = wasRebuilding;
  UpdateCommands();
  ShowProperties();
}

// The numbers are stored unchecked; Siblings tests the ranges whenever they are used.
void Tz5NalogTreeForm::Select(int section, int child) {
  section_ = section;
  child_ = child;
  Rebuild();
}

namespace {

// The siblings the selection is among, and its index there.
template <class Tree>
std::pair<std::vector<SectionNode>*, int> Siblings(Tree& tree, int section, int child) {
  // A null list means that nothing valid is selected, and callers must test it before using the
  // index. Section 2 with child -1 gives the section list and 2; section 2 with child 0 gives that
  // section's children and 0. The pointer leads into the tree itself, so changes made through it
  // are real edits.
  if (section < 0 || section >= int(tree.sections.size())) return {nullptr, -1};
  if (child < 0) return {&tree.sections, section};
  auto& children = tree.sections[size_t(section)].children;
  return child < int(children.size()) ? std::pair{&children, child} : std::pair{nullptr, -1};
}

}  // namespace

void Tz5NalogTreeForm::UpdateCommands() {
  auto [list, index] = Siblings(tree_, section_, child_);
  btnUp->setEnabled(list && index > 0);
  btnDown->setEnabled(list && index + 1 < int(list->size()));
  // The list test comes first because it proves section_ is in range before it is used as an
  // index. Objects and the default section cannot be deleted; the default one has to stay to
  // receive the objects of the others.
  btnDelete->setEnabled(list && child_ < 0 && tree_.sections[size_t(section_)].text != DefaultSectionName());
}

void Tz5NalogTreeForm::ShowProperties() {
  const TfrExternalView* view = nullptr;
  // Only an object has properties; for a section or no selection the view stays null and the grid
  // is blanked.
  if (auto [list, index] = Siblings(tree_, section_, child_); list && child_ >= 0) view = (*list)[size_t(index)].view;
  QStringList values;
  if (view)
    values = {report::QText(view->ArrayNum), QString::number(view->ArrayType), report::QText(view->Name),
              report::QText(view->NalogName), view->SaveInArxiv ? "-1" : "0"};
  // QStringList::value gives an empty string past the end, so an empty list clears all five rows.
  // The table owns the new items and deletes those they replace.
  for (int row = 0; row < 5; ++row) Grid->setItem(row, 1, new QTableWidgetItem(values.value(row)));
}

void Tz5NalogTreeForm::CreateSection() {
  std::string name = AskText(W("Создание раздела"), W("Название")).value_or(std::string());
  // The stored tree is one line per node and a tab per level: those characters cannot be part of
  // a name, and a nameless section (a cancelled box) would not read back as a section at all.
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  // Runs after the replacement, so a name made only of tabs or line breaks is refused too.
  if (name.find_first_not_of(' ') == std::string::npos) return;
  // Appending leaves the numbers of the existing sections alone, so the selection stays where it
  // was.
  tree_.sections.push_back(SectionNode{name});
  Rebuild();
}

void Tz5NalogTreeForm::DeleteSection() {
  // The button's state doubles as the precondition: UpdateCommands enables it only for an existing
  // section other than the default, which makes the index below valid even when this is called
  // directly.
  if (!btnDelete->isEnabled()) return;
  const std::string& name = tree_.sections[size_t(section_)].text;
  if (!Confirm(W("Все объекты находящиеся в разделе ") + name + W(" будут перемещены в раздел ") + DefaultSectionName() +
               W("! Продолжить?")))
    return;
  tree_.DeleteSection(size_t(section_));
  // Later sections have moved down by one, so the old number would now select a neighbour.
  section_ = child_ = -1;
  Rebuild();
}

void Tz5NalogTreeForm::MoveUp() {
  // The same code serves sections and objects. The swap carries a section's children along with
  // it, and the new index goes into whichever number named the moved node, so it stays selected.
  auto [list, index] = Siblings(tree_, section_, child_);
  if (!list || index <= 0) return;
  std::swap((*list)[size_t(index)], (*list)[size_t(index - 1)]);
  (child_ < 0 ? section_ : child_) = index - 1;
  Rebuild();
}

void Tz5NalogTreeForm::MoveDown() {
  auto [list, index] = Siblings(tree_, section_, child_);
  if (!list || index + 1 >= int(list->size())) return;
  // The node is taken out before the erase and goes to the end, not one step down: moving B in A,
  // B, C, D gives A, C, D, B, with index 3 selected.
  SectionNode node = std::move((*list)[size_t(index)]);
  list->erase(list->begin() + index);
  list->push_back(std::move(node));  // after the last of its siblings
  (child_ < 0 ? section_ : child_) = int(list->size()) - 1;
  Rebuild();
}

void Tz5NalogTreeForm::AutoFill() {
  tree_.AutoFill(report_);
  section_ = child_ = -1;
  Rebuild();
}

// The source must be an existing object and the target an existing section. An empty area gives -1
// for the target section and is refused by the same test.
bool Tz5NalogTreeForm::CanDrop(int fromSection, int fromChild, int toSection, int toChild) const {
  return fromChild >= 0 && toChild < 0 && fromSection >= 0 && fromSection < int(tree_.sections.size()) &&
         fromChild < int(tree_.sections[size_t(fromSection)].children.size()) && toSection >= 0 &&
         toSection < int(tree_.sections.size());
}

bool Tz5NalogTreeForm::Drop(int fromSection, int fromChild, int toSection) {
  if (!CanDrop(fromSection, fromChild, toSection, -1)) return false;
  auto& from = tree_.sections[size_t(fromSection)].children;
  SectionNode node = std::move(from[size_t(fromChild)]);
  // Erasing before appending also covers a drop on the object's own section: the first of three
  // children becomes the last, and child_ is then 3 - 1 = 2.
  from.erase(from.begin() + fromChild);
  tree_.sections[size_t(toSection)].children.push_back(std::move(node));
  section_ = toSection;
  child_ = int(tree_.sections[size_t(toSection)].children.size()) - 1;
  Rebuild();
  return true;
}

bool EditNalogReport(TfrNalogReport& object, const report::TfrReport& report, QWidget* parent) {
  Tz5NalogTreeForm form(report, parent);
  form.SetTreeText(object.TreeText);
  // On cancel the object's text is left untouched, since the form edited its own tree.
  if (ui::runModal(form) != QDialog::Accepted) return false;
  object.TreeText = form.GetTreeText();
  return true;
}

}  // namespace zorv
