/*
 * Supplies in-memory data sets and dialog answers so that controls can run without a server or a
 * user. FakeServer places a factory in a global hook; a request for a class name gets a data set
 * from the maker registered for it, and opens of one class add to one shared counter. Opening
 * refills the rows through RowsFor with the current parameters. Locate stores its arguments, and
 * FindNext repeats that search from the current row. The factory captures the FakeServer's
 * address, so the destructor clears the hook.
 */
#include "shell/controls/zco/tests/fakedatasets.h"

#include <QDialog>

#include "platform/base/codepage.h"

namespace zorv::test {

std::string W(const char* utf8) { return base::utf8ToCp1251(utf8); }

namespace {

// The literal the condition builder writes: "text" pieces and Chr(n) joined by "+".
std::string ReadLiteral(std::string_view s, size_t& i) {
  std::string out;
  for (;;) {
    if (i < s.size() && s[i] == '"') {
      const size_t end = s.find('"', i + 1);
      out += s.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (s.substr(i, 4) == "Chr(") {
      const size_t end = s.find(')', i);
      // Base 0 accepts decimal and 0x numbers, so Chr(34) and Chr(0x22) both give a double quote.
      out += char(std::stoi(std::string(s.substr(i + 4, end - i - 4)), nullptr, 0));
      i = end + 1;
    } else {
      break;
    }
    if (i < s.size() && s[i] == '+' && (s.substr(i + 1, 1) == "\"" || s.substr(i + 1, 4) == "Chr(")) ++i;
    else break;
  }
  return out;
}

// Reads "F = lit", "UPPER(F) = UPPER(lit)" and "LIKE("*"+lit+"*",F)" with F possibly in UPPER().
data::MemDataSet::RowPredicate Compile(const data::MemDataSet& ds, std::string_view text, data::LocateOptions) {
  std::string field, value;
  bool anywhere = false, noCase = false;
  size_t i = 0;
  auto strip = [&](std::string_view v) {
    if (v.substr(0, 6) == "UPPER(") {
      noCase = true;
      // Seven characters go: "UPPER(" and the closing bracket. UPPER(NAME) has 11, so substr(6, 4)
      // leaves NAME.
      return v.substr(6, v.size() - 7);
    }
    return v;
  };
  if (text.substr(0, 5) == "LIKE(") {
    anywhere = true;
    i = 5 + 4;  // LIKE("*"+
    if (text.substr(i, 6) == "UPPER(") {
      noCase = true;
      i += 6;
    }
    value = ReadLiteral(text, i);
    // The search starts after the literal, so a comma inside the searched text is not taken for
    // the separator.
    const size_t comma = text.find(',', i);
    field = std::string(strip(text.substr(comma + 1, text.size() - comma - 2)));
  } else {
    const size_t eq = text.find(" = ");
    field = std::string(strip(text.substr(0, eq)));
    i = eq + 3;
    // In an equality the field's own UPPER decides about case; the one around the literal is just
    // stepped over.
    if (text.substr(i, 6) == "UPPER(") i += 6;
    value = ReadLiteral(text, i);
  }
  const data::FieldDef* def = ds.GetFieldDefs().Find(field);
  if (!def) throw data::DataError("fake filter: no field " + field);
  const int column = def->fieldNo - 1;
  if (noCase) value = base::upper1251(value);
  // Captured by copy: the predicate outlives this call and the text it was compiled from.
  return [=](const std::vector<data::Value>& row) {
    std::string cell = data::ValueToText(row[size_t(column)]);
    if (noCase) cell = base::upper1251(cell);
    return anywhere ? cell.find(value) != std::string::npos : cell == value;
  };
}

}  // namespace

FakeNamedDataSet::FakeNamedDataSet(std::string className, std::vector<Column> columns, int paramCount)
    : ClassName(std::move(className)) {
  Name = ClassName;
  for (const Column& c : columns)
    GetFieldDefs().Add(c.name, c.type, c.type == data::FieldType::String ? c.size : 0);
  for (int i = 0; i < paramCount; ++i) params_.CreateParam(data::FieldType::Unknown, "P" + std::to_string(i), data::ParamKind::Input);
  SetFilterCompiler(Compile);
}

// RowsFor replaces the rows at each open, so reopening with other parameters does not pile up old
// ones; the base handler runs last and finds the cursor on the first row.
void FakeNamedDataSet::DoAfterOpen() {
  ++Opens;
  if (OpenCounter) ++*OpenCounter;
  if (RowsFor) {
    DisableControls();
    EmptyDataSet();
    for (const auto& row : RowsFor(params_)) AppendRecord(row);
    First();
    EnableControls();
  }
  MemDataSet::DoAfterOpen();
}

bool FakeNamedDataSet::Locate(std::string_view keyFields, const std::vector<data::Value>& keyValues,
                              data::LocateOptions options) {
  lastFields_ = std::string(keyFields);
  lastValues_ = keyValues;
  lastOptions_ = options;
  return MemDataSet::Locate(keyFields, keyValues, options);
}

bool FakeNamedDataSet::FindNext() {
  if (lastFields_.empty() || IsEmpty()) return false;
  const data::Bookmark here = GetBookmark();
  const std::string wanted = data::ValueToText(lastValues_.at(0));
  auto matches = [&] {
    std::string cell = FieldByName(lastFields_).AsString(), key = wanted;
    if (lastOptions_.caseInsensitive) {
      cell = base::upper1251(cell);
      key = base::upper1251(key);
    }
    return lastOptions_.partialKey ? cell.compare(0, key.size(), key) == 0 : cell == key;
  };
  for (Next(); !Eof(); Next())
    if (matches()) return true;
  // The scan has run to the end, so a failed search must put the cursor back on its starting row.
  GotoBookmark(here);
  return false;
}

FakeServer::FakeServer() {
  ZcoDataSetFactoryHook() = [this](const std::string& className) -> std::unique_ptr<data::DataSet> {
    auto it = makers_.find(className);
    if (it == makers_.end()) throw data::DataError("fake server: no class " + className);
    auto ds = it->second();
    // The caller owns the data set, so a pointer in made is valid just as long as that owner keeps
    // it.
    made.push_back(ds.get());
    auto& counter = opens_[className];
    if (!counter) counter = std::make_shared<int>(0);
    ds->OpenCounter = counter;
    return ds;
  };
}

FakeServer::~FakeServer() { ZcoDataSetFactoryHook() = nullptr; }

int FakeServer::Opens(const std::string& className) const {
  auto it = opens_.find(className);
  return it == opens_.end() ? 0 : *it->second;
}

Answers::Answers() {
  oldBox_ = ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
    boxes.push_back(p);
    // The first button answers, or mrOk for a box that lists none.
    return p.buttons.empty() ? ui::mrOk : p.buttons.front().result;
  });
  oldModal_ = ui::setModalHook([this](QDialog& d) -> std::optional<int> {
    return modal ? modal(d) : int(ui::mrCancel);
  });
}

Answers::~Answers() {
  ui::setMessageBoxHook(oldBox_);
  ui::setModalHook(oldModal_);
}

}  // namespace zorv::test
