// A Windows key or character as the console's key code (INKEY numbering): what the kit's key
// bindings are matched against and what the console control puts into the type-ahead buffer. The
// codes themselves are platform/ui's.
#include "bridge/kit/kitcore.h"
#include "platform/ui/inkeys.h"

namespace inkey = zorv::ui::inkey;

namespace {

bool isUpperLetter(int c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

XSKIT_API int xsBlueTranslateKey(int ctrl, int alt, int shift, int key, int isChar) {
  if (isChar) {
    int upper = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
    if (ctrl && isUpperLetter(upper)) return inkey::ctrlLetter(char(upper));
    if (!ctrl && alt && isUpperLetter(upper)) return inkey::altLetter(char(upper));
    return key;
  }
  const inkey::KeyCodes* codes = inkey::codesOfKey(key);
  if (ctrl && shift && key == 9) return 423;
  if (ctrl) {
    if (codes && codes->ctrl != inkey::kNone) return codes->ctrl;
    if (isUpperLetter(key)) return inkey::ctrlLetter(char(key));
  }
  if (alt) {
    if (codes && codes->alt != inkey::kNone) return codes->alt;
    if (isUpperLetter(key)) return inkey::altLetter(char(key));
    if (key >= 96 && key <= 105) return inkey::altKeypadDigit(key - 96);
  }
  if (shift && codes && codes->shift != inkey::kNone) return codes->shift;
  if (codes && codes->plain != inkey::kNone) return codes->plain;
  return 0;
}
