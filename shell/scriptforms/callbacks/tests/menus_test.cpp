// Menus scripts add to a form's popup menu: items and nested items from a script thread, the popup
// at a point with its first item highlighted, and the click that calls the popup script object's
// Exec with the item's tag.
#include <QAction>
#include <QMenu>

#include "fakemain.h"
#include "testform.h"
#include "platform/ui/components.h"
#include "shell/core/tests/scriptsession.h"
#include "shell/scriptforms/callbacks/Conventions.h"
#include "shell/scriptforms/callbacks/Exports.h"
#include "shell/scriptforms/callbacks/PopupMenus.h"

namespace zorv {
namespace {

using testing::OnScriptThread;
using testing::TestForm;

class HostMenus : public testing::ScriptSessionTest {
protected:
  void SetUp() override {
    ScriptSessionTest::SetUp();
    hostcb::RegisterStandInMenus();
    Load("menus");
    SharedDataSet("MENUEXEC", "");
  }
  static std::vector<std::string> Captions(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) out.push_back(a->text().toStdString() + (a->menu() ? ">" : ""));
    return out;
  }
};

TEST_F(HostMenus, ScriptsBuildNestedItemsAndTheirClicksReachExecWithTheTag) {
  TestForm form;
  ui::Component* popup = ui::createComponent("xbPopupMenu", &form, &form);
  popup->setName("pmActions");
  uint32_t formId = hostcb::ObjectIdOf(&form);
  uint32_t popupId = OnScriptThread([&] { return dlinkcontrol("PMACTIONS", formId, nullptr); });
  ASSERT_NE(popupId, 0u);
  ui::setPropertyOrdinal(*popup, "ScriptObject", NewObject("NewMenuScript"));

  auto add = [](uint32_t parent, const char* caption, int32_t tag) {
    return OnScriptThread([&] { return DAddMenuItem(parent, W(caption).c_str(), nullptr, tag); });
  };
  uint32_t print = add(popupId, "Печать", 7);
  uint32_t exportItem = add(popupId, "Экспорт", 8);
  uint32_t sheet = add(exportItem, "В таблицу", 9);
  for (uint32_t id : {print, exportItem, sheet}) EXPECT_NE(id, 0u);
  EXPECT_EQ(add(formId, "Не меню", 1), 0u) << "only a popup menu or a menu item takes items";
  EXPECT_EQ(add(0, "Ничего", 1), 0u);

  QMenu* menu = hostcb::MenuOf(popup);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Captions(menu), (std::vector<std::string>{"Печать", "Экспорт>"}));
  QMenu* nested = menu->actions().at(1)->menu();
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(Captions(nested), (std::vector<std::string>{"В таблицу"}));

  OnScriptThread([&] {
    dpopupmenupopup(popupId, 200, 150);
    return 0;
  });
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->activeAction(), menu->actions().at(0)) << "the first item is highlighted";
  menu->hide();

  // A click reaches the script; the item that holds others is no longer clicked itself.
  nested->actions().at(0)->trigger();
  menu->actions().at(1)->trigger();
  menu->actions().at(0)->trigger();
  EXPECT_EQ(testing::SharedText("MENUEXEC"), "9;7;");

  // The items go with the form: their ids answer nothing.
  delete popup;
  EXPECT_EQ(add(print, "Поздно", 1), 0u);
}

}  // namespace
}  // namespace zorv
