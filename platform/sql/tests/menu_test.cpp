/*
 * Runs two menu queries end to end, from source tables on disk to a finished result table. The
 * fixture builds a small tree and its role rights in a temporary folder, selectToDbf writes under
 * TMP, and the result is compared byte for byte with a stored table. Nothing in the output may
 * therefore depend on the day or folder of the run.
 */
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/sql/engine.h"
#include "platform/sql/tests/fixtures.h"

namespace zorv::sql {
namespace {

using test::fd;

// The two-character tail completes a 38-character braced GUID, exactly the width of the C(38) key
// columns.
std::string g(const char* tail) { return std::string("{00000000-0000-0000-0000-0000000000") + tail + "}"; }

// The expected tables were written by tests/data/make_menu_golden.py from the table layout alone.
class MenuTree : public ::testing::Test {
 protected:
  void SetUp() override {
    test::makeTable(dir_ / "treestct.dbf",
                    {fd("ID", 'C', 38), fd("IDPARENT", 'C', 38), fd("SVRID", 'C', 38), fd("NAME", 'C', 20),
                     fd("TYPERUN", 'N', 3), fd("FUNCNAME", 'C', 38)},
                    {{g("A1"), "0", g("F1"), base::utf8ToCp1251("Документы"), "1", g("C1")},
                     {g("A2"), g("A1"), g("F1"), base::utf8ToCp1251("Счета"), "100", g("C2")},
                     {g("A3"), "0", g("F2"), base::utf8ToCp1251("Отчёты"), "2", ""}},
                    {"ID"});
    // Role E1 is allowed A1 and A3 but has 0 for A2. E2 does allow A2, so a query that ignored the
    // role would let that node through.
    test::makeTable(dir_ / "RolesRight.dbf",
                    {fd("ID", 'C', 38), fd("ID_ROLES", 'C', 38), fd("IDTREENODE", 'C', 38), fd("ALLOWED", 'N', 1)},
                    {{g("B1"), g("E1"), g("A1"), "1"},
                     {g("B2"), g("E1"), g("A2"), "0"},
                     {g("B3"), g("E1"), g("A3"), "1"},
                     {g("B4"), g("E2"), g("A2"), "1"}},
                    {"ID_ROLES"});
    std::filesystem::create_directory(dir_ / "TMP");
  }
  test::TempDir dir_;
};

TEST_F(MenuTree, RoleQueryWritesTheExpectedTable) {
  std::string out = dir_ / "TMP/{6F1C2B9E-0000-0000-0000-000000000001}.is_tmp";
  // Table and column names differ in case from the files and fields created above, so lookup must
  // ignore case.
  std::string sql = "select B.*,A.id as idtr,'0000000' as grantmask from rolesright as A,treestct as B Where "
                    "A.idTreenode==B.id AND A.Allowed<>0 AND A.id_roles=='" + g("E1") + "'";
  std::string error;
  ASSERT_EQ(selectToDbf(dir_.path, sql, out, dir_ / "TMP", &error), 0) << error;
  EXPECT_EQ(test::fileBytes(out), test::fileBytes(ZORV_SQL_TESTDATA "/menu_role.golden"));
}

TEST_F(MenuTree, AllZeroRoleGetsTheWholeTree) {
  std::string out = dir_ / "TMP/all.is_tmp";
  std::string sql = "select *,'{00000000-0000-0000-0000-000000000000}' as idtr,'1111111' as grantmask from treestct ";
  ASSERT_EQ(selectToDbf(dir_.path, sql, out, dir_ / "TMP"), 0);
  EXPECT_EQ(test::fileBytes(out), test::fileBytes(ZORV_SQL_TESTDATA "/menu_all.golden"));
}

TEST_F(MenuTree, FailuresGiveTheFatalCode) {
  std::string error;
  EXPECT_EQ(selectToDbf(dir_.path, "select * from nosuch", dir_ / "TMP/x.is_tmp", dir_ / "TMP", &error), 10000);
  EXPECT_NE(error.find("nosuch"), std::string::npos);
  // The query itself is valid here; the output path outside the data folder is what gets refused.
  EXPECT_EQ(selectToDbf(dir_.path, "select * from treestct", "/tmp/elsewhere.is_tmp", dir_ / "TMP"), 10000);
}

}  // namespace
}  // namespace zorv::sql
