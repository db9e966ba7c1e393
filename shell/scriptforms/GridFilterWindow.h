// The three filter items of a grid's pop-up menu act on the window holding the grid whose menu was
// used, not on whichever window is the main window's active child: a modal window, or a list shown
// over another window, filters its own grid.
#pragma once
#include <cstdint>

namespace zorv {

class xbGrid;

class TGridFilterWindow {
public:
  virtual ~TGridFilterWindow() = default;
  // command: 17 the context filter, 171 the filter by the current value, 18 back to the rows shown
  // before filtering.
  virtual void GridFilterCommand(xbGrid& grid, int32_t command) = 0;
};

// Builds the grid's filter menu (the filter exports bound first) and notes the grid each time its
// menu opens, so that the exports the items call reach this grid's window. Raises as
// xbGrid::BindGridFilterExports does.
void AddGridFilterMenuOf(xbGrid& grid);

// The filter command the exports run: on the window of the grid whose filter menu opened last,
// nothing when that grid is gone or no window of it takes filter commands.
void RunGridFilterCommand(int32_t command);

}  // namespace zorv
