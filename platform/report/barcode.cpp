/*
 * Turns a value into a string of dark and light modules and paints that string as bars.
 * EncodeBarcode chooses the encoder of the kind, and an encoder either fills the modules and the
 * text or sets the error. Draw encodes the memo text again at each paint and passes the symbol to
 * DrawSymbol, or to DrawBadValue when there is an error. PrintError runs the same encoding on the
 * same text, so on a printed page the crossed box and the message go together.
 */
#include "platform/report/barcode.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include "platform/base/text.h"
#include "platform/report/text.h"
#include "platform/ui/colors.h"

namespace zorv::report {

namespace {

// EAN digit patterns, 7 modules each: set A (odd parity) and set C (right half); set B (even
// parity) is set C read backwards.
constexpr std::array<const char*, 10> kEanA = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                               "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr std::array<const char*, 10> kEanC = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                               "1001110", "1010000", "1000100", "1001000", "1110100"};
// EAN-13: the first digit is the choice of sets A and B for digits 2-7 ('B' marks set B).
constexpr std::array<const char*, 10> kEan13Sets = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                                    "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// The lengths of the two guards, 3 and 5 modules, are also written into DrawSymbol, in its guard
// test and its digit offsets; they must change together.
constexpr const char* kEanGuard = "101";
constexpr const char* kEanCentre = "01010";

// Code 128 symbol values 0-105: widths of bar, space, bar, space, bar, space in modules.
constexpr std::array<const char*, 106> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
// Seven elements, 13 modules, where the table's symbols have six elements and 11 modules: the odd
// count makes the barcode end with a bar.
constexpr const char* kCode128Stop = "2331112";
// These values index kCode128 and count in the check sum as data does. 99 switches to set C only
// while set B is active; within set C it is the digit pair 99.
constexpr int kCodeC = 99, kCodeB = 100, kStartB = 104, kStartC = 105;

// Code 39: the characters and their nine elements (bar first), 'w' wide, 'n' narrow.
constexpr std::string_view kCode39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// In the order of kCode39Chars, since EncodeCode39 uses the position found there as the index
// here. Each pattern has three wide elements, so a character takes 3 * 3 + 6 = 15 modules.
constexpr std::array<const char*, 43> kCode39 = {
    "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn", "nnnwnnwnw",
    "wnnwnnwnn", "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw", "wnnnwwnnn", "nnwnwwnnn",
    "nnnnnwwnw", "wnnnnwwnn", "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww", "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww",
    "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww", "wnnnnnwwn", "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw",
    "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn", "nwwnwnnnn", "nwnnnnwnw", "wwnnnnwnn", "nwwnnnwnn", "nwnwnwnnn",
    "nwnwnnnwn", "nwnnnwnwn", "nnnwnwnwn"};
constexpr const char* kCode39StartStop = "nwnnwnwnn";
constexpr int kCode39Wide = 3;  // modules of a wide element (narrow: 1)

// A value longer than this cannot print readably on a label.
constexpr size_t kMaxLinearLength = 80;

const char* KindName(BarcodeKind kind) {
  switch (kind) {
    case BarcodeKind::Ean13: return "EAN-13";
    case BarcodeKind::Ean8: return "EAN-8";
    case BarcodeKind::Code128: return "Code 128";
    case BarcodeKind::Code39: return "Code 39";
  }
  return "";
}

// A plain range test holds for any char; std::isdigit is undefined for negative values, which
// Windows-1251 letters have where char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Widths (bar first) as modules.
void AppendWidths(std::string& modules, std::string_view widths) {
  // Each call starts with a bar, so the widths added before must end with a space, as six-element
  // symbols do. "212222" becomes 11 0 11 00 11 00.
  char module = '1';
  for (char w : widths) {
    modules.append(size_t(w - '0'), module);
    module = module == '1' ? '0' : '1';
  }
}

BarcodeSymbol EncodeEan(BarcodeKind kind, std::string_view value) {
  const size_t digits = kind == BarcodeKind::Ean13 ? 13 : 8;
  const std::string name = KindName(kind);
  BarcodeSymbol out;
  // An empty value passes this test, as all_of is true for no characters; the length test below
  // rejects it.
  if (!std::all_of(value.begin(), value.end(), IsDigit)) {
    out.error = W("в штрих-коде ") + name + W(" допустимы только цифры: ") + std::string(value);
    return out;
  }
  if (value.size() != digits && value.size() != digits - 1) {
    out.error = W("штрих-код ") + name + W(" должен содержать ") + std::to_string(digits - 1) + W(" или ") +
                std::to_string(digits) + W(" цифр: ") + std::string(value);
    return out;
  }
  const char check = char('0' + EanCheckDigit(value.substr(0, digits - 1)));
  if (value.size() == digits && value.back() != check) {
    out.error = W("неверная контрольная цифра штрих-кода ") + name + ": " + std::string(value) + W(" (должна быть ") +
                check + ")";
    return out;
  }
  // Both accepted forms end here as the full number: 460000000000 and 4600000000008 give the same
  // text and the same bars.
  out.text = std::string(value.substr(0, digits - 1)) + check;
  const std::string& d = out.text;
  auto digit = [&](size_t i) { return d[i] - '0'; };
  out.modules = kEanGuard;
  if (kind == BarcodeKind::Ean13) {
    // The first digit has no bars of its own; the choice of sets for the next six carries it. For
    // 4600000000008 the choice is ABAABB: the 6 is drawn from set A, the 0 after it from set B.
    const char* sets = kEan13Sets[size_t(digit(0))];
    for (size_t i = 1; i <= 6; ++i) {
      std::string pattern = kEanC[size_t(digit(i))];
      if (sets[i - 1] == 'B') std::reverse(pattern.begin(), pattern.end());
      else pattern = kEanA[size_t(digit(i))];
      out.modules += pattern;
    }
    out.modules += kEanCentre;
    for (size_t i = 7; i <= 12; ++i) out.modules += kEanC[size_t(digit(i))];
  } else {
    for (size_t i = 0; i < 4; ++i) out.modules += kEanA[size_t(digit(i))];
    out.modules += kEanCentre;
    for (size_t i = 4; i < 8; ++i) out.modules += kEanC[size_t(digit(i))];
  }
  out.modules += kEanGuard;
  return out;
}

// The digits that start at `at`.
size_t DigitRun(std::string_view value, size_t at) {
  // The result is a count, 0 when `at` is the end of the value or not at a digit.
  size_t end = at;
  while (end < value.size() && IsDigit(value[end])) ++end;
  return end - at;
}

BarcodeSymbol EncodeCode128(std::string_view value) {
  BarcodeSymbol out;
  if (value.empty() || value.size() > kMaxLinearLength) {
    out.error = W("штрих-код Code 128 должен содержать от 1 до ") + std::to_string(kMaxLinearLength) + W(" символов");
    return out;
  }
  // Must precede Code128Values, which subtracts 32 unchecked: other characters would give indexes
  // outside the table or control values. Where char is signed, bytes from 128 up are negative and
  // fail the first comparison.
  for (char c : value)
    if (c < 32 || c > 126) {
      out.error = W("недопустимый символ в штрих-коде Code 128: ") + std::string(value);
      return out;
    }
  for (int v : Code128Values(value)) AppendWidths(out.modules, kCode128[size_t(v)]);
  AppendWidths(out.modules, kCode128Stop);
  out.text = std::string(value);
  return out;
}

BarcodeSymbol EncodeCode39(std::string_view value) {
  BarcodeSymbol out;
  if (value.empty() || value.size() > kMaxLinearLength) {
    out.error = W("штрих-код Code 39 должен содержать от 1 до ") + std::to_string(kMaxLinearLength) + W(" символов");
    return out;
  }
  auto append = [&](std::string_view elements) {
    char module = '1';
    for (char e : elements) {
      out.modules.append(e == 'w' ? kCode39Wide : 1, module);
      module = module == '1' ? '0' : '1';
    }
    // Nine elements end with a bar, so without this light module the next character's first bar
    // would merge with it.
    out.modules += '0';  // the gap between characters
  };
  append(kCode39StartStop);
  for (char c : value) {
    const size_t at = kCode39Chars.find(c);
    if (at == std::string_view::npos) {
      out.error = W("недопустимый символ в штрих-коде Code 39: ") + std::string(value);
      // Characters before the bad one have already added their modules; clearing them keeps a
      // failed symbol without bars, as in the other encoders. Lower-case letters and '*' fail here
      // too.
      out.modules.clear();
      return out;
    }
    append(kCode39[at]);
  }
  append(kCode39StartStop);
  // Drops the gap after the stop character, which would count as a module and widen the right
  // quiet zone. A value of n characters leaves 16 * (n + 2) - 1 modules, 143 for "CODE 39".
  out.modules.pop_back();
  out.text = std::string(value);
  return out;
}

// A value to show in place of an expression on the designer's page.
std::string_view SampleValue(BarcodeKind kind) {
  switch (kind) {
    // The EAN samples must carry valid check digits, or EncodeEan rejects them and the designer
    // shows a crossed box. Here 4 * 1 + 6 * 3 = 22, so the digit is 8.
    case BarcodeKind::Ean13: return "4600000000008";
    case BarcodeKind::Ean8: return "96385074";
    case BarcodeKind::Code128: return "Code 128";
    case BarcodeKind::Code39: return "CODE 39";
  }
  return {};
}

// Light modules kept on each side of the symbol (EAN-13's left one holds its first digit).
std::pair<int, int> QuietZones(BarcodeKind kind) {
  switch (kind) {
    case BarcodeKind::Ean13: return {11, 7};
    case BarcodeKind::Ean8: return {7, 7};
    default: return {10, 10};
  }
}

QFont DigitsFont(double units, const QPaintDevice* device) {
  QFont font(MapFontFamily("Arial"));
  const double dpi = device ? device->logicalDpiY() : 96.0;
  // Converts painter units to points at the device's resolution: 12 units at 96 dpi are 9 points.
  // The lower bound keeps the size positive, as Qt requires.
  font.setPointSizeF(std::max(1.0, units) * 72.0 / dpi);
  font.setStyleStrategy(QFont::PreferOutline);
  return font;
}

// The symbol in a box of `length` x `height` units (bars along x, from the top).
void DrawSymbol(QPainter& painter, BarcodeKind kind, const BarcodeSymbol& symbol, bool showText, double length,
                double height) {
  const auto [quietLeft, quietRight] = QuietZones(kind);
  // The quiet zones share the length with the bars. An EAN-13 has 95 + 11 + 7 = 113 modules, so at
  // the default length of 192 a module is about 1.7 units; it is not rounded.
  const double module = length / double(int(symbol.modules.size()) + quietLeft + quietRight);
  const bool ean = kind == BarcodeKind::Ean13 || kind == BarcodeKind::Ean8;
  const double textHeight = showText ? std::min(height * 0.3, module * (ean ? 10 : 12)) : 0;
  const double barHeight = height - textHeight;
  // EAN's guard bars reach half way down into the digits.
  auto isGuard = [&](size_t m) {
    // For the 95 modules of EAN-13 the centre is 47 and the middle guard 45 to 49; for the 67 of
    // EAN-8 it is 33, and 31 to 35.
    const size_t n = symbol.modules.size(), centre = n / 2;
    return m < 3 || m >= n - 3 || (m >= centre - 2 && m <= centre + 2);
  };
  for (size_t m = 0; m < symbol.modules.size();) {
    if (symbol.modules[m] != '1') {
      ++m;
      continue;
    }
    // A run of dark modules is filled as one rectangle, so fractional module edges leave no seams
    // inside a bar.
    size_t end = m;
    while (end < symbol.modules.size() && symbol.modules[end] == '1') ++end;
    // Testing the first module of the run is enough: left digits start light and end dark, right
    // digits the reverse, and the centre guard is light at both ends, so no bar joins a digit to a
    // guard.
    const double bottom = ean && isGuard(m) ? barHeight + textHeight / 2 : barHeight;
    painter.fillRect(QRectF((quietLeft + double(m)) * module, 0, double(end - m) * module, bottom), Qt::black);
    m = end;
  }
  if (!showText || textHeight < 1) return;
  painter.setFont(DigitsFont(textHeight * 0.85, painter.device()));
  painter.setPen(Qt::black);
  auto text = [&](double from, double width, std::string_view s, int align) {
    painter.drawText(QRectF(from, barHeight, width, textHeight), align | Qt::AlignBottom, QText(s));
  };
  const std::string& t = symbol.text;
  if (kind == BarcodeKind::Ean13 && t.size() == 13) {
    // The first digit stands in the left quiet zone, one module clear of the guard. The halves
    // follow the bars: 3 modules of guard, 42 for six digits, 5 of centre, hence 50.
    text(0, (quietLeft - 1) * module, t.substr(0, 1), Qt::AlignRight);
    text((quietLeft + 3) * module, 42 * module, t.substr(1, 6), Qt::AlignHCenter);
    text((quietLeft + 50) * module, 42 * module, t.substr(7, 6), Qt::AlignHCenter);
  } else if (kind == BarcodeKind::Ean8 && t.size() == 8) {
    text((quietLeft + 3) * module, 28 * module, t.substr(0, 4), Qt::AlignHCenter);
    text((quietLeft + 36) * module, 28 * module, t.substr(4, 4), Qt::AlignHCenter);
  } else {
    // Also takes an EAN text of another length, such as an expression that Draw puts in place of
    // the sample's digits.
    text(0, length, t, Qt::AlignHCenter);
  }
}

// A value that cannot be printed: a crossed box, so the label is seen to be wrong.
void DrawBadValue(QPainter& painter, double length, double height) {
  QPen pen(Qt::black);
  pen.setWidthF(1);
  painter.setPen(pen);
  // Inset by one unit so that the outline stays inside the clip that Draw sets.
  const QRectF box(1, 1, length - 2, height - 2);
  painter.drawRect(box);
  painter.drawLine(box.topLeft(), box.bottomRight());
  painter.drawLine(box.bottomLeft(), box.topRight());
}

}  // namespace

// Code set C packs a run of digits two to a symbol: from the start for four digits or more (or a
// value of digits only, an even count), further on for six or more (four at the end).
std::vector<int> Code128Values(std::string_view value) {
  // Expects printable ASCII, as EncodeCode128 ensures. "12345" gives 105, 12, 34, 100, 21 and the
  // check 54: start C, two pairs, the switch to set B, then '5' as 53 - 32.
  std::vector<int> values;
  bool setC = false;
  size_t i = 0;
  const size_t first = DigitRun(value, 0);
  if (first >= 4 || (first == value.size() && first % 2 == 0)) {
    values.push_back(kStartC);
    setC = true;
  } else {
    values.push_back(kStartB);
  }
  while (i < value.size()) {
    const size_t run = DigitRun(value, i);
    if (setC) {
      if (run >= 2) {
        values.push_back((value[i] - '0') * 10 + (value[i + 1] - '0'));
        i += 2;
        continue;
      }
      // Fewer than two digits are left here, so the test for set C below cannot switch straight
      // back, and the loop always moves on.
      values.push_back(kCodeB);
      setC = false;
    }
    const bool toEnd = i + run == value.size();
    if (run >= 6 || (toEnd && run >= 4)) {
      // An odd run leaves its first digit in set B.
      if (run % 2) values.push_back(value[i++] - 32);
      values.push_back(kCodeC);
      setC = true;
      continue;
    }
    values.push_back(value[i++] - 32);
  }
  // The start symbol counts once and each later value by its position. For "1234": 105 + 1 * 12 +
  // 2 * 34 = 185, and 185 % 103 = 82.
  int sum = values[0];
  for (size_t k = 1; k < values.size(); ++k) sum += int(k) * values[k];
  values.push_back(sum % 103);
  return values;
}

int EanCheckDigit(std::string_view digits) {
  int sum = 0, weight = 3;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += (*it - '0') * weight;
    // Swaps 3 and 1. Working from the right gives the digit next to the check digit weight 3 for
    // both EAN lengths.
    weight = 4 - weight;
  }
  // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
  return (10 - sum % 10) % 10;
}

