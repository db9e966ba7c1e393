/*
 * Shows message boxes with an icon, a text and a set of buttons, and turns the way they close into
 * an answer code. Execute takes button codes and can count down to the default button; ExecuteEx
 * takes a textual button list. Both build a dialog on the stack, set icon, text and buttons, and
 * then call Arrange, which measures all three and so must come after them. An answer hook is asked
 * before the window is run. Exceptions are logged and become a return value, so they do not reach
 * the caller.
 */
#include "shell/controls/fDialog.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "platform/report/hostexports.h"
#include "platform/ui/dialogs.h"

#include "shell/controls/FlatButton.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"

// C linkage and default visibility keep the function's plain name findable from outside the
// library.
#define ZORV_SHELL_EXPORT extern "C" __attribute__((visibility("default")))

namespace zorv {
namespace {

constexpr ui::Color kHostPanelColor = ui::rgb(168, 199, 255);

// The session's modal-window slot points at the dialog for the length of one call.
class ModalSlot {
public:
  // Remembers the previous dialog, so a box opened from another box hands the slot back to the
  // outer one, also on an early return or an exception.
  explicit ModalSlot(QWidget* dialog) : saved_(ActiveConfig.ModalForm) { ActiveConfig.ModalForm = dialog; }
  ~ModalSlot() { ActiveConfig.ModalForm = saved_; }

private:
  QWidget* saved_;
};

// Button captions are measured through this same conversion.
QString Shown(const std::string& text1251) {
  QString q = QtText(text1251);
  q.replace("\r\n", "\n");
  return q;
}

QRect ScreenArea() {
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a screen a nominal area keeps the size arithmetic in Arrange meaningful.
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

int ScreenWidth() { return ScreenArea().width(); }

// Room the window frame and its title take around the client area.
constexpr int kFrameAllowance = 60;

}  // namespace

QFont& MessageDialogFont() {
  // Created on the first call, so the application object should exist by then. Each dialog copies
  // the font in its constructor; a later change affects only dialogs built afterwards.
  static QFont font = QApplication::font();
  return font;
}

void SetMessageDialogFont(const std::string& name1251, int size) {
  // An empty name or a size of 0 or less leaves that part of the font as it was.
  if (!name1251.empty()) MessageDialogFont().setFamily(QtText(name1251));
  if (size > 0) MessageDialogFont().setPointSize(size);
}

TfrmDialog::TfrmDialog() : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName("frmDialog");
  // The user has to answer now, so one level of override cursor and the session's busy flag are
  // dropped; neither is put back afterwards.
  QApplication::restoreOverrideCursor();
  ActiveConfig.Busy = false;
  resize(329, 116);
  paButtons = new xbPanel(nullptr);
  paLeft = new xbPanel(nullptr);
  xbPanel1 = new xbPanel(nullptr);
  for (auto [panel, name] : {std::pair{paButtons, "paButtons"}, {paLeft, "paLeft"}, {xbPanel1, "xbPanel1"}}) {
    panel->setParent(this);
    panel->setName(name);
    panel->setObjectName(name);
    panel->BevelOuter = 0;
    panel->setFrameShape(QFrame::NoFrame);
  }
  Image = new QLabel(paLeft);
  Image->setObjectName("Image");
  Image->setGeometry(5, 5, 32, 32);
  laText = new QLabel(xbPanel1);
  laText->setObjectName("laText");
  laText->move(5, 5);
  laText->setWordWrap(true);
  laText->setTextFormat(Qt::PlainText);
  laText->setFont(MessageDialogFont());
}

// Kinds 1 to 4 pick from the array, so 2 gives icons[1], the question mark. Any other kind clears
// the image, and Arrange then reserves no room for it.
void TfrmDialog::SetIcon(int kind) {
  QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion,
                                    QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
  if (kind < 1 || kind > 4) {
    Image->clear();
    Image->resize(0, 0);
    return;
  }
  Image->setPixmap(style()->standardIcon(icons[kind - 1]).pixmap(32, 32));
  Image->resize(32, 32);
}

void TfrmDialog::SetText(const std::string& text1251) { laText->setText(Shown(text1251)); }

void TfrmDialog::AddButtons(const DialogButtons& specs) {
  QFontMetrics metrics(paButtons->font());
  for (const DialogButtonSpec& s : specs) {
    auto* b = new xbButton(nullptr);
    b->setParent(paButtons);
    b->SetCaption(s.caption);
    // A negative width asks for one computed from the caption; 0 or more is taken as it stands.
    b->resize(s.width >= 0 ? s.width
                           : DialogButtonWidth(metrics.boundingRect(QRect(0, 0, 10000, 100),
                                                                    Qt::TextSingleLine | Qt::TextExpandTabs,
                                                                    Shown(s.caption))
                                                   .width()),
              kDialogButtonHeight);
    b->setTag(s.tag);
    b->ModalResult = s.modalResult;
    b->SetDefault(s.isDefault);
    b->Cancel = s.isCancel;
    // Only the first default button becomes the one that gets the focus and the countdown. Its
    // plain caption is kept because Tick rewrites the visible one.
    if (s.isDefault && !countDownButton_) {
      countDownButton_ = b;
      countDownCaption_ = s.caption;
      b->TabOrder = 0;
    }
    Buttons.push_back(b);
  }
  // The default button comes first in the tab order.
  for (xbButton* b : Buttons)
    if (b != countDownButton_ && countDownButton_) QWidget::setTabOrder(countDownButton_, b);
}

xbButton* TfrmDialog::CancelButton() const {
  for (xbButton* b : Buttons)
    if (b->Cancel) return b;
  return nullptr;
}

// Measures icon, text and buttons, lets LayoutDialog compute the positions, and fixes the window
// to the resulting size.
void TfrmDialog::Arrange(bool buttonsBelow) {
  DialogLayoutInput in;
  bool icon = !Image->pixmap().isNull();
  in.leftWidth = icon ? Image->x() + Image->width() : 0;
  in.leftHeight = icon ? Image->y() + Image->height() : 0;
  // The text wraps at half the screen width; the very tall rectangle lets its height grow as
  // needed.
  QRect text = QFontMetrics(laText->font())
                   .boundingRect(QRect(0, 0, ScreenWidth() / 2, 1 << 20),
                                 Qt::TextWordWrap | Qt::TextExpandTabs, laText->text());
  in.textWidth = text.width();
  in.textHeight = text.height();
  for (xbButton* b : Buttons) in.buttonWidths.push_back(b->width());
  in.buttonsBelow = buttonsBelow;
  // A text taller or wider than the screen leaves room for the buttons: it scrolls instead.
  QRect screen = ScreenArea();
  int widest = 0;
  for (int w : in.buttonWidths) widest = std::max(widest, w);
  // On a 1024 by 768 area with an icon (37 wide) and buttons below, the text may take 1024 - 60 -
  // 37 - 10 = 917 by 768 - 60 - 40 = 668. With buttons at the side the widest one comes off the
  // width instead.
  int maxWidth = screen.width() - kFrameAllowance - in.leftWidth - (buttonsBelow ? 10 : widest + 20);
  int maxHeight = screen.height() - kFrameAllowance - (buttonsBelow ? 30 + 10 : 10);
  if (in.textWidth > maxWidth || in.textHeight > maxHeight) {
    if (!scroll_) {
      scroll_ = new QScrollArea(xbPanel1);
      scroll_->setObjectName("TextScroll");
      scroll_->setFrameShape(QFrame::NoFrame);
      scroll_->setWidget(laText);
      scroll_->setWidgetResizable(false);
      scroll_->move(5, 5);
    }
    // The label keeps its full size inside the scroll area, which does not resize its widget; only
    // the visible part shrinks.
    laText->resize(in.textWidth, in.textHeight);
    int bar = scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A vertical bar takes width from the text, so a text that just fitted may now need the
    // horizontal bar as well.
    bool vertical = in.textHeight > maxHeight, horizontal = in.textWidth > maxWidth - (vertical ? bar : 0);
    // The area grows by the bar but not past the limit, and two bar widths remain as the least
    // size on a tiny screen.
    in.textWidth = std::min(in.textWidth + (vertical ? bar : 0), std::max(maxWidth, 2 * bar));
    in.textHeight = std::min(in.textHeight + (horizontal ? bar : 0), std::max(maxHeight, 2 * bar));
    scroll_->resize(in.textWidth, in.textHeight);
  }
  DialogLayout l = LayoutDialog(in);
  setFixedSize(l.clientWidth, l.clientHeight);
  if (!scroll_) laText->resize(in.textWidth, in.textHeight);
  if (buttonsBelow) {
    paButtons->setGeometry(0, l.clientHeight - l.barHeight, l.clientWidth, l.barHeight);
    paLeft->setGeometry(0, 0, in.leftWidth, l.clientHeight - l.barHeight);
    xbPanel1->setGeometry(in.leftWidth, 0, l.clientWidth - in.leftWidth, l.clientHeight - l.barHeight);
  } else {
    paButtons->setGeometry(l.clientWidth - l.barWidth, 0, l.barWidth, l.clientHeight);
    paLeft->setGeometry(0, 0, in.leftWidth, l.clientHeight);
    xbPanel1->setGeometry(in.leftWidth, 0, l.clientWidth - in.leftWidth - l.barWidth, l.clientHeight);
  }
  // Relies on buttonWidths having been filled in the order of Buttons, so that index i means the
  // same button in both.
  for (size_t i = 0; i < Buttons.size(); ++i)
    Buttons[i]->setGeometry(l.buttons[i].left, l.buttons[i].top, l.buttons[i].width, kDialogButtonHeight);
}

// Call after AddButtons, which chooses the button. The caption shows no number until the first
// second has passed.
void TfrmDialog::StartCountDown(int seconds) {
  if (!countDownButton_) return;  // no default button: nothing to press when the time is up
  secondsLeft_ = seconds;
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_->start();
}

void TfrmDialog::Tick() {
  if (!countDownButton_) return;
  --secondsLeft_;
  // Built from the stored caption each time, or the numbers would pile up. From 11 seconds the
  // first tick shows (10) and the eleventh (0), which also presses the button.
  countDownButton_->SetCaption(countDownCaption_ + " (" + std::to_string(std::max(secondsLeft_, 0)) + ")");
  if (secondsLeft_ > 0) return;
  // Stopped before the click, so that a slow close cannot bring a second press.
  if (timer_) timer_->stop();
  countDownButton_->Click();
}

void TfrmDialog::reject() {
  // The close box; Esc reaches the cancel button through the buttons' dialog keys.
  closedByBox_ = true;
  // Execute returns this 2 as it is. ExecuteEx goes by closedByBox_ instead, since a button may
  // carry the same modal result.
  done(2);
}

void TfrmDialog::keyPressEvent(QKeyEvent* e) {
  // QDialog would turn Esc into reject() and so into the close box's answer.
  if (e->key() == Qt::Key_Escape) return e->accept();  // no cancel button: Esc does nothing
  QDialog::keyPressEvent(e);
}

void TfrmDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  raise();
  activateWindow();
  if (countDownButton_) countDownButton_->setFocus();
  // Resumes a countdown that was stopped with time left.
  if (timer_ && !timer_->isActive() && secondsLeft_ > 0) timer_->start();
}

