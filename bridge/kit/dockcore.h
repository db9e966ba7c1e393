// Inside the docking: what the dock sites (dock.cpp), the tool windows (toolwnd.cpp) and the MDI
// main window (mdimain.cpp) share.
#pragma once
#include "bridge/kit/kitcore.h"

namespace zorv::kit::dock {

constexpr int kCaption = 18;  // a docked pane's caption band
constexpr int kMinimum = 25;  // no pane or row is made shorter

inline xsToolWnd* toolOf(xsControl* c) { return as<xsToolWnd>(c); }

// The three sites a pane docks into: its owner frame's, else the debugger frame's (the last made
// by xsDockCreateSites); null entries where there are none. Index 0 left, 1 right, 2 bottom.
void sitesFor(const xsToolWnd* pane, xsDockSite* sites[3]);
void sitesOfOwner(const xsControl* owner, xsDockSite* sites[3]);
xsDockSite* siteOfSide(const xsToolWnd* pane, int side);

// A hidden pane leaves its row but stays a child of its site, ready to come back (mode 3).
void takeOutOfRow(xsToolWnd* pane);

// Lays the frame of a site out again (a WM_SIZE to the frame window with its client size).
void layoutFrame(xsDockSite* site);

// A pane's caption moves with its side: docked panes keep their children below (or right of)
// an 18-pixel band; floating ones have none. Moves the children and records the side.
void setSide(xsToolWnd* pane, int side);
// A frame record about to go: its sites and every pane it owns forget it.
void forgetFrame(xsControl* frame);
// Redraws a pane's back buffer and copies it to its window.
void drawPane(xsToolWnd* pane);

}  // namespace zorv::kit::dock
