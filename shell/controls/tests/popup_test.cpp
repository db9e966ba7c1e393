// The pop-up button: visibility on script forms, the glyph file, and dropping its menu down.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "controlstest.h"
#include "formroot.h"
#include "platform/base/tests/tempdir.h"
#include "platform/ui/components.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbPopupButton.h"
#include "shell/core/Z5ConstTyp.h"

namespace zorv::testing {
namespace {

// A menu component as the host callbacks publish one: AutoPopup, the point, and Popup.
class FakeMenu : public ui::Component {
  ZORV_UI_PUBLISHED(FakeMenu)
public:
  FakeMenu() : ui::Component(nullptr) { menu.addAction("first"); }
  bool AutoPopup = false;
  int64_t PopupX = -1, PopupY = -1;
  int opened = 0;
  QMenu menu;
};

const ui::ClassInfo& FakeMenu::staticClassInfo() {
  static auto* info = [] {
    auto* ci = new ui::ClassInfo("FakeMenu", &ui::Component::staticClassInfo());
    ui::ClassBuilder<FakeMenu>(*ci)
        .boolean("AutoPopup", &FakeMenu::AutoPopup)
        .integer("PopupX", &FakeMenu::PopupX)
        .integer("PopupY", &FakeMenu::PopupY)
        .method("Popup", [](FakeMenu& m, ui::EventArgs&) {
          ++m.opened;
          m.menu.popup(QPoint(int(m.PopupX), int(m.PopupY)));
        });
    return ci;
  }();
  return *info;
}

using PopupButtonTest = ControlsTest;

TEST_F(PopupButtonTest, OnAScriptFormShowInZ5RulesVisibleElsewhereVisibleAlone) {
  ScriptFormRoot form;
  FormRoot other;
  for (ui::Component* owner : {static_cast<ui::Component*>(&form), static_cast<ui::Component*>(&other)}) {
    auto* b = new xbPopupButton(owner);
    b->setParent(owner->widget());
    owner->widget()->show();
    b->SetShowInZ5(false);
    b->SetVisible(true);
    bool scriptForm = owner == &form;
    EXPECT_EQ(b->isVisible(), !scriptForm) << owner->className();
    b->SetShowInZ5(true);
    EXPECT_TRUE(b->isVisible());
    b->SetVisible(false);
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(ui::getPropertyText(*b, "Visible"), "False");
  }
}

TEST_F(PopupButtonTest, GlyphComesFromTheImagesFolderWhenThere) {
  base::testing::TempDir dir;
  ActiveConfig.IMAGES_PATH = dir.path();
  EXPECT_FALSE(xbPopupButton(nullptr).HasGlyph());
  QPixmap arrow(8, 4);
  arrow.fill(Qt::black);
  ASSERT_TRUE(arrow.save(QString::fromStdString(dir / "Arrow.bmp"), "BMP"));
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
  QPoint bottomLeft = button->mapToGlobal(QPoint(0, button->height()));
  EXPECT_EQ(menu.PopupX, bottomLeft.x());
  EXPECT_EQ(menu.PopupY, bottomLeft.y());
  menu.menu.close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.focusWidget() == edit; }));

  menu.AutoPopup = true;
  button->click();
  EXPECT_EQ(menu.opened, 1) << "a menu that opens by itself is not dropped";
  button->setEnabled(false);
  menu.AutoPopup = false;
  button->click();
  EXPECT_EQ(menu.opened, 1) << "nor by a disabled button";
}

}  // namespace
}  // namespace zorv::testing
