/*
 * Runs one script text against many objects of the report open in the designer, with an object's
 * name written in place of @1 and, in the paired mode, a second object's name in place of @2. The
 * two lists hold names taken from the selection on the current page, and each name is looked up in
 * the report again when it is needed. Run first checks the scope and builds the complete set of
 * steps, then executes them in turn through RunInContext until the end or the first exception. The
 * chosen scope is kept between sessions.
 */
#include "shell/reports/frAlgo.h"

#include <algorithm>
#include <cerrno>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/report/engine.h"
#include "platform/report/expr.h"
#include "platform/report/hooks.h"
#include "platform/report/names.h"
#include "platform/report/render.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/filedialogs.h"

namespace zorv {

using report::QText;
using report::W;

namespace {

// Every "@n" replaced by the name (the macro has no letters, so letter case does not arise).
std::string Substitute(std::string text, const std::string& macro, const std::string& name) {
  // The search resumes behind the inserted name, so a name that itself contains the macro is not
  // expanded again and the loop ends. With @1 and Memo7, "@1.x := @1.y" becomes "Memo7.x :=
  // Memo7.y".
  for (size_t at = text.find(macro); at != std::string::npos; at = text.find(macro, at + name.size()))
    text.replace(at, macro.size(), name);
  return text;
}

}  // namespace

TfrmAlgo::TfrmAlgo(report::TfrDesignerForm& designer)
    : TNVSavePosForm("TfrmAlgo", &designer), designer_(designer) {
  setObjectName("frmAlgo");
  setWindowFlag(Qt::Tool);
  // Not modal, so the selection in the designer can be changed while the form is open; the lists
  // are filled from that selection.
  setModal(false);
  setWindowTitle(QText(W("Мастер программной обработки отчета в режиме дизайна")));
  resize(408, 437);
  RunInContext = [this](report::TfrView& object, const std::string& script) {
    report::TfrEngine engine(designer_.Report());
    report::CurrentState& current = report::frCurrent();
    // A copy, not a reference: the fields of the global state are overwritten just below and have
    // to be put back as they were.
    const report::CurrentState saved = current;
    current.report = &designer_.Report();
    current.page = object.Parent;
    current.view = &object;
    current.engine = &engine;
    // Restores the state by destructor, so it also happens when the script throws. Being declared
    // after the engine, it is destroyed before it, and the global state is not left pointing at a
    // dead engine.
    struct Restore {
      report::CurrentState& current;
      report::CurrentState saved;
      ~Restore() { current = saved; }
    } restore{current, saved};
    engine.RunObjectScript(report::SplitLines(script), object.Name);
  };

  auto* layout = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  auto tool = [&](const char* name, const char* hint, auto slot) {
    QAction* a = bar->addAction(QText(W(hint)), this, slot);
    a->setObjectName(name);
    a->setToolTip(QText(W(hint)));
    return qobject_cast<QToolButton*>(bar->widgetForAction(a));
  };
  const QString filter = "Text files (*.txt);;All files (*)";
  tool("sbLoad", "Загрузить скрипт", [this, filter] {
    const QString file = ui::openFileName(this, QString(), QString(), filter.split(";;"));
    // An empty name means the dialog was cancelled; the script in the editor stays as it is.
    if (file.isEmpty()) return;
    if (auto text = base::readFile(file.toStdString())) Script->setPlainText(QText(*text));
    else report::ShowMessageBox(Caption(), W("Не удалось прочитать файл ") + report::FromQText(file), ui::MessageIcon::Error);
  });
  tool("sbSave", "Сохранить скрипт", [this, filter] {
    // The dialog adds ".txt" itself, before it asks about a file already there under that name.
    const QString file = ui::saveFileName(this, QString(), QString(), filter.split(";;"));
    if (file.isEmpty()) return;
    if (!base::writeFileAtomic(file.toStdString(), report::FromQText(Script->toPlainText()))) {
      // Taken before the message is built, because the calls that build it may overwrite errno.
      const int error = errno;
      report::ShowMessageBox(Caption(), W("Не удалось сохранить файл ") + report::FromQText(file) + "\n" +
                                            report::WriteFailureText(error), ui::MessageIcon::Error);
    }
  });
  sbRun = tool("sbRun", "Выполнить", [this] { Run(); });
  layout->addWidget(bar);
  auto* scopeRow = new QHBoxLayout;
  scopeRow->addWidget(new QLabel(QText(W("Применить")), this));
  cmbScope = new QComboBox(this);
  cmbScope->setObjectName("cmbScope");
  cmbScope->addItems({QText(W("только к объектам списка @1")), QText(W("к объектам списка @1 с использованием @2")),
                      QText(W("ко всем объектам отчета"))});
  // Connected only after the items are in, since adding the first one already changes the index
  // and ScopeChanged uses the two group boxes, which are created further down.
  connect(cmbScope, &QComboBox::currentIndexChanged, this, [this] { ScopeChanged(); });
  scopeRow->addWidget(cmbScope, 1);
  layout->addLayout(scopeRow);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  Script = new QPlainTextEdit(splitter);
  Script->setObjectName("Script");
  Script->setFont(QFont(report::MapFontFamily("Courier New")));
  Script->setPlainText(QText(W("Begin\n\n{Впишите сюда код который необходимо выполнить.\nНапример, messagebox(@1.name)\n}\n\nEnd")));
  auto* lists = new QWidget(splitter);
  auto* listsLayout = new QHBoxLayout(lists);
  // Builds one titled list with its context menu and stores the widgets through the reference
  // parameters. The slots outlive this call, so they capture copies of the pointers, never the
  // parameters themselves.
  auto group = [&](QGroupBox*& box, QListWidget*& list, const char* title, const char* name) {
    box = new QGroupBox(QText(W(title)), lists);
    auto* inner = new QVBoxLayout(box);
    list = new QListWidget(box);
    list->setObjectName(name);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    inner->addWidget(list);
    listsLayout->addWidget(box);
    QListWidget* target = list;
    auto action = [&](const char* text, auto slot) {
      auto* a = new QAction(QText(W(text)), list);
      connect(a, &QAction::triggered, this, slot);
      list->addAction(a);
      return a;
    };
    // Deleting an item takes it out of its list; with no current item this deletes a null pointer,
    // which does nothing.
    QAction* remove = action("Удалить", [target] { delete target->currentItem(); });
    QAction* clear = action("Очистить", [target] { target->clear(); });
    QAction* fill = action("Заполнить", [this, target] { AddCells(target, true); });
    QAction* add = action("Добавить", [this, target] { AddCells(target, false); });
    // Only what can be done is offered: "Заполнить" with nothing chosen on the page would empty a
    // list made with care.
    connect(list, &QListWidget::customContextMenuRequested, this, [=, this](const QPoint& at) {
      // The same page test as in AddCells: a selected object whose parent is not the current page
      // would be passed over there, so it does not enable the actions.
      const bool chosen = std::any_of(designer_.Selection().begin(), designer_.Selection().end(),
                                      [&](const report::TfrView* v) { return v->Parent == designer_.CurrentPage(); });
      remove->setEnabled(target->currentItem() && target->currentItem()->isSelected());
      clear->setEnabled(target->count() > 0);
      fill->setEnabled(chosen);
      add->setEnabled(chosen);
      QMenu::exec(target->actions(), target->viewport()->mapToGlobal(at), nullptr, target);
    });
  };
  group(HostGroup, lbHost, " Обрабатываемые ячеки - @1 ", "lbHost");
  group(BaseGroup, lbBase, " Базовые ячейки - @2 ", "lbBase");
  // A click in one list shows the partner of the same index in the other.
  connect(lbHost, &QListWidget::currentRowChanged, lbBase, [this](int row) {
    if (row < lbBase->count()) lbBase->setCurrentRow(row);
  });
  connect(lbBase, &QListWidget::currentRowChanged, lbHost, [this](int row) {
    if (row < lbHost->count()) lbHost->setCurrentRow(row);
  });
  layout->addWidget(splitter, 1);
  // The clamp keeps a stored number within the three entries; a stored 7 selects entry 2.
  cmbScope->setCurrentIndex(std::clamp(ReadInteger("cmbScope", 0), 0, 2));
  // Called explicitly because setting index 0 on a box already at 0 emits no signal, and the
  // groups would keep their initial enabled state.
  ScopeChanged();
}

// The combo box is a child widget, deleted only by the base class destructor, so it can still be
// read here.
TfrmAlgo::~TfrmAlgo() { WriteInteger("cmbScope", cmbScope->currentIndex()); }

std::string TfrmAlgo::Caption() const { return report::FromQText(windowTitle()); }

// The index is compared with the scope constants directly, so the order of the combo entries must
// match their values.
void TfrmAlgo::ScopeChanged() {
  const int scope = cmbScope->currentIndex();
  HostGroup->setEnabled(scope != AllObjects);
  BaseGroup->setEnabled(scope == WithBase);
}

// Gives null for a row outside the list or a name the report no longer has; callers must test the
// result. The name comes from the item's user data, not from its display text.
report::TfrView* TfrmAlgo::ObjectOf(QListWidget* list, int row) const {
  // By name: an undo in the designer replaces every object, and a deleted one is gone.
  QListWidgetItem* item = list->item(row);
  return item ? designer_.Report().FindObject(item->data(Qt::UserRole).toByteArray().toStdString()) : nullptr;
}

// Adds the selected objects of the current page, keeping the list in reading order: top to bottom,
// then left to right. Pairing in Run goes by row, so this order decides which host meets which
// base.
void TfrmAlgo::AddCells(QListWidget* list, bool replace) {
  if (replace) list->clear();
  report::TfrPage* page = designer_.CurrentPage();
  for (report::TfrView* v : designer_.Selection()) {
    if (v->Parent != page) continue;
    bool held = false;
    int at = 0;
    for (int i = 0; i < list->count(); ++i) {
      report::TfrView* o = ObjectOf(list, i);
      if (o == v) held = true;
      // Ends up just behind the last entry that precedes the new object. With entries at y 10 and
      // 30, an object at y 20 gets position 1, between them.
      if (o && (o->y < v->y || (o->y == v->y && o->x < v->x))) at = i + 1;
    }
    // An object already listed is not added twice, though the whole list is scanned before this is
    // known.
    if (held) continue;
    auto* item = new QListWidgetItem(QText(v->Name));
    item->setData(Qt::UserRole, QByteArray::fromStdString(v->Name));
    list->insertItem(at, item);
  }
  // Tests the list, not what was added: a selection that adds nothing to a filled list passes
  // silently.
  if (list->count() == 0) report::ShowMessageBox(Caption(), W("Необходимо выбрать ячейки!"), ui::MessageIcon::Information);
}

// Returns true only when no step threw; a refused check, a declined question or a failing script
// gives false.
bool TfrmAlgo::Run() {
  auto say = [this](const std::string& text, ui::MessageIcon icon) { report::ShowMessageBox(Caption(), text, icon); };
  auto ask = [this](const std::string& text) { return report::AskYesNo(Caption(), text); };
  QApplication::setOverrideCursor(Qt::WaitCursor);
  report::NameCheckEnabled() = true;
  // Covers the early returns below as well: each of them leaves the name check off and the cursor
  // restored.
  struct Restore {
    ~Restore() {
      report::NameCheckEnabled() = false;
      QApplication::restoreOverrideCursor();
    }
  } restore;

  const std::string script = report::FromQText(Script->toPlainText());
  // A plain text search, so @2 inside a comment or a string of the script counts as use.
  const bool usesBase = script.find("@2") != std::string::npos;
  const std::string noBase =
      W("В данном скрипте недопустимо использование макроподстановки @2!\r\nВыберите из списка \"Применить\" допустимый вариант.");
  // What to run: (object, script text, list row to show afterwards).
  struct Step {
    report::TfrView* object;
    std::string text;
    int row;
  };
  // Filled completely before anything runs, so a refusal in the switch leaves the report
  // untouched.
  std::vector<Step> steps;
  switch (cmbScope->currentIndex()) {
    case ListOnly:
      // The comma expression shows the message and then returns false.
      if (lbHost->count() == 0) return say(W("Список обрабатываемых ячеек (@1) пуст!"), ui::MessageIcon::Warning), false;
      if (usesBase) return say(noBase, ui::MessageIcon::Error), false;
      // Rows whose object is gone are skipped, while the others keep their own row number for the
      // display.
      for (int i = 0; i < lbHost->count(); ++i)
        if (report::TfrView* o = ObjectOf(lbHost, i)) steps.push_back({o, Substitute(script, "@1", o->Name), i});
      break;
    case WithBase: {
      if (lbHost->count() == 0 || lbBase->count() == 0)
        return say(W("Список ячеек которые надо обработать (@1) или список базовых ячеек (@2) не заполнен!"),
                   ui::MessageIcon::Warning),
               false;
      if (lbHost->count() != lbBase->count() &&
          !ask(W("Кол-во ячеек которые надо обработать (@1), не совпадает с количеством базовых (@2) ячеек.\r\nВыполнить цикл по меньшему списку?")))
        return false;
      // With 5 hosts and 3 bases, rows 0 to 2 are processed and hosts 3 and 4 are left out.
      const int pairs = std::min(lbHost->count(), lbBase->count());
      for (int i = 0; i < pairs; ++i) {
        report::TfrView* o = ObjectOf(lbHost, i);
        report::TfrView* base = ObjectOf(lbBase, i);
        // A pair missing either object is dropped whole, so later rows keep their partners.
        if (o && base) steps.push_back({o, Substitute(Substitute(script, "@1", o->Name), "@2", base->Name), i});
      }
      break;
    }
    default:
      if (!ask(W("ВНИМАНИЕ!!! Скрипт выполнится для ВСЕХ объектов отчета.\r\nПродолжить?"))) return false;
      if (usesBase) return say(noBase, ui::MessageIcon::Error), false;
      // Row -1 marks a step without a list entry, and the loop below then leaves the lists alone.
      for (const auto& page : designer_.Report().Pages)
        for (const auto& o : page->Objects) steps.push_back({o.get(), Substitute(script, "@1", o->Name), -1});
      break;
  }
  bool failed = false;
  for (const Step& step : steps) {
    // Through the linked row handlers this also moves the base list to its partner.
    if (step.row >= 0) lbHost->setCurrentRow(step.row);
    try {
      RunInContext(*step.object, step.text);
    } catch (const std::exception& e) {
      say(W("Выполнение скрипта прервано из-за ошибки.\r\n") + e.what() +
              W("\r\nВозможно Вы пытаетесь обратится к несуществующему объекту или свойству."),
          ui::MessageIcon::Error);
      failed = true;  // the rest is not processed, and no completion box says otherwise
      break;
    }
    // The script may have renamed its object; the entry takes the new name, or ObjectOf would no
    // longer find it.
    if (step.row >= 0) {
      lbHost->item(step.row)->setText(QText(step.object->Name));
      lbHost->item(step.row)->setData(Qt::UserRole, QByteArray::fromStdString(step.object->Name));
    }
  }
  // Done after a failure too, since the steps before it may already have changed the report.
  designer_.SetModified(true);
  designer_.RefreshCanvas();
  designer_.RefreshInspector();
  if (!failed) say(W("Выполнение скрипта завершено!"), ui::MessageIcon::Information);
  return !failed;
}

}  // namespace zorv
