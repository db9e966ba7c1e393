/*
 * Draws push buttons and check boxes through QStyle, so grid cells look like widgets without
 * holding any. ThemedCellDelegate::paint turns the cell's focus and its disabled role into state
 * bits, SetStyleState turns those into QStyle flags, and the two Draw functions hand the filled
 * option to the style. The style is the widget's own, or the application's when no widget is
 * given.
 */
#include "shell/controls/zco/zcoTheme.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"

namespace zorv {

namespace {
QStyle* StyleOf(const QWidget* widget) { return widget ? widget->style() : QApplication::style(); }

void SetStyleState(QStyleOption& option, int state) {
  // State 0 gives a raised, enabled face; state 6 (hot and disabled) keeps the hover and focus
  // flags but lacks State_Enabled.
  option.state = QStyle::State_Raised;
  if (!(state & kThemedDisabled)) option.state |= QStyle::State_Enabled;
  if (state & kThemedHot) option.state |= QStyle::State_MouseOver | QStyle::State_HasFocus;
}
}  // namespace

void DrawThemedButtonFace(QPainter& painter, const QRect& rect, const std::string& caption, int state,
                          const QWidget* widget) {
  QStyleOptionButton option;
  option.rect = rect;
  SetStyleState(option, state);
  if (!(state & kThemedHot)) option.features |= QStyleOptionButton::Flat;
  option.text = base::toQString(caption);
  StyleOf(widget)->drawControl(QStyle::CE_PushButton, &option, &painter, widget);
}

void DrawThemedCheckBox(QPainter& painter, const QRect& rect, bool checked, int state, const QWidget* widget) {
  QStyleOptionButton option;
  option.rect = rect;
  SetStyleState(option, state);
  option.state |= checked ? QStyle::State_On : QStyle::State_Off;
  StyleOf(widget)->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
}

void ThemedCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  int state = 0;
  if (option.state & QStyle::State_HasFocus) state |= kThemedHot;
  if (index.data(kDisabledRole).toBool()) state |= kThemedDisabled;
  if (kind_ == Kind::Button) {
    DrawThemedButtonFace(*painter, option.rect, base::fromQString(index.data().toString()), state,
                         option.widget);
  } else {
    // A cell 80 by 20 gives a box of 18, which leaves one pixel above and below once centred.
    const int side = std::min(option.rect.width(), option.rect.height()) - 2;
    QRect box(0, 0, side, side);
    box.moveCenter(option.rect.center());
    DrawThemedCheckBox(*painter, box, index.data(kCheckedRole).toBool(), state, option.widget);
  }
}

}  // namespace zorv
