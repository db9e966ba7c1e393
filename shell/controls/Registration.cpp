/*
 * Fills the class registry that form reading looks names up in, and answers for properties that
 * could not be read. Registration also installs the hook through which a component is turned into
 * its data source. Both functions keep their state in function-local statics, so repeated calls
 * neither register twice nor log the same property twice.
 */
#include "shell/controls/Registration.h"

#include <mutex>
#include <set>
#include <string>

#include "platform/base/codepage.h"
#include "platform/ui/components.h"
#include "platform/ui/formreader.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/PlainControls.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/ControlsB.h"
#include "shell/controls/xbComboBox.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEdit.h"
#include "shell/controls/xbLabelEditButton.h"
#include "shell/controls/xbLabelEditCalc.h"
#include "shell/controls/xbLabelEditCalend.h"
#include "shell/controls/xbPageControl.h"
#include "shell/controls/xbRadioButton.h"
#include "shell/controls/zco/zcoDataSource.h"
#include "shell/core/Z5ErrorLogQuiet.h"

namespace zorv {

void RegisterClasses() {
  // The initializer of a local static runs once, even with several threads calling, and later
  // calls find it done; this is what makes the function idempotent.
  static const bool done = [] {
    for (const ui::ClassInfo* c : {&xbButton::staticClassInfo(), &xbPanel::staticClassInfo(), &xbEdit::staticClassInfo(),
                                 &TDataSource::staticClassInfo(), &xbCheckBox::staticClassInfo(),
                                 &xbRadioButton::staticClassInfo(), &xbLabelEdit::staticClassInfo(),
                                 &xbLabelEditButton::staticClassInfo(), &xbComboBox::staticClassInfo(),
                                 &xbLabelCombo::staticClassInfo(), &TabSheetClassInfo(), &xbTabSheet::staticClassInfo(),
                                 &xbPageControl::staticClassInfo(), &xbCalendar::staticClassInfo(),
                                 &xbLabelEditCalend::staticClassInfo(), &xbLabelEditCalc::staticClassInfo(),
                                 &xbFrame::staticClassInfo(), &xbSpliter::staticClassInfo(), &xbImage::staticClassInfo(),
                                 &xbOpenDialog::staticClassInfo(), &xbADSDataSource::staticClassInfo(),
                                 &TImageList::staticClassInfo()})
      ui::registerClass(*c);
    RegisterControlsB();
    // The common controls' list editors name their data source in form texts as the grids do.
    ZcoDataSourceHook() = [](ui::Component& c) -> data::DataSource* {
      // A component of another class gives null here. The pointer returned for a TDataSource
      // points into that component, so it must not outlive it.
      auto* source = dynamic_cast<TDataSource*>(&c);
      return source ? &source->Source : nullptr;
    };
    return true;
  }();
  (void)done;
}

bool SkipUnreadableProperty(const ui::FormError& error) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  const std::string key = base::upper1251(error.className() + "." + error.property());
  {
    // The lock covers only the set and is released before logging, so a slow log write does not
    // hold up other threads.
    std::lock_guard lock(mutex);
    // insert reports false for a key already present, which ends repeats here. The key is
    // upper-cased, so spellings differing only in case count as one.
    if (!logged.insert(key).second) return true;
  }
  LogErrorQuietly("ReadComponent: " + std::string(error.what()));
  return true;
}

}  // namespace zorv
