/*
 * Checks the SQL parser through two views of its result: the text dump of a parsed tree, and the
 * code, position and token carried by a SqlError. Accepted statements are compared with a
 * normalized dump, so grouping and defaults become visible as text. Rejected ones must name the
 * exact place of the fault. Further tests cover parameter order, splitting a script into
 * statements, and a limit on nesting depth.
 */
#include <gtest/gtest.h>

#include "platform/sql/error.h"
#include "platform/sql/parser.h"

namespace zorv::sql {
namespace {

struct ParseCase {
  const char* text;
  const char* tree;
};

// Each dump puts parentheses around binary operations, so precedence can be read from the expected
// text: b+1*2 becomes (B + (1 * 2)).
TEST(SqlParser, StatementsParseToTheirTrees) {
  // Column and function names are dumped in upper case, while table names keep their spelling and
  // get an upper-case alias when none is given. Equivalent spellings meet in one form: # becomes
  // <>, .and. becomes AND, and {^2008-03-05} and {05.03.2008} both become {20080305}, the second
  // read day first. Parameters are numbered from 0 across the statement, and ?m.q loses its prefix
  // to become ?Q#2.
  const ParseCase cases[] = {
      {"select *,RecNo() as _RecNo_ from enttype ", "SELECT *, RECNO() AS _RECNO_ FROM enttype ENTTYPE"},
      {"select *,RecNo() as _RecNo_ from label where lbl_active == .T.",
       "SELECT *, RECNO() AS _RECNO_ FROM label LABEL WHERE (LBL_ACTIVE == .T.)"},
      {"select *,RecNo() as _RecNo_ from SVRGroups where ID_PARENT <> \"0\" order by ORDERBY",
       "SELECT *, RECNO() AS _RECNO_ FROM SVRGroups SVRGROUPS WHERE (ID_PARENT <> '0') ORDER BY ORDERBY"},
      {"select B.*,A.id as idtr,'0000000' as grantmask from rolesright as A,treestct as B Where "
       "A.idTreenode==B.id AND A.Allowed<>0 AND A.id_roles=='{X}'",
       "SELECT B.*, A.ID AS IDTR, '0000000' AS GRANTMASK FROM rolesright A, treestct B WHERE "
       "(((A.IDTREENODE == B.ID) AND (A.ALLOWED <> 0)) AND (A.ID_ROLES == '{X}'))"},
      {"SELECT L.*, T.TypeTune FROM label AS L, branchtune AS T WHERE L.LBL_TUNE = T.GUIDTUNE AND L.lbl_guid=='g'",
       "SELECT L.*, T.TYPETUNE FROM label L, branchtune T WHERE ((L.LBL_TUNE = T.GUIDTUNE) AND (L.LBL_GUID == 'g'))"},
      {"select distinct top 5 a, b+1*2 x from zorv5!t1 inner join t2 on t1.k=t2.k left outer join t3 c on c.k=t1.k",
       "SELECT DISTINCT TOP 5 A, (B + (1 * 2)) AS X FROM zorv5!t1 T1 JOIN t2 T2 ON (T1.K = T2.K) "
       "LEFT JOIN t3 C ON (C.K = T1.K)"},
      {"select dept, count(*), sum(sal), avg(distinct sal), min(sal), max(a, b) from emp group by dept "
       "having count(*) > 1 order by 2 desc, dept",
       "SELECT DEPT, COUNT(*), SUM(SAL), AVG(DISTINCT SAL), MIN(SAL), MAX(A,B) FROM emp EMP GROUP BY DEPT "
       "HAVING (COUNT(*) > 1) ORDER BY 2 DESC, DEPT"},
      {"select a from t union select b from u union all (select c from v) order by 1 into cursor q",
       "SELECT A FROM t T UNION SELECT B FROM u U UNION ALL SELECT C FROM v V ORDER BY 1 INTO CURSOR q"},
      {"select a from t where a in (1,2) and b not in (select b from u where u.c = t.c) and not exists "
       "(select * from w) and c between 1 and 5 and d not like 'x%' and e is not null",
       "SELECT A FROM t T WHERE ((((((A IN (1,2)) AND (B NOT IN (SELECT B FROM u U WHERE (U.C = T.C)))) AND "
       "(NOT EXISTS (SELECT * FROM w W))) AND (C BETWEEN 1 AND 5)) AND (D NOT LIKE 'x%')) AND (E IS NOT NULL))"},
      {"select a from t where !empty(a) .and. .not. b .or. iif(c, 1, 2) = 1 and UPPER(Trim(d)) $ 'AB'",
       "SELECT A FROM t T WHERE (((NOT EMPTY(A)) AND (NOT B)) OR ((IIF(C,1,2) = 1) AND (UPPER(TRIM(D)) $ 'AB')))"},
      {"select a from t where d = {^2008-03-05} or d = {} or d = {05.03.2008} or n = -1.5e2 or s = [it's]",
       "SELECT A FROM t T WHERE (((((D = {20080305}) OR (D = {        })) OR (D = {20080305})) OR (N = (-1.5e2))) "
       "OR (S = 'it's'))"},
      {"select a from t where a = ?p and b = ? and c = ?m.q",
       "SELECT A FROM t T WHERE (((A = ?P#0) AND (B = ?#1)) AND (C = ?Q#2))"},
      {"insert into t (a, b) values (1, 'x')", "INSERT INTO t (A,B) VALUES (1,'x')"},
      {"insert into t select * from u", "INSERT INTO t SELECT * FROM u U"},
      {"update t set a = a + 1, t.b = 'y' where id == ?id", "UPDATE t SET A = (A + 1), B = 'y' WHERE (ID == ?ID#0)"},
      {"delete from t where a < 3;", "DELETE FROM t WHERE (A < 3)"},
      {"select a;\r\n  from t && comment\r\n where a#1", "SELECT A FROM t T WHERE (A <> 1)"},
      {"select (select max(x) from u) as m from t", "SELECT (SELECT MAX(X) FROM u U) AS M FROM t T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dump(parseStatement(c.text)), c.tree);
  }
}

// The list index is the number shown after # in a dump. An unnamed ? keeps its slot as an empty
// string, so later parameters do not shift.
TEST(SqlParser, ParametersAreListedInOrder) {
  Statement s = parseStatement("update t set a = ?x where b = ? and c in (?y, ?)");
  EXPECT_EQ(s.params, (std::vector<std::string>{"X", "", "Y", ""}));
}

TEST(SqlParser, ScriptSkipsTheParameterLineAndSplitsStatements) {
  // Here a semicolon before a line break ends the statement, whereas "select a;" followed by "from
  // t" in the table above reads on as one statement.
  auto list = parseScript("lparameters bQueryInfo as Boolean\r\nselect * from t where a = \"x\";\r\n"
                          "select b from u;\r\n");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(dump(list[1]), "SELECT B FROM u U");
}

struct ErrorCase {
  const char* text;
  int position;
  const char* token;
};

TEST(SqlParser, SyntaxErrorsNamePositionAndToken) {
  // Positions count from 1, and a missing ending is reported one past the last character: "select
  // a from" has 13, so 14. An unclosed string is reported where it opens. In "select a frm t" the
  // word frm is taken as an alias, so the fault lands on t. A value count that does not match the
  // column list is noticed only at the end of the statement.
  const ErrorCase cases[] = {
      {"select from t", 8, "from"},
      {"select a from", 14, "конец запроса"},
      {"select a frm t", 14, "t"},
      {"select a from t where", 22, "конец запроса"},
      {"select a from t where a = 'x", 27, "'x"},
      {"select a from t where a = (1", 29, "конец запроса"},
      {"selec a from t", 1, "selec"},
      {"select a from t order a", 23, "a"},
      {"select a from t where a in 1", 28, "1"},
      {"insert into t (a,b) values (1)", 31, "конец запроса"},
      {"update t a = 1", 10, "a"},
      {"select a from t into x", 22, "x"},
      {"select a from t where d = {^2008-02-30}", 27, "{^2008-02-30}"},
      {"select a @ from t", 10, "@"},
      {"select sum(*) from t", 12, "*"},
      {"select top 0 a from t", 12, "0"},
      {"select a from t; select b from u", 18, "select"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseStatement(c.text);
      // Without this a statement that parsed by mistake would pass, since the checks sit in the
      // catch block.
      ADD_FAILURE() << "no error";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.code(), ErrorCode::Syntax);
      EXPECT_EQ(e.position(), c.position);
      // The expected token goes through sqlText first, because the end-of-query token is Russian
      // text and must match the form the error carries.
      EXPECT_EQ(e.token(), sqlText(c.token));
      EXPECT_NE(std::string(e.what()).find(sqlText("позиции ") + std::to_string(c.position)), std::string::npos) << e.what();
    }
  }
}

// Unlimited recursion would overflow the stack and take the whole test program down, so the parser
// must stop with a SqlError first.
TEST(SqlParser, DeepNestingIsRefusedNotACrash) {
  std::string text = "select a from t where " + std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_THROW(parseStatement(text), SqlError);
  // Prefix operators nest without any parentheses, so a limit that counted only brackets would
  // miss this.
  std::string nots = "select a from t where " + std::string(5000, '!') + "a";
  EXPECT_THROW(parseStatement(nots), SqlError);
}

}  // namespace
}  // namespace zorv::sql
