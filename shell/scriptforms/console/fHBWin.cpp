#include "shell/scriptforms/console/fHBWin.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/gdi/adopt.h"
#include "platform/gdi/dc.h"
#include "platform/ui/inkeys.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"
#include "platform/ui/windowids.h"
#include "platform/vm/zorvvm.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/scriptforms/console/ConsoleLinks.h"

namespace zorv {

namespace {

constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmSetText = 0x000C;
constexpr intptr_t kVkF4 = 0x73, kVkF6 = 0x75;  // the keys that name the frame's system commands

using base::fromQString;
using base::toQString;

// The date text with every character but the last that is not a digit made the locale's date
// separator; read back in the short date format, it is written with "/" separators.
std::string PeriodStartOf(const std::string& dateText) {
  std::string t = dateText;
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') t[i] = '.';
  QDate date = QDate::fromString(QString::fromStdString(t), "dd.MM.yyyy");
  if (!date.isValid()) return dateText;
  return date.toString("dd/MM/yyyy").toStdString();
}

}  // namespace

// The window's key sink: a 0 x 0 control that holds the focus for the console.
class TDuck final : public QWidget {
 public:
  explicit TDuck(TfrmHBWin* owner) : QWidget(owner), owner_(owner) {
    setGeometry(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override { owner_->keyPressEvent(e); }
  void keyReleaseEvent(QKeyEvent* e) override { owner_->keyReleaseEvent(e); }
  // The caret comes and goes with the focus.
  void focusInEvent(QFocusEvent*) override { owner_->update(owner_->caretRect()); }
  void focusOutEvent(QFocusEvent*) override { owner_->update(owner_->caretRect()); }
  bool event(QEvent* e) override {
    // Tab, arrows, Enter and Esc are the console's, not the dialog's navigation.
    if (e->type() == QEvent::KeyPress) {
      keyPressEvent(static_cast<QKeyEvent*>(e));
      return true;
    }
    if (e->type() == QEvent::ShortcutOverride) {
      e->accept();
      return true;
    }
    return QWidget::event(e);
  }

 private:
  TfrmHBWin* owner_;
};

int32_t KeyNameCode(const std::string& keyText) { return ui::inkey::codeOfName(keyText); }

std::string KeyText(int vk, bool ctrl, bool shift, bool alt) {
  std::string name = ui::keyName(vk);
  if (name.empty()) return {};
  return std::string(ctrl ? "CTRL+" : "") + (shift ? "SHIFT+" : "") + (alt ? "ALT+" : "") + name;
}

TfrmHBWin* ScriptWindowOf(uint32_t id) { return id ? dynamic_cast<TfrmHBWin*>(ui::findWindow(id)) : nullptr; }

TfrmHBWin::TfrmHBWin(DynVMSession* vm, const std::string& nodeId, const std::string& subsystemId,
                     const std::string& dateText)
    : TZ5Form(nullptr, TWindowKind::ConsoleScript), vm_(vm), nodeId_(nodeId), subsystemId_(subsystemId) {
  // The bridge gives no date text: the period is the scripts' own, as a run-time form shows it.
  PeriodStart = dateText.empty() ? Links().PeriodStart(SubsystemCode) : PeriodStartOf(dateText);
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  QFont f("Courier New");
  f.setFixedPitch(true);
  setFont(f);
  std::string caption = Links().TreeCaption(subsystemId, nodeId);
  if (std::string user = Links().UserMenuCaption(nodeId); !user.empty()) caption = user.substr(0, 250);
  setWindowTitle(toQString(caption));

  // The base's id is the window's handle: the bridge paints through it, the VM keeps it as its client.
  handle_ = Handle();
  // A script that ends without ending its window leaves it nothing to call: it closes.
  session_ = std::make_unique<vm::SessionWatch>(vm, [id = handle_] {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app,
          [id] {
            if (TfrmHBWin* w = ScriptWindowOf(id)) w->SessionEnded();
          },
          Qt::QueuedConnection);
  });
  gdi::adoptWidget(this);

  panel_ = new QWidget(this);
  panel_->setAutoFillBackground(true);
  QFont panelFont("MS Sans Serif");
  panelFont.setPixelSize(12);
  panel_->setFont(panelFont);
  keySink_ = new TDuck(this);
  // A window made while a modal window is up stays a window of its own and shows itself modally.
  const bool mainEnabled = Links().MainWindowEnabled();
  if (mainEnabled) {
    ShowAsMdiChild();
    WatchFrame();
  }
  FitConsoleWindow();
  if (!mainEnabled) QTimer::singleShot(0, this, [this] { WindowProc(ui::msg::ConsoleShowModal, 0, 0); });
}

TfrmHBWin::~TfrmHBWin() {
  UseVM([](DynVMSession* vm) { Links().SetClient(vm, nullptr); });
  FreeButtons();
  delete listView_;
  // The key sink goes while this window is still whole: losing the focus, it repaints the caret here.
  delete keySink_;
  keySink_ = nullptr;
  // The MDI frame goes with the window it framed.
  if (QMdiSubWindow* sub = MdiWindow()) sub->deleteLater();
}

void TfrmHBWin::ForgetVM() { vm_ = nullptr; }

void TfrmHBWin::SessionEnded() {
  vm_ = nullptr;
  CloseByScript();
}

void TfrmHBWin::StopScript() {
  UseVM([](DynVMSession* vm) { __atomic_store_n(&vm->stopFlag, 1, __ATOMIC_RELAXED); });
}

void TfrmHBWin::CloseByScript() {
  closeAllowed_ = true;
  if (QMdiSubWindow* sub = MdiWindow())
    sub->close();
  else
    close();
}

void TfrmHBWin::Send(int32_t key, const char* text) {
  UseVM([&](DynVMSession* vm) { Links().ReadKey(vm, key, text); });
}

intptr_t TfrmHBWin::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case ui::msg::ConsoleRepaint:
      cursorColumn_ = int(wParam & 0xFFFF);
      cursorRow_ = int((wParam >> 16) & 0xFFFF);
      cursorShape_ = int(lParam);
      RefreshCaret();
      update();
      return 0;
    case ui::msg::ConsoleShowModal:
      return ShowModal();
    case ui::msg::HostRequest:
      return wParam ? HandleRequest(*reinterpret_cast<TTHVar*>(wParam)) : 0;
    case kWmSetText: {
      const char* text = reinterpret_cast<const char*>(lParam);
      if (!text || QString(toQString(text)).trimmed().isEmpty()) return 0;
      setWindowTitle(toQString(text));
      return 1;
    }
    case kWmDestroy:
      // The script's own end goes through the main window; its notice changes nothing here.
      return 0;
    case ui::msg::SysCommand:
      // Ctrl+F4 and Ctrl+F6 are the script's keys, not the frame's close and next window.
      if (wParam == ui::msg::sc::Close && lParam == kVkF4) return Send(-23), 0;
      if (wParam == ui::msg::sc::NextWindow && lParam == kVkF6) return Send(-25), 0;
      if (wParam == wm::ChooseFont) return OnIdChangeFont(), 0;
      return TZ5Form::WindowProc(message, wParam, lParam);
    default:
      return TZ5Form::WindowProc(message, wParam, lParam);
  }
}

