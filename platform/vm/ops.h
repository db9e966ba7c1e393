// Evaluation functions of compiled nodes and statements (set into Ex::f and St::f).
#pragma once
#include "platform/vm/code.h"

namespace zorv::vm::ops {

// Place kinds for assignment, references and compound operators (Ex::b of a place node).
enum Place : int { PLocal, PUpval, PStatic, PMemvar, PVar, PField, PIndex, PSend, PMacro, PAliasField };

Value constant(const Ex&, Frame&);
Value local(const Ex&, Frame&);
Value upval(const Ex&, Frame&);
Value staticVar(const Ex&, Frame&);
Value memvar(const Ex&, Frame&);
Value var(const Ex&, Frame&);
Value field(const Ex&, Frame&);
Value self(const Ex&, Frame&);
Value array(const Ex&, Frame&);
Value index(const Ex&, Frame&);
Value call(const Ex&, Frame&);
Value send(const Ex&, Frame&);
Value superOf(const Ex&, Frame&);    // kids: the receiver; in a method: its class's parent
Value block(const Ex&, Frame&);
Value neg(const Ex&, Frame&);
Value pos(const Ex&, Frame&);
Value add(const Ex&, Frame&);
Value sub(const Ex&, Frame&);
Value mul(const Ex&, Frame&);
Value binary(const Ex&, Frame&);
Value less(const Ex&, Frame&);
Value lessEq(const Ex&, Frame&);
Value greater(const Ex&, Frame&);
Value greaterEq(const Ex&, Frame&);
Value equal(const Ex&, Frame&);
Value andOp(const Ex&, Frame&);
Value orOp(const Ex&, Frame&);
// A long chain of operators: kids[0] the leftmost operand, then one node per operator (a: its
// kind, op: the operator, kids[0]: its right operand), applied in turn.
enum ChainLink : int { LinkOperator, LinkAnd, LinkOr };
Value chain(const Ex&, Frame&);
Value notOp(const Ex&, Frame&);
Value iif(const Ex&, Frame&);
Value list(const Ex&, Frame&);
Value assign(const Ex&, Frame&);     // kids: place, value; op: compound operator or None
Value incdec(const Ex&, Frame&);     // kids: place; a: 1 pre, 0 post; b: 1 dec
Value ref(const Ex&, Frame&);        // kids: place
Value macro(const Ex&, Frame&);
Value aliasField(const Ex&, Frame&);
Value aliasExpr(const Ex&, Frame&);
Value breakCall(const Ex&, Frame&);
Value pcount(const Ex&, Frame&);

Flow expr(const St&, Frame&);
Flow ret(const St&, Frame&);
Flow ifSt(const St&, Frame&);
Flow whileSt(const St&, Frame&);
Flow forSt(const St&, Frame&);
Flow forEach(const St&, Frame&);
Flow exitSt(const St&, Frame&);
Flow loopSt(const St&, Frame&);
Flow sequence(const St&, Frame&);
Flow privateSt(const St&, Frame&);   // a: 1 public; ex: Const name (a = symbol) [init], or
                                     // b = 1: kids: the name's text, [init]
Flow parameters(const St&, Frame&);  // ex: names with symbols

Flow runBody(const std::vector<StPtr>& body, Frame& fr);
bool truth(Frame& fr, const Value& v);
bool truth(Session& s, const Value& v);  // also with no script frame running (calls from C)

}  // namespace zorv::vm::ops
