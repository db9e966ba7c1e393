// Why a file the user named could not be written, in the user's words (Windows-1251): the system's
// own texts are English.
#pragma once
#include <string>

namespace zorv {

// The reason for a failed write by its errno; 0 (or an unknown number) is a write error as such.
std::string WriteFailureText(int error);

}  // namespace zorv
