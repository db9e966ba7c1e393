/*
 * Gives the control tests their shared setup, a wait for an active window, and an event receiver
 * that logs sender names until Take empties the log.
 */
#include "controlstest.h"

#include <QTest>

#include "shell/controls/Registration.h"
#include "shell/controls/Styles.h"

namespace zorv::testing {

const ui::ClassInfo& EventLog::staticClassInfo() {
  // Built on the first call and shared by every EventLog; it is never freed, so the returned
  // reference stays valid until the program ends.
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("EventLog", &ui::Component::staticClassInfo());
    ui::ClassBuilder<EventLog>(*ci).method("Note", [](EventLog& self, ui::EventArgs& a) {
      auto* c = dynamic_cast<ui::Component*>(a.sender);
      self.log.push_back(c ? c->name() : std::string("?"));
    });
    return ci;
  }();
  return *info;
}

std::string EventLog::Take() {
  std::string out;
  for (const std::string& s : log) out += s + ";";
  log.clear();
  return out;
}

bool ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

void ControlsTest::SetUp() {
  InitColorScheme();
  RegisterClasses();
}

}  // namespace zorv::testing