void TfrmHBWin::FitConsoleWindow() {
  QWidget* frame = MdiWindow() ? static_cast<QWidget*>(MdiWindow()) : this;
  resizing_ = true;
  if (frame->isMaximized()) frame->showNormal();
  const QSize client(81 * ActiveConfig.ConsoleCellWidth, 25 * ActiveConfig.ConsoleCellHeight + kPanelHeight);
  // The frame keeps its borders and title around the new client size.
  if (frame != this) frame->resize(client + (frame->size() - size()));
  resize(client);
  resizing_ = false;
  ResizeStep();
  const QRect area = Links().WorkArea();
  int w = frame->width(), h = frame->height(), left, top;
  if (area.width() < w) {
    left = 0;
    w = area.width() - 5;
  } else {
    left = (area.width() - w) / 2;
  }
  if (area.height() < h) {
    top = 0;
    h = area.height() - 5;
  } else {
    top = (area.height() - h) / 2;
  }
  // An MDI frame is placed inside the work area, a window of its own on the screen.
  if (frame == this)
    setGeometry(area.left() + left, area.top() + top, w, h);
  else
    frame->setGeometry(left, top, w, h);
}

void TfrmHBWin::ResizeStep() {
  if (resizing_) return;
  clientWidth_ = width();
  clientHeight_ = height();
  cellWidth_ = float(clientWidth_) / 79.9f;
  cellHeight_ = float(clientHeight_ - kPanelHeight) / 24.9f;
  UseVM([&](DynVMSession* vm) {
    consoleFont_ = Links().Resize(vm, ActiveConfig.ConsoleFontKind, cellWidth_, cellHeight_);
  });
  Layout();
}

