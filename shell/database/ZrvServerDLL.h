// Procedures on the application server over a TZrvConnection: stored procedures whose output
// parameters come back (2003), stored procedures whose result is a table (2016) and calls of
// server-side script functions (2040), with typed wire values both ways.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZrvConn.h"
#include "platform/data/field.h"
#include "platform/data/value.h"

namespace zorv {

class TZorvTable;

enum class TParamType { ptUnknown = 0, ptInput = 1, ptOutput = 2, ptInputOutput = 3, ptResult = 4 };

struct TParam {
  std::string Name;
  TParamType ParamType = TParamType::ptInput;
  data::FieldType DataType = data::FieldType::Unknown;
  data::Value Value;  // null: std::monostate
};

class TZorvServerDLL : public TZrvConnectionClient {
public:
  TZorvServerDLL() = default;
  ~TZorvServerDLL() override;

  TZrvConnection* ZorvConnection() const { return connection_; }
  void SetZorvConnection(TZrvConnection* connection);
  std::string DatabaseName;
  const std::string& ProcName() const { return procName_; }
  void SetProcName(const std::string& name);  // a different name clears ProcParams
  std::vector<TParam> ProcParams;
  std::function<void(TZorvServerDLL&, const std::string& errorMsg, int errorNo)> OnError;
  static constexpr const char* Version = "6.0.0.10";

  // The error number and text of the last procedure result.
  int ErrorNo = 0;
  std::string ErrorText;

  bool ExecProc() { return ExecuteSP(); }
  // Runs ProcName with ProcParams (2003); ProcParams become the parameters that come back.
  bool ExecuteSP();
  // Runs the procedure into a server table (2016) and opens that table in `table`; a table is
  // created (owned by the caller) and bound to the connection when `table` is null.
  bool ExecuteSPR(TZorvTable*& table);
  // Positional call: each value travels as input-and-output parameter "x<position>"; on success
  // the values that come back replace them.
  bool ExecServerProc(const std::string& procName, std::vector<data::Value>& params, int& errorNo,
                      std::string& errorText);
  // Calls a server script function (2040). With `wait` the function's answer lands in `answer`.
  // True when the call went through (waiting: the answer arrived).
  bool ExecuteHBSP(bool wait, const std::string& library, const std::string& function,
                   const std::vector<data::Value>& args, int& errorNo, std::string& errorText,
                   std::string* answer = nullptr);

  // The typed wire value of a parameter or field: kind, direction, length, text.
  static WireValue WireValueOf(TParamType direction, data::FieldType type, const data::Value& value);
  static std::string EncodeWireValue(TParamType direction, data::FieldType type, const data::Value& value);
  // The call text of a script call: library, function and the typed arguments.
  static std::string HBSPCallText(const std::string& library, const std::string& function,
                                  const std::vector<data::Value>& args);
  // The request stream of a procedure call.
  std::string ProcRequestStream() const;
  // Reads a procedure result (the reply data of 2003) into ProcParams, ErrorNo and ErrorText.
  void zs_GetParams(const std::string& stream);

  void ConnectionDestroyed(TZrvConnection&) override { connection_ = nullptr; }

private:
  void CheckCall(const char* source) const;
  TZrvConnection* connection_ = nullptr;
  std::string procName_;
};

}  // namespace zorv
