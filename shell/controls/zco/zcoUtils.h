// Small functions of the shell's base library: paths, words of a text, GUIDs, the error box, the
// hot-tracking colour, the shell's cursors and the platform's single-click setting.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QCursor>

#include "platform/base/guid.h"

class QPainter;
class QWidget;

namespace zorv {

// "folder\name", or plain concatenation when the folder is empty or ends with "\", or the name is
// empty or starts with "\".
std::string JoinPath(std::string_view folder, std::string_view name);
// 1-based position of the first character of the n-th word (runs of delimiters count as one);
// 0 when there are fewer words.
int WordPosition(int n, std::string_view text, std::string_view delimiters);
// The n-th word, empty when there is none.
std::string ExtractWordN(int n, std::string_view text, std::string_view delimiters);
// The text cut at every `separator`: empty parts between separators stay, a separator at the
// end adds nothing, the empty text gives no parts.
std::vector<std::string> SplitText(std::string_view text, char separator);
std::string ReplaceCharsInSet(std::string_view text, std::string_view set, char replacement);
// The text without blanks and control characters at either end.
std::string TrimText(std::string_view text);
bool IsNullGUID(const base::Guid& guid);

// The message box "Ошибка" with the error icon and one OK button, without owner.
void ShowErrorBox(const std::string& text);
// The colour of hot-tracked texts (the style's link colour).
QColor HotLightColor();
void SetHotLightTextColor(QPainter& painter);
// The shell's split and hand cursors, installed once for the screen cursor numbers the report
// layer uses (14, 15 and 21).
void LoadShellCursors();
// A cursor installed by LoadShellCursors (the arrow for any other number).
QCursor ShellCursor(int number);
// Whether items open with a single click (the style's hint).
bool ShellSingleClick();
// Shows the window without animation (Qt animates nothing itself).
void ShowWindowNoAnimation(QWidget& window);

}  // namespace zorv
