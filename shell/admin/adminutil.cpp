#include "shell/admin/adminutil.h"

#include <charconv>
#include <cmath>

#include "platform/base/text.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"

namespace zorv {

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string FieldText(TZorvTable& table, const char* name) { return base::trimmed(table.FieldByName(name).AsString()); }

int64_t OutInt(const data::Value& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return int64_t(std::llround(*d));
  if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (auto* s = std::get_if<std::string>(&v)) {
    std::string t = base::trimmed(*s);
    int64_t n = 0;
    std::from_chars(t.data(), t.data() + t.size(), n);
    return n;
  }
  return 0;
}

std::string OutText(const data::Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return base::trimmed(*s);
  return {};
}

void OpenRegister(TZorvTable& table, const std::string& condition) {
  if (table.Active()) table.Close();
  if (!table.OpenTmpTable("label", condition)) throw Z5ShowWarning(W("Не удалось получить данные о базе данных!"));
  table.First();
}

}  // namespace zorv
