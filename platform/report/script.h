// The report script language: statements separated by ";", begin ... end, := to variables and
// properties, if ... then ... else, while ... do, for ... := ... to|downto ... do, repeat ... until,
// calls of functions and of object methods. Compiled once a text; run against a ScriptHost.
// Scripts reach only the report, its objects and the function libraries: nothing of files,
// processes or libraries.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/report/expr.h"

namespace zorv::report {

struct Statement;
using StatementPtr = std::shared_ptr<const Statement>;

struct Statement {
  enum class Kind : uint8_t { Block, Assign, Call, If, While, For, Repeat };
  Kind kind = Kind::Block;
  ExprPtr target;                 // Assign: the name assigned; For: the loop variable
  ExprPtr expr;                   // Assign: the value; Call: the call; If, While, Repeat: the condition; For: from
  ExprPtr limit;                  // For: to
  bool downTo = false;            // For
  std::vector<StatementPtr> body;  // Block, Repeat: the statements; If: then [, else]; While, For: the body
  int line = 1, column = 1;
};

// Raises ExprError with the line and column of a syntax error.
StatementPtr CompileScript(const std::vector<std::string>& lines);

class ScriptHost : public ExprHost {
public:
  // `target` is a name node; dotted names are object properties, others variables.
  virtual void Assign(const ExprNode& target, const Value& value) = 0;
};

// Runs a compiled script. An error names the line it happened on.
void RunScript(const Statement& script, ScriptHost& host);

}  // namespace zorv::report
