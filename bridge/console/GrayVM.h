// The shell's own VM session (the gray VM, which runs the graphical forms on the UI thread),
// made once by InitGraphicMode or by the first entry point that needs it.
#pragma once
#include "platform/vm/zorvvm.h"

namespace zorv::bridge {

extern DynVMSession* GrayVM;

// The gray session, made (and the host callbacks bound on it) when there is none; null when the
// VM cannot make one.
DynVMSession* EnsureGrayVM();

}  // namespace zorv::bridge
