#include "shell/scriptforms/xbStandIns.h"

#include <QTabBar>

#include "platform/base/codepage.h"
#include "shell/controls/Registration.h"

namespace zorv {
namespace {

template <class T>
ui::ClassInfo& MakeClass(const char* name, const ui::ClassInfo& parent) {
  auto* ci = new ui::ClassInfo(name, &parent);
  ui::ClassBuilder<T>(*ci).creatable();
  return *ci;
}

}  // namespace

// ---- the rest ---------------------------------------------------------------------------------

void xbPageControl::MovePage(bool forward) {
  int n = count();
  if (n <= 1) return;
  for (int step = 1; step < n; ++step) {
    int i = ((currentIndex() + (forward ? step : -step)) % n + n) % n;
    if (isTabVisible(i)) return setCurrentIndex(i);
  }
}

const ui::ClassInfo& xbPageControl::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &MakeClass<xbPageControl>("xbPageControl", xbControl::staticClassInfo());
    ui::ClassBuilder<xbPageControl>(*ci).event("OnChange", &xbPageControl::OnChange);
    return ci;
  }();
  return *info;
}

void xbTabSheet::setParentComponent(ui::Component* parent) {
  ui::Component::setParentComponent(parent);
  if (auto* pages = dynamic_cast<xbPageControl*>(parent)) pages->addTab(this, QtText(Caption));
}

const ui::ClassInfo& xbTabSheet::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &MakeClass<xbTabSheet>("xbTabSheet", xbControl::staticClassInfo());
    ui::ClassBuilder<xbTabSheet>(*ci)
        .text("Caption", [](const xbTabSheet& t) { return t.Caption; },
              [](xbTabSheet& t, std::string v) {
                t.Caption = std::move(v);
                if (auto* pages = dynamic_cast<xbPageControl*>(t.parentComponent()))
                  pages->setTabText(pages->indexOf(&t), QtText(t.Caption));
              })
        .boolean("TabVisible", [](const xbTabSheet& t) { return t.TabVisible; },
                 [](xbTabSheet& t, bool v) {
                   t.TabVisible = v;
                   if (auto* pages = dynamic_cast<xbPageControl*>(t.parentComponent()))
                     pages->setTabVisible(pages->indexOf(&t), v);
                 });
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& xbLabelEditButton::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &MakeClass<xbLabelEditButton>("xbLabelEditButton", xbControl::staticClassInfo());
    ui::ClassBuilder<xbLabelEditButton>(*ci)
        .event("BeforeButtonClick", &xbLabelEditButton::BeforeButtonClick)
        .event("Activate", &xbLabelEditButton::Activate)
        .event("OnBeforeExit", &xbLabelEditButton::OnBeforeExit)
        .event("OnChange", &xbLabelEditButton::OnChange);
    return ci;
  }();
  return *info;
}

void RegisterStandInControls() {
  static const bool done = [] {
    RegisterClasses();
    for (const ui::ClassInfo* c :
         {&xbPageControl::staticClassInfo(), &xbTabSheet::staticClassInfo(), &xbLabelEditButton::staticClassInfo()})
      if (!ui::findClass(c->name())) ui::registerClass(*c);
    return true;
  }();
  (void)done;
}

}  // namespace zorv
