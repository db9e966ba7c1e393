// Parameters: typed values, the Bound flag, and copying between lists.
#include <gtest/gtest.h>

#include "platform/base/dates.h"
#include "platform/data/params.h"

namespace zorv::data {
namespace {

TEST(Params, ValuesTypesAndBound) {
  Params ps;
  Param& p = ps.CreateParam(FieldType::Unknown, "CODE", ParamKind::Input);
  EXPECT_TRUE(p.IsNull());
  EXPECT_FALSE(p.Bound);
  // Each step below works on the state the one before it left: the Integer type set here is what
  // SetAsString then replaces, and the last checks need the Date type.
  p.SetValue(int64_t(42));  // an unknown type takes the value's
  EXPECT_EQ(p.DataType, FieldType::Integer);
  EXPECT_TRUE(p.Bound);
  EXPECT_EQ(p.AsString(), "42");
  EXPECT_DOUBLE_EQ(p.AsFloat(), 42.0);
  p.SetAsString("12.5");
  EXPECT_EQ(p.DataType, FieldType::String);
  EXPECT_DOUBLE_EQ(p.AsFloat(), 12.5);
  // The text "12.5" converts to a number but not to a boolean, so the read throws instead of
  // falling back to false.
  EXPECT_THROW(p.AsBoolean(), FieldError);
  p.SetAsDate(Date{base::julianFromYmd(2024, 3, 5)});
  // A date read as a date-time gets 0 milliseconds, that is, midnight of the same day.
  EXPECT_EQ(p.AsDateTime(), (DateTime{base::julianFromYmd(2024, 3, 5), 0}));
  // Clear drops the value but keeps the type and Bound, so a bound null stays distinct from a
  // parameter that was never set.
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  EXPECT_TRUE(p.Bound);
  EXPECT_EQ(p.DataType, FieldType::Date);

  // Comparing addresses proves that the lookup ignores case and returns the list's own element,
  // not a copy.
  EXPECT_EQ(&ps.ParamByName("code"), &p);
  try {
    ps.ParamByName("NOPE");
    ADD_FAILURE();
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'NOPE' not found");
  }
}

TEST(Params, AssignFieldValueTakesTheFieldsType) {
  Field f(FieldType::Currency, "PRICE");
  Param p("P");
  // The field supplies the type and the second argument the value; 1.25 is 12500 units of
  // Currency, so nothing is lost.
  p.AssignFieldValue(f, Currency::FromDouble(1.25));
  EXPECT_EQ(p.DataType, FieldType::Currency);
  EXPECT_TRUE(p.Bound);
  EXPECT_DOUBLE_EQ(p.AsFloat(), 1.25);
}

TEST(Params, AssignValuesCopiesByNameOnly) {
  Params mine, theirs;
  mine.CreateParam(FieldType::Unknown, "A", ParamKind::Input);
  mine.CreateParam(FieldType::Integer, "B", ParamKind::Output).SetAsInteger(7);
  theirs.CreateParam(FieldType::Unknown, "a", ParamKind::Unknown).SetAsString("x");
  theirs[0].NativeText = "fld";
  theirs.CreateParam(FieldType::Unknown, "C", ParamKind::Input).SetAsInteger(9);
  // "a" matches "A" whatever the case; B has no counterpart and keeps 7, and C is not added, so
  // the count stays 2.
  mine.AssignValues(theirs);
  ASSERT_EQ(mine.Count(), 2);
  EXPECT_EQ(mine[0].AsString(), "x");
  EXPECT_EQ(mine[0].Kind, ParamKind::Input);  // an unknown kind does not overwrite
  EXPECT_EQ(mine[0].NativeText, "fld");
  EXPECT_EQ(mine[1].AsInteger(), 7);
  EXPECT_EQ(mine.FindParam("C"), nullptr);

  // A copied list owns its parameters: setting 8 in the copy must leave 7 here.
  Params copy = mine;
  copy[1].SetAsInteger(8);
  EXPECT_EQ(mine[1].AsInteger(), 7);
  EXPECT_EQ(copy[1].Kind, ParamKind::Output);
}

}  // namespace
}  // namespace zorv::data