std::optional<int> TfrmDialog::AnsweredByHook(const std::string& caption, const std::string& text) const {
  ui::MessageBoxParams params;
  params.caption = caption;
  params.text = text;
  // The buttons carry no meta-object of their own: findChildren<xbButton*> would match any widget.
  for (const QWidget* w : findChildren<QWidget*>())
    if (auto* b = dynamic_cast<const xbButton*>(w)) params.buttons.push_back({b->Caption(), b->ModalResult});
  // An empty result means no hook answered and the window has to be shown.
  return ui::answerByHook(params);
}

int TfrmDialog::Execute(const std::vector<int>& codes, int defaultCode, int icon, const std::string& caption,
                        const std::string& text, bool buttonsBelow, bool countDown, int seconds) {
  int result = 0;
  try {
    TfrmDialog dialog;
    // Declared after the dialog and so destroyed before it: the session never points at a dead
    // window.
    ModalSlot slot(&dialog);
    dialog.SetIcon(icon);
    dialog.setWindowTitle(QtText(caption.empty() ? ActiveConfig.Title : caption));
    dialog.SetText(BreakParagraphs(text));
    dialog.AddButtons(ButtonsFromCodes(codes, defaultCode));
    dialog.Arrange(buttonsBelow);
    if (countDown) dialog.StartCountDown(seconds);
    // With a host window set nothing is shown and the answer is 0; the slot is restored on the way
    // out.
    if (ActiveConfig.HostWnd) return 0;
    for (xbPanel* p : {dialog.paButtons, dialog.paLeft, dialog.xbPanel1}) p->Color = kHostPanelColor;
    dialog.setProperty("defaultResult", dialog.countDownButton_ ? dialog.countDownButton_->ModalResult : 0);
    if (auto answer = dialog.AnsweredByHook(caption.empty() ? ActiveConfig.Title : caption, text)) return *answer;
    result = ui::runModal(dialog);
    if (dialog.timer_) dialog.timer_->stop();
  } catch (const std::exception& e) {
    LogError("ShowDialog: " + std::string(e.what()));
  }
  return result;
}

