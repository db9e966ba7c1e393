// The line preprocessor of script modules: #define, #include (searched in `folders`), #ifdef.
#pragma once
#include <string>
#include <vector>

namespace zorv::vm {

std::string preprocessModule(std::string source, std::vector<std::string> folders);

}  // namespace zorv::vm
