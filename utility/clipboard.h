// Where clipboard text lives: the system clipboard when the process has a Qt GUI application,
// otherwise a clipboard private to the process. Text on this side is Windows-1251.
#pragma once
#include <optional>
#include <string>

namespace zorv {

class ClipboardStore {
 public:
  virtual ~ClipboardStore() = default;
  virtual bool setText(const std::string& text) = 0;
  // nullopt when the clipboard holds no text.
  virtual std::optional<std::string> text() = 0;
};

// The store for this moment: chosen on each call, since a GUI application may come and go.
ClipboardStore& currentClipboard();

}  // namespace zorv
