/*
 * Turns SQL text with ":name" parameters into the program sent to the server. One scanner does two
 * jobs: in parse mode it collects parameter names and keeps the values they had, and in build mode
 * it copies the text with literals in their place. For a structure request it also adds conditions
 * that can't be true, so that selects return columns without rows. Locate conditions are built
 * from the same literals.
 */
#include "shell/reportstore/data/zdfprogram.h"

#include <cctype>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/report/text.h"
#include "platform/sql/literal.h"
#include "shell/reportstore/data/zaldataset.h"

namespace zorv {

namespace {

using report::W;

// Dot, colon and underscore are not delimiters, and neither are bytes above 127. So ":t.code" is
// one parameter name, and Cyrillic letters can be part of a name.
bool isDelimiter(unsigned char c) { return c <= 32 || std::strchr("!\"%&'()*+,-/;<=>[\\]^|~", c) != nullptr; }

// A name, a number, or a comma-separated list of them (blanks allowed around the commas).
bool isSafeNativeText(std::string_view text) {
  if (text.empty()) return false;
  size_t start = 0;
  // The bound includes the end position, so a trailing comma gives one more, empty item and is
  // refused: "A," fails and "A,B" passes.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = text.substr(start, end - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.empty()) return false;
    bool name = std::isalpha(static_cast<unsigned char>(item[0])) || item[0] == '_';
    bool number = !name;
    size_t dots = 0;
    for (size_t i = 0; i < item.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(item[i]);
      if (name && !(std::isalnum(c) || c == '_' || c == '.')) return false;
      if (number) {
        if (c == '.') ++dots;
        else if (!(std::isdigit(c) || (i == 0 && (c == '-' || c == '+')))) return false;
      }
    }
    // "-1.5" passes; "1.2.3" has two dots and "-" has no digit, so both fail.
    if (number && (dots > 1 || item.find_first_of("0123456789") == std::string_view::npos)) return false;
    start = end + 1;
  }
  return true;
}

std::string textOf(const data::Value& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  return data::ValueToText(v);
}

}  // namespace

std::string FormatZDFLiteral(const data::Value& value, data::FieldType type) {
  using data::FieldType;
  // Text and untyped values are dealt with before the null test, so a null among them gives a
  // string literal and not NULL.
  switch (type) {
    case FieldType::Unknown:
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo: return sql::foxString(textOf(value));
    default: break;
  }
  if (data::IsNull(value)) return "NULL";
  data::Value v = data::Field(type, "VALUE").Convert(value);
  switch (type) {
    case FieldType::Boolean: return sql::foxLogical(std::get<bool>(v));
    case FieldType::Date: return sql::foxDate(std::get<data::Date>(v).julian);
    // A time alone is written as a date-time on 30 December 1899, the zero day of OLE dates.
    case FieldType::Time: return sql::foxDateTime(base::julianFromYmd(1899, 12, 30), std::get<data::Time>(v).ms);
    case FieldType::DateTime: {
      auto dt = std::get<data::DateTime>(v);
      return sql::foxDateTime(dt.julian, dt.ms);
    }
    case FieldType::Blob: return sql::foxBytes(std::get<std::string>(v));
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: return sql::foxInteger(std::get<int64_t>(v));
    case FieldType::Float: return sql::foxNumber(std::get<double>(v));
    case FieldType::Currency: return sql::foxNumber(std::get<data::Currency>(v).ToDouble());
    default: return sql::foxString(textOf(value));
  }
}

std::string FormatZDFGuidLiteral(std::string_view guidText) { return sql::foxGuid(guidText); }

std::string FormatZDFParamLiteral(const data::Param& param) {
  if (param.DataType == data::FieldType::Unknown) {
    // This text enters the program without quotes, so it is limited to names, numbers and lists of
    // them, such as "10, 20" for an IN list. Anything else raises an error.
    if (!isSafeNativeText(param.NativeText))
      throw data::DataError(W("Параметр '") + param.Name() +
                            W("' не задан или его текст не является именем, числом или списком имен и чисел"));
    return param.NativeText;
  }
  return FormatZDFLiteral(param.GetValue(), param.DataType);
}

