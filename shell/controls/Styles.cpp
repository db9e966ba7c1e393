/*
 * Holds one shared TColorScheme and paints controls from it. InitColorScheme must run first: it
 * sets the base colours, derives the dark ones and builds pens and brushes from them.
 * ApplyColorScheme then picks a branch by the control's class and writes the colours as published
 * properties, while drawing code can read the same object through ColorScheme.
 */
#include "shell/controls/Styles.h"

#include <cmath>
#include <string_view>

#include "platform/ui/components.h"
#include "shell/controls/xbControl.h"

namespace zorv {
namespace {

int DarkenChannel(int value, int percent) {
  // Exact in integers: value * percent is the numerator over 100.
  int whole = value * percent / 100, rest = value * percent % 100;
  // Halves go to the even neighbour: at 70 percent 225 gives 157 rest 50 and becomes 158, while
  // 255 gives 178 rest 50 and stays 178.
  if (rest > 50 || (rest == 50 && whole % 2 == 1)) ++whole;
  return whole;
}

// Writes a published ordinal property when the class has it (the scheme names the flat pack's
// properties; a control that does not publish one simply keeps its own).
void SetIfPublished(ui::Component& c, std::string_view property, int64_t value) {
  // The lookup comes first so that one branch of ApplyColorScheme can serve classes publishing
  // different sets of properties.
  if (c.classInfo().findProperty(property)) ui::setPropertyOrdinal(c, property, value);
}

// The writable access stays inside this file; callers outside get the const reference from
// ColorScheme. The object is built on the first call.
TColorScheme& Scheme() {
  static TColorScheme scheme;
  return scheme;
}

}  // namespace

const TColorScheme& ColorScheme() { return Scheme(); }

ui::Color DarkenColor(ui::Color color, int percent) {
  return ui::rgb(DarkenChannel(ui::redOf(color), percent), DarkenChannel(ui::greenOf(color), percent),
                 DarkenChannel(ui::blueOf(color), percent));
}

void InitColorScheme() {
  TColorScheme& a = Scheme();
  a.FormColor = ui::rgb(223, 232, 255);
  a.SchemeColor2 = ui::rgb(188, 207, 240);
  a.SchemeColor3 = ui::rgb(148, 177, 225);
  a.SchemeAccentColor = ui::rgb(0, 0, 200);
  // The dark colours are computed from the three fields just set, so a changed base colour must be
  // assigned above this point.
  a.SchemeDarkColor1 = DarkenColor(a.FormColor, 70);
  a.SchemeDarkColor2 = DarkenColor(a.SchemeColor2, 70);
  a.SchemeDarkColor3 = DarkenColor(a.SchemeColor3, 70);
  TColorScheme& t = a;
  t.SchemePen1 = QPen(ui::toQColor(a.FormColor), 1);
  t.SchemePen2 = QPen(ui::toQColor(a.SchemeColor2), 1);
  t.SchemePen3 = QPen(ui::toQColor(a.SchemeColor3), 1);
  t.SchemeBrush1 = QBrush(ui::toQColor(a.FormColor));
  t.SchemeBrush2 = QBrush(ui::toQColor(a.SchemeColor2));
  t.SchemeBrush3 = QBrush(ui::toQColor(a.SchemeColor3));
}

void FreeColorScheme() {
  TColorScheme& t = Scheme();
  // Only pens and brushes return to Qt's defaults; the colours remain, so ApplyColorScheme gives
  // the same result afterwards.
  t.SchemePen1 = t.SchemePen2 = t.SchemePen3 = QPen();
  t.SchemeBrush1 = t.SchemeBrush2 = t.SchemeBrush3 = QBrush();
}

void ApplyColorScheme(ui::Component& c) {
  // Before InitColorScheme the fields are 0, which would be written to controls as black.
  const TColorScheme& a = Scheme();
  // The first matching test wins and the rest are skipped, so a new class that also satisfies an
  // earlier test must be placed before it.
  if (InheritsFrom(c, "xbPanel")) {
    SetIfPublished(c, "Color", a.FormColor);
  } else if (InheritsFrom(c, "xbButton")) {
    SetIfPublished(c, "Color", ui::clWhite);
    SetIfPublished(c, "ColorDown", a.FormColor);
    SetIfPublished(c, "ColorFocused", a.FormColor);
    SetIfPublished(c, "ColorBorder", a.SchemeAccentColor);
    SetIfPublished(c, "ColorHighLight", a.SchemeColor3);
    SetIfPublished(c, "ColorShadow", a.SchemeColor3);
  } else if (InheritsFrom(c, "xbPageControl")) {
    SetIfPublished(c, "ParentColor", 0);
  } else if (InheritsFrom(c, "xbFrame")) {
    SetIfPublished(c, "Color", a.FormColor);
    SetIfPublished(c, "ColorBorder", a.SchemeColor3);
  } else if (InheritsFrom(c, "xbComboBox")) {
    SetIfPublished(c, "Color", ui::clWhite);
    SetIfPublished(c, "ColorBorder", a.SchemeColor3);
    SetIfPublished(c, "ColorArrow", ui::clBlack);
    SetIfPublished(c, "ColorArrowBackground", a.FormColor);
  } else if (InheritsFrom(c, "xbRadioButton")) {
    SetIfPublished(c, "ParentFont", 0);
    SetIfPublished(c, "ColorBorder", a.SchemeColor3);
    SetIfPublished(c, "ColorFocused", ui::clWhite);
  } else if (InheritsFrom(c, "xbEdit")) {
    SetIfPublished(c, "ColorFocused", ui::clWhite);
    SetIfPublished(c, "ColorBorder", a.SchemeColor3);
  } else if (InheritsFrom(c, "xbMemo")) {
    SetIfPublished(c, "ColorFlat", ui::clWhite);
    SetIfPublished(c, "ColorFocused", ui::clWhite);
    SetIfPublished(c, "ColorBorder", a.SchemeColor3);
  } else if (InheritsFrom(c, "xbLabel")) {
    SetIfPublished(c, "ParentColor", 1);
    SetIfPublished(c, "Transparent", 1);
  } else if (InheritsFrom(c, "xbGrid")) {
    // Clears the dgIndicator bit alone and keeps the grid's other options. The kind is checked
    // because the bit is looked up by name in a set property.
    if (const ui::PropertyInfo* p = c.classInfo().findProperty("Options"); p && p->kind == ui::PropKind::Set)
      ui::setPropertyOrdinal(c, "Options", ui::getPropertyOrdinal(c, "Options") & ~ui::setBit(*p, "dgIndicator"));
    SetIfPublished(c, "FixedColor", kGridFixedColor);
    SetIfPublished(c, "ColorActiveCursor", ui::clNavy);
    SetIfPublished(c, "ColorActiveCursorFont", ui::clWhite);
  }
}

}  // namespace zorv
