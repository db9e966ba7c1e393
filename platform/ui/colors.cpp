/*
 * Turns colour numbers into names, text and Qt colours, and back. Two tables feed it: the plain
 * colours listed in buildColorNames and the system colours of kSystem, which also carry a palette
 * role and a fixed fallback. colorNames joins both into one list, and the text functions search
 * that list in order, so its first match decides the result. Reading accepts more than writing
 * does: aliases and plain numbers are understood but come back as the canonical name or as hex.
 */
#include "platform/ui/colors.h"

#include "platform/base/codepage.h"
#include "platform/ui/numbers.h"

#include <QGuiApplication>
#include <QPalette>

namespace zorv::ui {
namespace {

// The index goes into the low byte under a high byte of FF: sys(15) is 0xFF00000F, the number of
// clBtnFace.
constexpr Color sys(int index) { return Color(0xFF000000u | unsigned(index)); }

// System colour index -> palette role and the value used without an application.
struct SystemColor {
  // Points at a literal; buildColorNames copies it into the joined list.
  const char* name;
  int index;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
  // Only toQColor uses it, when no QGuiApplication exists to supply a palette.
  Color fallback;
};

// Rows are found by their index field, not by position, since 25 is absent. Several rows share a
// role, so with a palette clMenu and clMenuBar look the same.
constexpr SystemColor kSystem[] = {
    {"clScrollBar", 0, QPalette::Active, QPalette::Button, rgb(200, 200, 200)},
    {"clBackground", 1, QPalette::Active, QPalette::Window, rgb(0, 0, 0)},
    {"clActiveCaption", 2, QPalette::Active, QPalette::Highlight, rgb(153, 180, 209)},
    {"clInactiveCaption", 3, QPalette::Inactive, QPalette::Highlight, rgb(191, 205, 219)},
    {"clMenu", 4, QPalette::Active, QPalette::Window, rgb(240, 240, 240)},
    {"clWindow", 5, QPalette::Active, QPalette::Base, rgb(255, 255, 255)},
    {"clWindowFrame", 6, QPalette::Active, QPalette::Shadow, rgb(100, 100, 100)},
    {"clMenuText", 7, QPalette::Active, QPalette::WindowText, rgb(0, 0, 0)},
    {"clWindowText", 8, QPalette::Active, QPalette::Text, rgb(0, 0, 0)},
    {"clCaptionText", 9, QPalette::Active, QPalette::HighlightedText, rgb(0, 0, 0)},
    {"clActiveBorder", 10, QPalette::Active, QPalette::Window, rgb(180, 180, 180)},
    {"clInactiveBorder", 11, QPalette::Inactive, QPalette::Window, rgb(244, 247, 252)},
    {"clAppWorkSpace", 12, QPalette::Active, QPalette::Dark, rgb(171, 171, 171)},
    {"clHighlight", 13, QPalette::Active, QPalette::Highlight, rgb(0, 120, 215)},
    {"clHighlightText", 14, QPalette::Active, QPalette::HighlightedText, rgb(255, 255, 255)},
    {"clBtnFace", 15, QPalette::Active, QPalette::Button, rgb(240, 240, 240)},
    {"clBtnShadow", 16, QPalette::Active, QPalette::Mid, rgb(160, 160, 160)},
    {"clGrayText", 17, QPalette::Disabled, QPalette::Text, rgb(109, 109, 109)},
    {"clBtnText", 18, QPalette::Active, QPalette::ButtonText, rgb(0, 0, 0)},
    {"clInactiveCaptionText", 19, QPalette::Inactive, QPalette::HighlightedText, rgb(0, 0, 0)},
    {"clBtnHighlight", 20, QPalette::Active, QPalette::Light, rgb(255, 255, 255)},
    {"cl3DDkShadow", 21, QPalette::Active, QPalette::Shadow, rgb(105, 105, 105)},
    {"cl3DLight", 22, QPalette::Active, QPalette::Midlight, rgb(227, 227, 227)},
    {"clInfoText", 23, QPalette::Active, QPalette::ToolTipText, rgb(0, 0, 0)},
    {"clInfoBk", 24, QPalette::Active, QPalette::ToolTipBase, rgb(255, 255, 225)},
    {"clHotLight", 26, QPalette::Active, QPalette::Link, rgb(0, 102, 204)},
    {"clGradientActiveCaption", 27, QPalette::Active, QPalette::Highlight, rgb(185, 209, 234)},
    {"clGradientInactiveCaption", 28, QPalette::Inactive, QPalette::Highlight, rgb(215, 228, 242)},
    {"clMenuHighlight", 29, QPalette::Active, QPalette::Highlight, rgb(51, 153, 255)},
    {"clMenuBar", 30, QPalette::Active, QPalette::Window, rgb(240, 240, 240)},
};

// The plain numbers have blue in the high byte and red in the low one: clMaroon, 0x000080, is red
// 128.
std::vector<std::pair<std::string, Color>> buildColorNames() {
  std::vector<std::pair<std::string, Color>> names = {
      {"clBlack", 0x000000},      {"clMaroon", 0x000080},     {"clGreen", 0x008000},
      {"clOlive", 0x008080},      {"clNavy", 0x800000},       {"clPurple", 0x800080},
      {"clTeal", 0x808000},       {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
      {"clRed", 0x0000FF},        {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
      {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
      {"clWhite", 0xFFFFFF},      {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
      {"clCream", 0xF0FBFF},      {"clMedGray", 0xA4A0A0},    {"clNone", clNone},
      {"clDefault", clDefault},
  };
  for (const auto& s : kSystem) names.emplace_back(s.name, sys(s.index));
  return names;
}

// Other spellings read as the same numbers; never written.
constexpr std::pair<const char*, Color> kAliases[] = {{"clLtGray", 0xC0C0C0},
                                                      {"clDkGray", 0x808080}};

}  // namespace

const std::vector<std::pair<std::string, Color>>& colorNames() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const auto names = buildColorNames();
  return names;
}

std::optional<Color> identToColor(std::string_view name) {
  for (const auto& [n, c] : colorNames())
    if (base::equalNoCase1251(n, name)) return c;
  // An alias gives a number that already has a canonical name: clLtGray reads as 0xC0C0C0, which
  // colorToText writes as clSilver.
  for (const auto& [n, c] : kAliases)
    if (base::equalNoCase1251(n, name)) return c;
  return std::nullopt;
}

std::string colorToText(Color c) {
  for (const auto& [n, value] : colorNames())
    if (value == c) return n;
  char buf[16];
  // The unsigned cast prints the 32 bits as they are, so a negative number also takes eight
  // digits; 0x123456 becomes "$00123456".
  snprintf(buf, sizeof buf, "$%08X", unsigned(c));
  return buf;
}

std::optional<Color> textToColor(std::string_view text) {
  text = trimBlanks(text);
  // Names are tried before numbers, and text that is neither gives nothing.
  if (auto c = identToColor(text)) return c;
  auto value = parseIntegerText(text);
  // Negative numbers are the signed form of the same 32 bits.
  if (!value || *value < INT32_MIN || *value > int64_t(UINT32_MAX)) return std::nullopt;
  // Both spellings of a system colour meet here: 4278190095 and -16777201 give the same
  // 0xFF00000F.
  return Color(uint32_t(*value));
}

QColor toQColor(Color c) {
  // Tested first because clNone is not a system colour by its high byte, and its low 24 bits would
  // otherwise come out as white.
  if (c == clNone) return QColor();
  if (isSystemColor(c)) {
    int index = c & 0xFF;
    for (const auto& s : kSystem) {
      if (s.index != index) continue;
      if (qobject_cast<QGuiApplication*>(QGuiApplication::instance()))
        return QGuiApplication::palette().color(s.group, s.role);
      return QColor(redOf(s.fallback), greenOf(s.fallback), blueOf(s.fallback));
    }
    // A system index without a row, such as 25, is shown as black.
    return QColor(0, 0, 0);
  }
  return QColor(redOf(c), greenOf(c), blueOf(c));
}

// Only red, green and blue are kept: alpha is dropped, and a system colour that went through
// toQColor comes back as a plain number.
Color fromQColor(const QColor& c) {
  if (!c.isValid()) return clNone;
  return rgb(c.red(), c.green(), c.blue());
}

}  // namespace zorv::ui
