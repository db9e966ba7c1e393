// The login dialog's stand-in while the real one is not built: it reaches the application server
// of the session (connects, asks its version) and tells the user whether it is there. OK quits.
#pragma once
#include <string>

namespace zorv {

// The text it shows: the server is available, or why it is not.
std::string ProbeApplicationServer(bool* available);
// Shows the probe's text; answers 2 (quit) when the user has read it.
int StartDBSelectStandIn(int mode);

}  // namespace zorv
