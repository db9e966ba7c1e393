// The script-window callbacks the bridge answers itself for its own console forms: the button row
// and the buttons' menus, the footer list view, the memo, the caret and the mouse cell. The window
// they are given is the console control's (the session's host console); an id that is no live
// console control of a console form answers 0 and changes nothing. They go into the host-callback
// table as defaults, so a host that exports a name of its own replaces them.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/console/BlueForms.h"
#include "bridge/console/Renderer.h"
#include "bridge/kit/kitcore.h"
#include "platform/base/numbers.h"

using namespace zorv;
using namespace zorv::bridge;
using dsfunc::ObjectId;

namespace {

constexpr int kButtonAnchor = 12;  // right and bottom edges
constexpr int kColumnDataWidth = 36, kDefaultColumnWidth = 100;
constexpr char kFieldEnd = 0x01;

xsBlue* BlueOf(BlueFormNode* node) { return reinterpret_cast<xsBlue*>(node->control); }
ButtonRecord* RecordOf(xsControl* button) { return static_cast<ButtonRecord*>(button->ownerObject); }
void CellSize(BlueFormNode* node, double* cw, double* ch) {
  *cw = *ch = 0;
  if (auto console = FormConsole(node->control)) {
    std::lock_guard lock(console->screen->lock);
    *cw = console->screen->cellWidth, *ch = console->screen->cellHeight;
  }
}

gdi::HFONT ConsoleFont(BlueFormNode* node) {
  auto console = FormConsole(node->control);
  return console ? console->font : 0;
}

// Runs fn on the UI thread with the node of the console control `window`; fallback without one.
template <class F, class R = std::invoke_result_t<F, BlueFormNode*>>
R WithForm(ObjectId window, R fallback, F&& fn) {
  return OnUiThread(
      [&]() -> R {
        BlueFormNode* node = FindBlueForm(window);
        return node ? fn(node) : fallback;
      },
      fallback);
}

// A button's own record and menu go with it.
int ButtonDestroyed(xsControl* button) {
  if (ButtonRecord* record = RecordOf(button)) {
    if (record->menu) gdi::DestroyMenu(record->menu);
    kit::release(record->caption);
    kit::release(record->hint);
    kit::release(record);
    button->ownerObject = nullptr;
  }
  return 1;
}

// A click opens the button's menu below it; a chosen item reaches the console control as a menu
// command. A button without a menu puts its key.
int ButtonAction(xsControl* button, int, int) {
  ButtonRecord* record = RecordOf(button);
  xsControl* form = button->ownerForm;
  if (!record || !form || !form->childCount) return 1;
  xsControl* control = form->children[0];
  if (record->menu) {
    gdi::POINT below{button->x, button->y + button->height};
    gdi::ClientToScreen(form->hwnd, &below);
    // The identifier comes back whole: a menu command message would keep only its low 16 bits.
    const int chosen =
        gdi::TrackPopupMenu(record->menu, gdi::TPM_RETURNCMD, below.x, below.y, 0, control->hwnd, nullptr);
    if (chosen) ConsoleMenuCommandEvent(control, chosen);
  } else if (record->key) {
    UseSession(form, [&](DynVMSession* vm) { InkeyPut(vm, record->key); });
  }
  return 1;
}

// The buttons of a form: its children after the console control.
std::vector<xsControl*> Buttons(BlueFormNode* node) {
  std::vector<xsControl*> out;
  for (int i = 1; i < node->form->childCount; ++i)
    if (xsControl* child = node->form->children[i]) out.push_back(child);
  return out;
}

// The script's text is read, never cut: the pieces are copies.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string_view::npos; start = end + 1)
    parts.emplace_back(text.substr(start, end - start));
  parts.emplace_back(text.substr(start));
  return parts;
}

int ColumnWidth(const std::string& text) {
  std::optional<double> width = base::parseNumber(text);
  if (!width || *width < 0) return kDefaultColumnWidth;
  return *width > 32767 ? 32767 : int(*width);
}

