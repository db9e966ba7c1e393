// A form for the tests: a window that is also the root component of its controls.
#pragma once
#include <QWidget>
#include <thread>

#include "platform/ui/components.h"

namespace zorv::testing {

class TestForm : public QWidget, public ui::Component {
  ZORV_UI_PUBLISHED(TestForm)
public:
  TestForm() : ui::Component(nullptr) {}
  ~TestForm() override { destroyComponents(); }
  QWidget* widget() override { return this; }
  int32_t tagWidth = 0;
  std::thread::id setOn;
};

inline const ui::ClassInfo& TestForm::staticClassInfo() {
  static auto* info = [] {
    auto* ci = new ui::ClassInfo("TTestScriptForm", &ui::Component::staticClassInfo());
    ui::ClassBuilder<TestForm>(*ci).integer(
        "Spacing", [](const TestForm& f) -> int64_t { return f.tagWidth; },
        [](TestForm& f, int64_t v) {
          f.tagWidth = int32_t(v);
          f.setOn = std::this_thread::get_id();
        });
    return ci;
  }();
  return *info;
}

}  // namespace zorv::testing
