/*
 * Gives code that holds plain QWidget pointers a set of lambdas for questioning the shell's edits.
 * Each lambda finds the real type with dynamic_cast before it acts. A widget of another type gets
 * a neutral answer (false, true for the value check, null, 0 or no action), so callers can pass
 * whatever has the focus.
 */
#include "shell/controls/EditorHooks.h"

#include "shell/controls/FlatButton.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEditButton.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/core/Neighbours.h"

namespace zorv {
namespace {

// The labelled editor whose inner edit is `edit`.
template <class Editor>
Editor* EditorOf(QWidget* edit) {
  auto* e = dynamic_cast<xbEdit*>(edit);
  return e ? dynamic_cast<Editor*>(e->parentComponent()) : nullptr;
}

}  // namespace

void InstallEditorHooks() {
  EditorHooks& hooks = Neighbours().Editors;
  hooks.IsShellEdit = [](QWidget* w) { return dynamic_cast<xbEdit*>(w) != nullptr; };
  hooks.CheckValue = [](QWidget* w) {
    auto* edit = dynamic_cast<xbEdit*>(w);
    // A widget that is no xbEdit passes the check, so only BeforeExit of a shell edit can refuse.
    return !edit || edit->BeforeExit();
  };
  hooks.EditorButton = [](QWidget* edit) -> QWidget* {
    auto* editor = EditorOf<xbLabelEditButton>(edit);
    return editor && editor->Button() ? editor->Button()->widget() : nullptr;
  };
  hooks.ClickButton = [](QWidget* button) {
    if (auto* flat = dynamic_cast<TFlatButton*>(button)) flat->click();
  };
  hooks.LookupEditor = [](QWidget* edit) -> QWidget* {
    auto* refer = EditorOf<xbLabelEditRefer>(edit);
    return refer ? refer->widget() : nullptr;
  };
  hooks.PrevControl = [](QWidget* lookup) -> QWidget* {
    auto* refer = dynamic_cast<xbLabelEditRefer*>(lookup);
    return refer && refer->PrevControl ? refer->PrevControl->widget() : nullptr;
  };
  hooks.LabelWidth = [](QWidget* control) {
    auto* refer = dynamic_cast<xbLabelEditRefer*>(control);
    return refer ? refer->LabelWidth() : 0;
  };
  hooks.SetExitRects = [](QWidget* lookup, const QRect& cancel, const QRect& previous) {
    auto* refer = dynamic_cast<xbLabelEditRefer*>(lookup);
    if (!refer) return;
    // A null rectangle leaves its slot as it was; slot 0 serves Cancel, slot 1 the previous
    // control.
    if (!cancel.isNull()) refer->ArmExclusion(0, cancel);
    if (!previous.isNull()) refer->ArmExclusion(1, previous);
  };
}

}  // namespace zorv
