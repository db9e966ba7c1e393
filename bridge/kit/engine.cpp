// The small application framework that outside hosts build on: an engine with a list of
// applications, each a list of forms, the application loop, the modal loop of one form, and the
// queue drain. A stop frees the applications and returns; it never ends the process.
#include <string>
#include <vector>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace zorv::kit {

xsEngine& engine() {
  static xsEngine e;
  return e;
}

xsApplication*& currentApplication() {
  static xsApplication* current = nullptr;
  return current;
}

}  // namespace zorv::kit

namespace {

struct ListNode {
  ListNode* next;
  ListNode* prev;
};

// An application may be freed inside a message it dispatched (a stop): loops ask before use.
bool isLive(const xsApplication* app) {
  for (xsApplication* each = engine().applications; each; each = each->next)
    if (each == app) return true;
  return false;
}

// Enables the windows of every form of the application.
void enableForms(xsApplication* app) {
  for (xsControl* f = app->forms; f; f = f->next)
    if (f->hwnd) EnableWindow(f->hwnd, TRUE);
}

}  // namespace

XSKIT_API int xsListPush(void** head, void* node) {
  if (!head || !node) return 0;
  auto* n = static_cast<ListNode*>(node);
  auto* first = static_cast<ListNode*>(*head);
  n->prev = nullptr;
  n->next = first;
  if (first) first->prev = n;
  *head = n;
  return 1;
}

XSKIT_API int xsListRemove(void** head, void* node) {
  if (!head || !node) return 0;
  auto* n = static_cast<ListNode*>(node);
  for (auto* each = static_cast<ListNode*>(*head); each; each = each->next) {
    if (each != n) continue;
    if (n->prev) n->prev->next = n->next;
    if (n->next) n->next->prev = n->prev;
    if (*head == n) *head = n->next;
    n->next = n->prev = nullptr;
    return 1;
  }
  return 0;
}

XSKIT_API xsEngine* EngineGet(void) { return &engine(); }

XSKIT_API int EngineInit(intptr_t startArgument) {
  xsEngine& e = engine();
  if (e.applications) {
    xsMessageBox(std::string(28, 'A').c_str(), "ENGINE INIT", MB_OK);
    return 0;
  }
  e.applications = nullptr;
  e.stop = 0;
  e.startArgument = startArgument;
  return 1;
}

XSKIT_API int EngineSetMainApp(xsApplication* application) {
  if (!application) return 0;
  xsEngine& e = engine();
  xsControl* main = application->mainForm;
  e.mainWindow = main ? main->hwnd : 0;
  e.mdiClient = main ? as<xsForm>(main)->mdiClient : 0;
  return 1;
}

XSKIT_API int EngineGetMainWindows(HWND* mainWindow, HWND* mdiClient) {
  if (mainWindow) *mainWindow = engine().mainWindow;
  if (mdiClient) *mdiClient = engine().mdiClient;
  return 1;
}

XSKIT_API xsApplication* ApplicationCreate(int type) {
  if (type == 2) {
    xsMessageBox(cp1251("Тип приложения SDI не реализован!").c_str(), "ENGIN INIT", MB_OK);
    return nullptr;
  }
  auto* app = make<xsApplication>();
  app->engine = &engine();
  xsListPush(reinterpret_cast<void**>(&engine().applications), app);
  return app;
}

XSKIT_API int ApplicationFree(xsApplication** address) {
  if (!address || !*address) return 1;
  xsApplication* app = *address;
  for (; app->modalDepth > 0; --app->modalDepth) PostQuitMessage(0);
  if (app->stop && app->onStop) app->onStop(app->vm);
  // Closing a form takes it out of the list (its destroy slot): walk a snapshot.
  std::vector<HWND> windows;
  for (xsControl* f = app->forms; f; f = f->next) {
    f->appStopping = app->stop;
    windows.push_back(f->hwnd);
  }
  for (HWND hwnd : windows)
    if (xsControl* form = recordOf(hwnd)) xsFormClose(form);
  // Forms that stay (a modal one ends its run instead) no longer point at the application.
  for (xsControl* f = app->forms; f; f = f->next) as<xsForm>(f)->application = nullptr;
  xsListRemove(reinterpret_cast<void**>(&engine().applications), app);
  if (currentApplication() == app) currentApplication() = nullptr;
  release(app);
  *address = nullptr;
  xsApplication* first = engine().applications;
  if (first && first->forms && first->forms->hwnd) SetFocus(first->forms->hwnd);
  return 1;
}

XSKIT_API int EngineStop(void) {
  xsEngine& e = engine();
  while (xsApplication* app = e.applications) {
    app->stop = 1;
    if (app->vm) app->vm->quitFlag = 1;
    ApplicationFree(&app);
  }
  e.stop = 1;
  e.startArgument = 0;
  e.mainWindow = e.mdiClient = 0;
  e.applications = nullptr;
  return 1;
}

XSKIT_API int ApplicationRun(xsApplication** address) {
  if (!address || !*address) return 0;
  xsEngine& e = engine();
  MSG msg;
  while (!e.stop) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      if (!e.stop) ApplicationFree(address);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    if (e.stop || !isLive(*address)) break;  // a stop freed the application meanwhile
    xsApplication* app = *address;
    if (!app->firstIdleDone) {
      app->firstIdleDone = 1;
      int zero = 0;
      if (app->onFirstIdle) app->onFirstIdle(app, &zero);
    }
  }
  return 0;
}

XSKIT_API int ApplicationRunModal(xsApplication* app, xsControl* form) {
  if (!app || !form) return 0;
  if (!xsFormCreate(form)) return 0;
  auto* f = as<xsForm>(form);
  const HWND hwnd = form->hwnd;
  app->modalDepth += 1;
  bool ended = false, quit = false;
  WPARAM quitCode = 0;
  if (!app->stop) {
    MSG msg;
    while (stillAlive(hwnd, form) && f->modal) {
      if (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        if (msg.message == XS_MODAL_END) ended = true;
      } else {
        // A quit belongs to the loop outside this one: keep it for that loop.
        quit = true;
        quitCode = msg.wParam;
      }
      if (ended || !isLive(app) || app->stop) break;
    }
  }
  if (quit) PostQuitMessage(int(quitCode));
  if (!isLive(app)) return 0;
  if (app->modalDepth > 0) app->modalDepth -= 1;
  if (app->stop) return 0;
  if (!stillAlive(hwnd, form)) return 0;
  f->modal = 0;
  f->modalEndPosted = 0;
  if (app->modalDepth > 0) {
    if (form->parentHwnd) EnableWindow(form->parentHwnd, TRUE);
  } else {
    enableForms(app);
  }
  return 1;
}

XSKIT_API xsControl* ApplicationDisable(xsApplication* app) {
  if (!app) return nullptr;
  for (xsControl* f = app->forms; f; f = f->next)
    if (f->hwnd) EnableWindow(f->hwnd, FALSE);
  return app->forms;
}

XSKIT_API int xsAppZorv(xsApplication* application) {
  currentApplication() = application;
  return 1;
}

XSKIT_API int DoEvents(void) {
  MSG msg;
  bool quit = false;
  WPARAM quitCode = 0;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = msg.wParam;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (quit) PostQuitMessage(int(quitCode));  // the loop that waits for it still gets it
  return 0;
}
