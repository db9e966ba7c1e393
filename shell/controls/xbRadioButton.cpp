/*
 * Joins Qt's radio button to the component system: a user's click becomes the component's OnClick,
 * painting can be taken over or added to by the installed control variant, and the class info
 * publishes the properties by name.
 */
#include "shell/controls/xbRadioButton.h"

#include "shell/controls/ControlVariants.h"
#include "shell/controls/Styles.h"

namespace zorv {

xbRadioButton::xbRadioButton(ui::Component* owner) : xbWidget<QRadioButton>(owner) {
  resize(113, 17);
  // Qt sends clicked for a click, not for setChecked, so writing the Checked property fires no
  // OnClick.
  QObject::connect(this, &QRadioButton::clicked, [this] { Fire(OnClick); });
  ApplyColorScheme(*this);
}

void xbRadioButton::paintEvent(QPaintEvent* e) {
  // When the variant has painted the control, neither Qt's drawing nor PaintOver runs.
  if (PaintedByVariant(*this)) return;
  QRadioButton::paintEvent(e);
  if (auto over = ControlVariants().PaintOver) over(*this);
}

const ui::ClassInfo& xbRadioButton::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbRadioButton", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbRadioButton>(*ci)
        .creatable()
        .text("Caption", [](const xbRadioButton& r) { return TextOf(r.text()); },
              [](xbRadioButton& r, std::string v) { r.setText(QtText(v)); })
        .boolean("Checked", [](const xbRadioButton& r) { return r.isChecked(); },
                 [](xbRadioButton& r, bool v) { r.setChecked(v); })
        .colour("ColorBorder", &xbRadioButton::ColorBorder)
        .colour("ColorFocused", &xbRadioButton::ColorFocused)
        .enumeration("Alignment", {"taLeftJustify", "taRightJustify"}, &xbRadioButton::Alignment)
        .boolean("Ctl3D", &xbRadioButton::Ctl3D);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
