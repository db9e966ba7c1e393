// A shell button that drops its pop-up menu down below itself (xbPopupButton). On a script form
// it shows only while both Visible and ShowInZ5 say so.
#pragma once
#include <QPixmap>
#include <QPointer>

#include "shell/controls/FlatButton.h"

namespace zorv {

class xbPopupButton : public xbButton {
  ZORV_UI_PUBLISHED(xbPopupButton)
public:
  explicit xbPopupButton(ui::Component* owner = nullptr);

  bool WantedVisible() const { return wantedVisible_; }
  void SetVisible(bool value);
  bool ShowInZ5() const { return showInZ5_; }
  void SetShowInZ5(bool value);
  // The menu component dropped down on a click; opened through its published Popup when its
  // AutoPopup is false.
  ui::Component* PopupMenu = nullptr;
  bool HasGlyph() const { return !glyph_.isNull(); }
  void Click() override;

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  void ApplyVisible();
  // Keeps the owner window's control that was active before the button, to give the focus back to.
  void Remember(QWidget* active);
  bool wantedVisible_ = true, showInZ5_ = true;
  QPixmap glyph_;
  QPointer<QWidget> focusBefore_;
};

}  // namespace zorv
