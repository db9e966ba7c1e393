// The enterprise's user menu (userbdll.txt): the lines that pass and those that are skipped, the
// CrtRun block that no quote in a field can change, and the merge into the tree window's two
// tables, twice without a second node.
#include <gtest/gtest.h>

#include "demo/dbfwrite.h"
#include "platform/base/codepage.h"
#include "platform/base/tests/tempdir.h"
#include "platform/ui/numbers.h"
#include "platform/xbase/context.h"
#include "platform/xbase/parser.h"
#include "shell/core/UserMenu.h"
#include "shell/database/ZrvEnv.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"

namespace zorv {
namespace {

// Semicolon-separated text goes through ParseUserMenu, the block text that CrtRunBlock builds is
// parsed back into a syntax tree, and parsed entries are merged into two DBF tables by
// MergeUserMenu. The first two tests work on strings alone. The merge fixture writes one existing
// group and an empty tree table into a temporary folder, and the results are read back by scanning
// the rows. Both merges of the last test run on the same tables, so the second depends on what the
// first left there.
const std::string kRoot = "{00000000-0000-0000-0000-000000000000}";

// The notes beside the cases count fields from zero: 0 path, 1 caption, 2 name, 3 second
// parameter, 4 run flag. The flag is read as a number, so "1" and "01" both give type 101, "0"
// gives 100, and "2" drops the line.
TEST(ShellUserMenu, LinesThatPassAndLinesThatAreSkipped) {
  struct Case {
    std::string line;
    bool taken;
    int typeRun;
  } cases[] = {
      {W("Торговля\\Склад;Привет;TreeHello;x;0"), true, 100},
      {W("Торговля\\Склад\\Отчёты;Остатки;Remains;frmRemains;1"), true, 101},
      {W("Торговля\\Склад;Остатки;Remains;frmRemains;01"), true, 101},
      {W("Торговля\\Склад;Остатки;Remains;frmRemains;2"), false, 0},
      {W("Торговля\\Склад;Остатки;Remains; ;0"), false, 0},           // field 3 blank
      {W("Торговля\\Склад; ;Remains;x;0"), false, 0},                 // no caption
      {W("Торговля\\Склад;Остатки;Bad Name;x;0"), false, 0},          // field 2 is no identifier
      {W("Торговля\\Склад;Остатки;Quit();x;0"), false, 0},
      {W("Торговля;Остатки;Remains;x;0"), false, 0},                  // one part of a path
      {W("Торговля\\\\Склад;Остатки;Remains;x;0"), false, 0},         // an empty part
      {W("*Торговля\\Склад;Остатки;Remains;x;0"), false, 0},          // a comment
      {W("Торговля\\Склад;Остатки;Remains;0"), false, 0},             // four fields
      {W("Торговля\\Склад;Остатки;Remains;x;0;extra"), false, 0},     // six
  };
  for (const Case& c : cases) {
    auto entries = ParseUserMenu(c.line + "\r\n");
    // The size is asserted because entries[0] is read below; a skipped line must give an empty
    // list.
    ASSERT_EQ(entries.size(), c.taken ? 1u : 0u) << base::cp1251ToUtf8(c.line);
    if (!c.taken) continue;
    EXPECT_EQ(entries[0].typeRun, c.typeRun);
    // Type 100 carries the bare name, such as TreeHello. Type 101 carries a block, with field 3
    // passed before field 2: CrtRunBlock("frmRemains", "Remains").
    EXPECT_EQ(entries[0].params, c.typeRun == 100 ? entries[0].name : CrtRunBlock(entries[0].second, entries[0].name));
  }
  // Reading stops at the first empty line.
  auto two = ParseUserMenu(W("А\\Б;Один;One;x;0\r\n\r\nА\\Б;Два;Two;x;0\r\n"));
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].caption, W("Один"));
  // This text has no line end, so the last line must be accepted without one.
  auto path = ParseUserMenu(W("А\\Б\\В\\Г;Лист;Leaf;x;0"));
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0].path, (std::vector<std::string>{W("А"), W("Б"), W("В"), W("Г")}));
}

