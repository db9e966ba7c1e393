// The host callbacks as declarations of the catalogue's types, for the shell's own callers and
// tests (scripts reach them by name).
#pragma once
#include "platform/vm/hostcatalogue.h"

#define ZORV_DECLARE_HOST_CALLBACK(name) __attribute__((visibility("default"))) ::zorv::dsfunc::name name;
extern "C" {
ZORV_DS_FUNC_HOST_CALLBACKS(ZORV_DECLARE_HOST_CALLBACK)
ZORV_DS_FUNC_SIZED(ZORV_DECLARE_HOST_CALLBACK)
}
#undef ZORV_DECLARE_HOST_CALLBACK
