// Where the host callbacks and the script windows plug into the shell core: the core's neighbours
// the script side provides (the message box by Windows flags, the busy panel, exclusive mode,
// releasing the databases, the reindexing run, database access and lock state, the long-operation
// state, the console-mode script window), the main window's routine for the choice menu, this
// library's own neighbours (spreadsheet, choice menu, tree, active window) and the stand-in menus.
#pragma once

namespace zorv::hostcb {

// Plugs everything in. Each deliverable calls it once when it is loaded, before any window exists;
// calling it again changes nothing.
void LinkIntoShell();

}  // namespace zorv::hostcb
