/*
 * A calculator window that feeds keys to engine_ and shows what the engine displays. Keys reach
 * the window's event filter first, where WindowKey handles registers, help, Tab and Escape; what
 * it declines goes on to the keypad, which translates it into an engine character for PressKey.
 * Mouse clicks on the keypad join the same path at PressKey. An associated control can supply a
 * number and receive the result, and closing passes through Closed, which saves the help state and
 * notifies OnClose.
 */
#include "shell/controls/fCalculator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/data/format.h"
#include "platform/ui/components.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbControl.h"
#include "shell/core/Z5Settings.h"

namespace zorv {
namespace {

// Set by the constructor and cleared by the destructor; it does not own the window.
TfrmCalculator* theCalculator = nullptr;

// "Калькулятор", "Регистры", "Помощь"
const char* const kCalculatorCaption = "\xCA\xE0\xEB\xFC\xEA\xF3\xEB\xFF\xF2\xEE\xF0";
const char* const kRegisters = "\xD0\xE5\xE3\xE8\xF1\xF2\xF0\xFB";
const char* const kHelp = "\xCF\xEE\xEC\xEE\xF9\xFC";
const char* const kShowHelpValue = "CalcShowHelp";
constexpr int kRegisterCount = 8;
constexpr int kCaretPeriodMs = 600;

// The key help rows (key, meaning), Windows-1251.
const char* const kHelpRows[][2] = {
    {"Enter", "="},
    {"\xCF\xF0\xEE\xE1\xE5\xEB", "\xD1\xE1\xF0\xEE\xF1."},                                  // Пробел, Сброс.
    {"BackSpace", "\xD3\xE4\xE0\xEB\xE5\xED\xE8\xE5 \xF6\xE8\xF4\xF0\xFB."},                // Удаление цифры.
    {"Up/Down", "\xCF\xE5\xF0\xE5\xEC\xE5\xF9\xE5\xED\xE8\xE5 \xEF\xEE \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xEC."},
    {"Left/Right", "(\xC7\xE0\xED\xE5\xF1\xF2\xE8/\xC2\xE7\xFF\xF2\xFC) (\xE2/\xE8\xE7) "
                   "(\xF0\xE5\xE3\xE8\xF1\xF2\xF0/\xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0)."},
    {"PgUp/PgDown", "\xCF\xEE\xEA\xE0\xE7\xE0\xF2\xFC/\xF1\xEF\xF0\xFF\xF2\xE0\xF2\xFC \xEF\xEE\xEC\xEE\xF9\xFC."},
    {"Ctrl+Enter", "\xC2\xE2\xE5\xF1\xF2\xE8 \xF7\xE8\xF1\xEB\xEE \xE8\xE7 \xEF\xEE\xEB\xFF \xE2\xE2\xEE\xE4\xE0."},
    {"Tab", "\xC7\xE0\xED\xE5\xF1\xF2\xE8 \xE7\xED\xE0\xF7\xE5\xED\xE8\xE5 \xE2 \xEF\xEE\xEB\xE5 \xE2\xE2\xEE\xE4\xE0."},
};

// The value column of the registers: right-aligned 3 pixels from the cell's edge.
class RegisterValueDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    QString text = o.text;
    // With the text removed the base class paints only the background and selection, and the text
    // is then drawn once, at the shifted right edge.
    o.text.clear();
    QStyledItemDelegate::paint(p, o, index);
    p->save();
    if (o.state & QStyle::State_Selected) p->setPen(o.palette.color(QPalette::HighlightedText));
    p->drawText(o.rect.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    p->restore();
  }
};

// A keypad button: its click presses its key.
class KeypadButton : public xbButton {
public:
  KeypadButton(QWidget* parent, std::function<void()> press) : xbButton(nullptr), press_(std::move(press)) {
    setParent(parent);
  }
  void Click() override {
    xbButton::Click();
    press_();
  }

private:
  std::function<void()> press_;
};

// The keypad: buttons for the mouse, the keyboard's keys turned into the engine's.
class CalcKeypad : public QWidget {
public:
  CalcKeypad(QWidget* parent, std::function<bool(char)> press) : QWidget(parent), press_(std::move(press)) {
    setFocusPolicy(Qt::StrongFocus);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    // The first place of the top row stays free: the window's Ok button stands there. "=" takes
    // the whole bottom row.
    const char* rows[6][4] = {{nullptr, "C", "<-", "%"},    {"7", "8", "9", "/"},     {"4", "5", "6", "*"},
                              {"1", "2", "3", "-"},         {"0", "\xB1", ".", "+"}, {"="}};
    // Runs parallel to the captions above: the same row and column give the engine's character for
    // a button. Change both tables together. Places without a caption are skipped, so their 0
    // never becomes a key.
    const char keys[6][4] = {{0, ' ', '\b', '%'},         {'7', '8', '9', '/'},     {'4', '5', '6', '*'},
                             {'1', '2', '3', '-'},         {'0', 'n', '.', '+'},     {'='}};
    grid->setRowMinimumHeight(0, 24);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 4; ++c) {
        char key = keys[r][c];
        if (!rows[r][c]) continue;
        auto* b = new KeypadButton(this, [this, key] { press_(key); });
        b->SetCaption(rows[r][c]);
        // Clicking must not take the focus, or the keyboard would stop reaching the keypad and the
        // window's filter on it.
        b->setFocusPolicy(Qt::NoFocus);
        b->SetRoundedButton(false);
        buttons_.push_back({b, key});
        grid->addWidget(b, r, c, 1, key == '=' ? 4 : 1);
      }
  }
  // The button of an engine key.
  xbButton* ButtonOf(char key) const {
    for (auto& [b, k] : buttons_)
      if (k == key) return b;
    return nullptr;
  }

protected:
  void keyPressEvent(QKeyEvent* e) override {
    char key = 0;
    QString t = e->text();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) key = '=';
    else if (e->key() == Qt::Key_Backspace) key = '\b';
    else if (e->key() == Qt::Key_Space) key = ' ';
    else if (e->key() == Qt::Key_F9) key = 'n';
    else if (t.size() == 1 && QString("0123456789.+-*/%=").contains(t[0])) key = char(t[0].toLatin1());
    else if (t == ",") key = '.';
    // A key that has no translation, or that the engine refuses, goes to QWidget, which leaves it
    // unaccepted so that it can travel on to the parent.
    if (key && press_(key)) return e->accept();
    QWidget::keyPressEvent(e);
  }

