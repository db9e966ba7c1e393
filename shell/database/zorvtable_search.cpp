// TZorvTable: filters, engine queries, refresh and pack, and Locate.
#include "zorvtable_parts.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/xbase/literal.h"
#include "sde.h"
#include "texts.h"

namespace zorv {

using namespace zorvtable;

// ---- Filters and search ----------------------------------------------------------------------------

int TZorvTable::EngineQuery(const std::string& expression) {
  // Hands the expression to the engine, where an empty one lifts the filter. The dataset is not
  // moved: callers that show rows must resynchronise it, as Query does.
  auto e = Sel();
  int r = e->sx_Query(expression.c_str());
  MarkStale();
  return r;
}

// Puts the dataset's filter into the engine without the test, the events and the resynchronisation
// of Query.
void TZorvTable::ApplyFilter() {
  if (area_ <= 0) return;
  EngineQuery(Filtered() ? Filter() : std::string());
}

void TZorvTable::SetFilterText(std::string text) {
  DataSet::SetFilterText(text);
  // The text is kept in any case, but it reaches the engine just when the cursor is open and
  // filtering is on. Otherwise it waits for SetFiltered or ApplyFilter.
  if (area_ > 0 && cursorOpen_ && Filtered()) Query(text);
}

void TZorvTable::SetFiltered(bool value) {
  DataSet::SetFiltered(value);
  if (area_ > 0 && cursorOpen_) Query(value ? Filter() : std::string());
}

// Filters the open table and shows the result, with scroll events around the move. In speed mode
// the expression goes straight to the engine, without the test or the events.
int TZorvTable::Query(const std::string& expression) {
  if (area_ <= 0) return 0;
  if (speedMode_) return EngineQuery(expression);
  // A filter must give true or false: CODE = 5 passes, while a numeric CODE alone fails. The test
  // comes before the events, so a wrong expression disturbs nothing.
  if (!expression.empty() && Sel()->sx_EvalTest(expression.c_str()) != sde::EvalLogical)
    Fail("Query", 0x80048101, W("Ошибка в выражении запроса"));
  if (Active()) DoBeforeScroll();
  int r = EngineQuery(expression);
  if (Active()) {
    AfterEngineMove();
    DoAfterScroll();
  }
  return r;
}

void TZorvTable::InternalRefresh() {
  auto e = Sel();
  // Going to the record again reads it afresh from the file (others may have changed it).
  if (!e->sx_Eof()) e->sx_Go(e->sx_RecNo());
  std::string filter = e->sx_DBFilter();
  // Setting the filter again lets rows changed since then enter or leave the result. It is done if
  // the engine still accepts the filter, and the record is noted because a query may move the
  // engine.
  if (!filter.empty() && e->sx_QueryTest(filter.c_str()) > 0) {
    int here = e->sx_RecNo();
    e->sx_Query(filter.c_str());
    e->sx_Go(here);
  }
  MarkStale();
}

// Removes the deleted records for good, which needs the table for itself. The remaining records
// may get new numbers, so bookmarks taken earlier can point to other rows.
void TZorvTable::Pack() {
  if (readOnly_ && ErrorsReported()) Fail("Pack", 0x800480EB, W("Невозможно редактирование. Установленно только для чтения"));
  if (!exclusive_ && ErrorsReported())
    Fail("Pack", 0x80048100, W("Таблица должна быть открыта в монопольном режиме для выполнения этой операции"));
  CheckOpen("Pack");
  Sel()->sx_Pack();
  MarkStale();
  if (Active()) AfterEngineMove();
}

bool TZorvTable::IsEncrypted(int area) {
  CheckOpen("IsEncrypted");
  // Area 0 stands for this table's own.
  return Sel()->sx_IsEncrypted(area ? area : area_) != 0;
}

// The key text of a value for a seek.
std::string TZorvTable::ValueKeyText(const data::Field& /*field*/, const Value& value, bool upper) const {
  // Upper case applies to texts alone. Both date types give the day as DTOS writes it, so the time
  // of a DateTime is dropped.
  if (auto* s = std::get_if<std::string>(&value)) return upper ? base::upper1251(*s) : *s;
  if (auto* b = std::get_if<bool>(&value)) return *b ? ".T." : ".F.";
  if (auto* d = std::get_if<data::Date>(&value)) return base::dtos(d->julian);
  if (auto* dt = std::get_if<data::DateTime>(&value)) return base::dtos(dt->julian);
  return data::ValueToText(value);
}

// Finds a row in two ways: a seek if an order fits a single character field, then a query if the
// seek found nothing. A found row becomes the current one. Otherwise the engine returns to the row
// it started from.
bool TZorvTable::Locate(std::string_view keyFields, const std::vector<Value>& keyValues, data::LocateOptions options) {
  if (area_ <= 0) return false;
  // Rows the dataset's own filter handler hides are not the engine's to know: the framework searches.
  if (Filtered() && OnFilterRecord) return DataSet::Locate(keyFields, keyValues, options);
  CheckBrowseMode();
  DoBeforeScroll();
  auto fields = GetFieldList(keyFields);
  if (fields.size() != keyValues.size()) return false;
  auto e = Sel();
  // Both attempts move the engine, and the seek also changes the order, so the starting row and
  // order are noted here.
  int startRec = RecNo();
  int startOrder = e->sx_IndexOrd();
  int orderCount = int(e->sx_SysProp(sde::OrderCount, 0));
  bool found = false;

  // A single key field with an order over it: seek.
  if (fields.size() == 1 && orderCount > 0 && !data::IsNull(keyValues[0])) {
    std::string name = base::upper1251(fields[0]->FieldName());
    // The test selects the order it examines, so the caller must select the wanted one afterwards.
    // An order fits if its key is the plain field, or UPPER of it for a search without case. One
    // with a condition is refused, because it may leave out the row sought.
    auto fits = [&](int order) {
      e->sx_SetOrder(order);
      std::string keyField = base::upper1251(e->sx_IndexKeyField());
      std::string key = base::upper1251(e->sx_IndexKey());
      bool upperKey = Contains(key, "UPPER(");
      return keyField == name && key.find_first_of("+-") == std::string::npos && upperKey == options.caseInsensitive &&
             !Contains(key, "STR(") && !Contains(key, "DTOS(") && e->sx_IndexCondition()[0] == 0;
    };
    int use = 0;
    // The active order is tried first, then the others by number.
    if (startOrder && fits(startOrder)) use = startOrder;
    for (int i = 1; !use && i <= orderCount; ++i)
      if (fits(i)) use = i;
    // The seek serves character fields. Other types go on to the query.
    if (use && (fields[0]->DataType() == FieldType::String || fields[0]->DataType() == FieldType::FixedChar)) {
      e->sx_SetOrder(use);
      std::string keyText = ValueKeyText(*fields[0], keyValues[0], options.caseInsensitive);
      // The index holds values padded to the field size, so a whole key "AB" in a field of 5 is
      // sought with three blanks and does not stop at "ABC".
      if (!options.partialKey && int(keyText.size()) < fields[0]->Size())
        keyText.resize(std::size_t(fields[0]->Size()), ' ');
      // The match setting belongs to the engine and outlasts this call, so its former value is put
      // back after the seek. It is 1 for a whole key and 0 for a partial one.
      long match = e->sx_SysProp(sde::SeekMatchGet, 0);
      e->sx_SysProp(sde::SeekMatchSet, options.partialKey ? 0 : 1);
      int seek = e->sx_Seek(keyText.c_str());
      // A whole key must also be confirmed by sx_Found; for a partial one a nonzero answer is
      // enough.
      found = options.partialKey ? seek != 0 : seek != 0 && e->sx_Found();
      e->sx_SysProp(sde::SeekMatchSet, match);
    }
    // The starting order returns before the dataset is resynchronised, so a found row appears
    // among its neighbours in the order the user had.
    e->sx_SetOrder(startOrder);
  }

  if (!found) {
    // Then a filter condition through the engine's query.
    int at = FindByQuery(SearchCondition(fields, keyValues, options));
    found = at > 0;
    // FindByQuery has put the table's filter back by now, so the engine must be sent to the record
    // it reported.
    if (found) e->sx_Go(at);
  }

  if (found) {
    if (!speedMode_) AfterEngineMove();
    DoAfterScroll();
  } else if (startRec > 0) {
    e->sx_Go(startRec);
  }
  return found;
}

// Returns values from the first matching row without moving the dataset. No match, a null key
// value or a differing number of keys and values gives an empty list, not a list of nulls.
std::vector<Value> TZorvTable::Lookup(std::string_view keyFields, const std::vector<Value>& keyValues,
                                      std::string_view resultFields, data::LocateOptions options) {
  if (area_ <= 0) return {};
  if (Filtered() && OnFilterRecord) return DataSet::Lookup(keyFields, keyValues, resultFields, options);
  CheckBrowseMode();
  auto keys = GetFieldList(keyFields);
  auto results = GetFieldList(resultFields);
  if (keys.size() != keyValues.size() ||
      std::any_of(keyValues.begin(), keyValues.end(), [](const Value& v) { return data::IsNull(v); }))
    return {};
  auto e = Sel();
  int here = e->sx_RecNo();
  bool hereEof = e->sx_Eof();
  std::vector<Value> out;
  // The matching record is read into a buffer of its own: the dataset does not move.
  int at = FindByQuery(SearchCondition(keys, keyValues, options));
  if (at > 0) {
    e->sx_Go(at);
    ZorvRecordBuffer temp;
    ReadRecord(temp, at);
    // The values follow the order of resultFields, and a field without a place in the buffer gives
    // a null.
    for (data::Field* f : results)
      out.push_back(f->Index() >= 0 && std::size_t(f->Index()) < temp.values.size() ? temp.values[std::size_t(f->Index())]
                                                                                    : Value());
  }
  if (hereEof) {
    e->sx_GoBottom();
    e->sx_Skip(1);
  } else {
    e->sx_Go(here);
  }
  return out;
}

// An xBase condition that holds for the records whose fields equal the values.
std::string TZorvTable::SearchCondition(const std::vector<data::Field*>& fields, const std::vector<Value>& values,
                                        data::LocateOptions options) const {
  // Builds one comparison for each field and joins them with .and., so all must hold. For example,
  // a numeric CODE of 5 and a true PAID give CODE = 5 .and. PAID = .T.
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    const data::Field& f = *fields[i];
    const Value& v = values[i];
    const std::string& name = f.FieldName();
    switch (f.DataType()) {
      case FieldType::String:
      case FieldType::FixedChar:
      case FieldType::Memo: {
        std::string s = data::IsNull(v) ? std::string() : data::ValueToText(v);
        if (options.caseInsensitive) s = base::upper1251(s);
        // A whole key is padded to the field size because "==" compares the trailing blanks as
        // well.
        if (!options.partialKey && int(s.size()) < f.Size()) s.resize(std::size_t(f.Size()), ' ');
        std::string lhs = options.caseInsensitive ? "UPPER(" + name + ")" : name;
        // A partial key compares the start of the field; a whole key the padded field.
        parts.push_back(options.partialKey ? "LEFT(" + lhs + "," + std::to_string(s.size()) + ") == " + xbase::stringLiteral(s)
                                           : lhs + " == " + xbase::stringLiteral(s));
        break;
      }
      case FieldType::Boolean:
        // A null, or a value that is not a logical one, is sought as .F.
        parts.push_back(name + (std::get_if<bool>(&v) && std::get<bool>(v) ? " = .T." : " = .F."));
        break;
      case FieldType::Date:
      case FieldType::DateTime:
        // Comparing through DTOS ignores the time of a DateTime, and a null finds the rows whose
        // date is blank.
        parts.push_back("DTOS(" + name + ") = " + xbase::stringLiteral(data::IsNull(v) ? std::string(8, ' ') : ValueKeyText(f, v, false)));
        break;
      default: {
        // A null, or a text that is no number, is sought as 0.
        double d = 0;
        if (auto* x = std::get_if<double>(&v)) d = *x;
        else if (auto* n = std::get_if<int64_t>(&v)) d = double(*n);
        else if (auto* c = std::get_if<data::Currency>(&v)) d = c->ToDouble();
        else if (auto* s = std::get_if<std::string>(&v)) d = base::parseNumber(base::trimmed(*s)).value_or(0);
        parts.push_back(name + " = " + base::generalText(d, 15));
        break;
      }
    }
  }
  return Join(parts, " .and. ");
}

// The first record (in the active order) that satisfies the condition and the table's filter;
// 0 when none. The table's own filter is in force again afterwards.
int TZorvTable::FindByQuery(const std::string& condition) {
  auto e = Sel();
  std::string filter = e->sx_DBFilter();
  // The parentheses keep a filter such as A .or. B whole; without them .and. would bind to A alone
  // and rows with B would pass unsearched.
  std::string query = filter.empty() ? condition : "(" + condition + ") .and. (" + filter + ")";
  int r = e->sx_Query(query.c_str());
  int at = r && !e->sx_Eof() ? e->sx_RecNo() : 0;
  // The record number is taken before this, since setting the filter again may move the engine.
  // Callers therefore go to the number themselves, and an empty filter clears the search
  // condition.
  e->sx_Query(filter.c_str());
  MarkStale();
  return at;
}

}  // namespace zorv
