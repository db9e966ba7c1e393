// The kit's start-up and shut-down, once per process: the shared fonts, cursors and looks, and
// the window classes in the order the system makes them. The console bridge, the debugger and
// the kinds built later take their places in that order through stage hooks.
#include <QtGlobal>

#include "bridge/kit/kitcore.h"

// The kit's pictures (res/kit.qrc), registered outside any namespace as Qt asks.
static void registerKitPictures() { Q_INIT_RESOURCE(kit); }

using namespace zorv::kit;

namespace {

struct StageHooks {
  KitStartHook start = nullptr;
  KitStopHook stop = nullptr;
};

StageHooks hooks[KIT_STAGES];
bool started = false;

bool runStart(int stage) { return !hooks[stage].start || hooks[stage].start() != 0; }
void runStop(int stage) {
  if (hooks[stage].stop) hooks[stage].stop();
}

// A stage of a kind built here: its own start, then the hook of whoever shares the stage.
bool runStart(int stage, bool (*own)()) {
  const bool made = own();
  return runStart(stage) && made;
}
void runStop(int stage, void (*own)()) {
  runStop(stage);
  own();
}

void deleteObject(HGDIOBJ& object) {
  if (object) DeleteObject(object);
  object = 0;
}

// Everything up to the classes that the load depends on; false when one of those fails.
bool startKit() {
  Resources& r = resources();
  runStart(KIT_STAGE_BRIDGE_TABLES);
  runStart(KIT_STAGE_DEBUGGER_STATE);

  r.tracking.cbSize = sizeof(TRACKMOUSEEVENT);
  r.tracking.dwFlags = TME_HOVER | TME_LEAVE;
  r.tracking.dwHoverTime = 1;
  r.font = CreateFont(14, 5, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  r.boldFont = CreateFont(14, 6, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");

  // The kinds' resources and classes; only the classes below are checked.
  runStart(KIT_STAGE_TOOL_BAR, toolBarStartup);
  gridStartup();
  runStart(KIT_STAGE_DEBUGGER_FONT);
  scrollStartup();
  runStart(KIT_STAGE_STATUS_STRIP, statusStripStartup);
  runStart(KIT_STAGE_DOCK_SITE, dockSiteStartup);
  runStart(KIT_STAGE_TREE_VIEW, treeViewStartup);
  runStart(KIT_STAGE_TOOL_STRIP, toolStripStartup);
  hintStartup();
  runStart(KIT_STAGE_DESIGN_FRAME, designFrameStartup);
  runStart(KIT_STAGE_CHOICER, choicerStartup);
  labelStartup();

  r.sizeWE = LoadCursor(0, IDC_SIZEWE);
  r.sizeNS = LoadCursor(0, IDC_SIZENS);

  if (!controlClassesStartup()) {
    xsShowLastError();
    return false;
  }
  r.scroll.classBackground = CreateSolidBrush(0xFFE8DF);
  if (!registerKitClass("dbgScrollWindowClass", 0, scrollWndProc, r.scroll.classBackground,
                        LoadCursor(0, IDC_ARROW), LoadIcon(0, IDI_APPLICATION)))
    return false;
  if (!runStart(KIT_STAGE_DEBUGGER_CLASSES)) return false;

  tabSetStartup();
  runStart(KIT_STAGE_TOOL_WINDOW, toolWindowStartup);
  panelStartup();
  buttonStartup();
  checkStartup();
  runStart(KIT_STAGE_EDIT_BOX, editBoxStartup);
  imageStartup();
  runStart(KIT_STAGE_COMBO, comboStartup);
  runStart(KIT_STAGE_MEMO, memoStartup);
  r.formBrushes[1] = CreateSolidBrush(0xF5ECE6);
  r.formBrushes[2] = CreateSolidBrush(0xFFC7A8);
  runStart(KIT_STAGE_CONSOLE_CLASS);  // its result is not asked for
  if (!runStart(KIT_STAGE_MDI_MAIN, mdiMainStartup)) return false;
  browserStartup();
  return formStartup();
}

}  // namespace

XSKIT_API int KitSetStageHooks(int stage, KitStartHook start, KitStopHook stop) {
  if (stage < 0 || stage >= KIT_STAGES) return 0;
  hooks[stage] = StageHooks{start, stop};
  return 1;
}

XSKIT_API int KitStarted(void) { return started ? 1 : 0; }

XSKIT_API int KitStartup(void) {
  if (started) return 1;
  registerKitPictures();
  resources() = Resources{};
  engine() = xsEngine{};
  currentApplication() = nullptr;
  started = true;
  if (startKit()) return 1;
  KitShutdown();
  return 0;
}

XSKIT_API int KitShutdown(void) {
  if (!started) return 1;
  started = false;
  Resources& r = resources();
  runStop(KIT_STAGE_TOOL_BAR, toolBarShutdown);
  gridShutdown();
  runStop(KIT_STAGE_DEBUGGER_FONT);
  scrollShutdown();
  runStop(KIT_STAGE_STATUS_STRIP, statusStripShutdown);
  runStop(KIT_STAGE_DOCK_SITE, dockSiteShutdown);
  runStop(KIT_STAGE_TREE_VIEW, treeViewShutdown);
  tabSetShutdown();
  runStop(KIT_STAGE_TOOL_STRIP, toolStripShutdown);
  runStop(KIT_STAGE_TOOL_WINDOW, toolWindowShutdown);
  panelShutdown();
  buttonShutdown();
  checkShutdown();
  runStop(KIT_STAGE_EDIT_BOX, editBoxShutdown);
  runStop(KIT_STAGE_COMBO, comboShutdown);
  runStop(KIT_STAGE_DESIGN_FRAME, designFrameShutdown);
  runStop(KIT_STAGE_CHOICER, choicerShutdown);
  runStop(KIT_STAGE_MEMO, memoShutdown);
  hintShutdown();
  deleteObject(r.formBrushes[1]);
  deleteObject(r.formBrushes[2]);
  formShutdown();
  runStop(KIT_STAGE_MDI_MAIN, mdiMainShutdown);
  browserShutdown();
  runStop(KIT_STAGE_CONSOLE_CLASS);
  runStop(KIT_STAGE_DEBUGGER_CLASSES);
  UnregisterClass("dbgScrollWindowClass", 0);
  UnregisterClass("WinXImageWndClass", 0);
  UnregisterClass("xsMDIControlWindowClass", 0);
  UnregisterClass("XS_BLUE_CLASS", 0);
  deleteObject(r.font);
  deleteObject(r.boldFont);
  runStop(KIT_STAGE_DEBUGGER_STATE);
  runStop(KIT_STAGE_BRIDGE_TABLES);
  return 1;
}

namespace zorv::kit {

Resources& resources() {
  static Resources r;
  return r;
}

bool registerKitClass(const char* name, UINT style, WNDPROC proc, HBRUSH background, HCURSOR cursor, HICON icon) {
  WNDCLASS wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hbrBackground = background;
  wc.hCursor = cursor;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  return RegisterClass(&wc) != FALSE;
}

bool controlClassesStartup() {
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  // The console control's class is the kit's, with the shared procedure that calls its slots.
  return registerKitClass("xsMDIControlWindowClass", CS_DBLCLKS, controlWndProc, 0, arrow) &&
         registerKitClass("XS_BLUE_CLASS", 0, controlWndProc, 0, arrow);
}

}  // namespace zorv::kit
