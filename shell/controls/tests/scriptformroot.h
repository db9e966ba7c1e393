// What the tests over script data share: the scripts of scripts/ with the shell core's row
// table, and a window with the class name and the script object (HBForm) of a run-time form.
#pragma once
#include <QWidget>

#include "platform/ui/components.h"
// The grid scripts of scripts/ and the shell core's row table.
#define ZORV_SHELL_SCRIPTS ZORV_CONTROLS_TESTS "/scripts;" ZORV_CORE_TESTS "/scripts"
#include "scriptsession.h"

namespace zorv::testing {

// A form root with the class name and the script object (HBForm) of a run-time form.
class ScriptFormRoot : public QWidget, public ui::Component {
  ZORV_UI_PUBLISHED(ScriptFormRoot)
public:
  ScriptFormRoot() : ui::Component(nullptr) {}
  ~ScriptFormRoot() override { destroyComponents(); }
  QWidget* widget() override { return this; }
  int32_t HBForm = 0;
};

inline const ui::ClassInfo& ScriptFormRoot::staticClassInfo() {
  static auto* info = [] {
    auto* ci = new ui::ClassInfo("TfrmUnit", &ui::Component::staticClassInfo());
    ui::ClassBuilder<ScriptFormRoot>(*ci).integer("HBForm", &ScriptFormRoot::HBForm);
    return ci;
  }();
  return *info;
}

}  // namespace zorv::testing
