// The builders of the bridge's own console forms and the list of the forms they made. Each makes
// a kit form around the console control "Console", gives the control the form session's keys,
// adds the standard "Свойства" button where the form has buttons, makes the control the session's
// host console and the form its console window, and announces the form to the host's main window.
#include "bridge/console/BlueForms.h"

#include <QCoreApplication>

#include "bridge/console/Renderer.h"
#include "bridge/kit/kitcore.h"
#include "platform/base/codepage.h"
#include "platform/ui/messages.h"

using namespace zorv;
using namespace zorv::bridge;

namespace {

constexpr int kFormWidth = 737, kFormHeight = 404;
constexpr int kShellFormWidth = 818, kShellFormHeight = 470;
constexpr int kButtonStrip = 40;       // left free under the console for the buttons
constexpr int kShellButtonStrip = 29;  // the same in the shell's variant, whose console is a pixel wider
constexpr int kTopLevelKind = 2;
constexpr int kPropertiesId = 2612, kInformationId = 1000100, kExportId = 301;

BlueFormNode* blueForms = nullptr;  // BlueFormList, UI thread

// How the console control fills the form's client area.
enum class Fit { Whole, ButtonStrip, ShellStrip };

struct FormKind {
  const char* name;
  int kind;
  int width, height;
  bool buttons;
  bool announce;
  bool style;
  bool focusEvent;
  bool caption;
  Fit fit;
};

constexpr FormKind kShellForm{.name = "BLUE1", .kind = XS_KIND_MDI_CHILD_FORM, .width = kShellFormWidth,
                              .height = kShellFormHeight, .buttons = true, .announce = true, .style = false,
                              .focusEvent = false, .caption = false, .fit = Fit::ShellStrip};
constexpr FormKind kInitForm{.name = "BLUE_FORM", .kind = XS_KIND_MDI_CHILD_FORM, .width = kFormWidth,
                             .height = kFormHeight, .buttons = true, .announce = false, .style = true,
                             .focusEvent = true, .caption = true, .fit = Fit::ButtonStrip};
constexpr FormKind kConsoleForm{.name = "BLUE_FORM", .kind = kTopLevelKind, .width = kFormWidth,
                                .height = kFormHeight, .buttons = false, .announce = true, .style = true,
                                .focusEvent = true, .caption = true, .fit = Fit::Whole};
constexpr FormKind kChildForm{.name = "BLUE_FORM", .kind = XS_KIND_MDI_CHILD_FORM, .width = kFormWidth,
                              .height = kFormHeight, .buttons = true, .announce = true, .style = true,
                              .focusEvent = true, .caption = true, .fit = Fit::ButtonStrip};

// Closing the form from its frame asks the script to finish: Esc, and the form stays.
int FormCloseQuery(xsControl* form, int, int* cancel) {
  if (form->hwnd) UseSession(form, [](DynVMSession* vm) { InkeyPut(vm, kKeyEscape); });
  if (cancel) *cancel = 1;
  return 1;
}

int FormGotFocus(xsControl* form) {
  if (form->childCount && form->children[0] && form->children[0]->hwnd) gdi::SetFocus(form->children[0]->hwnd);
  return 1;
}

// The mouse events the builders give the control besides its own: release, right button and
// double click as their keys.
void PutKey(xsControl* control, int key) {
  UseSession(control, [&](DynVMSession* vm) { InkeyPut(vm, key); });
}
int LeftUpKey(xsControl* c, int, int) { return PutKey(c, 1003), 1; }
int RightDownKey(xsControl* c, int, int) { return PutKey(c, 1004), 1; }
int RightUpKey(xsControl* c, int, int) { return PutKey(c, 1005), 1; }
int LeftDoubleClickKey(xsControl* c, int, int) { return PutKey(c, 1006), 1; }

BlueFormNode* NodeOfControl(const xsControl* control) {
  for (BlueFormNode* n = blueForms; n; n = n->next)
    if (n->control == control) return n;
  return nullptr;
}

// The node of a control, button or form of a console form; null for any other.
BlueFormNode* NodeOfPart(const xsControl* part) {
  if (!part) return nullptr;
  const xsControl* form = part->ownerForm ? part->ownerForm : part;
  for (BlueFormNode* n = blueForms; n; n = n->next)
    if (n->form == form || n->control == part) return n;
  return nullptr;
}

// The console control goes with its form: the form leaves the list, and the session forgets the
// windows that showed its console.
int ControlDestroyed(xsControl* control) {
  BlueFormNode* node = NodeOfControl(control);
  UseSession(control, [&](DynVMSession* vm) {
    if (auto console = AcquireConsole(vm)) {
      gdi::HWND form = control->ownerForm ? control->ownerForm->hwnd : 0;
      if (form) console->window.compare_exchange_strong(form, 0);
    }
    if (control->hwnd && vm->hostConsole == reinterpret_cast<void*>(uintptr_t(control->hwnd))) vmSetClient(vm, nullptr);
  });
  if (node) {
    xsListRemove(reinterpret_cast<void**>(&blueForms), node);
    delete node->session;
    kit::release(node);
  }
  return 1;
}

// No part of the form keeps the ended session.
void ForgetSessionIn(xsControl* control) {
  control->vm = nullptr;
  for (int i = 0; i < control->childCount; ++i)
    if (control->children[i]) ForgetSessionIn(control->children[i]);
}

// The form whose session ended closes, on the UI thread; it may have gone meanwhile.
void CloseEndedForm(gdi::HWND formWindow) {
  for (BlueFormNode* n = blueForms; n; n = n->next)
    if (n->form->hwnd == formWindow) {
      ForgetSessionIn(n->form);
      xsFormClose(n->form);
      return;
    }
}

// The kit's key bindings on a console form reach its session as the form's other calls do: only
// through the watch, so none runs after the session ended. Other forms keep their own session.
bool FormSessionGate(xsControl* control, const std::function<void(DynVMSession*)>& call) {
  if (vm::SessionWatch* watch = SessionWatchOf(control)) return watch->Use(call);
  if (!control->vm) return false;
  call(control->vm);
  return true;
}

// The footer list and the memo keep their place in cells when the console's cells change.
int ControlResized(xsControl* control) {
  auto* blue = reinterpret_cast<xsBlue*>(control);
  auto console = FormConsole(control);
  if (!console) return 1;
  double cw, ch;
  {
    std::lock_guard lock(console->screen->lock);
    cw = console->screen->cellWidth, ch = console->screen->cellHeight;
  }
  if (xsControl* list = blue->footer) {
    auto* grid = kit::as<xsGrid>(list);
    grid->font = console->font;
    grid->rowHeight = int(ch) ? int(ch) : 1;
    const int height = int(ch * 4);
    xsControlMove(list, 0, control->height - height, control->width, height, 0);
    xsControlMove(list, 0, control->height - height, control->width, height, 1);
  }
  if (xsControl* memo = blue->memo) {
    auto* m = kit::as<xsMemo>(memo);
    m->font = console->font;
    m->charWidth = int(cw);
    m->lineHeight = int(ch);
    const int32_t* cells = blue->memoCells;
    xsControlMove(memo, int(cells[0] * cw), int(cells[1] * ch), int(cw * cells[2]) + 1, int(ch * cells[3]), 1);
  }
  return 1;
}

// Steps up to the window: the form record with its size, place, events and caption, and the
// console control inside it.
xsControl* MakeForm(DynVMSession* vm, const FormKind& k) {
  if (!KitStartup()) return nullptr;
  xsControl* form = xsFormInit(k.name);
  if (!form) return nullptr;
  xsFormSetStyle(form, 1);
  form->kind = k.kind;
  form->vm = vm;
  form->width = k.width;
  form->height = k.height;
  form->x = (gdi::GetSystemMetrics(gdi::SM_CXFULLSCREEN) - k.width) / 2;
  form->y = (gdi::GetSystemMetrics(gdi::SM_CYFULLSCREEN) - k.height) / 2;
  form->onCloseQuery = FormCloseQuery;
  if (k.focusEvent) form->onGotFocus = FormGotFocus;
  if (k.caption)
    if (auto console = AcquireConsole(vm)) kit::as<xsForm>(form)->caption = kit::copyText(console->caption);
  xsControl* control = xsBlueInit(form, "Console");
  reinterpret_cast<xsBlue*>(control)->console = AcquireConsole(vm).get();
  if (k.fit == Fit::ShellStrip) xsControlMove(control, 0, 0, 500, 300, 0);
  return form;
}

// The window and everything after it; the form window, or 0 when it could not be made (the
// records are freed then).
gdi::HWND FinishForm(xsControl* form, const FormKind& k) {
  DynVMSession* vm = form->vm;
  xsControl* control = form->childCount ? form->children[0] : nullptr;
  if (!control || !xsFormCreate(form) || !form->hwnd) {
    if (!form->hwnd) xsControlFree(form);
    return 0;
  }
  gdi::RECT client;
  gdi::GetClientRect(form->hwnd, &client);
  switch (k.fit) {
    case Fit::Whole: xsControlMove(control, 0, 0, client.right, client.bottom, 1); break;
    case Fit::ButtonStrip: xsControlMove(control, 0, 0, client.right, client.bottom - kButtonStrip, 1); break;
    case Fit::ShellStrip: xsControlMove(control, 0, 0, client.right + 1, client.bottom - kShellButtonStrip, 1); break;
  }
  SetConsoleEvents(control);
  control->onLeftUp = LeftUpKey;
  control->onRightDown = RightDownKey;
  control->onRightUp = RightUpKey;
  control->onLeftDoubleClick = LeftDoubleClickKey;
  control->onDestroyed = ControlDestroyed;
  control->onResized = ControlResized;

  kit::setSessionGate(FormSessionGate);
  auto* node = kit::make<BlueFormNode>();
  node->form = form;
  node->control = control;
  // A script that ends without closing its form leaves the form nothing to call: it closes, on
  // the thread of its window.
  if (vm)
    node->session = new zorv::vm::SessionWatch(vm, [formWindow = form->hwnd] {
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [formWindow] { CloseEndedForm(formWindow); }, Qt::QueuedConnection);
    });
  if (k.buttons && vm) {
    const std::string properties = base::utf8ToCp1251("Свойства");
    AddButton(node, properties.c_str(), kPropertiesId, 0, nullptr, properties.c_str(), 1);
    const std::string information = base::utf8ToCp1251("Информация");
    AddMenuItem(node, information.c_str(), kInformationId, 1);
    AddMenuItem(node, base::utf8ToCp1251("Экспорт в Excel\tAlt+X").c_str(), kExportId, 0);
  }
  if (vm) {
    vmSetClient(vm, reinterpret_cast<void*>(uintptr_t(control->hwnd)));
    if (auto console = AcquireConsole(vm)) console->window = form->hwnd;
  }
  xsBlueResize(control);
  if (k.announce && VmAppRecord && VmAppRecord[2])
    gdi::SendMessage(gdi::HWND(reinterpret_cast<uintptr_t>(VmAppRecord[2])), ui::msg::ConsoleFormShown, form->hwnd,
                     1);
  gdi::SetFocus(form->hwnd);
  if (control->hwnd) gdi::SetFocus(control->hwnd);
  if (k.style) SetStyle(1);
  xsListPush(reinterpret_cast<void**>(&blueForms), node);
  return form->hwnd;
}

