// Push-button faces and check boxes drawn into grid cells through the widget style, and a cell
// delegate that draws a column that way.
#pragma once
#include <QRect>
#include <QStyledItemDelegate>
#include <string>

#include "platform/ui/colors.h"

class QPainter;
class QWidget;

namespace zorv {

// System colours the controls draw lines and texts in.
inline constexpr ui::Color clBtnShadow = ui::Color(0xFF000010u), clBtnHighlight = ui::Color(0xFF000014u),
                           clGrayText = ui::Color(0xFF000011u);

// State flags of the themed cells.
inline constexpr int kThemedHot = 2;       // the focused cell
inline constexpr int kThemedDisabled = 4;

void DrawThemedButtonFace(QPainter& painter, const QRect& rect, const std::string& caption, int state,
                          const QWidget* widget = nullptr);
void DrawThemedCheckBox(QPainter& painter, const QRect& rect, bool checked, int state,
                        const QWidget* widget = nullptr);

// Draws its column as button faces (the cell's text as caption) or check boxes.
class ThemedCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  enum class Kind { Button, CheckBox };
  static constexpr int kCheckedRole = Qt::UserRole + 1;
  static constexpr int kDisabledRole = Qt::UserRole + 2;
  ThemedCellDelegate(Kind kind, QObject* parent) : QStyledItemDelegate(parent), kind_(kind) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  Kind kind_;
};

}  // namespace zorv
