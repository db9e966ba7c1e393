// Files the demo installation writes, carried inside the demo library so that it needs no source
// tree: the stored procedures shipped with the system (platform/sql/procedures) and the desktop's
// form texts and script modules (demo/forms, demo/scripts), and the trading company's own
// procedures (demo/procedures), and its report templates (demo/reports/*.frf).
#pragma once
#include <cstddef>
#include <string_view>

namespace zorv::demo {

struct EmbeddedFile {
  std::string_view name, bytes;
};
extern const EmbeddedFile kProcedures[];
extern const std::size_t kProceduresCount;
extern const EmbeddedFile kEnterpriseProcedures[];
extern const std::size_t kEnterpriseProceduresCount;
extern const EmbeddedFile kDesktopFiles[];
extern const std::size_t kDesktopFilesCount;
extern const EmbeddedFile kReportTemplates[];
extern const std::size_t kReportTemplatesCount;

}  // namespace zorv::demo
