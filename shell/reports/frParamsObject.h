// A data-set object whose parameters take their values either from report expressions or from its
// master data set: what the parameter editor edits and what every open evaluates.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zorv::data {
class Param;
class Params;
}  // namespace zorv::data

namespace zorv::report {
class TfrEngine;
class TfrReport;
class TfrView;
}  // namespace zorv::report

namespace zorv {

class TfrParamsObject {
public:
  virtual ~TfrParamsObject() = default;

  // Parameter name -> report expression, for the parameters that take one.
  std::vector<std::pair<std::string, std::string>> ParamExpressions;

  // The parameters to edit; nullptr when there are none (raises when the source cannot give them).
  virtual data::Params* EditedParams() = 0;
  virtual report::TfrReport* ParamsReport() const = 0;
  // A query also offers the "Macro" type.
  virtual bool IsQuery() const { return false; }

  // The bookkeeping of a parameter's value: from an expression (empty at first) or from the master.
  void SetTakesExpression(data::Param& param, bool fromExpression);
  bool TakesExpression(const data::Param& param) const;
  // Read and written only while the parameter takes an expression.
  std::string ParamExpression(const data::Param& param) const;
  void SetParamExpression(const data::Param& param, const std::string& expression);

protected:
  // Evaluates the expression of every parameter that takes one, on the object's page, through the
  // report's running engine (or one of its own); `assign` stores a result. An error names `object`.
  using AssignParam = std::function<void(report::TfrEngine& engine, data::Param& param, const std::string& expression)>;
  void EvaluateParamExpressions(report::TfrView& object, data::Params& params, const AssignParam& assign);
};

}  // namespace zorv
