// The pop-up button: visibility on script forms, the glyph file, and dropping its menu down.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "controlstest.h"
#include "formroot.h"
#include "mainwindow.h"
#include "platform/base/tests/tempdir.h"
#include "platform/ui/components.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbPopupButton.h"
#include "shell/controls/Registration.h"
#include "shell/controls/Styles.h"
#include "shell/controls/xbPopupMenu.h"
#include "platform/ui/formreader.h"
#include "shell/core/Z5ConstTyp.h"

namespace zorv::testing {
namespace {

// A menu component as the host callbacks publish one: AutoPopup, the point, and Popup.
class FakeMenu : public ui::Component {
  ZORV_UI_PUBLISHED(FakeMenu)
public:
  FakeMenu() : ui::Component(nullptr) { menu.addAction("first"); }
  bool AutoPopup = false;
  // Popup takes no point of its own, so the button must write these two before calling it; -1
  // stands until then.
  int64_t PopupX = -1, PopupY = -1;
  int opened = 0;
  QMenu menu;
};

const ui::ClassInfo& FakeMenu::staticClassInfo() {
  // Built on first use and never freed, so the reference stays valid for the whole run. The menu
  // is no xbPopupMenu, so the button has to reach it through these published names.
  static auto* info = [] {
    auto* ci = new ui::ClassInfo("FakeMenu", &ui::Component::staticClassInfo());
    ui::ClassBuilder<FakeMenu>(*ci)
        .boolean("AutoPopup", &FakeMenu::AutoPopup)
        .integer("PopupX", &FakeMenu::PopupX)
        .integer("PopupY", &FakeMenu::PopupY)
        .method("Popup", [](FakeMenu& m, ui::EventArgs&) {
          ++m.opened;
          // QMenu::popup returns at once, unlike exec, so the test goes on while the menu is open.
          m.menu.popup(QPoint(int(m.PopupX), int(m.PopupY)));
        });
    return ci;
  }();
  return *info;
}

using PopupButtonTest = ControlsTest;

// The same steps run under both owners. With ShowInZ5 off and Visible on, the button is hidden on
// the script form and shown on the plain one; with ShowInZ5 on, Visible decides on both.
TEST_F(PopupButtonTest, OnAScriptFormShowInZ5RulesVisibleElsewhereVisibleAlone) {
  ScriptFormRoot form;
  FormRoot other;
  for (ui::Component* owner : {static_cast<ui::Component*>(&form), static_cast<ui::Component*>(&other)}) {
    auto* b = new xbPopupButton(owner);
    b->setParent(owner->widget());
    // A child widget counts as visible only once its window is shown, so without this each
    // isVisible() would be false.
    owner->widget()->show();
    b->SetShowInZ5(false);
    b->SetVisible(true);
    bool scriptForm = owner == &form;
    EXPECT_EQ(b->isVisible(), !scriptForm) << owner->className();
    b->SetShowInZ5(true);
    EXPECT_TRUE(b->isVisible());
    b->SetVisible(false);
    EXPECT_FALSE(b->isVisible());
    // The published property reads back the value that was set, as the text "False".
    EXPECT_EQ(ui::getPropertyText(*b, "Visible"), "False");
  }
}

TEST_F(PopupButtonTest, GlyphComesFromTheImagesFolderWhenThere) {
  base::testing::TempDir dir;
  // The configuration is shared by the whole process, so the path is cleared at the end, before
  // the temporary folder goes.
  ActiveConfig.IMAGES_PATH = dir.path();
  EXPECT_FALSE(xbPopupButton(nullptr).HasGlyph());
  QPixmap arrow(8, 4);
  arrow.fill(Qt::black);
  ASSERT_TRUE(arrow.save(QString::fromStdString(dir / "Arrow.bmp"), "BMP"));
  // A new button is built after Arrow.bmp is saved; the one above was built while the folder was
  // still empty.
  xbPopupButton withGlyph(nullptr);
  EXPECT_TRUE(withGlyph.HasGlyph());
  EXPECT_EQ(withGlyph.width(), 120);
  ActiveConfig.IMAGES_PATH.clear();
}

TEST_F(PopupButtonTest, ClickDropsTheMenuBelowAndGivesTheFocusBack) {
  FormRoot form;
  form.resize(300, 200);
  auto* edit = new xbEdit(&form);
  edit->setParent(&form);
  auto* button = new xbPopupButton(&form);
  button->setParent(&form);
  button->move(10, 50);
  FakeMenu menu;
  button->PopupMenu = &menu;
  form.show();
  QApplication::setActiveWindow(&form);
  edit->setFocus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));

  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(menu.opened, 1);
  EXPECT_EQ(QApplication::activePopupWidget(), &menu.menu);
  EXPECT_FALSE(edit->hasFocus()) << "the menu has the keyboard";
  // The menu's point is the button's lower left corner in screen coordinates: for a button at (10,
  // 50), the form's origin plus 10 across and 50 plus the button's height down.
  QPoint bottomLeft = button->mapToGlobal(QPoint(0, button->height()));
  EXPECT_EQ(menu.PopupX, bottomLeft.x());
  EXPECT_EQ(menu.PopupY, bottomLeft.y());
  menu.menu.close();
  // form.focusWidget() names the form's focus child even while the window is not active, so this
  // check does not depend on the window system activating it again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.focusWidget() == edit; }));

  menu.AutoPopup = true;
  button->click();
  EXPECT_EQ(menu.opened, 1) << "a menu that opens by itself is not dropped";
  button->setEnabled(false);
  // AutoPopup is switched off again so that the disabled state alone keeps the menu from opening.
  menu.AutoPopup = false;
  button->click();
  EXPECT_EQ(menu.opened, 1) << "nor by a disabled button";
}

