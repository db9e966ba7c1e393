// The line preprocessor of script modules: #define, #include (searched in `folders`), #ifdef,
// #error; any other directive, or an include not found, throws a syntax error.
#pragma once
#include <string>
#include <vector>

namespace zorv::vm {

std::string preprocessModule(std::string source, std::vector<std::string> folders);

}  // namespace zorv::vm
