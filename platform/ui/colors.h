// Colour numbers as the system stores them: 0x00BBGGRR (red in the low byte), system colours
// 0xFF0000nn by index, and the `cl` names ("clRed", "clBtnFace") both ways.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QColor>

namespace zorv::ui {

using Color = int32_t;

constexpr Color rgb(int r, int g, int b) { return Color(r | (g << 8) | (b << 16)); }
constexpr int redOf(Color c) { return c & 0xFF; }
constexpr int greenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr int blueOf(Color c) { return (c >> 16) & 0xFF; }

constexpr Color clSystemColor = Color(0xFF000000u);
constexpr Color clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clNavy = 0x800000;
constexpr Color clWindow = Color(0xFF000005u), clWindowText = Color(0xFF000008u),
                clBtnFace = Color(0xFF00000Fu), clInfoBk = Color(0xFF000018u),
                clHighlight = Color(0xFF00000Du), clHighlightText = Color(0xFF00000Eu),
                clBtnShadow = Color(0xFF000010u), clBtnText = Color(0xFF000012u), clBtnHighlight = Color(0xFF000014u);
constexpr Color clNone = 0x1FFFFFFF, clDefault = 0x20000000;

constexpr bool isSystemColor(Color c) { return (uint32_t(c) & 0xFF000000u) == 0xFF000000u; }

// Every colour that has a name, the canonical name for each number, in table order.
const std::vector<std::pair<std::string, Color>>& colorNames();

// "clRed" for a named colour, else "$00BBGGRR" (eight hex digits).
std::string colorToText(Color c);
// A name (any letter case), a number in decimal (negative allowed) or "$"/"0x" hex.
std::optional<Color> textToColor(std::string_view text);
// The number of a colour name alone; nothing for a number or an unknown name.
std::optional<Color> identToColor(std::string_view name);

// The colour on screen: system colours come from the application palette (fixed values
// when there is no application); clNone gives an invalid colour.
QColor toQColor(Color c);
Color fromQColor(const QColor& c);

}  // namespace zorv::ui
