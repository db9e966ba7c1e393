// Small stand-ins of the shell's data-aware controls under the names form texts use
// (xbPageControl, xbTabSheet ...), registered with ui's class registry. They publish what run-time forms read
// and write and raise their events through ui's event slots; the full controls replace them
// class by class.
#pragma once
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/ui/components.h"
#include "platform/ui/keys.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbLabel.h"
#include "shell/controls/xbPopupButton.h"
#include "shell/controls/xbReferCaller.h"
#include "shell/controls/xbRadioButton.h"

namespace zorv {


class xbPageControl : public xbWidget<QTabWidget> {
  ZORV_UI_PUBLISHED(xbPageControl)
public:
  explicit xbPageControl(ui::Component* owner = nullptr) : xbWidget<QTabWidget>(owner) {}
  ui::EventHandler OnChange;
  // The next or previous visible tab, wrapping around; nothing with one page or fewer.
  void MovePage(bool forward);
};

class xbTabSheet : public xbWidget<QWidget> {
  ZORV_UI_PUBLISHED(xbTabSheet)
public:
  explicit xbTabSheet(ui::Component* owner = nullptr) : xbWidget<QWidget>(owner) {}
  void setParentComponent(ui::Component* parent) override;
  std::string Caption;
  bool TabVisible = true;
};

// A look-up edit with a button: BeforeButtonClick and Activate are published without "On".
class xbLabelEditButton : public xbWidget<QLineEdit> {
  ZORV_UI_PUBLISHED(xbLabelEditButton)
public:
  explicit xbLabelEditButton(ui::Component* owner = nullptr) : xbWidget<QLineEdit>(owner) {}
  ui::EventHandler BeforeButtonClick, Activate, OnBeforeExit, OnChange;
};

// Registers the stand-ins (idempotent).
void RegisterStandInControls();

}  // namespace zorv
