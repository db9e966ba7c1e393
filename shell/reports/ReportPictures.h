// The pictures of the shell's report objects, dialog controls and designer tools, drawn with the
// engine's picture kit (platform/report/pictures.h) and registered by the names their
// registrations give.
#pragma once

namespace zorv {

void RegisterShellReportPictures();

}  // namespace zorv
