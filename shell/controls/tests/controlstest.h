// What the controls' tests share: a receiver that counts the events fired at it, and the colour
// scheme made once as the shell module makes it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/components.h"

class QWidget;

namespace zorv::testing {

// The Windows-1251 captions "Да" and "Нет" of buttons and check boxes.
inline const std::string kYes = "\xC4\xE0", kNo = "\xCD\xE5\xF2";

// Publishes "Note": every event bound to it appends the sender's name to `log`.
class EventLog : public ui::Component {
  ZORV_UI_PUBLISHED(EventLog)
public:
  EventLog() : ui::Component(nullptr) {}
  std::vector<std::string> log;
  ui::EventHandler Handler() { return {this, "Note"}; }
  std::string Take();
};

class ControlsTest : public ::testing::Test {
protected:
  void SetUp() override;
};

// Shows the window and waits until it is the active one; false when it never became so.
bool ShowActive(QWidget& window);

}  // namespace zorv::testing
