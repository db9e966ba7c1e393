// A grid's own colours: its fixed cells (the column captions) and its current row, as the shell's
// grids show them whatever the style and whether the grid has the focus or not.
#pragma once
#include "platform/ui/colors.h"

class QAbstractItemView;

namespace zorv::ui {

void setGridColours(QAbstractItemView& view, Color fixed, Color activeRow, Color activeRowText);

}  // namespace zorv::ui
