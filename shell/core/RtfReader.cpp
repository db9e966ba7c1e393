/*
 * Turns RTF into a small HTML page that keeps bold, italic, underline, font size, tabs and line
 * breaks and drops other formatting. One pass over the bytes gathers plain characters in a
 * Windows-1251 run, which Writer puts out as UTF-8 inside the tags of the current State. States
 * form a stack: an opening brace copies the top one and a closing brace drops it, so formatting
 * ends with its group. The run is written with the state of the moment, so it has to be flushed
 * before the state changes.
 */
#include "shell/core/RtfReader.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/base/codepage.h"
#include "shell/core/Z5Utils.h"

namespace zorv {
namespace {

// Copied whole for each nested group, so a group inside a skipped destination is skipped too. A
// halfPoints of 0 means that no size was given and no span is written.
struct State {
  bool bold = false, italic = false, underline = false;
  int halfPoints = 0;  // \fsN
  bool skip = false;   // a destination whose text is not shown
  int unicodeSkip = 1; // \ucN: characters that stand in for a \u
};

class Writer {
public:
  std::string html;
  // Expects text already escaped for HTML. Each call opens and closes its own tags, the closing
  // ones in reverse order, so pieces can follow one another without tracking open tags.
  void Text(const std::string& utf8, const State& s) {
    if (utf8.empty()) return;
    std::string open, close;
    if (s.bold) open += "<b>", close = "</b>" + close;
    if (s.italic) open += "<i>", close = "</i>" + close;
    if (s.underline) open += "<u>", close = "</u>" + close;
    if (s.halfPoints > 0) {
      // RTF counts the size in half points: 24 gives 12pt, and 23 gives 11pt as the division drops
      // the half.
      open += "<span style=\"font-size:" + std::to_string(s.halfPoints / 2) + "pt\">";
      close = "</span>" + close;
    }
    html += open + utf8 + close;
  }
};

// Encodes one code point in one to four bytes; U+0416, for example, becomes D0 96.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) out += char(c);
  else if (c < 0x800) out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
  else if (c < 0x10000) out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
  else
    out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F)), out += char(0x80 | ((c >> 6) & 0x3F)),
        out += char(0x80 | (c & 0x3F));
  return out;
}

// Groups that hold tables, settings or field instructions instead of visible text. Only fldinst is
// listed for fields, so a field's result is still shown.
bool IsDestination(const std::string& word) {
  static const char* const kSkipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header",
                                         "footer", "headerl", "headerr", "footerl", "footerr", "listtable",
                                         "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata",
                                         "datastore", "latentstyles", "fldinst", "bkmkstart", "bkmkend"};
  for (const char* w : kSkipped)
    if (word == w) return true;
  return false;
}

}  // namespace

