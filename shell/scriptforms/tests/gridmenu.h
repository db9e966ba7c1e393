// Chooses one of the filter items of a grid's own pop-up menu with the keys, as the user does:
// the menu key opens the menu, the item is made current and Return chooses it.
#pragma once
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "shell/controls/xbGrid.h"

namespace zorv::testing {

inline void ChooseFromGridMenu(xbGrid& grid, const char* item) {
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), grid.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&grid, &menuKey);
  auto* action = grid.findChild<QAction*>(item);
  auto* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
  ASSERT_TRUE(menu && menu->isVisible()) << item;
  menu->setActiveAction(action);
  QTest::keyClick(menu, Qt::Key_Return);
  EXPECT_FALSE(menu->isVisible()) << item;
}

}  // namespace zorv::testing
