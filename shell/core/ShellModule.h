// The shell's own module (the program, or libzorv5.so) and the process's command line.
#pragma once
#include <string>
#include <vector>

namespace zorv {

// The native handle of the module that holds the shell's code: the bridge binds the host
// callbacks by name in it (the program exports them as the library does).
void* ShellModuleHandle();
// The full file name of the host program (the process's executable) and its name without folder.
std::string HostProgramPath();
std::string HostProgramName();

// The process's arguments, argument 0 first. The program's main hands them over; the library takes
// them when it is loaded. Arguments stay writable so that a password can be wiped.
void SetProcessArguments(int argc, char** argv);
int ProcessArgumentCount();
char* ProcessArgument(int index);

}  // namespace zorv
