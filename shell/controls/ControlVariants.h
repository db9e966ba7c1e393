// Where the desktop program's controls behave otherwise than the library's: the program installs
// these at start; the library leaves them empty and every control keeps its own behaviour.
#pragma once
#include <string>

class QFont;
class QPainter;
class QRect;
class QWidget;

namespace zorv {

class xbEdit;
class xbGrid;

struct TControlVariants {
  // Paints the control in place of its own painting; false leaves the painting to the control.
  bool (*Paint)(QWidget& control) = nullptr;
  // Draws over what the control painted itself.
  void (*PaintOver)(QWidget& control) = nullptr;
  // The edit got the focus: selection and caret.
  void (*EditEnter)(xbEdit& edit) = nullptr;
  // The edit is about to be left; false keeps the focus there.
  bool (*EditLeave)(xbEdit& edit) = nullptr;
  // Draws over a data cell the grid drew.
  void (*PaintGridCell)(const xbGrid& grid, QPainter& painter, const QRect& cell, int row, int column) = nullptr;
  // The grid's sort command.
  void (*ShowSort)(xbGrid& grid) = nullptr;
  // A labelled control's caption with its leader (`filler` repeated) for a label `width` wide.
  std::string (*FillCaption)(const QFont& font, int width, const std::string& caption, const std::string& filler) = nullptr;
  // The edit button's clear action clears only the named fields its data set has; a name it lacks
  // is skipped (the library hands it to the script object to clear).
  bool ClearOnlyFieldsOfTheSet = false;
};

TControlVariants& ControlVariants();

// Whether the desktop program's painting takes the control.
inline bool PaintedByVariant(QWidget& control) {
  auto paint = ControlVariants().Paint;
  return paint && paint(control);
}

}  // namespace zorv
