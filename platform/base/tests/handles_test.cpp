/*
 * Follows entries of a HandleTable from add to remove, checking that an id is honoured only while
 * its entry lives and only for the right kind.
 */
#include "platform/base/handles.h"

#include <gtest/gtest.h>

#include <string>

using namespace zorv::base;

TEST(HandleTable, IdsAreCheckedForLivenessAndKind) {
  HandleTable<std::string> table;
  auto form = table.add(std::make_shared<std::string>("form"), 1);
  auto query = table.add(std::make_shared<std::string>("query"), 2);
  EXPECT_NE(form, 0u);
  EXPECT_NE(form, query);
  struct Case {
    HandleTable<std::string>::Id id;
    int kind;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {form, 1, "form"}, {form, -1, "form"}, {form, 2, nullptr}, {query, 2, "query"}, {0, -1, nullptr}, {999, -1, nullptr},
  };
  // Kind -1 skips the kind check, but an unknown id such as 999 is still refused.
  for (const auto& c : cases) {
    auto p = table.get(c.id, c.kind);
    if (c.expected)
      EXPECT_EQ(p ? *p : "", c.expected);
    else
      EXPECT_EQ(p, nullptr) << c.id << " " << c.kind;
  }
  EXPECT_EQ(table.kindOf(query), 2);
  // The object itself is returned, so it stays usable after its id is dead.
  auto removed = table.remove(form);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, "form");
  EXPECT_FALSE(table.contains(form));
  EXPECT_EQ(table.get(form), nullptr);
  EXPECT_EQ(table.remove(form), nullptr);
  EXPECT_EQ(table.kindOf(form), -1);
  // A freed id is not handed out again at once.
  auto next = table.add(std::make_shared<std::string>("next"), 1);
  // Otherwise a stale id would reach the new object.
  EXPECT_NE(next, form);
  EXPECT_EQ(table.size(), 2u);
}
