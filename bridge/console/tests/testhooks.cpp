// What the tests reach inside the bridge library built for them: the table's counts, a new
// binding, the text console's fake and the variables behind ids.
#include "bridge/console/InternalFuncs.h"
#include "bridge/console/ScriptIds.h"
#include "bridge/console/TextConsole.h"

#define BRIDGE_TEST_HOOK extern "C" __attribute__((visibility("default")))

using namespace zorv::bridge;

BRIDGE_TEST_HOOK int BridgeTestRowCount() { return InternalFuncsRowCount(); }
BRIDGE_TEST_HOOK int BridgeTestBoundCount() { return InternalFuncsBoundCount(); }
BRIDGE_TEST_HOOK void BridgeTestUnbind() { ClearInternalFuncs(); }
BRIDGE_TEST_HOOK void BridgeTestSetConsole(TextConsole* console) { SetConsole(console); }
// A stand-in for the mouse column, as the bridge's own console form gives one.
BRIDGE_TEST_HOOK void BridgeTestDefaultMouseColumn(zorv::dsfunc::dmousecol* fn) {
  SetInternalFuncDefault(&InternalFuncsTable::dmousecol, fn);
}
BRIDGE_TEST_HOOK VMItem* BridgeTestVariable(DynVMSession* vm, uint32_t id) { return ScriptVariable(vm, id); }
