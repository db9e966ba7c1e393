// Parser of FoxPro-dialect SQL statements: SELECT (with joins, grouping, unions and sub-queries),
// INSERT, UPDATE and DELETE. A syntax error names the position and the token.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/ast.h"

namespace zorv::sql {

// One statement; a trailing ";" is allowed. Throws SqlError(Syntax).
Statement parseStatement(std::string_view text);

// A condition given as text on its own (a client's filter): one expression and nothing after it,
// no parameters. Throws SqlError(Syntax).
ExprPtr parseCondition(std::string_view text);

// A whole script of statements separated by ";" (an optional "lparameters ..." line first is
// skipped, as data-server programs start with one).
std::vector<Statement> parseScript(std::string_view text);

// A canonical text of a tree, for tests and logs.
std::string dump(const Expr& e);
std::string dump(const Statement& s);

}  // namespace zorv::sql
