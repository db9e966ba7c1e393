// The root a form text is read into by the tests and the benchmark: a window that owns what the
// text creates (class name "TFormRoot").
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

}  // namespace zorv::testing
