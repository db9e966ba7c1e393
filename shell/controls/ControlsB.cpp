/*
 * Enters the class descriptions of this control group into the registry that form files are read
 * with.
 */
#include "shell/controls/ControlsB.h"

#include "platform/ui/components.h"
#include "shell/controls/DBTreeView.h"
#include "shell/controls/MyHeader.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbLabel.h"
#include "shell/controls/xbLabelEditAnalitRefer.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/controls/xbMemo.h"
#include "shell/controls/xbPopupButton.h"
#include "shell/controls/xbPopupMenu.h"
#include "shell/controls/xbReferCaller.h"

namespace zorv {

void RegisterControlsB() {
  RegisterGridClasses();
  // The tree classes are defined inside DBTreeView.cpp and cannot be named here, so that file
  // registers them itself.
  RegisterTreeClasses();
  // These classes need no more than their description; one added to the group has to be put on
  // this list.
  for (const ui::ClassInfo* c : {&xbLabel::staticClassInfo(), &xbMemo::staticClassInfo(), &xbPopupButton::staticClassInfo(),
                                 &xbLabelEditRefer::staticClassInfo(), &xbLabelEditAnalitRefer::staticClassInfo(),
                                 &xbReferCaller::staticClassInfo(),
                                 &TMyHeader::staticClassInfo(), &xbPopupMenu::staticClassInfo(),
                                 &TMenuItem::staticClassInfo()}) ui::registerClass(*c);
}

}  // namespace zorv