void BuildZDFProgram(const std::string& sql, data::Params& params, bool parseOnly, std::string& program,
                     bool structureOnly) {
  data::Params saved;
  if (parseOnly) {
    // The list is rebuilt from the text, so names no longer used disappear; the saved values are
    // given back at the end.
    saved = params;
    params.Clear();
  } else {
    program = "lparameters bQueryInfo as Boolean\r\n";
  }
  const bool build = !parseOnly;
  const bool shape = build && structureOnly;
  const size_t n = sql.size();
  auto keywordAt = [&](size_t i, std::string_view word) {
    // The word must stand between delimiters, so "selected" and "m.from" do not match. Callers
    // pass it in lower case, as only the text is lowered.
    if (i > 0 && !isDelimiter(static_cast<unsigned char>(sql[i - 1]))) return false;
    if (i + word.size() > n) return false;
    for (size_t k = 0; k < word.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
    return i + word.size() == n || isDelimiter(static_cast<unsigned char>(sql[i + word.size()]));
  };
  // 0 is outside a select, -1 is after "select" while its "from" is awaited, and a positive number
  // counts open selects. For "select a from t;" it goes 0, -1, 1, and the ";" then adds " having
  // (1=0)" and returns it to 0.
  int depth = 0;
  size_t i = 0;
  while (i < n) {
    const size_t start = i;
    const char c = sql[i];
    bool copy = true;
    if (c == '\r') {
      // In the source a line break does not end a statement, but in FoxPro it does unless ";"
      // precedes it. So "\r\n" becomes ";\r\n", and the source's own ";" becomes a plain line
      // break further down.
      if (build) program += ';';
      ++i;
    } else if (c == '"' || c == '\'' || c == '[') {
      // Quoted text is passed over whole, so a colon, semicolon or keyword inside it has no
      // effect. An unclosed quote runs to the end.
      const char close = c == '[' ? ']' : c;
      ++i;
      while (i < n && sql[i] != close) ++i;
      if (i < n) ++i;
    } else if (c == '&' && i + 1 < n && sql[i + 1] == '&') {
      // The continuation mark goes before the comment, and the comment is copied through its line
      // feed, so its "\r" does not add a second mark.
      if (build) program += ';';
      while (i < n && sql[i] != '\n') ++i;
      if (i < n) ++i;
    } else if (c == '*' && (i == 0 || sql[i - 1] == '\n')) {
      while (i < n && sql[i] != '\r' && sql[i] != '\n') ++i;
    } else if (c == ':' && i + 1 < n && !isDelimiter(static_cast<unsigned char>(sql[i + 1]))) {
      ++i;
      while (i < n && !isDelimiter(static_cast<unsigned char>(sql[i]))) ++i;
      std::string name = sql.substr(start + 1, i - start - 1);
      if (parseOnly) {
        // A name used several times makes one parameter, while building replaces every occurrence.
        if (!params.FindParam(name)) params.CreateParam(data::FieldType::Unknown, name, data::ParamKind::Input);
      } else {
        program += FormatZDFParamLiteral(ZalParamByName(params, name));
      }
      copy = false;
    } else if (c == ';') {
      if (shape && depth > 0) program += " having (1=0)";
      depth = 0;
      ++i;
      while (i < n && (sql[i] == '\r' || sql[i] == '\n')) ++i;
      if (build) program += "\r\n";
      copy = false;
    } else if (shape && keywordAt(i, "select")) {
      if (depth == 0) depth = -1;
      else if (depth > 0) ++depth;
      i += 6;
    } else if (shape && keywordAt(i, "from")) {
      if (depth < 0) depth = 1;
      i += 4;
    } else if (shape && keywordAt(i, "union")) {
      if (depth > 0) {
        // The select before the union must be closed with its own condition here, as the one added
        // at the end reaches only the last select.
        program += " having (1=0) ";
        --depth;
      }
      i += 5;
    } else if (shape && keywordAt(i, "having") && depth > 0) {
      // An existing clause is extended, not doubled: "having n > 1" becomes "having (1=0) and n >
      // 1".
      program += "having (1=0) and";
      --depth;
      i += 6;
      copy = false;
    } else {
      ++i;
    }
    if (copy && build) program.append(sql, start, i - start);
  }
  if (build) {
    if (shape && depth > 0) program += " having (1=0)";
    // Trailing breaks and semicolons go first, so the ending is the same whether or not the text
    // had them.
    while (!program.empty() && (program.back() == '\n' || program.back() == '\r' || program.back() == ';'))
      program.pop_back();
    program += ";\r\n";
  } else {
    params.AssignValues(saved);
  }
}

std::string BuildZDFFieldCondition(const data::Field& field, const data::Value& value, data::LocateOptions options) {
  std::string name = field.FieldName();
  std::string literal = FormatZDFLiteral(value, field.DataType());
  if (data::IsTextType(field.DataType())) {
    if (options.caseInsensitive) {
      name = "UPPER(" + name + ")";
      literal = "UPPER(" + literal + ")";
    }
    // The pattern has "*" on both sides, so a partial key matches anywhere in the field, not just
    // at its start. For a literal L and field NAME with both options it is
    // LIKE("*"+UPPER(L)+"*",UPPER(NAME)). Fields that aren't text ignore both options.
    if (options.partialKey) return "LIKE(\"*\"+" + literal + "+\"*\"," + name + ")";
  }
  return name + " = " + literal;
}

}  // namespace zorv