void TfrmHBWin::resizeEvent(QResizeEvent* event) {
  TZ5Form::resizeEvent(event);
  const int oldWidth = panel_->width();
  panel_->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
  // Buttons keep their distance from the panel's right edge.
  if (oldWidth != panel_->width())
    for (QPushButton* b : buttons_) b->move(b->x() + panel_->width() - oldWidth, b->y());
  SetColumnWidths();
  ResizeStep();
  RefreshCaret();
}

QPoint TfrmHBWin::CellToPoint(int column, int row) const {
  return QPoint(column * int(std::lround(cellWidth_)), row * int(std::lround(cellHeight_)));
}

int32_t TfrmHBWin::MouseRow() const { return cellHeight_ > 0 ? int32_t(float(lastMouseY_) / cellHeight_) : 0; }
int32_t TfrmHBWin::MouseColumn() const { return cellWidth_ > 0 ? int32_t(float(lastMouseX_) / cellWidth_) : 0; }

void TfrmHBWin::RefreshCaret() {
  caretShown_ = cursorShape_ != 0 && !memo_;
  if (!caretShown_) return;
  caretHeight_ = cursorShape_ == 2 ? int(cellHeight_ / 2) : 2;
  caretX_ = int(float(cursorColumn_) * cellWidth_);
  caretWidth_ = int(cellWidth_);
  caretY_ = int(float(cursorRow_ + 1) * cellHeight_ - float(caretHeight_)) - 2;
}

QRect TfrmHBWin::caretRect() const { return QRect(caretX_, caretY_, caretWidth_, caretHeight_); }

void TfrmHBWin::paintEvent(QPaintEvent*) {
  gdi::AdoptedPaint paint(this);
  if (!paint.dc()) return;
  UseVM([&](DynVMSession* vm) { Links().Paint(vm, paint.dc()); });
  RefreshCaret();
  // The caret stands where the keys go: only in the window whose console has the focus.
  if (caretShown_ && ((keySink_ && keySink_->hasFocus()) || hasFocus()))
    gdi::PatBlt(paint.dc(), caretX_, caretY_, caretWidth_, caretHeight_, gdi::DSTINVERT);
}

void TfrmHBWin::KeyDown(int vk, bool ctrl, bool shift, bool alt) {
  if (vk == 16 || vk == 17 || vk == 18) return;
  std::string text = KeyText(vk, ctrl, shift, alt);
  if (text.empty()) return;
  if (RunMenuByKeyText(text)) {
    keyConsumed_ = true;
    return;
  }
  int32_t code = KeyNameCode(text);
  if (code != ui::inkey::kUnknownName) {
    Send(code);
    keyConsumed_ = true;
  } else {
    keyConsumed_ = false;
  }
}

void TfrmHBWin::KeyPress(int character) {
  if (!keyConsumed_) Send(character & 0xFF);
  keyConsumed_ = false;
}

