// How the desktop program paints the shell's controls: push and pop-up buttons through the
// bridge's drawing table (entries 67 and 68) or GDI-style drawing of their own, disabled and
// bordered edits, check boxes, the disabled radio button's caption, combo boxes and the grid's
// styled cells; the edit's entering and leaving; the dotted caption leaders.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gdi/windefs.h"

class QFont;

namespace zorv {
class xbButton;
class xbPopupButton;
class xbEdit;
class xbCheckBox;
}  // namespace zorv

namespace zorv::forms {

// Installs the painting, entering and leaving in the shell's controls.
void InstallControlPaint();

// A line from the first point to the second (GDI leaves out the end point).
void DrawLine(gdi::HDC dc, int x1, int y1, int x2, int y2);
// Measures `text` with `format` in a rectangle `extraWidth` wider than `rect`, and centres the
// measured rectangle in `rect` less `extraWidth` at its right; the result replaces `rect`.
void CenterTextRect(gdi::HDC dc, const std::string& text, gdi::RECT& rect, int extraWidth, gdi::UINT format);
// The caption followed by the filler repeated until its text width reaches `width`; an empty
// caption or filler leaves the caption as it is.
std::string FillLabelWith(const QFont& font, int width, const std::string& caption, const std::string& filler);
std::string FillLabelWithDots(const QFont& font, int width, const std::string& caption);

// The painters the installed hook uses; each paints on the widget's own device context.
void PaintPushButton(xbButton& button);
void PaintPopupButton(xbPopupButton& button);
void PaintDisabledEdit(xbEdit& edit);
void PaintCheckBox(xbCheckBox& box);
// Whether a Required edit may be left: a reference edit checks its entry itself; a calendar
// edit needs more than date separators, any other edit more than blanks.
bool RequiredEditFilled(const xbEdit& edit);
// What a disabled edit shows: the text by CharCase, or PasswordChar for each of its characters.
std::string DisabledEditText(const xbEdit& edit);

}  // namespace zorv::forms
