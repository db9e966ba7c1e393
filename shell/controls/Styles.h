// The controls' one colour scheme: made when the shell module starts, kept in the session record,
// applied by the constructors of the shell's controls.
#pragma once
#include <QBrush>
#include <QPen>

#include "platform/ui/colors.h"

namespace zorv {

namespace ui {
class Component;
}

// The scheme: colours (0x00BBGGRR) and solid pens (width 1) and brushes in FormColor,
// SchemeColor2 and SchemeColor3; controls use them and never change them.
struct TColorScheme {
  ui::Color FormColor = 0, SchemeColor2 = 0, SchemeColor3 = 0, SchemeAccentColor = 0;
  ui::Color SchemeDarkColor1 = 0, SchemeDarkColor2 = 0, SchemeDarkColor3 = 0;
  QPen SchemePen1, SchemePen2, SchemePen3;
  QBrush SchemeBrush1, SchemeBrush2, SchemeBrush3;
};
const TColorScheme& ColorScheme();

// Fills the scheme.
void InitColorScheme();
// Releases the pens and brushes.
void FreeColorScheme();
// Each channel times percent / 100, rounded to the nearest integer with halves to even.
ui::Color DarkenColor(ui::Color color, int percent);
// Sets the scheme's colours on a control by its class (first matching row of the table); a
// control of any other class is left alone.
void ApplyColorScheme(ui::Component& control);

// The grid's fixed cells.
constexpr ui::Color kGridFixedColor = ui::rgb(168, 199, 255);

}  // namespace zorv
