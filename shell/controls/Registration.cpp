#include "shell/controls/Registration.h"

#include "platform/ui/components.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/ControlsB.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbRadioButton.h"

namespace zorv {

void RegisterClasses() {
  static const bool done = [] {
    for (const ui::ClassInfo* c : {&xbButton::staticClassInfo(), &xbPanel::staticClassInfo(), &xbEdit::staticClassInfo(),
                                 &TDataSource::staticClassInfo(), &xbCheckBox::staticClassInfo(),
                                 &xbRadioButton::staticClassInfo()})
      ui::registerClass(*c);
    RegisterControlsB();
    return true;
  }();
  (void)done;
}

}  // namespace zorv