int TfrmDialog::ExecuteEx(const std::string& caption, const std::string& text, const std::string& spec, int icon,
                          bool buttonsBelow) {
  try {
    DialogButtons buttons = ParseButtonSpec(spec);
    // A list without buttons would leave a window nothing closes: one "OK" answers 0, as the box
    // without the shell's window does.
    if (buttons.empty()) buttons.push_back({"OK", 0, 1, -1, true, true});
    TfrmDialog dialog;
    ModalSlot slot(&dialog);
    dialog.SetIcon(icon);
    dialog.setWindowTitle(QtText(caption.empty() ? ActiveConfig.Title : caption));
    dialog.SetText(BreakParagraphs(text));
    dialog.AddButtons(buttons);
    dialog.Arrange(buttonsBelow);
    xbButton* cancel = dialog.CancelButton();
    dialog.setProperty("defaultResult", dialog.countDownButton_ ? dialog.countDownButton_->ModalResult : 0);
    auto answer = dialog.AnsweredByHook(caption.empty() ? ActiveConfig.Title : caption, text);
    int modal = answer ? *answer : ui::runModal(dialog);
    // The close box answers as the cancel button would; without one as a failure.
    if (dialog.ClosedByBox() || modal == 0) return cancel ? int(cancel->tag()) : -1;
    // Modal results count from 1 and answers from 0: a button with result 3 is reported as 2.
    return modal - 1;
  } catch (const std::exception& e) {
    LogError("ShowDialogEx: " + std::string(e.what()));
    // The same answer as a close box without a cancel button, so callers cannot tell the two
    // apart.
    return -1;
  }
}

int ShowOkDialog(const std::string& text, int icon) {
  return ShowDialog({dbOk}, dbOk, icon, ActiveConfig.Title, text, true);
}

}  // namespace zorv

// A yes/no question for outside callers: 6 yes, 7 no (also Esc), 0 when nothing was shown.
ZORV_SHELL_EXPORT int32_t FR_Z5ShowMessage(const char* caption, const char* text) {
  // Null strings become empty, and an empty caption is replaced by the session's title. The 11
  // seconds have no effect while the countdown is off.
  return zorv::TfrmDialog::Execute({1, 2}, 1, 2, caption ? caption : "", text ? text : "", true, false, 11);
}
// The report side asks its help-file question through this export.
ZORV_REPORT_HOST_EXPORT_CHECK(FR_Z5ShowMessage);
