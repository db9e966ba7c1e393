/*
 * Keeps a parameter's Bound flag and its entry in ParamExpressions in step, and evaluates the
 * stored expressions through a report engine. An expression counts only while the parameter is
 * bound, and names match without regard to case. Evaluation borrows the shared current state of
 * the reports and puts page, band and view back after a normal run.
 */
#include "shell/reports/frParamsObject.h"

#include <algorithm>
#include <memory>

#include "platform/base/codepage.h"
#include "platform/data/params.h"
#include "platform/report/engine.h"
#include "platform/report/report.h"

namespace zorv {

namespace {

// The returned predicate holds the parameter by reference and must not outlive it.
auto NamedLike(const data::Param& param) {
  return [&param](const auto& entry) { return base::equalNoCase1251(entry.first, param.Name()); };
}

}  // namespace

void TfrParamsObject::SetTakesExpression(data::Param& param, bool fromExpression) {
  // The old value is dropped in either direction, but an expression already stored is kept when
  // the parameter is set to take one again.
  param.Clear();
  param.Bound = fromExpression;
  auto it = std::find_if(ParamExpressions.begin(), ParamExpressions.end(), NamedLike(param));
  if (fromExpression && it == ParamExpressions.end()) ParamExpressions.emplace_back(param.Name(), std::string());
  else if (!fromExpression && it != ParamExpressions.end()) ParamExpressions.erase(it);
}

bool TfrParamsObject::TakesExpression(const data::Param& param) const {
  return param.Bound && std::any_of(ParamExpressions.begin(), ParamExpressions.end(), NamedLike(param));
}

std::string TfrParamsObject::ParamExpression(const data::Param& param) const {
  if (!param.Bound) return {};
  auto it = std::find_if(ParamExpressions.begin(), ParamExpressions.end(), NamedLike(param));
  return it == ParamExpressions.end() ? std::string() : it->second;
}

void TfrParamsObject::SetParamExpression(const data::Param& param, const std::string& expression) {
  if (!param.Bound) return;
  auto it = std::find_if(ParamExpressions.begin(), ParamExpressions.end(), NamedLike(param));
  if (it != ParamExpressions.end()) it->second = expression;
  else ParamExpressions.emplace_back(param.Name(), expression);
}

void TfrParamsObject::EvaluateParamExpressions(report::TfrView& object, data::Params& params, const AssignParam& assign) {
  report::TfrReport* owner = object.Report();
  if (!owner || ParamExpressions.empty()) return;
  report::CurrentState& current = report::frCurrent();
  const report::CurrentState saved = current;
  current.page = object.Parent;
  current.band = nullptr;
  current.view = nullptr;
  std::unique_ptr<report::TfrEngine> ownEngine;
  report::TfrEngine* engine = current.engine;
  // A running engine is reused only if it works on this report; otherwise ownEngine keeps a
  // temporary one alive until the method returns.
  if (!engine || &engine->Report() != owner) engine = (ownEngine = std::make_unique<report::TfrEngine>(*owner)).get();
  try {
    for (const auto& p : params) {
      const std::string expression = ParamExpression(*p);
      // Parameters without an expression are skipped, so assign is not called for them.
      if (p->Bound && !expression.empty()) assign(*engine, *p, expression);
    }
  } catch (...) {
    current.page = saved.page;
    current.band = saved.band;
    current.view = &object;  // the engine's error names this object
    throw;
  }
  current.page = saved.page;
  current.band = saved.band;
  current.view = saved.view;
}

}  // namespace zorv
