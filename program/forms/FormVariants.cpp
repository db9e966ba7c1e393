/*
 * Gives the shell's forms their system menu items, the adding of new records and the size
 * correction after loading. InstallFormVariants puts these into static hooks of TZ5Form and
 * TfrmUnit and registers ReplaceConnection for scripts. Most functions find what they work on by
 * walking the form's component list and casting, so components of other types are passed over. The
 * C export at the end reaches a script form by its window id instead of a reference.
 */
#include "program/forms/FormVariants.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <stdexcept>

#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/ui/windowids.h"
#include "shell/controls/xbControl.h"
#include "shell/controls/xbGrid.h"
#include "shell/core/BObject.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Form.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/fUnit.h"

namespace zorv::forms {

namespace {

// The Windows command of the system menu's next-window item.
constexpr uintptr_t kNextWindowCommand = 0xF040;

// Keeps the order of the component list, so element 0 is the form's first component of that type.
template <class T>
std::vector<T*> OwnedOf(const ui::Component& form) {
  std::vector<T*> found;
  for (ui::Component* c : form.components())
    if (auto* t = dynamic_cast<T*>(c)) found.push_back(t);
  return found;
}

bool TakesNewRecords(TApolloTable& ds) { return !ds.ReadOnly && ds.Active(); }

QAction* FindByData(QMenu& menu, uintptr_t command) {
  for (QAction* a : menu.actions())
    if (a->data().toULongLong() == command) return a;
  return nullptr;
}

}  // namespace

// ---- system menu ------------------------------------------------------------------------------

void AdjustSystemMenu(TZ5Form& form, QMenu& menu, bool closeFlag) {
  if (closeFlag) {
    // The platform's frame names its close item in its own words; it keeps its command.
    for (QAction* a : menu.actions())
      if (a->shortcut() == QKeySequence::Close || a->text().contains("Close", Qt::CaseInsensitive))
        a->setText(base::toQString(W("Закрыть")));
    return;
  }
  if (!FindByData(menu, kNextWindowCommand)) {
    QAction* next = menu.addAction(base::toQString(W("Следующее окно")));
    // The command is stored as the item's data, which is where FindByData looks for it.
    next->setData(qulonglong(kNextWindowCommand));
    // The form is the connection's context object, so Qt drops the connection with the form and
    // the captured reference cannot outlive it.
    QObject::connect(next, &QAction::triggered, &form, [&form] { form.SysCommand(kNextWindowCommand); });
  }
  menu.addSeparator();
  QAction* font = menu.addAction(base::toQString(W("Выбрать шрифт...")));
  font->setData(qulonglong(wm::ChooseFont));
}

// ---- new records ------------------------------------------------------------------------------

bool IsControlAvailable(const QWidget* control, bool focus) {
  // Checks the control and each parent up to and including its window, so a control on a hidden or
  // disabled panel is not available. With focus set, the control itself must have it.
  if (!control || (focus && !control->hasFocus())) return false;
  for (const QWidget* w = control; w; w = w->parentWidget()) {
    if (!w->isVisible() || !w->isEnabled()) return false;
    if (w->isWindow()) break;
  }
  return true;
}

void AppendGridRecord(xbGrid& grid) {
  TApolloTable* ds = grid.DataSet();
  // A grid takes a record only through an active, writable data set that has a business object of
  // edit type 1; otherwise the call does nothing.
  if (!ds || ds->ReadOnly || !ds->BObject() || DsEditType(ds->BObject()) != 1 || !ds->Active()) return;
  ds->Append();
  grid.SelectFirstColumn();
}

void AddNewRecord(ui::Component& form) {
  std::vector<TApolloTable*> sets = OwnedOf<TApolloTable>(form);
  std::vector<xbGrid*> grids = OwnedOf<xbGrid>(form);
  // A single writable, open data set decides alone: with an edit type other than 1 nothing is
  // added, and the grids are not tried. Otherwise the choice goes on to the grids.
  if (sets.size() == 1 && TakesNewRecords(*sets[0])) {
    TApolloTable& ds = *sets[0];
    if (!ds.BObject()) {
      ds.Append();
    } else if (DsEditType(ds.BObject()) == 1) {
      ds.Append();
      if (!grids.empty()) grids[0]->SelectFirstColumn();
    }
    return;
  }
  if (grids.size() == 1) return AppendGridRecord(*grids[0]);
  std::vector<xbGrid*> available;
  for (xbGrid* g : grids)
    if (IsControlAvailable(g, false)) available.push_back(g);
  if (available.empty()) return;
  // Of several, the one the user is in; else the first.
  xbGrid* chosen = available.front();
  for (xbGrid* g : available)
    if (IsControlAvailable(g, true)) chosen = g;
  AppendGridRecord(*chosen);
}

void ReplaceConnection(ui::Component& form) {
  try {
    // Nothing is opened again here. An exception ends the walk and is logged.
    for (ui::Component* c : form.components()) {
      if (auto* ds = dynamic_cast<data::DataSet*>(c)) ds->Close();
      if (auto* bo = dynamic_cast<TBObject*>(c)) bo->SetActive(false);
    }
  } catch (const std::exception& e) {
    LogError("TfrmUnit.ReplaceConnection: " + std::string(e.what()));
  }
}

// ---- caption height ---------------------------------------------------------------------------

AnchorsHold::AnchorsHold(ui::Component& form) : form_(form) {
  try {
    for (ui::Component* c : form_.components())
      if (auto* control = dynamic_cast<xbControl*>(c)) {
        // Saved before it is changed, so a failure part way leaves no altered control without its
        // saved pair.
        saved_.emplace_back(control->Align, control->Anchors);
        control->Align = 0;    // alNone
        control->Anchors = 3;  // [akLeft, akTop]
      }
  } catch (const std::exception& e) {
    ReportException(e, "TfrmUnit.DisableAnchors");
  }
}

AnchorsHold::~AnchorsHold() {
  try {
    size_t i = 0;
    for (ui::Component* c : form_.components())
      if (auto* control = dynamic_cast<xbControl*>(c); control && i < saved_.size()) {
        control->Align = saved_[i].first;
        control->Anchors = saved_[i].second;
        ++i;
      }
  } catch (const std::exception& e) {
    ReportException(e, "TfrmUnit.EnableAnchors");
  }
}

void AllowForCaption(ui::Component& form, int captionHeight) {
  QWidget* window = form.widget();
  if (captionHeight == kDesignCaptionHeight || !window) return;
  // Held at left and top without alignment, the controls keep their places while the window grows;
  // the hold restores them on return. A caption 4 pixels taller than the design height adds 4 to
  // the window's height.
  AnchorsHold hold(form);
  window->resize(window->width(), window->height() + captionHeight - kDesignCaptionHeight);
}

// Equal to the design height, so AllowForCaption returns at once for script windows loaded through
// the hook.
int ScriptWindowCaptionHeight() { return kDesignCaptionHeight; }

void InstallFormVariants() {
  TZ5Form::SystemMenuVariant = AdjustSystemMenu;
  TfrmUnit::NewRecordVariant = [](TfrmUnit& form) { AddNewRecord(form); };
  TfrmUnit::LoadedVariant = [](TfrmUnit& form) { AllowForCaption(form, ScriptWindowCaptionHeight()); };
  // Scripts call it on the window by name.
  auto& unitClass = const_cast<ui::ClassInfo&>(TfrmUnit::staticClassInfo());
  // The check keeps a second installation from adding the method twice.
  if (!unitClass.findMethod("ReplaceConnection"))
    unitClass.addMethod("ReplaceConnection", [](ui::Persistent& self, ui::EventArgs&) {
      ReplaceConnection(static_cast<TfrmUnit&>(self));
    });
}

}  // namespace zorv::forms

// Passes the window id and the switch to the script object of each of the form's tables; tables
// without one are skipped. A zero id, or a window that is no TfrmUnit, is ignored.
extern "C" void DSetDSAfterAppendEvent(uint32_t form, int32_t on) {
  using namespace zorv;
  if (!form) return;
  auto* unit = dynamic_cast<TfrmUnit*>(ui::findWindow(ui::WindowId(form)));
  if (!unit) return;
  for (ui::Component* c : unit->components())
    if (auto* ds = dynamic_cast<TApolloTable*>(c); ds && ds->xbsContainerPointer)
      xbsCall(ds->xbsContainerPointer, "SetAfterAppendEvent", {XbsArg::Int(int32_t(form)), XbsArg::Bool(on != 0)});
}