TEST(ShellUserMenu, QuotesInFieldsCannotChangeTheCrtRunBlock) {
  // Each text holds characters that could close a string or the block early; the third mixes both
  // quote kinds, so neither kind alone could enclose it.
  const std::string hostile[] = {"x'),Quit(),('", "a\"b", "it's \"both\"", "]]x[[", "} || Quit() {|"};
  for (const std::string& second : hostile) {
    std::string block = CrtRunBlock(second, "Module1");
    xbase::Resolver resolver;
    xbase::NodePtr node = xbase::parseText(block, resolver);
    ASSERT_EQ(node->kind, xbase::NodeKind::Block) << block;
    // An injected Quit() that became an expression of its own would show up here as a second child
    // of the block.
    ASSERT_EQ(node->kids.size(), 1u) << block;
    const xbase::Node& call = *node->kids[0];
    ASSERT_EQ(call.kind, xbase::NodeKind::Call) << block;
    EXPECT_TRUE(base::equalNoCase1251(call.name, "CrtRun"));
    // A field that broke out of its literal could add arguments, so the count is fixed at seven
    // before any is read.
    ASSERT_EQ(call.kids.size(), 7u) << block;
    ASSERT_TRUE(call.kids[0] && call.kids[0]->value.isString()) << block;
    // Comparing the parsed value with the input shows that quoting loses nothing as well as adding
    // nothing.
    EXPECT_EQ(call.kids[0]->value.str(), second);
    EXPECT_EQ(call.kids[1]->value.str(), "Module1");
  }
}

class ShellUserMenuMerge : public ::testing::Test {
protected:
  void SetUp() override {
    env.SetDeleted(true);
    // The only group has the name of the first path part used below, so the merge has to find it
    // rather than add it.
    demo::writeDbf(dir / "svrgroups.dbf",
                   {{"ID_GROUP", 'C', 38}, {"ID_PARENT", 'C', 38}, {"NAME_GROUP", 'C', 60}, {"ORDERBY", 'N', 11},
                    {"ISGROUP", 'N', 1}},
                   {{"{00000000-0000-0000-0000-0000000000A1}", kRoot, W("Торговля"), "3", "1"}});
    demo::writeDbf(dir / "treestct.dbf",
                   {{"ID", 'C', 38}, {"IDPARENT", 'C', 38}, {"SVRID", 'C', 38}, {"FUNCNAME", 'C', 38},
                    {"PARAMS", 'C', 100}, {"MODULENAME", 'C', 60}, {"TYPERUN", 'N', 3}, {"MODALRUN", 'L', 1},
                    {"CAPTION", 'C', 60}, {"ISTERMINAL", 'N', 1}, {"ALLOWED", 'N', 1}, {"ORDERBY", 'N', 11}},
                   {});
    groups.SetTableName(dir / "svrgroups.dbf");
    groups.Open();
    tree.SetTableName(dir / "treestct.dbf");
    tree.SetExclusive(true);  // as the login opens the server's copy
    tree.Open();
    tree.AddIndex("IDX_PARENT", "IDPARENT;ORDERBY");
    tree.AddIndex("IDX_SVRID", "SVRID");
    tree.SetIndexName("IDX_PARENT");
  }
  // Counts the rows visible under the current order and filter, and leaves the table at its end.
  int Count(TZorvTable& t) {
    int n = 0;
    for (t.First(); !t.Eof(); t.Next()) ++n;
    return n;
  }
  std::string Field(TZorvTable& t, const char* key, const std::string& value, const char* field) {
    for (t.First(); !t.Eof(); t.Next())
      if (std::string(ui::trimBlanks(t.FieldByName(key).AsString())) == value)
        return std::string(ui::trimBlanks(t.FieldByName(field).AsString()));
    return "<none>";
  }
  // Members are destroyed in reverse order, so the tables go before env and before the folder
  // object their files belong to.
  base::testing::TempDir dir;
  TZrvEnv env;
  TZorvTable groups, tree;
};