gdi::HWND Build(DynVMSession* vm, const FormKind& k, gdi::HWND owner = 0) {
  xsControl* form = MakeForm(vm, k);
  if (!form) return 0;
  form->parentHwnd = owner;
  return FinishForm(form, k);
}

}  // namespace

namespace zorv::bridge {

vm::SessionWatch* SessionWatchOf(const xsControl* control) {
  BlueFormNode* node = NodeOfPart(control);
  return node ? node->session : nullptr;
}

std::shared_ptr<BlueConsole> FormConsole(xsControl* control) {
  std::shared_ptr<BlueConsole> console;
  UseSession(control, [&](DynVMSession* vm) { console = AcquireConsole(vm); });
  return console;
}

bool CloseConsoleForm(gdi::HWND window) {
  if (!window) return false;
  return OnUiThread(
      [&] {
        for (BlueFormNode* n = blueForms; n; n = n->next)
          if (n->form->hwnd == window) return xsFormClose(n->form) != 0;
        return false;
      },
      false);
}

BlueFormNode* FindBlueForm(ObjectId control) {
  if (!control) return nullptr;
  for (BlueFormNode* n = blueForms; n; n = n->next)
    if (n->control && n->control->hwnd == gdi::HWND(control)) return gdi::IsWindow(n->control->hwnd) ? n : nullptr;
  return nullptr;
}

}  // namespace zorv::bridge

ZORV_CONSOLE_EXPORT gdi::HWND blueCreateForm4SHELL(DynVMSession* vm, gdi::HWND owner) {
  if (!vm || !owner) return 0;
  return OnUiThread([&] { return Build(vm, kShellForm, owner); }, gdi::HWND(0));
}

ZORV_CONSOLE_EXPORT xsControl* BlueFormInit(DynVMSession* vm) {
  return OnUiThread([&] { return MakeForm(vm, kInitForm); }, static_cast<xsControl*>(nullptr));
}

ZORV_CONSOLE_EXPORT int32_t BlueFormCreate(xsControl* form) {
  if (!form) return 0;
  return OnUiThread([&] { return FinishForm(form, kInitForm) ? 1 : 0; }, 0);
}

ZORV_CONSOLE_EXPORT gdi::HWND blueCreateConsoleForm(DynVMSession* vm) {
  if (!vm) return 0;
  return OnUiThread([&] { return Build(vm, kConsoleForm); }, gdi::HWND(0));
}

ZORV_CONSOLE_EXPORT gdi::HWND blueCreateForm(DynVMSession* vm) {
  if (!vm) return 0;
  return OnUiThread([&] { return Build(vm, kChildForm); }, gdi::HWND(0));
}