BarcodeSymbol EncodeBarcode(BarcodeKind kind, std::string_view value) {
  switch (kind) {
    case BarcodeKind::Ean13:
    case BarcodeKind::Ean8: return EncodeEan(kind, value);
    case BarcodeKind::Code128: return EncodeCode128(value);
    case BarcodeKind::Code39: return EncodeCode39(value);
  }
  // A kind outside the enum gives neither modules nor an error, so Draw paints no symbol for it.
  return {};
}

// ---- TfrBarCodeView --------------------------------------------------------------------------

TfrBarCodeView::TfrBarCodeView() : TfrView(gtAddIn) {
  dx = 192;
  dy = 64;
}

std::string TfrBarCodeView::PrintedText() const { return base::trimmed(JoinLines(Memo)); }

std::string TfrBarCodeView::PrintError() const {
  const std::string value = PrintedText();
  if (value.empty()) return {};
  const BarcodeSymbol symbol = EncodeBarcode(Kind, value);
  return symbol.error.empty() ? std::string() : W("Объект ") + Name + ": " + symbol.error;
}

// Reads a byte, an int and a bool in the order WriteFields writes them; a change to one needs the
// same change in the other.
void TfrBarCodeView::ReadFields(StreamReader& s, uint8_t, const StreamMode&) {
  const uint8_t kind = s.Byte();
  const int32_t angle = s.Int();
  ShowText = s.Bool();
  // Code39 serves as the upper bound here and in SetPropValue, so it must remain the last kind.
  // Kind and Angle are assigned only after the test.
  if (kind > uint8_t(BarcodeKind::Code39) || (angle != 0 && angle != 90))
    throw ReportLoadError(UnreadableTemplate("у штрихкода ") + Name + W(" неизвестный вид или угол"));
  Kind = BarcodeKind(kind);
  Angle = angle;
}