void TfrmHBWin::KeyUp(int vk) {
  if (vk == 38 || vk == 40 || vk == 33 || vk == 34) Send(-2016);
}

void TfrmHBWin::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers();
  const int vk = ui::vkOf(*event);
  keyConsumed_ = false;
  KeyDown(vk, mods & Qt::ControlModifier, mods & Qt::ShiftModifier, mods & Qt::AltModifier);
  std::string text = fromQString(event->text());
  if (!text.empty() && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
    KeyPress(static_cast<unsigned char>(text[0]));
  else if (vk == ui::vk::Back && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier))
    KeyPress(127);  // the character Windows types for Ctrl+Backspace (the key text "CTRL+BKSP" is no name)
  else
    keyConsumed_ = false;
  event->accept();
}

void TfrmHBWin::keyReleaseEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) KeyUp(ui::vkOf(*event));
  event->accept();
}

void TfrmHBWin::mousePressEvent(QMouseEvent*) { keySink_->setFocus(); }

void TfrmHBWin::mouseReleaseEvent(QMouseEvent* event) {
  lastMouseX_ = int(event->position().x());
  lastMouseY_ = int(event->position().y());
  switch (event->button()) {
    case Qt::LeftButton: Send(1002); break;
    case Qt::RightButton: Send(1004); break;
    case Qt::MiddleButton: Send(1008); break;
    default: break;
  }
}

void TfrmHBWin::wheelEvent(QWheelEvent* event) {
  Send(event->angleDelta().y() < 0 ? 24 : 5);
  event->accept();
}

void TfrmHBWin::showEvent(QShowEvent* event) {
  TZ5Form::showEvent(event);
  WatchFrame();
  keySink_->setFocus();
}

void TfrmHBWin::WatchFrame() {
  QMdiSubWindow* sub = MdiWindow();
  if (!sub || sub->property("zorvConsoleFrame").toBool()) return;
  sub->setProperty("zorvConsoleFrame", true);
  if (!SystemMenuVariant) {
    AdjustSystemMenu(true);
  } else if (QMenu* menu = sub->systemMenu()) {
    SystemMenuVariant(*this, *menu, false);
    SystemMenuVariant(*this, *menu, true);
  }
  // The font item is this window's own command; the frame's activation is the window's.
  if (QMenu* menu = sub->systemMenu())
    for (QAction* item : menu->actions())
      if (item->data().toInt() == int(wm::ChooseFont)) {
        item->disconnect();
        connect(item, &QAction::triggered, this, [this] { WindowProc(ui::msg::SysCommand, wm::ChooseFont, 0); });
      }
  connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
    if ((now & Qt::WindowActive) && !(before & Qt::WindowActive)) Activated();
  });
  // The frame may have come up active before it was watched.
  if (sub->windowState() & Qt::WindowActive) Activated();
}

void TfrmHBWin::changeEvent(QEvent* event) {
  TZ5Form::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !MdiWindow()) Activated();
}

void TfrmHBWin::Activated() {
  if (!ActiveConfig.GlobalClose && activatedOnce_ && !ActiveConfig.DebugMode) Send(13666);
  RefreshCaret();
  activatedOnce_ = true;
}

bool TfrmHBWin::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Ctrl+F4 and Ctrl+F6 are the script's keys (-23, -25), not the MDI area's close and next.
    auto* k = static_cast<QKeyEvent*>(event);
    if ((k->modifiers() & Qt::ControlModifier) && (k->key() == Qt::Key_F4 || k->key() == Qt::Key_F6)) {
      event->accept();
      return true;
    }
  }
  return TZ5Form::event(event);
}

void TfrmHBWin::closeEvent(QCloseEvent* event) {
  if (!vm_ || session_->Ended()) closeAllowed_ = true;
  if (!closeAllowed_) {
    Send(27);
    event->ignore();
    return;
  }
  Shared(ActiveConfig.Busy) = false;
  UseVM([](DynVMSession* vm) { Links().SetClient(vm, nullptr); });
  vm_ = nullptr;
  event->accept();
}

