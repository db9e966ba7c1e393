/*
 * Checks and sets object names, and turns a text into a file name. RenameObject has two modes:
 * without the name check only emptiness is tested, with it the name is cleaned, tested for
 * characters and compared with the names already in use, in that order. Each refusal except the
 * change of case shows a message, and the old name stays.
 */
#include "platform/report/names.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/report/hooks.h"
#include "platform/report/report.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"

namespace zorv::report {
namespace {

bool AllowedInName(unsigned char c) {
  return c == '.' || c == '^' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z') || c >= 0xC0;  // А..я of Windows-1251; Ё (A8h) is not among them
}

void NameError(const std::string& text, bool error) {
  ShowMessageBox("FastReport", text, error ? ui::MessageIcon::Error : ui::MessageIcon::Warning);
}

}  // namespace

bool& NameCheckEnabled() {
  static bool enabled = false;
  return enabled;
}

bool RenameObject(TfrView& view, std::string name) {
  if (name.empty()) {
    NameError(W("Свойство Name должно быть указано!"), false);
    return false;
  }
  if (!NameCheckEnabled()) {
    view.Name = std::move(name);
    return true;
  }
  // Line breaks go before the character test, which would otherwise refuse them.
  std::erase_if(name, [](char c) { return c == '\r' || c == '\n'; });
  auto bad = std::find_if(name.begin(), name.end(), [](char c) { return !AllowedInName(static_cast<unsigned char>(c)); });
  if (bad != name.end()) {
    NameError(W("Во время присвоения объекту имени \"") + name + W("\", произошла ошибка.\r\nИмя объекта не может содержать символ \"") +
                  std::string(1, *bad) + "\"!",
              true);
    return false;
  }
  if (base::equalNoCase1251(name, view.Name)) return false;
  const TfrReport* report = view.Report();
  // Without a report the search covers only the object's parent; with neither, uniqueness is not
  // tested.
  const TfrView* other = report ? report->FindObject(name) : view.Parent ? view.Parent->FindObject(name) : nullptr;
  if (other && other != &view) {
    NameError(W("Имя объекта должно быть уникально!\r\nОбъект с именем \"") + name + W("\" уже существует."), true);
    return false;
  }
  view.Name = std::move(name);
  return true;
}

// Each character is replaced by exactly one other, so the length stays the same: a/b:"c" becomes
// a-b-'c'.
std::string CleanFileName(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    switch (c) {
      case '"': c = '\''; break;
      case '*':
      case '?': c = ' '; break;
      case '/':
      case ':':
      case '<':
      case '>':
      case '\\':
      case '|': c = '-'; break;
      default: break;
    }
  }
  return out;
}

}  // namespace zorv::report