std::string RtfToHtml(const std::string& rtf) {
  Writer out;
  // The bottom state is there from the start and never popped, so back() stays valid even with
  // surplus closing braces.
  std::vector<State> stack(1);
  std::string run;  // Windows-1251 text not yet written
  int pendingSkip = 0;
  auto flush = [&] {
    if (!run.empty() && !stack.back().skip) out.Text(XmlEscape(base::cp1251ToUtf8(run)), stack.back());
    run.clear();
  };
  // The pending run goes first, or the tag would land before the text that precedes it.
  auto addHtml = [&](const std::string& html) {
    flush();
    if (!stack.back().skip) out.html += html;
  };
  size_t i = 0;
  const size_t n = rtf.size();
  while (i < n) {
    char c = rtf[i];
    if (c == '{') {
      flush();
      stack.push_back(stack.back());
      ++i;
      if (i + 1 < n && rtf[i] == '\\' && rtf[i + 1] == '*') {  // an ignorable destination
        stack.back().skip = true;
        i += 2;
      }
      continue;
    }
    if (c == '}') {
      flush();
      if (stack.size() > 1) stack.pop_back();
      ++i;
      continue;
    }
    // Raw line ends in the source are no text in RTF; breaks come from par and line.
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      if (pendingSkip > 0) --pendingSkip;
      else run += c;
      ++i;
      continue;
    }
    // A control word or symbol.
    ++i;
    if (i >= n) break;
    char s = rtf[i];
    if (!std::isalpha(static_cast<unsigned char>(s))) {
      ++i;
      if (s == '\'' && i + 1 < n) {
        // Two hex digits give one Windows-1251 byte: cf becomes 0xCF. The bound checked above
        // ensures that both digits are there.
        int byte = int(std::strtol(rtf.substr(i, 2).c_str(), nullptr, 16));
        i += 2;
        if (pendingSkip > 0) --pendingSkip;
        else run += char(byte);
      } else if (s == '~') {
        run += '\xA0';
      } else if (s == '\\' || s == '{' || s == '}') {
        run += s;
      } else if (s == '-' || s == '_') {
        // An optional hyphen writes nothing; a non-breaking one becomes a plain hyphen.
        if (s == '_') run += '-';
      }
      continue;
    }
    size_t start = i;
    while (i < n && std::isalpha(static_cast<unsigned char>(rtf[i]))) ++i;
    std::string word = rtf.substr(start, i - start);
    bool hasParam = false;
    long param = 0;
    if (i < n && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) {
      size_t p = i;
      if (rtf[i] == '-') ++i;
      while (i < n && std::isdigit(static_cast<unsigned char>(rtf[i]))) ++i;
      param = std::strtol(rtf.substr(p, i - p).c_str(), nullptr, 10);
      hasParam = true;
    }
    // One blank ends a control word and belongs to it; a second one is text.
    if (i < n && rtf[i] == ' ') ++i;
    State& st = stack.back();
    if (IsDestination(word)) {
      flush();
      st.skip = true;
    } else if (word == "par") {
      addHtml("<br>");
    } else if (word == "line") {
      addHtml("<br>");
    } else if (word == "tab") {
      addHtml("&nbsp;&nbsp;&nbsp;&nbsp;");
    } else if (word == "b") {
      flush();
      // The bare word or a nonzero number turns the style on, and 0 turns it off, as in \b0.
      st.bold = !hasParam || param != 0;
    } else if (word == "i") {
      flush();
      st.italic = !hasParam || param != 0;
    } else if (word == "ul") {
      flush();
      st.underline = !hasParam || param != 0;
    } else if (word == "ulnone") {
      flush();
      st.underline = false;
    } else if (word == "plain") {
      flush();
      st.bold = st.italic = st.underline = false;
      st.halfPoints = 0;
    } else if (word == "fs" && hasParam) {
      flush();
      st.halfPoints = int(param);
    } else if (word == "uc" && hasParam) {
      st.unicodeSkip = int(param);
    } else if (word == "u" && hasParam) {
      flush();
      // RTF writes the number as signed 16 bits, so codes above 32767 come as negatives: -4096
      // stands for 61440.
      char32_t ch = char32_t(param < 0 ? param + 65536 : param);
      // Written directly, since the run holds Windows-1251 and could not carry most such
      // characters.
      if (!st.skip) out.Text(XmlEscape(Utf8Of(ch)), st);
      pendingSkip = st.unicodeSkip;
    } else if (word == "emdash") {
      // These words add the Windows-1251 byte of their sign, so they are converted and styled with
      // the text around them.
      run += '\x97';
    } else if (word == "endash") {
      run += '\x96';
    } else if (word == "bullet") {
      run += '\x95';
    } else if (word == "lquote") {
      run += '\x91';
    } else if (word == "rquote") {
      run += '\x92';
    } else if (word == "ldblquote") {
      run += '\x93';
    } else if (word == "rdblquote") {
      run += '\x94';
    }
  }
  // Writes what is left when the text ends without a closing brace.
  flush();
  return "<html><body>" + out.html + "</body></html>";
}

}  // namespace zorv
