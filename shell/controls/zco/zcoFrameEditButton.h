// The edit of the report dialogs' editors: a text edit with one or two "..." buttons beside it.
// F2 clicks the first button; leaving the edit asks OnValidation, which may keep the focus.
#pragma once
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>
#include <functional>
#include <string>

#include "platform/ui/components.h"

namespace zorv {

class TNVFrameEditButton : public QFrame, public ui::Component {
  Q_OBJECT
  ZORV_UI_PUBLISHED(TNVFrameEditButton)
public:
  explicit TNVFrameEditButton(ui::Component* owner = nullptr, QWidget* parent = nullptr);
  ~TNVFrameEditButton() override;
  QWidget* widget() override { return this; }

  QLineEdit* ctrlEdit;
  QToolButton* ctrlButton;   // the first button
  QToolButton* ctrlButton2;  // the second, hidden at creation

  // Windows-1251 text of the edit.
  std::string GetText() const;
  void SetText(const std::string& text);
  ui::Color GetColor() const { return color_; }
  void SetColor(ui::Color color);
  void SetReadOnly(bool flag);
  void SetButton2Visible(bool flag);
  virtual void SetEnabled(bool flag);
  bool TabFlag() const { return tabFlag_; }

  // The button's index: 1 the first, 2 the second.
  std::function<void(int)> OnButtonClick;
  std::function<void()> OnChange;
  std::function<void(bool& cancel)> OnValidation;
  // The same as events a form text binds (after the callbacks).
  ui::EventHandler OnButtonClickEvent, OnChangeEvent, OnValidationEvent;

  // Runs the exit check as leaving the edit does; true when the focus may leave.
  bool Validate();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void ButtonClicked(int index);
  void LayoutParts();
  ui::Color color_;
  bool tabFlag_ = false;
  bool validating_ = false;
};

// The class form texts name.
class TNVEditButton : public TNVFrameEditButton {
  Q_OBJECT
  ZORV_UI_PUBLISHED(TNVEditButton)
public:
  using TNVFrameEditButton::TNVFrameEditButton;
};

// A hook that controls call at the end of their construction to take the shell's colour scheme
// (installed by the controls that own the scheme; nothing by default).
std::function<void(QWidget&)>& ZcoColourSchemeHook();
void ApplyColourScheme(QWidget& widget);

}  // namespace zorv