int ColumnCount(xsControl* grid) {
  xsColumns* columns = kit::as<xsGrid>(grid)->columns;
  return columns ? columns->count : 0;
}

// Sets the list or the memo visible or hidden.
void Show(xsControl* control, bool visible) {
  control->visible = visible ? 1 : 0;
  if (control->hwnd) gdi::ShowWindow(control->hwnd, visible ? gdi::SW_SHOW : gdi::SW_HIDE);
}

}  // namespace

namespace zorv::bridge {

bool IsOwnConsole(ObjectId window) {
  return window && OnUiThread([&] { return FindBlueForm(window) != nullptr; }, false);
}

int32_t AddButton(BlueFormNode* node, const char* caption, int32_t id, int32_t key, VMItem*, const char* hint,
                  int32_t enabled) {
  xsControl* form = node->form;
  const std::string name = "BUTTON" + std::to_string(form->childCount);
  xsControl* button = xsButtonInit(form, name.c_str(), caption);
  if (!button) return 0;
  auto* record = kit::make<ButtonRecord>();
  record->caption = kit::copyText(caption);
  record->id = id;
  record->key = key;
  record->hint = kit::copyText(hint);
  record->enabled = enabled;
  xsButtonSetStyle(button, 1);
  button->ownerObject = record;
  button->onDestroyed = ButtonDestroyed;
  button->onLeftUp = ButtonAction;
  button->anchor = kButtonAnchor;
  button->visible = 1;
  xsControlMove(button, 0, node->control->height + 4, kButtonWidth, kButtonHeight, 0);
  if (form->hwnd) xsButtonCreate(button);
  return 1;
}

int32_t AddMenuItem(BlueFormNode* node, const char* caption, int32_t id, int32_t enabled) {
  if (!caption || !*caption || node->form->childCount < 2) return 0;
  ButtonRecord* record = RecordOf(node->form->children[node->form->childCount - 1]);
  if (!record) return 0;
  if (!record->menu) record->menu = gdi::CreatePopupMenu();
  if (!record->menu) return 0;
  const gdi::UINT flags = enabled ? gdi::MF_STRING : gdi::MF_GRAYED | gdi::MF_DISABLED;
  return gdi::AppendMenu(record->menu, flags, gdi::UINT_PTR(uint32_t(id)), caption) ? 1 : 0;
}

}  // namespace zorv::bridge

// ---- the own callbacks, by the shell's export names and argument lists ----

ZORV_CONSOLE_EXPORT int32_t daddbutton(DynVMSession* vm, ObjectId window, const char* caption, int32_t id,
                                       int32_t key, VMItem* action, const char* hint, int32_t enabled) {
  if (!vm || !window) return 0;
  return WithForm(window, 0, [&](BlueFormNode* node) { return AddButton(node, caption, id, key, action, hint, enabled); });
}

ZORV_CONSOLE_EXPORT ObjectId daddmenu(DynVMSession*, ObjectId window, const char* caption, int32_t id, VMItem*,
                                      const char*, int32_t enabled) {
  if (!caption) return 0;
  return WithForm(window, ObjectId(0), [&](BlueFormNode* node) { return ObjectId(AddMenuItem(node, caption, id, enabled)); });
}

// Takes every button but the first off the form.
ZORV_CONSOLE_EXPORT void dhidebuttons(DynVMSession*, ObjectId window) {
  WithForm(window, 0, [](BlueFormNode* node) {
    xsControl* form = node->form;
    while (form->childCount > 2) {
      xsControl* button = form->children[2];
      ControlRemoveChild(form, button);
      if (button->hwnd && gdi::IsWindow(button->hwnd))
        gdi::DestroyWindow(button->hwnd);
      else
        xsControlFree(button);
    }
    const int count = form->childCount;
    for (xsControl* button : Buttons(node))
      xsControlMove(button, form->width - (count - 1) * (kButtonWidth + kButtonGap), button->y, button->width,
                    button->height, 1);
    return 1;
  });
}

