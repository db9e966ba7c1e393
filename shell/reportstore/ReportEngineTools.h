// The engine tools of enterprise administration joined to the report procedure table: each runs
// over the report environment's data session as it stands at the call, with the environment's
// system database, user and role.
#pragma once

namespace zorv {

struct ReportProcedures;

// The ten tools as the table takes them.
ReportProcedures EngineToolHandlers();

}  // namespace zorv