TEST_F(ControlsTest, PopupMenuOpensOnItsFirstItemAndItsSubmenu) {
  FormRoot form;
  auto* menu = static_cast<xbPopupMenu*>(ui::createComponent("xbPopupMenu", &form, &form));
  EXPECT_FALSE(menu->AutoPopup);
  // Items as the script's menu calls make them: a group with two items, then a plain one.
  auto add = [&](ui::Component* parent, const char* caption, int tag) {
    // The parent decides the level: an item made under the menu becomes a top entry, one made
    // under another item goes into that item's submenu.
    ui::Component* item = ui::createComponent("TMenuItem", parent, parent);
    ui::setPropertyText(*item, "Caption", caption);
    item->setTag(tag);
    return static_cast<TMenuItem*>(item);
  };
  TMenuItem* group = add(menu, "Group", 1);
  TMenuItem* inner = add(group, "Inner", 11);
  add(group, "Second", 12);
  TMenuItem* plain = add(menu, "Plain", 2);
  // Four items are made but only "Group" and "Plain" are top entries; "Inner" and "Second" sit in
  // the group's submenu.
  ASSERT_EQ(menu->Menu()->actions().size(), 2);
  EXPECT_EQ(menu->Menu()->actions()[0]->menu(), group->SubMenu());

  menu->PopupX = 40;
  menu->PopupY = 50;
  ui::EventArgs args;
  (*menu->classInfo().findMethod("Popup"))(*menu, args);
  // The position and the active items are read only after the window system has shown the menu.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->Menu()));
  EXPECT_EQ(menu->Menu()->pos(), QPoint(40, 50));
  // No key was sent: opening alone selects the first item, opens its submenu and selects the first
  // item there too.
  EXPECT_EQ(menu->Menu()->activeAction(), group->Action());
  EXPECT_TRUE(group->SubMenu()->isVisible()) << "the first item's submenu is open";
  EXPECT_EQ(group->SubMenu()->activeAction(), inner->Action());
  // PopupX falls back to -1 after use, so a caller has to set the point again before each opening.
  EXPECT_EQ(menu->PopupX, -1) << "the point is used once";
  menu->Menu()->hide();

  // A plain item runs its OnClick; a group item only opens its items.
  EventLog log;
  plain->setName("miPlain");
  group->setName("miGroup");
  plain->OnClick = log.Handler();
  group->OnClick = log.Handler();
  plain->Action()->trigger();
  // The group has a handler too, yet triggering it must leave no entry in the log.
  group->Action()->trigger();
  EXPECT_EQ(log.Take(), "miPlain;");
  delete plain;
  EXPECT_EQ(menu->Menu()->actions().size(), 1) << "a freed item leaves the menu";
}

// A run-time form in its own window: its edit gets the focus back however the menu closes, and
// again the next time the menu drops down (the menu itself then passes the focus to the button).
class PopupButtonInFormWindowTest : public MainWindowTest {
protected:
  // This fixture does not derive from ControlsTest, so it sets up the colours and classes itself.
  // Without the registered classes, createComponent could not find "TMenuItem" by name.
  void SetUp() override {
    MainWindowTest::SetUp();
    InitColorScheme();
    RegisterClasses();
  }
};

// One form, edit, button and menu serve all the rounds, so anything a closing leaves behind, such
// as a wrongly remembered focus, shows up in the next round.
TEST_F(PopupButtonInFormWindowTest, TheEditGetsTheFocusBackEveryTimeTheMenuCloses) {
  FakeScriptWindow form;
  auto* edit = new xbEdit(nullptr);
  edit->setParent(&form);
  form.layout()->addWidget(edit);
  auto* button = new xbPopupButton(nullptr);
  button->setParent(&form);
  form.layout()->addWidget(button);
  xbPopupMenu menu(nullptr);
  for (const char* caption : {"One", "Two"}) {
    ui::Component* item = ui::createComponent("TMenuItem", &menu, &menu);
    ui::setPropertyText(*item, "Caption", caption);
  }
  button->PopupMenu = &menu;
  ASSERT_TRUE(ShowActive(form));
  ASSERT_TRUE(form.isWindow());

  struct Close {
    const char* how;
    std::function<void(QMenu*)> close;
  };
  // The order matters: Escape comes first and again last, after the menu has also been closed by
  // choosing items. A plain Return relies on the menu opening with its first item active.
  const Close closes[] = {
      {"Escape", [](QMenu* m) { QTest::keyClick(m, Qt::Key_Escape); }},
      {"Return on an item", [](QMenu* m) { QTest::keyClick(m, Qt::Key_Return); }},
      {"Down and Return", [](QMenu* m) { QTest::keyClick(m, Qt::Key_Down); QTest::keyClick(m, Qt::Key_Return); }},
      {"a click on an item", [](QMenu* m) {
         // The click lands in the middle of the last item, "Two", in the menu's own coordinates.
         QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(m->actions().last()).center());
       }},
      {"Escape again", [](QMenu* m) { QTest::keyClick(m, Qt::Key_Escape); }},
  };
  for (const Close& c : closes) {
    // The window is activated anew each round, since the edit can only take the keyboard focus in
    // an active window.
    ASSERT_TRUE(ShowActive(form)) << c.how;
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); })) << c.how;
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.Menu()->isVisible(); })) << c.how;
    c.close(menu.Menu());
    // Both conditions are awaited together, because the focus may come back only after the menu
    // has already disappeared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.Menu()->isVisible() && form.focusWidget() == edit; }))
        << c.how << ": the focus is on "
        << (form.focusWidget() == button ? "the button" : "another control");
  }
}

}  // namespace
}  // namespace zorv::testing
