/*
 * Colours a grid or tree view: the selected row through the view's palette, the header sections
 * through a style sheet.
 */
#include "platform/ui/gridcolours.h"

#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

namespace zorv::ui {

void setGridColours(QAbstractItemView& view, Color fixed, Color activeRow, Color activeRowText) {
  QPalette palette = view.palette();
  // Both groups are set so that the row keeps its colours when the window is not the active one.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, toQColor(activeRow));
    palette.setColor(group, QPalette::HighlightedText, toQColor(activeRowText));
  }
  view.setPalette(palette);
  // A flat section in the fixed colour: styles paint a header from their own gradients otherwise.
  const QString sheet = QStringLiteral("QHeaderView::section { background-color: %1; color: black; padding: 2px 4px;"
                                       " border: none; border-right: 1px solid %2; border-bottom: 1px solid %2; }")
                            .arg(toQColor(fixed).name(), toQColor(fixed).darker(130).name());
  QList<QHeaderView*> headers;
  // A table has two headers and a tree has one; for another kind of view the list stays empty and
  // only the palette changes.
  if (auto* table = qobject_cast<QTableView*>(&view)) headers = {table->horizontalHeader(), table->verticalHeader()};
  if (auto* tree = qobject_cast<QTreeView*>(&view)) headers = {tree->header()};
  for (QHeaderView* header : headers) header->setStyleSheet(sheet);
}

}  // namespace zorv::ui