// The buttons from the right edge leftwards, in the order they were added.
ZORV_CONSOLE_EXPORT void DEndAddButtons(ObjectId window) {
  WithForm(window, 0, [](BlueFormNode* node) {
    int i = 0;
    for (xsControl* button : Buttons(node)) {
      ++i;
      xsControlMove(button, node->form->width - i * (kButtonWidth + kButtonGap) - 10, button->y, button->width,
                    button->height, 1);
      if (button->hwnd) gdi::ShowWindow(button->hwnd, button->visible ? gdi::SW_SHOW : gdi::SW_HIDE);
    }
    return 1;
  });
}

ZORV_CONSOLE_EXPORT int32_t denablebutton(ObjectId window, int32_t id, int32_t enable) {
  return WithForm(window, 0, [&](BlueFormNode* node) {
    for (xsControl* button : Buttons(node))
      if (ButtonRecord* record = RecordOf(button); record && record->id == id) {
        xsControlEnable(button, enable);
        return 1;
      }
    return 0;
  });
}

// Non-zero enables the item, 0 greys it, as ENABLEBUTTON and D_ENABLEKEY pass them.
ZORV_CONSOLE_EXPORT int32_t denablemenu(ObjectId window, int32_t id, int32_t enable) {
  return WithForm(window, 0, [&](BlueFormNode* node) {
    const gdi::UINT flags = enable ? gdi::MF_ENABLED : gdi::MF_GRAYED | gdi::MF_DISABLED;
    for (xsControl* button : Buttons(node))
      if (ButtonRecord* record = RecordOf(button); record && record->menu)
        if (gdi::EnableMenuItem(record->menu, gdi::UINT(uint32_t(id)), flags) != -1) return 1;
    return 0;
  });
}

ZORV_CONSOLE_EXPORT int32_t dmouserow(DynVMSession*, ObjectId window) {
  return WithForm(window, 0, [](BlueFormNode* node) { return xsBlueRow(node->control); });
}

ZORV_CONSOLE_EXPORT int32_t dmousecol(DynVMSession*, ObjectId window) {
  return WithForm(window, 0, [](BlueFormNode* node) { return xsBlueCol(node->control); });
}

ZORV_CONSOLE_EXPORT int32_t dsetcursor(DynVMSession*, ObjectId window, int32_t shape) {
  return WithForm(window, 0, [&](BlueFormNode* node) {
    BlueOf(node)->caret->shape = shape;
    return xsBlueCaret(node->control);
  });
}

ZORV_CONSOLE_EXPORT int32_t dsetpos(DynVMSession*, ObjectId window, int32_t row, int32_t col) {
  return WithForm(window, 0, [&](BlueFormNode* node) {
    xsBlueCaretRecord* caret = BlueOf(node)->caret;
    caret->column = col;
    caret->row = row;
    caret->positionSet = 1;
    return xsBlueCaretDo(node->control);
  });
}

// The footer list: an ars grid over the last four cell rows of the console, made once.
ZORV_CONSOLE_EXPORT int32_t DCreateListView(ObjectId window, int32_t) {
  return WithForm(window, 0, [](BlueFormNode* node) {
    xsControl* control = node->control;
    if (!node->footer) {
      double cw, ch;
      CellSize(node, &cw, &ch);
      const int height = int(4 * ch);
      const int32_t rect[4] = {0, control->height - height, control->width, height};
      arsGrid* list = arsGridCreate(control, rect, "PODVAL", 0);
      if (!list || !list->grid) return 0;
      auto* grid = kit::as<xsGrid>(list->grid);
      grid->font = ConsoleFont(node);
      grid->rowHeight = int(ch) ? int(ch) : 1;
      xsGridSetStyle(list->grid, 1);
      node->footer = list;
      BlueOf(node)->footer = list->grid;
    }
    arsGridShow(node->footer);
    return 1;
  });
}

