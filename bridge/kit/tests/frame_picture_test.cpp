// The whole kit in one frame, offscreen: an MDI main window with a tool bar and a status bar, a
// pane docked left holding a tree view and one docked at the bottom holding an edit box, and an
// MDI child form with a memo and a grid. The frame is saved as a PNG (kit_frame.png beside the
// test binary), its parts are found in the picture, and the application ends cleanly on close.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

using test::cp;

QRgb rgbOf(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

TEST(FramePicture, AnMdiFrameWithBarsPanesAndControlsDrawsAndEndsCleanly) {
  xsApplication* app = ApplicationCreate(1);
  xsAppZorv(app);

  xsControl* main = xsMdiMainInit();
  as<xsForm>(main)->caption = copyText("Kit");
  main->x = 20, main->y = 20, main->width = 800, main->height = 560;
  app->mainForm = main;
  xsControl* tools = xsToolBarInit(main, "tools", XS_BAR_TOP);
  tools->height = 40;
  xsToolBarElementAdd(tools, nullptr, "open", XS_BAR_BUTTON, 0);
  xsToolBarElementAdd(tools, nullptr, "sep", XS_BAR_SEPARATOR, 0);
  xsToolBarElementAdd(tools, "Demo frame", "title", XS_BAR_LABEL, 1);
  xsControl* status = xsToolBarInit(main, "status", XS_BAR_STATUS);
  status->height = 24;
  xsToolBarElementAdd(status, "Ready", "state", XS_BAR_LABEL, 1);
  xsToolBarElementAdd(status, nullptr, "progress", XS_BAR_PROGRESS, 0);
  ASSERT_EQ(xsMdiMainCreate(0, main), main);
  as<xsToolBar>(status)->elements[1]->fixedWidth = 10;
  as<xsToolBar>(status)->elements[1]->value = 4;
  xsToolBarEndUpdate(status);
  ShowWindow(main->hwnd, SW_SHOW);

  // A pane on the left with a tree, one at the bottom with an edit box.
  xsControl* variables = xsToolWndInit(0, 1, "Variables", main);
  xsControlMove(variables, 0, 0, 180, 300, 0);
  xsControl* tree = xsTreeViewInit(variables, "tree");
  xsControlMove(tree, 4, 4, 172, 292 - 18, 0);  // docked, it moves down below the caption
  tree->anchor = 15;
  ASSERT_EQ(xsToolWndCreate(variables), 1);
  xsTree* model = xsTreeCreate();
  xsTreeViewSetTree(tree, model, 1);
  xsTreeNode* locals = xsTreeViewAddNode(tree, nullptr, 0, "Locals", nullptr, 0);
  for (const char* name : {"nTotal", "cName", "aItems"}) xsTreeViewAddNode(tree, locals, 1, name, nullptr, 0);
  locals->expanded = 1;
  xsTreeViewAddNode(tree, nullptr, 0, "Publics", nullptr, 0);
  xsTreeViewRefresh(tree);

  xsControl* immediate = xsToolWndInit(0, 2, "Immediate", main);
  xsControlMove(immediate, 0, 0, 400, 120, 0);
  xsControl* edit = xsEditBoxInit(immediate, "edit");
  xsControlMove(edit, 4, 4, 300, 22, 0);
  edit->anchor = 7;
  ASSERT_EQ(xsToolWndCreate(immediate), 1);
  ASSERT_EQ(xsDockInsertToolWnd(reinterpret_cast<xsDockSite*>(as<xsForm>(main)->dockBottom), immediate, nullptr,
                                XS_DOCK_RETURN), 1);
  xsEditBoxSetText(edit, "? nTotal * 2");

  // An MDI child form with a memo and a grid.
  xsControl* child = xsFormInit("Output");
  child->kind = XS_KIND_MDI_CHILD_FORM;
  child->x = 10, child->y = 10, child->width = 420, child->height = 300;
  child->visible = 1;
  xsControl* memo = xsMemoInit(child, "memo");
  xsControlMove(memo, 4, 4, 400, 120, 0);
  const int32_t rect[4] = {4, 130, 400, 120};
  arsGrid* grid = arsGridCreate(child, rect, "grid", 1);
  arsGridAddColumn(grid, 1, 8, 80, "Code", nullptr, nullptr);
  arsGridAddColumn(grid, 2, 20, 200, "Name", nullptr, nullptr);
  for (const char* name : {"Paper", "Ink", "Stapler"}) {
    const int r = arsAddRecord(grid->set);
    arsSetFieldValue(grid->set, r, 1, std::to_string(r * 100).c_str());
    arsSetFieldValue(grid->set, r, 2, name);
  }
  ASSERT_EQ(xsFormCreate(child), 1);
  xsMemoSetType(memo, XS_MEMO_MARKED);
  xsMemoSetText(memo, "|2Error|1 in line 7\n|3Done|1: 3 records");
  arsGridReset(grid);
  arsGridShow(grid);
  test::drain();

  const QImage picture = widgetOf(main->hwnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const std::string file = std::string(ZORV_KIT_OUTPUT_DIR) + "/kit_frame.png";
  EXPECT_TRUE(picture.save(QString::fromStdString(file), "PNG")) << file;
  ASSERT_EQ(picture.size(), QSize(800, 560));
  auto pixel = [&](HWND hwnd, int x, int y) {  // a window's pixel, by its client coordinates
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    ScreenToClient(main->hwnd, &p);
    return picture.pixel(p.x, p.y);
  };
  HWND client = as<xsForm>(main)->mdiClient;
  RECT area;
  GetClientRect(client, &area);
  EXPECT_EQ(pixel(client, area.right - 5, area.bottom - 5), rgbOf(0xD68452));  // the MDI client's colour
  EXPECT_EQ(pixel(tools->hwnd, 400, 20), rgbOf(0xE79C7B));                      // the tool bar
  EXPECT_EQ(pixel(variables->hwnd, 40, 2), rgbOf(0xD8E9EC));                    // a pane's caption
  EXPECT_EQ(pixel(tree->hwnd, tree->width - 30, tree->height - 10), qRgb(255, 255, 255));
  EXPECT_EQ(pixel(memo->hwnd, 100, 60), qRgb(255, 255, 255));
  EXPECT_EQ(pixel(status->hwnd, 100, 12), rgbOf(0xFBDEC7));  // the progress, 4 of 10
  EXPECT_NE(pixel(grid->grid->hwnd, 40, 20 + 10), qRgb(255, 255, 255));  // the current row

  // Closing the frame ends the application's loop; every window goes.
  const std::vector<HWND> windows = {main->hwnd, client, tools->hwnd, variables->hwnd, immediate->hwnd,
                                     tree->hwnd, edit->hwnd, child->hwnd, memo->hwnd};
  PostMessage(main->hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(ApplicationRun(&app), 0);
  EXPECT_EQ(app, nullptr);
  for (HWND hwnd : windows) EXPECT_FALSE(IsWindow(hwnd)) << hwnd;
  xsAppZorv(nullptr);
  test::drain();
}

}  // namespace
}  // namespace zorv::kit
