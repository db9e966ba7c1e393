#include "shell/controls/xbPopupButton.h"

#include "shell/controls/ControlVariants.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {

xbPopupButton::xbPopupButton(ui::Component* owner) : xbButton(owner) {
  if (auto path = base::findExisting(base::toLinuxPath(ActiveConfig.IMAGES_PATH + "\\Arrow.bmp")))
    glyph_.load(QString::fromStdString(*path));
  resize(120, height());
  ParentFont = false;
  ArrowWidth = 15;
  // Qt moves the focus to the button before the press arrives: the control active before is
  // the one that loses it to the button. Only a control of the button's own window counts: the
  // closing menu hands the focus back to the button too, and must not become the one to go back to.
  QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (now == this) Remember(old);
  });
}

void xbPopupButton::ApplyVisible() {
  ui::Component* form = owner();
  bool scriptForm = form && base::upper1251(form->className()) == "TFRMUNIT";
  setVisible(scriptForm ? wantedVisible_ && showInZ5_ : wantedVisible_);
}

void xbPopupButton::SetVisible(bool value) {
  wantedVisible_ = value;
  ApplyVisible();
}

void xbPopupButton::SetShowInZ5(bool value) {
  showInZ5_ = value;
  ApplyVisible();
}

void xbPopupButton::Remember(QWidget* active) {
  if (active && active != this && active->window() == window()) focusBefore_ = active;
}

void xbPopupButton::mousePressEvent(QMouseEvent* e) {
  Remember(QApplication::focusWidget());
  xbButton::mousePressEvent(e);
}

void xbPopupButton::Click() {
  xbButton::Click();
  try {
    if (!PopupMenu || !isEnabled()) return;
    const ui::ClassInfo& menuClass = PopupMenu->classInfo();
    const ui::PropertyInfo* autoPopup = menuClass.findProperty("AutoPopup");
    const ui::MethodFn* popup = menuClass.findMethod("Popup");
    if (!popup || (autoPopup && ui::getPropertyOrdinal(*PopupMenu, "AutoPopup"))) return;
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (menuClass.findProperty("PopupX")) ui::setPropertyOrdinal(*PopupMenu, "PopupX", at.x());
    if (menuClass.findProperty("PopupY")) ui::setPropertyOrdinal(*PopupMenu, "PopupY", at.y());
    if (!focusBefore_) focusBefore_ = QApplication::focusWidget();
    ui::EventArgs args;
    args.sender = this;
    (*popup)(*PopupMenu, args);
    // The control that was active gets the focus back once the menu has closed.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      QObject::connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        QObject::disconnect(menu, &QMenu::aboutToHide, this, nullptr);
        QTimer::singleShot(0, this, [this] {
          if (focusBefore_ && focusBefore_->isEnabled() && focusBefore_->isVisible()) focusBefore_->setFocus();
        });
      });
    }
  } catch (const std::exception& e) {
    LogError("xbPopupButton.Click: " + std::string(e.what()));
  }
}

void xbPopupButton::paintEvent(QPaintEvent* e) {
  if (PaintedByVariant(*this)) return;
  xbButton::paintEvent(e);
  if (glyph_.isNull()) return;
  QPainter p(this);
  p.drawPixmap(width() - glyph_.width() - 4, (height() - glyph_.height()) / 2, glyph_);
}

const ui::ClassInfo& xbPopupButton::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbPopupButton", &xbButton::staticClassInfo());
    ui::ClassBuilder<xbPopupButton>(*ci)
        .creatable()
        .boolean("Visible", &xbPopupButton::WantedVisible, &xbPopupButton::SetVisible)
        .boolean("ShowInZ5", &xbPopupButton::ShowInZ5, &xbPopupButton::SetShowInZ5)
        .reference("PopupMenu", &xbPopupButton::PopupMenu);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