ZORV_CONSOLE_EXPORT int32_t DHideListView(ObjectId window) {
  return WithForm(window, 0, [](BlueFormNode* node) {
    if (!node->footer) return 0;
    Show(node->footer->grid, false);
    return 1;
  });
}

// "name;width;name;width..." once: a missing width is 100 pixels.
ZORV_CONSOLE_EXPORT int32_t DColsListView(ObjectId window, const char* text) {
  return WithForm(window, 0, [&](BlueFormNode* node) {
    if (!node->footer) return 0;
    xsControl* grid = node->footer->grid;
    if (!text || ColumnCount(grid) > 0) return 1;
    const std::vector<std::string> parts = Split(text, ';');
    xsGridBeginUpdate(grid);
    for (size_t i = 0; i < parts.size(); i += 2) {
      if (i + 1 == parts.size() && parts[i].empty()) break;  // a closing ";"
      const int width = i + 1 < parts.size() ? ColumnWidth(parts[i + 1]) : kDefaultColumnWidth;
      arsGridAddColumn(node->footer, 1, kColumnDataWidth, width, parts[i].c_str(), nullptr, nullptr);
    }
    xsGridEndUpdate(grid);
    return 1;
  });
}

// Two records, each field of each ending at a byte 0x01; where none follows, the rest stays empty.
ZORV_CONSOLE_EXPORT int32_t DFillListView(ObjectId window, const char* text) {
  return WithForm(window, 0, [&](BlueFormNode* node) {
    if (!node->footer) return 0;
    xsControl* grid = node->footer->grid;
    arsSet* set = node->footer->set;
    const std::string_view rest(text ? text : "");
    size_t at = 0;
    bool ended = false;
    xsGridBeginUpdate(grid);
    arsClear(set);
    for (int record = 1; record <= 2; ++record) {
      arsAddRecord(set);
      for (int field = 1; field <= ColumnCount(grid) && !ended; ++field) {
        const size_t end = rest.find(kFieldEnd, at);
        if (end == std::string_view::npos) {
          ended = true;
          break;
        }
        arsSetFieldValue(set, record, field, std::string(rest.substr(at, end - at)).c_str());
        at = end + 1;
      }
    }
    xsGridEndUpdate(grid);
    xsGridSetActive(grid, 1);
    xsGridRefresh(grid);
    return 1;
  });
}

ZORV_CONSOLE_EXPORT int32_t DFocusListView(ObjectId window) {
  return WithForm(window, 0, [](BlueFormNode* node) {
    if (!node->footer) return 0;
    if (node->footer->grid->hwnd) gdi::SetFocus(node->footer->grid->hwnd);
    return 1;
  });
}

ZORV_CONSOLE_EXPORT int32_t DVisibleListView(ObjectId window) {
  return WithForm(window, 0, [](BlueFormNode* node) {
    if (!node->footer) return 0;
    Show(node->footer->grid, true);
    return 1;
  });
}

// The memo over the console at (left, top) in cells, right and bottom counting as its width and
// height in cells; one memo per control, given the new text each time.
ZORV_CONSOLE_EXPORT int32_t DCreateMemo(ObjectId window, int32_t top, int32_t left, int32_t bottom, int32_t right,
                                        int32_t, int32_t, const char* text) {
  return WithForm(window, 0, [&](BlueFormNode* node) {
    xsBlue* blue = BlueOf(node);
    double cw, ch;
    CellSize(node, &cw, &ch);
    if (!blue->memo) blue->memo = xsMemoInit(node->control, "MEMO");
    xsControl* memo = blue->memo;
    if (!memo) return 0;
    auto* m = kit::as<xsMemo>(memo);
    m->font = ConsoleFont(node);
    m->charWidth = int(cw);
    m->lineHeight = int(ch);
    blue->memoCells[0] = left, blue->memoCells[1] = top, blue->memoCells[2] = right, blue->memoCells[3] = bottom;
    xsControlMove(memo, int(left * cw), int(top * ch), int(cw * right) + 1, int(ch * bottom), 1);
    if (!memo->hwnd && !xsMemoCreate(memo)) return 0;
    xsMemoClear(memo);
    xsMemoSetText(memo, text ? text : "");
    Show(memo, true);
    return 1;
  });
}