private:
  std::function<bool(char)> press_;
  std::vector<std::pair<xbButton*, char>> buttons_;
};

QTableWidget* TwoColumnList(QWidget* parent, int rows, int width0, int width1) {
  auto* t = new QTableWidget(rows, 2, parent);
  t->horizontalHeader()->hide();
  t->verticalHeader()->hide();
  t->setColumnWidth(0, width0);
  t->setColumnWidth(1, width1);
  t->setFocusPolicy(Qt::NoFocus);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return t;
}

}  // namespace

TfrmCalculator::TfrmCalculator(QWidget* owner) : TZ5Form(owner, TWindowKind::Calculator) {
  setWindowTitle(QtText(kCalculatorCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(410, 350);

  auto* gbCalc = new QGroupBox(QtText(kCalculatorCaption), this);
  gbCalc->setGeometry(8, 3, 217, 179);
  display_ = new QLabel(gbCalc);
  display_->setObjectName("display");
  display_->setGeometry(11, 15, 196, 21);
  display_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  display_->setFrameShape(QFrame::StyledPanel);
  display_->setAutoFillBackground(true);
  display_->setBackgroundRole(QPalette::Base);
  auto* keypad = new CalcKeypad(gbCalc, [this](char k) { return PressKey(k); });
  keypad_ = keypad;
  keypad_->setObjectName("keypad");
  keypad_->setGeometry(7, 39, 204, 134);
  // The button is a sibling laid over the keypad's free top-left place, not a cell of its grid, so
  // its geometry has to follow the keypad's. Raising it keeps it above the keypad.
  btnOk_ = new xbButton(nullptr);
  btnOk_->setParent(gbCalc);
  btnOk_->setObjectName("btnOk");
  btnOk_->SetCaption("O&k");
  btnOk_->setGeometry(11, 43, 28, 22);
  btnOk_->setFocusPolicy(Qt::NoFocus);
  btnOk_->ModalResult = QDialog::Accepted;
  btnOk_->raise();

  auto* gbRegisters = new QGroupBox(QtText(kRegisters), this);
  gbRegisters->setGeometry(232, 3, 169, 179);
  vleRegisters_ = TwoColumnList(gbRegisters, kRegisterCount, 21, 138);
  vleRegisters_->setObjectName("vleRegisters");
  vleRegisters_->setGeometry(2, 16, 165, 161);
  vleRegisters_->setSelectionBehavior(QAbstractItemView::SelectRows);
  vleRegisters_->setSelectionMode(QAbstractItemView::SingleSelection);
  vleRegisters_->setItemDelegateForColumn(1, new RegisterValueDelegate(vleRegisters_));
  for (int i = 0; i < kRegisterCount; ++i) {
    vleRegisters_->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
    vleRegisters_->setItem(i, 1, new QTableWidgetItem("0"));
  }
  vleRegisters_->selectRow(0);

  gbShortHelp_ = new QGroupBox(QtText(kHelp), this);
  gbShortHelp_->setGeometry(8, 184, 393, 157);
  vleShortHelp_ = TwoColumnList(gbShortHelp_, 8, 90, 293);
  vleShortHelp_->setGeometry(2, 16, 389, 139);
  for (int i = 0; i < 8; ++i) {
    vleShortHelp_->setRowHeight(i, 16);
    vleShortHelp_->setItem(i, 0, new QTableWidgetItem(QtText(kHelpRows[i][0])));
    vleShortHelp_->setItem(i, 1, new QTableWidgetItem(QtText(kHelpRows[i][1])));
  }

  caretTimer_ = new QTimer(this);
  // Each tick flips the caret and redraws; the timer itself is started by showEvent and stopped by
  // Closed.
  QObject::connect(caretTimer_, &QTimer::timeout, [this] {
    caretOn_ = !caretOn_;
    UpdateDisplay();
  });
  keypad_->installEventFilter(this);
  UpdateDisplay();
  // Any stored value but "0" shows the help, and so does a missing one through the default "1";
  // Closed writes "-1" or "0" to match.
  ShowHelp(ReadRegValue(kShowHelpValue, kRootUser, kKeyShell, "1") != "0");
  keypad_->setFocus();
  theCalculator = this;
}

TfrmCalculator::~TfrmCalculator() {
  // The check keeps a window that is no longer the current one from clearing another's pointer.
  if (theCalculator == this) theCalculator = nullptr;
}

TfrmCalculator* TfrmCalculator::Current() { return theCalculator; }

// The owner counts only when a window is created; an existing one is returned as it is. The new
// window deletes itself on closing, and its destructor then empties the pointer, so callers should
// ask again instead of keeping the result.
TfrmCalculator* TfrmCalculator::Obtain(QWidget* owner) {
  if (!theCalculator) {
    auto* w = new TfrmCalculator(owner);
    w->setAttribute(Qt::WA_DeleteOnClose);
  }
  return theCalculator;
}

void TfrmCalculator::SetValue(double value) {
  engine_.SetValue(value);
  UpdateDisplay();
}

// The answer tells the keypad whether the engine took the key; the display is refreshed either
// way.
bool TfrmCalculator::PressKey(char key) {
  bool taken = engine_.Key(key);
  UpdateDisplay();
  return taken;
}

void TfrmCalculator::UpdateDisplay() {
  QString text = QtText(engine_.Display());
  // The text is right-aligned, so a blank takes the caret's place in the off phase instead of
  // letting the number move to the edge.
  display_->setText(caretOn_ ? text + "|" : text + " ");
}

void TfrmCalculator::ShowHelp(bool shown) {
  // Returns only when both the flag and the box's own hidden state already agree with the request.
  // isHidden is used because it is meaningful before the window is first shown.
  if (shown == helpShown_ && gbShortHelp_->isHidden() != shown) return;
  int delta = gbShortHelp_->height() + 10;
  // The height changes only when the flag does, so repeated calls do not add up. With the box 157
  // high the step is 167, which takes the window from 350 to 183 and back.
  if (shown != helpShown_) setFixedSize(width(), height() + (shown ? delta : -delta));
  helpShown_ = shown;
  gbShortHelp_->setVisible(shown);
}

// The table reports -1 when no row is current; the first register is used then, so the row is
// valid for item().
int TfrmCalculator::CurrentRegister() const { return vleRegisters_->currentRow() < 0 ? 0 : vleRegisters_->currentRow(); }

std::string TfrmCalculator::RegisterValue(int row) const { return TextOf(vleRegisters_->item(row, 1)->text()); }

void TfrmCalculator::SetAssociatedControl(QWidget* control) {
  associated_ = control;
  setProperty("ownerForm", QVariant::fromValue<QObject*>(control ? control->window() : nullptr));
}

// True means the key is used up and the keypad will not see it; false lets it go on to the keypad.
bool TfrmCalculator::WindowKey(int key, Qt::KeyboardModifiers modifiers) {
  bool ctrl = modifiers & Qt::ControlModifier;
  bool other = modifiers & (Qt::ShiftModifier | Qt::AltModifier);
  if (ctrl) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The field's number goes straight to the keypad; the clipboard is left alone.
      std::string text = "0";
      // The text stays "0" when there is no control, it publishes no Text, or that text is blank,
      // so the engine always gets something to paste.
      if (auto* c = dynamic_cast<ui::Component*>(associated_.data()); c && c->classInfo().findProperty("Text")) {
        std::string shown = ui::getPropertyText(*c, "Text");
        if (!base::trimBlanks(shown).empty()) {
          // With a comma as the separator "1,234.50" is pasted as "1234.50".
          std::erase(shown, data::DefaultFormatSettings().thousandSeparator);
          text = shown;
        }
      }
      engine_.Paste(text);
      UpdateDisplay();
      return true;
    }
    return false;
  }
  // Combinations with Shift or Alt are left to the keypad, which needs them for characters typed
  // with Shift, such as "*" on many layouts.
  if (other) return false;
  int row = CurrentRegister();
  switch (key) {
    case Qt::Key_Tab: {
      // In the error state nothing is handed over, yet the key is still consumed, so Tab does not
      // move the focus.
      if (engine_.Error()) {
        QApplication::beep();
        return true;
      }
      std::string value = base::generalText(engine_.Value());
      if (OnCalcSelect) OnCalcSelect(value);
      auto* c = dynamic_cast<ui::Component*>(associated_.data());
      // An xbLabelEditCalc is left out of the direct write and can get the value only through
      // OnCalcSelect above. The class must be registered by then, since the lookup result is
      // dereferenced.
      if (c && c->classInfo().findProperty("Text") && !c->classInfo().inheritsFrom(*ui::findClass("xbLabelEditCalc")))
        ui::setPropertyText(*c, "Text", value);
      return true;
    }
    case Qt::Key_Escape:
      reject();
      return true;
    case Qt::Key_PageUp:
      ShowHelp(false);
      return true;
    case Qt::Key_PageDown:
      ShowHelp(true);
      return true;
    case Qt::Key_Left:
      engine_.Paste(RegisterValue(row));
      UpdateDisplay();
      return true;
    case Qt::Key_Right:
      // Stores the displayed text, which Left later pastes back into the engine.
      vleRegisters_->item(row, 1)->setText(QtText(engine_.Display()));
      return true;
    case Qt::Key_Up:
      // The selection wraps: Up from row 0 goes to row 7, and Down from row 7 to row 0.
      vleRegisters_->selectRow(row == 0 ? kRegisterCount - 1 : row - 1);
      return true;
    case Qt::Key_Down:
      vleRegisters_->selectRow(row == kRegisterCount - 1 ? 0 : row + 1);
      return true;
    default:
      return false;
  }
}

