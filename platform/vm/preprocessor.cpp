// The line preprocessor of script modules: #define, #include, #ifdef, #error.
#include "platform/vm/preprocessor.h"

#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/paths.h"
#include "platform/vm/compiler.h"

namespace zorv::vm {

namespace {

using compiler::isIdentChar;

// Turns a module's source into text the compiler can read, line by line: directives are carried
// out and blanked, and other lines have their defined names replaced. run() drives this and calls
// itself for each include, with its own line count and condition stack. The defines map is shared
// by all nested runs, which is how an included file's definitions reach the lines after the
// #include. A directive takes effect only for lines below it, so order in the source matters.
struct Preprocessor {
  std::map<std::string, std::string> defines;
  std::vector<std::string> folders;
  int includeDepth = 0;

  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The folders are tried in order and the first hit wins. An empty result means no folder has the
  // file.
  std::string findInclude(const std::string& name) {
    for (auto& f : folders) {
      auto p = base::findExisting(base::toLinuxPath(f + "/" + name));
      if (p) return *p;
    }
    return {};
  }

  // Replaces defined names outside strings and comments.
  std::string substitute(const std::string& line) {
    if (defines.empty()) return line;
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == '"' || c == '\'') {
        size_t e = line.find(c, i + 1);
        // An unclosed quote takes the rest of the line as text, so nothing after it is replaced.
        if (e == std::string::npos) e = line.size() - 1;
        out.append(line, i, e + 1 - i);
        i = e + 1;
      } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
        out.append(line, i, std::string::npos);
        break;
      } else if (isIdentChar(c) && !(c >= '0' && c <= '9')) {
        size_t e = i;
        while (e < line.size() && isIdentChar(line[e])) ++e;
        std::string word = line.substr(i, e - i);
        auto it = defines.find(word);
        // The exact spelling is tried first, then the upper-case one: with MAX defined, both MAX
        // and Max are replaced.
        if (it == defines.end()) it = defines.find(base::asciiUpper(word));
        // The replacement is not scanned again, so a name defined through itself cannot loop.
        out += it != defines.end() ? it->second : word;
        i = e;
      } else {
        out.push_back(c);
        ++i;
      }
    }
    return out;
  }

  // A directive that cannot be carried out fails the module at its line instead of being passed over.
  [[noreturn]] static void fail(int line, const std::string& message) {
    xbase::ErrorInfo e = xbase::makeError(xbase::EG_SYNTAX, xbase::kErrSyntax, message);
    e.line = line;
    e.column = 1;
    e.description = "Syntax error: " + message + " at line " + std::to_string(line);
    throw XbError(std::move(e));
  }

  // Directive lines become empty lines so that line numbers stay those of the file. An included
  // file contributes its definitions only.
  std::string run(const std::string& text, bool keepCode) {
    std::string out;
    // One entry per open condition, above a base entry that #else and #endif leave alone.
    std::vector<bool> active{true};
    size_t pos = 0;
    int lineNo = 0;
    while (pos <= text.size()) {
      ++lineNo;
      size_t e = text.find('\n', pos);
      if (e == std::string::npos) e = text.size();
      std::string line = text.substr(pos, e - pos);
      size_t b = line.find_first_not_of(" \t");
      // A line counts only if every enclosing condition holds, so an #else inside a branch left
      // out cannot switch its lines on.
      bool on = std::all_of(active.begin(), active.end(), [](bool x) { return x; });
      if (b != std::string::npos && line[b] == '#') {
        std::istringstream ls(line.substr(b + 1));
        std::string dir;
        ls >> dir;
        dir = base::asciiUpper(dir);
        if (dir == "IFDEF" || dir == "IFNDEF") {
          std::string n;
          ls >> n;
          bool has = defines.count(n) != 0;
          active.push_back(dir == "IFDEF" ? has : !has);
        } else if (dir == "ELSE") {
          if (active.size() > 1) active.back() = !active.back();
        } else if (dir == "ENDIF") {
          if (active.size() > 1) active.pop_back();
        } else if (on && dir == "DEFINE") {
          std::string n;
          ls >> n;
          std::string rest;
          std::getline(ls, rest);
          size_t rb = rest.find_first_not_of(" \t");
          rest = rb == std::string::npos ? "" : rest.substr(rb);
          while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
          size_t cm = rest.find("//");
          if (cm != std::string::npos) rest = rest.substr(0, cm);
          // The value is expanded now, not at use: after #define A 1 and #define B A+1, B holds
          // 1+1 and keeps it if A is later redefined.
          defines[n] = substitute(rest);
        } else if (on && dir == "UNDEF") {
          std::string n;
          ls >> n;
          defines.erase(n);
        } else if (on && dir == "INCLUDE") {
          // For #include "a.ch" the quotes stand at 9 and 14, which gives the 4 characters between
          // them.
          size_t q1 = line.find_first_of("\"<", b);
          size_t q2 = q1 == std::string::npos ? q1 : line.find_first_of("\">", q1 + 1);
          if (q1 == std::string::npos || q2 == std::string::npos) fail(lineNo, "#include without a file name");
          const std::string name = line.substr(q1 + 1, q2 - q1 - 1);
          // an include lost would leave its names to be taken as variables
          std::string path = findInclude(name);
          if (path.empty()) fail(lineNo, "#include \"" + name + "\": file not found");
          // Stops files that include each other from recursing without end.
          if (includeDepth >= 16) fail(lineNo, "#include \"" + name + "\" nested too deeply");
          ++includeDepth;
          // The returned text is dropped; the call is made for what it does to defines.
          run(readFile(path), false);
          --includeDepth;
        } else if (!on && dir == "IF") {
          active.push_back(false);  // keeps the nesting of a branch that is left out
        } else if (on && dir == "ERROR") {
          std::string message;
          std::getline(ls, message);
          fail(lineNo, "#error" + message);
        } else if (on) {
          // #if, #command, #translate and the like: the module would compile without what they do
          fail(lineNo, "#" + dir + " is not supported");
        }
        if (keepCode) out += "\n";
      } else if (keepCode) {
        if (on) out += substitute(line);
        // A last line without a newline gets none added.
        if (e < text.size()) out += "\n";
      }
      pos = e + 1;
    }
    return out;
  }
};

}  // namespace

std::string preprocessModule(std::string source, std::vector<std::string> folders) {
  Preprocessor pp;
  pp.folders = std::move(folders);
  return pp.run(std::move(source), true);
}

}  // namespace zorv::vm
