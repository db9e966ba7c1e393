// Start-up places of the kinds not written yet: nothing to make, nothing to release.
#include "bridge/kit/kitcore.h"
namespace zorv::kit {
bool browserStartup() { return true; }
void browserShutdown() {}
}
