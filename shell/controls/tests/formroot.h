// The roots a form text is read into by the tests and the benchmark: a window that owns what the
// text creates (class name "TFormRoot"), and one named as run-time forms are ("TfrmUnit").
#pragma once
#include <QWidget>

#include "platform/ui/components.h"

namespace zorv::testing {

class FormRoot : public QWidget, public ui::Component {
  ZORV_UI_PUBLISHED(FormRoot)
public:
  FormRoot() : ui::Component(nullptr) {}
  ~FormRoot() override { destroyComponents(); }
  QWidget* widget() override { return this; }
};

inline const ui::ClassInfo& FormRoot::staticClassInfo() {
  static auto* info = new ui::ClassInfo("TFormRoot", &ui::Component::staticClassInfo());
  return *info;
}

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
