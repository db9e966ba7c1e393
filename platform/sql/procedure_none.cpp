#include "platform/sql/procedure.h"

namespace zorv::sql {

// Built without the script VM: no procedure can run.
ProcOutcome runProcedure(const Database&, std::string_view call, std::vector<ProcParam> params, const EngineOptions&) {
  ProcOutcome out;
  out.params = std::move(params);
  out.error = 0x30;
  out.message = sqlText("Хранимые процедуры требуют виртуальной машины скриптов: ") + std::string(call);
  return out;
}

}  // namespace zorv::sql
