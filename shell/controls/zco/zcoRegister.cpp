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
  static const bool done = [] {
    for (const ui::ClassInfo* info :
         {&TNVEditButton::staticClassInfo(), &TNVDBLookupEdit::staticClassInfo(), &TNVDBCheckListBox::staticClassInfo(),
          &TNVSegmentAnalytics::staticClassInfo(), &TzcoDimensions::staticClassInfo(), &TzcoLabel::staticClassInfo(),
          &TzcoGroupFrame::staticClassInfo(), &TzcoRuler::staticClassInfo(), &TzcoComboBox::staticClassInfo()})
      ui::registerClass(*info);
    return true;
  }();
  (void)done;
}

}  // namespace zorv