ZORV_CONSOLE_EXPORT int32_t DHideMemo(ObjectId window) {
  return WithForm(window, 0, [](BlueFormNode* node) {
    xsControl* memo = BlueOf(node)->memo;
    if (!memo) return 0;
    Show(memo, false);
    return 1;
  });
}

// The memo's text as the script window's memo gives it: its characters without NUL, the caret at
// the text's start (the kit's memo keeps no caret of its own for the script).
ZORV_CONSOLE_EXPORT int32_t DGetMemoTextLength(ObjectId window) {
  return WithForm(window, 0, [](BlueFormNode* node) {
    xsControl* memo = BlueOf(node)->memo;
    return memo ? std::max(xsMemoGetTextLength(memo), 0) : 0;
  });
}

ZORV_CONSOLE_EXPORT int32_t DGetMemoTextSized(ObjectId window, char* buffer, uint32_t capacity, int32_t* column,
                                              int32_t* line) {
  if (column) *column = 0;
  if (line) *line = 0;
  return WithForm(window, 0, [&](BlueFormNode* node) {
    xsControl* memo = BlueOf(node)->memo;
    if (!memo || !buffer || !capacity) return 0;
    std::string text(size_t(std::max(xsMemoGetTextLength(memo), 0)) + 1, '\0');
    xsMemoGetText(memo, text.data(), int(text.size()));
    const size_t n = std::min<size_t>(strnlen(text.data(), text.size()), capacity);
    std::memcpy(buffer, text.data(), n);
    return int32_t(n);
  });
}

// No caller of this form tells the room: nothing is written.
ZORV_CONSOLE_EXPORT int32_t DGetMemoText(ObjectId window, char* buffer, int32_t* column, int32_t* line) {
  DGetMemoTextSized(window, buffer, 0, column, line);
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t DInsertMemoText(ObjectId window, const char* text) {
  return WithForm(window, 0, [&](BlueFormNode* node) {
    xsControl* memo = BlueOf(node)->memo;
    return memo && text ? (xsMemoInsText(memo, text) ? 1 : 0) : 0;
  });
}

// The rest of the script window's callbacks have nothing to do on a console form.
ZORV_CONSOLE_EXPORT void ddestroy_child_form(DynVMSession*, ObjectId) {}
ZORV_CONSOLE_EXPORT int32_t gtProgressInit() { return 0; }
ZORV_CONSOLE_EXPORT int32_t gtProgressUpdate() { return 0; }
ZORV_CONSOLE_EXPORT int32_t gtProgressHide() { return 0; }

namespace {

#define ZORV_OWN_CHECK(name) ZORV_DS_FUNC_CHECK(name);
ZORV_OWN_CALLBACKS(ZORV_OWN_CHECK)
ZORV_OWN_CHECK(DGetMemoText)
#undef ZORV_OWN_CHECK

// In the table before any binding: the library's own definitions (-Bsymbolic-functions keeps
// these addresses inside it even where the host exports the same names).
[[maybe_unused]] const bool ownCallbacksInstalled = [] {
#define ZORV_OWN_DEFAULT(name) SetInternalFuncDefault(&InternalFuncsTable::name, &::name);
  ZORV_OWN_CALLBACKS(ZORV_OWN_DEFAULT)
#undef ZORV_OWN_DEFAULT
  return true;
}();

}  // namespace
