/*
 * Enters the class descriptions of the controls in the ui registry, once per process, either while
 * static objects are initialised or at an earlier explicit call of RegisterZcoClasses.
 */
#include "shell/controls/zco/zcoRegister.h"

#include "platform/ui/components.h"
#include "shell/controls/zco/NVAnalytics.h"
#include "shell/controls/zco/NVDBCheckLst.h"
#include "shell/controls/zco/NVDBLookup.h"
#include "shell/controls/zco/zcoControls.h"
#include "shell/controls/zco/zcoDimensions.h"
#include "shell/controls/zco/zcoFrameEditButton.h"

namespace zorv {

void RegisterZcoClasses() {
  // The static initialiser runs the loop on the first call only; a name the registry already knows
  // is left as it is.
  static const bool done = [] {
    for (const ui::ClassInfo* info :
         {&TNVEditButton::staticClassInfo(), &TNVDBLookupEdit::staticClassInfo(), &TNVDBCheckListBox::staticClassInfo(),
          &TNVSegmentAnalytics::staticClassInfo(), &TzcoDimensions::staticClassInfo(), &TzcoLabel::staticClassInfo(),
          &TzcoGroupFrame::staticClassInfo(), &TzcoRuler::staticClassInfo(), &TzcoComboBox::staticClassInfo()})
      if (!ui::findClass(info->name())) ui::registerClass(*info);
    return true;
  }();
  (void)done;
}

namespace {
// Form texts may name these classes from the start.
[[maybe_unused]] const bool registered = [] {
  RegisterZcoClasses();
  return true;
}();
}  // namespace

}  // namespace zorv