void TfrBarCodeView::WriteFields(StreamWriter& s, const StreamMode&) const {
  s.Byte(uint8_t(Kind));
  s.Int(Angle);
  s.Bool(ShowText);
}

void TfrBarCodeView::DefineProperties(PropList& list) const {
  TfrView::DefineProperties(list);
  // The names stand in the order of the enum's values, because GetPropValue and SetPropValue
  // exchange the kind as its number.
  list.push_back(MakeProp("BarType", PropType::Enumeration, 0, "EAN-13;EAN-8;Code 128;Code 39"));
  list.push_back(MakeProp("Angle", PropType::Integer));
  list.push_back(MakeProp("ShowText", PropType::Boolean));
}

// Names are matched in upper case, so callers must pass them that way: "BarType", as declared
// above, would go on to TfrView.
std::optional<report::Value> TfrBarCodeView::GetPropValue(std::string_view n) {
  if (n == "BARTYPE") return int64_t(Kind);
  if (n == "ANGLE") return int64_t(Angle);
  if (n == "SHOWTEXT") return ShowText;
  return TfrView::GetPropValue(n);
}

bool TfrBarCodeView::SetPropValue(std::string_view n, const report::Value& v) {
  if (n == "BARTYPE") {
    // Checked at full width before the cast: 256 would otherwise become 0 in the one-byte enum and
    // pass as EAN-13. A refused value leaves the field as it was.
    const int64_t kind = ToInt64(v);
    if (kind < 0 || kind > int64_t(BarcodeKind::Code39)) return false;
    Kind = BarcodeKind(kind);
  } else if (n == "ANGLE") {
    const int64_t angle = ToInt64(v);
    if (angle != 0 && angle != 90) return false;
    Angle = int32_t(angle);
  } else if (n == "SHOWTEXT") {
    ShowText = ToBool(v);
  } else {
    return TfrView::SetPropValue(n, v);
  }
  return true;
}

