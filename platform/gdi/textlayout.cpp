// DrawText's lines: prefix "&", line ends, tabs, word breaks and the end ellipsis, measured with
// the face's advances as GDI measures them.
#include "platform/gdi/canvas.h"
#include "platform/gdi/fonts.h"

namespace zorv::gdi {
namespace {

int widthOf(const FontFace& face, const std::string& text) { return face.textWidth(text.data(), text.size()); }

// Removes the prefix marks: "&x" underlines x, "&&" is one "&". Answers the index of the
// underlined character in the result, -1 for none.
int stripPrefixes(std::string& text) {
  std::string out;
  int underline = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&') underline = int(out.size());
    }
    out += text[i];
  }
  text = std::move(out);
  return underline;
}

// Tabs to spaces up to the next stop of eight average characters.
std::string expandTabs(const FontFace& face, const std::string& text) {
  int stop = std::max(1, 8 * face.averageWidth);
  int space = std::max(1, face.glyph(' ').advance);
  std::string out;
  for (char c : text) {
    if (c != '\t') {
      out += c;
      continue;
    }
    int x = widthOf(face, out);
    int next = (x / stop + 1) * stop;
    do out += ' ';
    while ((x += space) < next);
  }
  return out;
}

// Greedy breaks at blanks; a word wider than the line stays whole on a line of its own.
void breakWords(const FontFace& face, const std::string& paragraph, int width, std::vector<std::string>& out) {
  std::string line;
  size_t i = 0;
  while (i < paragraph.size()) {
    size_t wordEnd = paragraph.find(' ', i);
    if (wordEnd == std::string::npos) wordEnd = paragraph.size();
    std::string word = paragraph.substr(i, wordEnd - i);
    std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && widthOf(face, candidate) > width) {
      out.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    i = wordEnd;
    while (i < paragraph.size() && paragraph[i] == ' ') ++i;  // blanks at a break vanish
  }
  out.push_back(line);
}

std::string withEllipsis(const FontFace& face, const std::string& text, int width) {
  if (widthOf(face, text) <= width) return text;
  std::string kept = text;
  while (!kept.empty() && widthOf(face, kept + "...") > width) kept.pop_back();
  return kept + "...";
}

}  // namespace

std::vector<TextLine> layoutText(const FontFace& face, std::string_view source, int width, UINT format) {
  std::string text(source);
  int underline = (format & DT_NOPREFIX) ? -1 : stripPrefixes(text);

  std::vector<std::string> paragraphs;
  if (format & DT_SINGLELINE) {
    paragraphs.push_back(text);
  } else {
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' || text[i] == '\n') {
        paragraphs.push_back(current);
        current.clear();
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        current += text[i];
      }
    }
    paragraphs.push_back(current);
  }

  std::vector<TextLine> lines;
  size_t consumed = 0;  // characters before the current paragraph, for the underline index
  for (auto& paragraph : paragraphs) {
    int paragraphUnderline = underline >= int(consumed) && underline < int(consumed + paragraph.size())
                                 ? underline - int(consumed) : -1;
    consumed += paragraph.size() + 1;
    if (format & DT_EXPANDTABS) paragraph = expandTabs(face, paragraph);
    std::vector<std::string> broken;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && width > 0)
      breakWords(face, paragraph, width, broken);
    else
      broken.push_back(paragraph);
    for (size_t i = 0; i < broken.size(); ++i) {
      TextLine line;
      line.text = (format & DT_END_ELLIPSIS) ? withEllipsis(face, broken[i], width) : broken[i];
      line.width = widthOf(face, line.text);
      if (i == 0 && broken.size() == 1) line.underline = paragraphUnderline;
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace zorv::gdi
