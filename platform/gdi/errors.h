// The calling thread's last error, as Win32 keeps it, and the system's text for it (Windows-1251),
// for the kit's "show the last error" box.
#pragma once
#include <string>

#include "platform/gdi/windefs.h"

namespace zorv::gdi {

DWORD GetLastError();
void SetLastError(DWORD code);
// Sets the error and answers nothing: for failure paths.
inline void setLastError(DWORD code) { SetLastError(code); }

// The system message of an error code, as FormatMessage gives it, in Windows-1251.
std::string errorText(DWORD code);

}  // namespace zorv::gdi