void TfrmHBWin::OnIdChangeFont() {
  try {
    ActiveConfig.ConsoleCellWidth = int32_t(cellWidth_);
    ActiveConfig.ConsoleCellHeight = int32_t(cellHeight_);
    if (Links().ChangeFont()) FitConsoleWindow();
  } catch (const std::exception& e) {
    LogError("TfrmHBWin.OnIdChangeFont: " + std::string(e.what()));
  }
}

void TfrmHBWin::ApplyStyle() {
  UseVM([&](DynVMSession* vm) {
    consoleFont_ = Links().Resize(vm, ActiveConfig.ConsoleFontKind, cellWidth_, cellHeight_);
  });
  Layout();
}

void TfrmHBWin::DoCommand(int tag, const std::string& shortCutText) {
  struct Key {
    int tag;
    int32_t code;
  };
  static constexpr Key kKeys[] = {{1, -3},   {4, 13},   {5, -7},   {6, -2},    {11, 31},  {12, 5},
                                  {13, 24},  {14, 30},  {16, -5},  {17, -35},  {18, -25}, {39, -8},
                                  {40, -38}, {66, -38}, {61, -6},  {103, -36}, {173, -26}};
  for (const Key& k : kKeys)
    if (k.tag == tag) return Send(k.code);
  switch (tag) {
    case 22: RunMenuByKeyText("CTRL+X"); return;
    case 23: RunMenuByKeyText("CTRL+C"); return;
    case 24: RunMenuByKeyText("CTRL+V"); return;
    case 31:
      if (!RunMenuByKeyText(shortCutText)) Send(KeyNameCode(shortCutText));
      return;
    case 62:
    case 64: ReportRequest(tag); return;
    default: return;
  }
}

void TfrmHBWin::ReportRequest(int tag) {
  std::string answer;
  // The session's end waits for the script's answer, not for the report that follows.
  const bool asked = UseVM([&](DynVMSession* vm) {
    Links().SetClient(vm, nullptr);
    try {
      answer = Links().ReportGuid(vm);
    } catch (...) {
    }
  });
  if (!asked) return;
  QString trimmed = toQString(answer).trimmed();
  if (!trimmed.isEmpty()) {
    std::string text = fromQString(trimmed);
    size_t first = text.find(';');
    std::string id = text.substr(0, first), second, third;
    if (first != std::string::npos) {
      size_t next = text.find(';', first + 1);
      second = text.substr(first + 1, next == std::string::npos ? std::string::npos : next - first - 1);
      if (next != std::string::npos) third = text.substr(next + 1);
    }
    if (!id.empty()) Links().Report(tag, id, second, third);
  }
  UseVM([&](DynVMSession* vm) { Links().SetClient(vm, reinterpret_cast<void*>(uintptr_t(handle_))); });
}

bool TfrmHBWin::ProcessShortCut(uint16_t shortCut) {
  if (shortCut == 0xC009) Links().RunAction("actNextWindow");
  if (shortCut == 0xE009) Links().RunAction("actPrevWindow");
  std::string text = ui::shortCutToText(shortCut);
  int32_t code = KeyNameCode(text);
  if (code == ui::inkey::kUnknownName) return false;
  for (size_t i = 1; i < buttons_.size(); ++i) {
    QPushButton* b = buttons_[i];
    auto* tag = static_cast<TButtonTag*>(b->property("zorvTag").value<void*>());
    if (b->menu() && tag && tag->keyCode == code) {
      ClickButton(b);
      return true;
    }
  }
  for (QAction* item : menuItems_) {
    auto* tag = static_cast<TButtonTag*>(item->property("zorvTag").value<void*>());
    if (tag && tag->keyCode == code) {
      if (item->isEnabled()) Send(code);
      return true;
    }
  }
  Send(code);
  return true;
}

}  // namespace zorv
