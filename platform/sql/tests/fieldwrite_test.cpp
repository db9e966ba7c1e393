// The three writers of field values (REPLACE in a script, SQL UPDATE, sx_Replace) share one set
// of rules: a number is stored as STR shows it, and each writer refuses the same values.
#include <gtest/gtest.h>

#include <functional>

#include "platform/dbf/dbf.h"
#include "platform/dbf/sde61.h"
#include "platform/sql/engine.h"
#include "platform/sql/error.h"
#include "platform/sql/tests/fixtures.h"
#include "platform/vm/vm.h"
#include "platform/xbase/format.h"

namespace zorv::sql {
namespace {

using test::fd;
using xbase::Value;

// REPLACE names its field in the script text, so each field under test needs a function of its
// own. First leaves the table's first record current and locked in a shared work area, and
// DBCLOSEALL lets go of the file before the test reads it back.
const char* kWriters = R"prg(
STATIC FUNCTION First(cTable)
  USE (cTable) ALIAS T NEW SHARED
  GO TOP
  RLOCK()
RETURN NIL

FUNCTION PutWhole(cTable, x)
  First(cTable)
  REPLACE WHOLE WITH x
  DBCLOSEALL()
RETURN NIL

FUNCTION PutCents(cTable, x)
  First(cTable)
  REPLACE CENTS WITH x
  DBCLOSEALL()
RETURN NIL

FUNCTION PutName(cTable, x)
  First(cTable)
  REPLACE NAME WITH x
  DBCLOSEALL()
RETURN NIL
)prg";

// Writes `v` into `field` of the first record; false when the writer refused it.
using Writer = std::function<bool(const std::string& table, const std::string& field, const Value& v)>;

// Runs one of the kWriters functions, so that module must be compiled first. A field other than
// WHOLE or CENTS goes to PutName; a new column needs its own function and a branch here.
bool replaceInScript(const std::string& table, const std::string& field, const Value& v) {
  const char* fn = field == "WHOLE" ? "PutWhole" : field == "CENTS" ? "PutCents" : "PutName";
  vm::Session s;
  try {
    s.call(fn, {Value::string(table), v});
    return true;
  } catch (const vm::XbError& e) {
    // A refusal counts only if its message names the field.
    EXPECT_NE(e.info().description.find(field), std::string::npos) << e.info().description;
    return false;
  }
}

// The folder comes from the path but the table name is fixed, so the file must be t.dbf. With no
// WHERE the statement touches every row, which is why the table holds just one.
bool sqlUpdate(const std::string& table, const std::string& field, const Value& v) {
  auto db = Database::open(table.substr(0, table.rfind('/')));
  Params p;
  p.positional.push_back(v);
  try {
    // The value travels as a parameter, so no SQL literal can round or reformat it first.
    execute(*db, "update t set " + field + " = ?", p);
    return true;
  } catch (const SqlError& e) {
    EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
    return false;
  }
}

bool sxReplace(const std::string& table, const std::string& field, const Value& v) {
  if (v.isNil()) return false;  // the calls have no NULL to give
  int area = sx_UseEx(table.c_str(), "T", SX_SHARED, SX_CDX, 0);
  EXPECT_GT(area, 0) << sx_LastError();
  sx_GoTop();
  sx_Rlock(sx_RecNo());
  // Both buffers are locals because sx_Replace takes a pointer to the value, and they must outlive
  // the call.
  double d = v.isNumeric() ? v.asDouble() : 0;
  std::string text = v.isString() ? std::string(v.str()) : std::string();
  int ok = v.isNumeric() ? sx_Replace(field.c_str(), SX_R_DOUBLE, &d) : sx_Replace(field.c_str(), SX_R_CHAR, text.c_str());
  if (!ok) {
    EXPECT_NE(std::string(sx_LastError()).find(field), std::string::npos) << sx_LastError();
  }
  // Runs after a refusal too, so a half-made change would reach the file and show up in the byte
  // comparison.
  sx_Commit();
  sx_Close();
  return ok == 1;
}

TEST(FieldWrites, EveryWriterStoresNumbersAsStrShowsThemAndRefusesTheSameValues) {
  // WHOLE is five characters wide: 99999 fills it and 123456 needs six. -9999.5 is refused because
  // it rounds to -10000, also six characters.
  struct Case {
    const char* field;
    Value value;
    bool stored;
  } cases[] = {
      {"WHOLE", Value::number(2.5, 1), true},       {"WHOLE", Value::number(-2.5, 1), true},
      {"CENTS", Value::number(2.675, 3), true},     {"CENTS", Value::number(0.125, 3), true},
      {"CENTS", Value::number(1.15 * 3, 2), true},  {"WHOLE", Value::integer(99999), true},
      {"WHOLE", Value::integer(123456), false},     {"WHOLE", Value::number(-9999.5, 1), false},
      {"WHOLE", Value::string("x"), false},         {"NAME", Value(), false},
      {"NAME", Value::integer(1), false},
  };
  ASSERT_NO_THROW(vm::Vm::instance().compileModule("writers.prg", kWriters));
  const std::pair<const char*, Writer> writers[] = {
      {"REPLACE", replaceInScript}, {"UPDATE", sqlUpdate}, {"sx_Replace", sxReplace}};
  for (const auto& [writerName, write] : writers) {
    for (const Case& c : cases) {
      // A new table for each writer and case keeps one write from hiding another.
      test::TempDir dir;
      std::string table = dir / "t.dbf";
      test::makeTable(table, {fd("WHOLE", 'N', 5), fd("CENTS", 'N', 10, 2), fd("NAME", 'C', 5)}, {{"1", "1", "n"}});
      // The bytes are copied out because the handle closes with the block, before the writer opens
      // the table.
      std::string before;
      {
        auto t = dbf::Table::open(table);
        before.assign(t->record(), size_t(t->recordSize()));
      }
      bool stored = write(table, c.field, c.value);
      auto t = dbf::Table::open(table);
      int i = t->fieldIndex(c.field);
      std::string what = std::string(writerName) + " " + c.field + " " + xbase::strValue(c.value.isNil() ? Value::integer(0) : c.value);
      EXPECT_EQ(stored, c.stored) << what;
      if (c.stored) {
        const dbf::FieldInfo& f = t->field(i);
        // Formatting with the field's own width and decimals makes the padding part of the check.
        EXPECT_EQ(t->rawField(i), xbase::strValue(c.value, f.width, f.decimals)) << what;
      } else {
        // Comparing the whole record also catches changes to neighbouring fields.
        EXPECT_EQ(std::string(t->record(), size_t(t->recordSize())), before) << what << ": the record changed";
      }
    }
  }
}

}  // namespace
}  // namespace zorv::sql
