// The search expression: values in xBase form and names replaced as whole identifiers outside
// literals; the drop-down list items of a ColumnTune text.
#include <gtest/gtest.h>

#include "platform/data/format.h"
#include "program/forms/SearchExpression.h"
#include "program/forms/fGridSearchVariant.h"

namespace zorv::testing {
namespace {

// Checks how a search expression is put together: typed values become xBase literals, and
// BuildSearchExpression then sets them in place of field names in a template. The cases are plain
// calls compared with the expected text; those for numbers and dates also depend on the shared
// format settings. The last tests cover padding and the reading of drop-down lists.
TEST(SearchExpression, ATemplateChangesOnlyTheWholeNamesOfItsFields) {
  struct Case {
    const char* templ;
    std::vector<FieldReplacement> replacements;
    const char* expected;
  } cases[] = {
      {"code+code2", {{"CODE", "'1'"}}, "'1'+CODE2"},
      {"CODE2+CODE", {{"code", "\"A\""}, {"CODE2", "7"}}, "7+\"A\""},
      // Names inside literals, functions, aliases and methods are no fields.
      {"CODE+'CODE'+[CODE]+CODE()+A->CODE", {{"CODE", "X"}}, "X+'CODE'+[CODE]+CODE()+A->CODE"},
      // A value is never searched again.
      {"NAME+CODE", {{"NAME", "CODE"}, {"CODE", "1"}}, "CODE+1"},
      // Drop-down lists match as written against the upper-cased template.
      {"kind", {{"kind", "1", true}}, "KIND"},
      {"kind", {{"KIND", "1", true}}, "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildSearchExpression(c.templ, c.replacements), c.expected) << c.templ;
}

TEST(SearchExpression, ValuesBecomeOneLiteralEach) {
  // The value is upper-cased and filled with blanks to the given width: 6 characters and 2 blanks
  // make 8. Double quotes are the first choice, single quotes serve a value holding double ones,
  // and brackets one holding both.
  EXPECT_EQ(TextValueLiteral("o'neil", 8), "\"O'NEIL  \"");
  EXPECT_EQ(TextValueLiteral("say \"hi\"*", 20), "'SAY \"HI\"'");
  std::string both = TextValueLiteral("'\"", 2);
  EXPECT_EQ(both, "['\"]");
  // Whatever the value holds, the expression keeps one literal in its place.
  EXPECT_EQ(BuildSearchExpression("NAME", {{"NAME", TextValueLiteral("x\"+CODE+\"", 0)}}), "'X\"+CODE+\"'");
  EXPECT_EQ(TextValueLiteral("   ", 6), "\"\"");
  // A trailing asterisk is dropped and also switches the padding off, so two letters stay two
  // letters although the width is 6.
  EXPECT_EQ(TextValueLiteral("ab*", 6), "\"AB\"");
  EXPECT_EQ(TextValueLiteral("ab", 4), "\"AB  \"");
}

TEST(SearchExpression, NumbersDatesAndBooleans) {
  // The settings are shared by the whole program, so they are saved here and must be put back at
  // the end.
  data::FormatSettings saved = data::DefaultFormatSettings();
  data::DefaultFormatSettings().decimalSeparator = ',';
  data::DefaultFormatSettings().thousandSeparator = ' ';
  data::DefaultFormatSettings().dateSeparator = '.';
  EXPECT_EQ(NumberValueLiteral(""), "0");
  EXPECT_EQ(NumberValueLiteral("  "), "0");
  // The thousands blank is removed and the decimal comma becomes a point.
  EXPECT_EQ(NumberValueLiteral("1 234,50"), "1234.50");
  EXPECT_EQ(NumberValueLiteral("-7"), "-7");
  // Input that is not one whole number throws, so "1)+(2" cannot enter the expression as
  // operators.
  for (const char* bad : {"1)+(2", "1,2,3", "abc", "-"}) EXPECT_THROW(NumberValueLiteral(bad), std::runtime_error) << bad;
  // The order day, month, year is kept and just the separators change to slashes.
  EXPECT_EQ(DateValueLiteral("05.01.2024"), "CTOD(\"05/01/2024\")");
  EXPECT_EQ(BooleanValueLiteral(true), ".T.");
  EXPECT_EQ(BooleanValueLiteral(false), ".F.");
  data::DefaultFormatSettings() = saved;
}

TEST(SearchExpression, PadLeft) {
  EXPECT_EQ(PadLeft("12", 6, '0'), "000012");
  EXPECT_EQ(PadLeft("123456", 6, '0'), "123456");
  // Text longer than the width is returned whole, not cut.
  EXPECT_EQ(PadLeft("1234567", 6, '0'), "1234567");
  EXPECT_EQ(PadLeft("", 3, ' '), "   ");
}

TEST(SearchExpression, ColumnTuneLists) {
  // A tab separates value from caption, and blanks after a semicolon are skipped. An empty value
  // becomes the text NULL and a quoted one loses its quotes; both carry kNoNumberEntry in place of
  // a number.
  ComboListItems tabbed = ParseColumnTuneList("1\tRetail;  2\tWholesale;\tNone;'x'\tQuoted;\"y\"\tDouble");
  ASSERT_EQ(tabbed.captions, (std::vector<std::string>{"Retail", "Wholesale", "None", "Quoted", "Double"}));
  ASSERT_EQ(tabbed.entries.size(), 5u);
  EXPECT_EQ(tabbed.entries[0].value, 1);
  EXPECT_EQ(tabbed.entries[1].value, 2);
  EXPECT_EQ(tabbed.entries[2].value, kNoNumberEntry);
  EXPECT_EQ(tabbed.entries[2].text, "NULL");
  EXPECT_EQ(tabbed.entries[3].value, kNoNumberEntry);
  EXPECT_EQ(tabbed.entries[3].text, "x");
  EXPECT_EQ(tabbed.entries[4].text, "y");

  ComboListItems plain = ParseColumnTuneList("Ivanov;  Petrov");
  EXPECT_EQ(plain.captions, (std::vector<std::string>{"Ivanov", "Petrov"}));
  // Without tabs the items are captions alone and entries stays empty, so it must not be indexed
  // by a caption's position.
  EXPECT_TRUE(plain.entries.empty());
}

}  // namespace
}  // namespace zorv::testing