bool TfrmCalculator::eventFilter(QObject* watched, QEvent* e) {
  if (watched == keypad_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (WindowKey(k->key(), k->modifiers())) return true;
  }
  if (watched == keypad_ && e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Accepting the override claims Tab and Escape before a shortcut can take them, so they arrive
    // as ordinary key presses and reach WindowKey.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Escape) {
      e->accept();
      return true;
    }
  }
  return TZ5Form::eventFilter(watched, e);
}

void TfrmCalculator::showEvent(QShowEvent* e) {
  TZ5Form::showEvent(e);
  // Rearms Closed, so a window shown again reports its next closing too.
  closed_ = false;
  caretTimer_->setInterval(associated_ ? kCaretPeriodMs : 1000);
  caretTimer_->start();
  keypad_->setFocus();
}

void TfrmCalculator::Closed(int r) {
  // One closing can come here through both done and closeEvent; the flag lets the first call
  // through, so the setting is written and OnClose runs once per showing.
  if (closed_) return;
  closed_ = true;
  caretTimer_->stop();
  WriteRegValue(kShowHelpValue, helpShown_ ? "-1" : "0", kRootUser, kKeyShell);
  if (OnClose) OnClose(r);
}

void TfrmCalculator::done(int r) {
  TZ5Form::done(r);
  Closed(r);
}

void TfrmCalculator::closeEvent(QCloseEvent* e) {
  TZ5Form::closeEvent(e);
  // A refused close leaves the window open, so the timer must go on and OnClose must not be
  // called.
  if (e->isAccepted()) Closed(result());
}

bool ShowCalculatorDialog(double& value) {
  TfrmCalculator window;
  window.SetValue(value);
  // On cancel or an engine error the caller's value stays untouched; it is overwritten only after
  // Ok with a valid result.
  if (window.ShowModal() != QDialog::Accepted || window.Error()) return false;
  value = window.Value();
  return true;
}

}  // namespace zorv