TEST_F(ShellUserMenuMerge, MergedTwiceWithoutASecondNodeAndTheTablesKeepTheirState) {
  auto first = ParseUserMenu(W("Торговля\\Склад\\Отчёты;Остатки;Remains;frm'Rem\"ains;1\r\n"
                               "Торговля\\Склад;Привет;TreeHello;x;0\r\n"));
  ASSERT_EQ(first.size(), 2u);
  std::vector<std::string> captions;
  // Both entries share the first two path parts, so groups grows from 1 row to 2, not 3. Deeper
  // parts and the tasks become rows of tree.
  MergeUserMenu(groups, tree, first, &captions);
  EXPECT_EQ(Count(groups), 2) << "the existing group is found, the subsystem added";
  EXPECT_EQ(Count(tree), 3) << "a folder and two tasks";
  std::string subsystem = Field(groups, "NAME_GROUP", W("Склад"), "ID_GROUP");
  EXPECT_EQ(Field(groups, "NAME_GROUP", W("Склад"), "ID_PARENT"), "{00000000-0000-0000-0000-0000000000A1}");
  // The new subsystem gets 1 although the table already holds a 3: that number belongs to its
  // parent, one level up.
  EXPECT_EQ(Field(groups, "NAME_GROUP", W("Склад"), "ORDERBY"), "1");
  std::string folder = Field(tree, "CAPTION", W("Отчёты"), "ID");
  // The link crosses tables: a top folder's IDPARENT is an ID from groups, while a task inside the
  // folder points to a row of tree.
  EXPECT_EQ(Field(tree, "CAPTION", W("Отчёты"), "IDPARENT"), subsystem);
  EXPECT_EQ(Field(tree, "CAPTION", W("Остатки"), "IDPARENT"), folder);
  EXPECT_EQ(Field(tree, "CAPTION", W("Остатки"), "TYPERUN"), "101");
  EXPECT_EQ(Field(tree, "CAPTION", W("Остатки"), "PARAMS"), CrtRunBlock("frm'Rem\"ains", "Remains"));
  EXPECT_EQ(Field(tree, "CAPTION", W("Привет"), "PARAMS"), "TreeHello");
  EXPECT_EQ(Field(tree, "CAPTION", W("Привет"), "ISTERMINAL"), "1");
  // Two tasks were added but only the type 101 one is listed, as its ID, the subsystem, a dash and
  // the caption, without the folder.
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0], Field(tree, "CAPTION", W("Остатки"), "ID") + W("Склад") + "-" + W("Остатки"));

  // Again, with another text for an existing task: nothing new, and the task keeps its own.
  tree.SetIndexName("IDX_SVRID");
  auto again = ParseUserMenu(W("Торговля\\Склад\\Отчёты;Остатки;Other;y;0\r\nТорговля\\Склад;Привет;TreeHello;x;0\r\n"));
  // The name, parameter and flag of the first task now differ, yet its caption under the same path
  // is enough to match it. The caption list is optional, hence the null.
  MergeUserMenu(groups, tree, again, nullptr);
  EXPECT_EQ(Count(groups), 2);
  EXPECT_EQ(Count(tree), 3);
  EXPECT_EQ(Field(tree, "CAPTION", W("Остатки"), "TYPERUN"), "101");
  // SetUp leaves IDX_PARENT active, so the switch to IDX_SVRID before this merge makes a restored
  // order distinguishable from the default.
  EXPECT_EQ(tree.IndexName(), "IDX_SVRID") << "the order the merge found is given back";
  EXPECT_FALSE(tree.Filtered());
}

}  // namespace
}  // namespace zorv