void TfrBarCodeView::Draw(QPainter& painter, const RenderOptions& options) const {
  painter.save();
  if (FillColor != clNone) painter.fillRect(QRectF(x, y, dx, dy), ui::toQColor(ui::Color(FillColor)));
  // A template shows a sample of the kind, with its expression under it.
  std::string value = PrintedText();
  BarcodeSymbol symbol;
  // Only a '[' marks an expression; a constant value is encoded as itself in the designer too, so
  // a bad one shows its crossed box there.
  if (options.designer && (value.empty() || value.find('[') != std::string::npos)) {
    symbol = EncodeBarcode(Kind, SampleValue(Kind));
    if (!value.empty()) symbol.text = value;
  } else if (!value.empty()) {
    symbol = EncodeBarcode(Kind, value);
  }
  double length = dx, height = dy;
  // Set before the translation and rotation, since the rectangle is in page coordinates.
  // Intersecting keeps a clip the caller has already set.
  painter.setClipRect(QRectF(x, y, dx, dy), Qt::IntersectClip);
  if (Angle == 90) {
    // From the bottom left corner, turned a quarter counter-clockwise, local x runs up the page
    // and local y to the right. A 192 x 64 object thus gets a length of 64 and a height of 192.
    painter.translate(x, y + dy);
    painter.rotate(-90);
    std::swap(length, height);
  } else {
    painter.translate(x, y);
  }
  if (!symbol.error.empty()) DrawBadValue(painter, length, height);
  else if (!symbol.modules.empty()) DrawSymbol(painter, Kind, symbol, ShowText, length, height);
  // Restored before the frame, so that DrawFrame works with the caller's coordinates and clip, not
  // the rotated ones.
  painter.restore();
  DrawFrame(painter, *this);
}

}  // namespace zorv::report
