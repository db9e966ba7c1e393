// Fonts as GDI realises them: a logical font (face, pixel height and width, weight) becomes a
// Qt font of a stand-in face sized so that the cell is exactly as high and the characters as wide
// as asked. Text is 8-bit (Windows-1251, or CP866 with its pictures for the OEM face
// "Terminal"), so each face keeps its glyphs as 1-bit masks in a table of 256, drawn without
// antialiasing and without layout, one advance after the other as GDI does.
#pragma once
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QFont>

#include "platform/gdi/windefs.h"

namespace zorv::gdi {

struct Glyph {
  int advance = 0;
  int left = 0, top = 0;  // ink box relative to the character cell's top-left corner
  int width = 0, height = 0;
  std::vector<uint8_t> ink;  // width x height, 1 where the glyph is drawn
};

struct FontFace {
  QFont font;         // the stand-in, pixel-sized, no antialiasing
  std::string face;   // the stand-in family
  int height = 0;     // cell height: ascent + descent
  int ascent = 0, descent = 0;
  int averageWidth = 0;
  bool fixedPitch = false;
  bool oem = false;   // bytes are CP866 with pictures for 1..31 and 127
  bool underline = false, strikeOut = false;

  // The glyph of a byte; made on first use (thread-safe).
  const Glyph& glyph(unsigned char byte) const;
  // Width of a run of bytes: the sum of their advances.
  int textWidth(const char* text, size_t count) const;
  // The character a byte stands for in this face.
  char32_t charOf(unsigned char byte) const;

private:
  mutable std::mutex mutex_;
  mutable std::array<std::unique_ptr<Glyph>, 256> glyphs_;
};

// Realises a logical font. Faces without a stand-in take the proportional one.
std::shared_ptr<FontFace> realiseFont(const LOGFONT& log);

// The logical font of a Qt widget font (face in Windows-1251, pixel height, weight, style), for
// widgets that hand their font to GDI painters.
LOGFONT logFontOf(const QFont& font);

// The stand-in family for a face name ("Courier New" -> a monospace with Cyrillic).
std::string standInFace(const std::string& face);

// The picture of a byte in the OEM code page (CP866 with the code page 437 pictures for the
// control codes, as the "Terminal" face shows them).
char32_t oemCharOf(unsigned char byte);

}  // namespace zorv::gdi
