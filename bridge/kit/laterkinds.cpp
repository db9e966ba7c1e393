// Start-up places of the kinds not written yet: nothing to make, nothing to release.
#include "bridge/kit/kitcore.h"
namespace zorv::kit {
bool statusStripStartup() { return true; }
void statusStripShutdown() {}
bool dockSiteStartup() { return true; }
void dockSiteShutdown() {}
bool toolStripStartup() { return true; }
void toolStripShutdown() {}
bool toolWindowStartup() { return true; }
void toolWindowShutdown() {}
bool mdiMainStartup() { return true; }
void mdiMainShutdown() {}
bool browserStartup() { return true; }
void browserShutdown() {}
}
