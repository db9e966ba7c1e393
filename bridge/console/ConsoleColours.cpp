// Colour strings ("W+/B", "N/W,W/N"): parsed into the console's colour table, written back as a
// string, a single pair as an attribute, and the current entry.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/console/Console.h"
#include "bridge/console/VmCall.h"

namespace zorv::bridge {
namespace {

// One entry of a colour string as the parser builds it.
struct ColourEntry {
  // Bits already in their final place: 0 to 2 the foreground, 3 the '+', 7 the '*', 11 the
  // foreground's underline.
  uint32_t fore = 0;
  // The part being read; a slash moves it into fore, and a part after the slash is shifted up by
  // four when the entry closes.
  uint32_t colour = 0;
  bool intense = false, underline = false, none = false, slash = false;
  int characters = 0;
};

// Stores the entry and resets it for the next. Positions rise by one from 0, so pos never passes
// the table's size and one push_back makes the room. "W+/B" arrives with fore 0x0F and colour 1
// and is stored as 0x1F.
void CloseEntry(BlueConsole& c, ColourEntry& e, size_t pos) {
  // An entry without characters keeps the table's value: "W/N,,B" leaves the second entry as it
  // was.
  if (!e.characters && pos < c.colours.size()) e.fore = c.colours[pos];
  if (pos == c.colours.size()) c.colours.push_back(0);
  if (e.none) e.fore &= 0x88F8;
  if (e.underline) e.colour |= 0x800;
  // Either branch ends with 7 in the background and no foreground colour, so "I" and "N/I" both
  // give 0x70.
  if (e.intense) {
    if (e.slash) {
      e.colour = (e.colour & 0x888) | 7;
      e.fore &= 0x88F8;
    } else {
      e.colour = (e.colour & 0x888) | 0x70;
      e.fore &= 0x888F;
    }
  }
  // An underlined foreground with no colour on either side gets blue: "U/N" is stored as 0x801.
  if ((e.fore & 0x8800) && !((e.colour | e.fore) & 0x77)) e.fore |= 1;
  if (e.slash) e.colour <<= 4;
  c.colours[pos] = e.colour | e.fore;
  e = ColourEntry{};
}

// The letters of one colour part: "U", "W", "N" or any of "B", "G", "R".
void PutPart(std::string& out, uint32_t colour, bool underline) {
  // The underline hides the colour letters; 0x801 is written "U/N", which parses back to 0x801.
  if (underline) {
    out += 'U';
  } else if (colour == 7) {
    out += 'W';
  } else if (colour == 0) {
    out += 'N';
  } else {
    if (colour & 1) out += 'B';
    if (colour & 2) out += 'G';
    if (colour & 4) out += 'R';
  }
}

}  // namespace

// Takes no lock, so it belongs on the session's own thread. Entries past the last one in the text
// keep their values, and the table never shrinks.
int SetColorString(DynVMSession* vm, const char* text) {
  if (!text) return 1;
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return 0;
  // The loop below still closes one entry without characters, which leaves the first default in
  // place.
  if (!*text) {
    const uint32_t defaults[5] = {7, 0x70, 0, 0, 0x70};
    for (size_t i = 0; i < 5; ++i) {
      if (i == c->colours.size()) c->colours.push_back(0);
      c->colours[i] = defaults[i];
    }
  }
  ColourEntry e;
  size_t pos = 0;
  bool raw = false;  // the character after a number is read as it stands
  for (const char* p = text;; ++p) {
    const char ch = raw ? *p : char(std::toupper(static_cast<unsigned char>(*p)));
    raw = false;
    if (ch == ',' || ch == 0) {
      CloseEntry(*c, e, pos++);
      if (ch == 0) break;
      continue;
    }
    ++e.characters;
    if (ch >= '0' && ch <= '9') {
      uint32_t number = 0;
      int digits = 0;
      while (digits < 6 && p[0] >= '0' && p[0] <= '9') number = number * 10 + uint32_t(*p++ - '0'), ++digits;
      // The loop's own step then lands on the character after the number.
      --p;
      e.colour = number & 0x0F;
      raw = true;
      continue;
    }
    switch (ch) {
      case 'B': e.colour |= 1; break;
      case 'G': e.colour |= 2; break;
      case 'R': e.colour |= 4; break;
      case 'W': e.colour = 7; break;
      case 'N': e.colour = 0; break;
      // '*' and '+' act on the whole entry wherever they stand, so "W/B+" equals "W+/B".
      case '*': e.fore |= 0x80; break;
      case '+': e.fore |= 8; break;
      case 'I': e.intense = true; break;
      case 'U': e.underline = true; break;
      case 'X': e.none = true; break;
      case '/':
        // Flags read before the slash are used up here, so that CloseEntry applies only those of
        // the second part.
        if (e.underline) {
          e.fore |= 0x800 | e.colour;
          e.underline = false;
        } else if (e.none) {
          e.none = false;
        } else if (e.intense) {
          e.fore |= 7;
          e.intense = false;
        } else {
          e.fore |= e.colour;
        }
        e.colour = 0;
        e.slash = true;
        break;
      default: break;
    }
  }
  // With two or three entries given, the fifth follows the second: "W/N,N/W" sets it to 0x70.
  if ((pos == 2 || pos == 3) && c->colours.size() > 4) c->colours[4] = c->colours[1];
  c->colourIndex = 0;
  return 0;
}

std::string GetColorString(DynVMSession* vm) {
  std::string out;
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return out;
  // An entry adds at most 8 characters, as in ",GR+/GR*", so starting the last one at 55 or less
  // keeps the text within 63.
  for (size_t i = 0; i < c->colours.size() && out.size() < 56; ++i) {
    uint32_t v = c->colours[i];
    if (i) out += ',';
    PutPart(out, v & 7, v & 0x800);
    if (v & 8) out += '+';
    out += '/';
    PutPart(out, (v >> 4) & 7, v & 0x8000);
    if (v & 0x80) out += '*';
  }
  if (out.size() > 63) out.resize(63);
  return out;
}

// Expects a single pair, since a comma does not bring the shift back to 0. "GR+/B" gives 6, 8 and
// 0x10, together 0x1E.
uint16_t ColorToN(const char* text) {
  uint16_t value = 0;
  int shift = 0;
  if (!text) return 0;
  for (const char* p = text; *p; ++p) {
    auto next = [&](char want) {
      if (std::toupper(static_cast<unsigned char>(p[1])) != want) return false;
      ++p;
      return true;
    };
    switch (std::toupper(static_cast<unsigned char>(*p))) {
      case '*': value |= 0x80; break;
      case '+': value |= 8; break;
      case '/': shift = 4; break;
      case 'B': value |= uint16_t((next('G') ? 3 : 1) << shift); break;
      case 'G': value |= uint16_t((next('R') ? 6 : 2) << shift); break;
      case 'R': value |= uint16_t((next('B') ? 5 : 4) << shift); break;
      case 'W': value |= uint16_t(7 << shift); break;
      default: break;
    }
  }
  return value;
}

ColourOverride::ColourOverride(DynVMSession* vm, const char* colour) : vm_(vm), active_(colour && ConsoleOf(vm)) {
  if (!active_) return;
  // The old table must be read before the new colours overwrite it.
  saved_ = GetColorString(vm);
  SetColorString(vm, colour);
}

ColourOverride::~ColourOverride() {
  if (active_) SetColorString(vm_, saved_.c_str());
}

}  // namespace zorv::bridge

