// The message dialog's rules without its window: the button table, the button list
// text of ShowDialogEx, paragraph breaks, and the layout formulas.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

struct DialogButtonSpec {
  std::string caption;  // Windows-1251
  int tag = 0;
  int modalResult = 0;  // 0 does not close the window
  int width = -1;       // -1: measured
  bool isDefault = false, isCancel = false;
};
using DialogButtons = std::vector<DialogButtonSpec>;

// A button list text that cannot be read.
class DialogSpecError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The caption and modal result of a button code (1 "Да" ... 11 "Справка"); "Применить" closes
// with 12 so that it is told apart from a window left open.
DialogButtonSpec ButtonOfCode(int code);
constexpr int kApplyResult = 12;
// Buttons of ShowDialog: in array order, the default by code; a lone button is default and
// cancel, else "Отмена", failing that "Нет", is the cancel button.
DialogButtons ButtonsFromCodes(const std::vector<int>& codes, int defaultCode);
// Buttons of ShowDialogEx: 'caption' starts a button, an integer gives it tag and result
// (tag + 1), DEFAULT, CANCEL and Width=n / W=n act on it; other tokens are skipped. A lone button
// is default and cancel. Throws DialogSpecError for a text it cannot read.
DialogButtons ParseButtonSpec(std::string_view spec);

// Each pair of back-quotes becomes CR LF, scanning from the left.
std::string BreakParagraphs(std::string_view text);

// Sizes that the layout works from, and what it gives.
struct DialogLayoutInput {
  int leftWidth = 0, leftHeight = 0;  // the icon column (0 without an icon)
  int textWidth = 0, textHeight = 0;  // the text measured with word wrap at half the screen width
  std::vector<int> buttonWidths;      // each max(text width + 36, 80) unless given
  bool buttonsBelow = true;
};
struct DialogLayout {
  int clientWidth = 0, clientHeight = 0;
  int barWidth = 0, barHeight = 0;  // the button bar (below: full width; at the right: full height)
  struct Place {
    int left, top, width;
  };
  std::vector<Place> buttons;  // inside the bar, in creation order
};
DialogLayout LayoutDialog(const DialogLayoutInput& in);
constexpr int kDialogButtonHeight = 21, kDialogButtonMinWidth = 80, kDialogButtonGap = 4;
int DialogButtonWidth(int textWidth);

}  // namespace zorv