using namespace zorv::bridge;

ZORV_CONSOLE_EXPORT int32_t gtSetColorStr(DynVMSession* vm, const char* text) { return SetColorString(vm, text); }

// The buffer needs room for 64 bytes: up to 63 characters and the terminator.
ZORV_CONSOLE_EXPORT int32_t gtGetColorStr(DynVMSession* vm, char* buffer) {
  if (!buffer) return 0;
  std::string s = GetColorString(vm);
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t gtColorToN(const char* text) { return ColorToN(text); }

// Answers 1 and keeps the current entry when the index is past the table.
ZORV_CONSOLE_EXPORT int32_t gtColorSelect(DynVMSession* vm, uint32_t index) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return 0;
  if (uint16_t(index) >= c->colourCount()) return 1;
  c->colourIndex = uint16_t(index);
  return 0;
}

// SETCOLOR([cColours]): the session's colour setting, which the console takes at once (SET COLOR
// TO comes here too); the answer is the setting before. An empty text restores the default.
ZORV_BRIDGE_EXPORT void SETCOLOR(DynVMSession* vm) {
  VMSets* sets = vm ? vm->sets : nullptr;
  if (!sets) return;
  // Copied first because the field is overwritten below; the length is bounded in case the field
  // has no terminator.
  const std::string old(sets->color, strnlen(sets->color, sizeof sets->color));
  if (const char* text = xsParC(vm, 1)) {
    // the VM's default colours, the table an empty colour string fills
    const std::string colours = *text ? text : "W/N,N/W,N,N,N/W";
    if (ConsoleOf(vm)) SetColorString(vm, text);
    std::snprintf(sets->color, sizeof sets->color, "%s", colours.c_str());
  }
  itemPutC(Result(vm), old.c_str());
}
