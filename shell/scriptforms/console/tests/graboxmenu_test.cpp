// The choice menu: its two modes built from the request's text, the answer for a choice, sorting
// and searching a list view, F9 handed to the script, and texts that make no menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include "shell/scriptforms/console/ConsoleLinks.h"
#include "shell/scriptforms/console/fHBGraBoxMenu.h"

namespace zorv {
namespace {

// Parts joined as the request gives them: each followed by the character 5.
std::string Items(std::initializer_list<const char*> parts) {
  std::string out;
  for (const char* p : parts) out += std::string(p) + '\x05';
  return out;
}

std::vector<std::string> Parts(const std::string& items) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = items.find('\x05', start)) != std::string::npos; start = at + 1)
    out.push_back(items.substr(start, at - start));
  out.push_back(items.substr(start));
  return out;
}

TEST(GraBoxMenu, ListBoxModeAnswersTheChosenLines) {
  TfrmGraBoxMenu menu;
  ASSERT_TRUE(menu.BuildMenuItems(Parts(Items({"x", "M", "Title", "N", "One", "Y", "N", "Two", "Y", "Y"}))));
  ASSERT_EQ(menu.listBox()->count(), 2);
  EXPECT_EQ(menu.listBox()->item(0)->text(), "One");
  EXPECT_FALSE(menu.listBox()->item(0)->isSelected());
  EXPECT_TRUE(menu.listBox()->item(1)->isSelected());
  EXPECT_EQ(menu.Choose(), "2\x05");
  EXPECT_EQ(menu.windowTitle(), "Title");

  TfrmGraBoxMenu several;
  ASSERT_TRUE(several.BuildMenuItems(Parts(Items({"x", "M", "T", "Y", "a", "Y", "Y", "b", "Y", "N", "c", "Y", "Y"}))));
  EXPECT_EQ(several.Choose(), "1\x05" "3\x05");
}

TEST(GraBoxMenu, TextsThatMakeNoMenuAnswerNothing) {
  for (const std::string& text : {Items({"x", "M"}), Items({"1", "V", "T", "2"}), Items({"1", "V", "T", "two", "2"}),
                                  std::string()}) {
    TfrmGraBoxMenu menu;
    EXPECT_EQ(menu.ShowMenu(text, nullptr, false), "") << text;
  }
}

TEST(GraBoxMenu, ListViewModeSortsAndSearchesAndAnswersTheScriptsRow) {
  TfrmGraBoxMenu menu;
  // Initial row 9 of 3: the first row is selected.
  ASSERT_TRUE(menu.BuildMenuItems(Parts(Items({"9", "V", "T", "3", "2", "Name", "Sum", "beta", "10", "alpha", "20",
                                               "Gamma", "30"}))));
  ASSERT_EQ(menu.listView()->topLevelItemCount(), 3);
  EXPECT_EQ(menu.Choose(), "1\x05");
  menu.SortBy(0);
  EXPECT_EQ(menu.listView()->topLevelItem(0)->text(0), "alpha");
  EXPECT_EQ(menu.listView()->topLevelItem(2)->text(0), "Gamma");
  menu.SelectRow(0);
  EXPECT_EQ(menu.Choose(), "2\x05");  // alpha was the script's second row
  menu.SearchBy(1, " 3* ");
  EXPECT_EQ(menu.listView()->currentItem()->text(0), "Gamma");
  menu.SearchBy(0, "BE");
  EXPECT_EQ(menu.Choose(), "1\x05");
}

TEST(GraBoxMenu, F9LeavesTheMenuAndTellsTheScript) {
  std::vector<int32_t> keys;
  Links().ReadKey = [&](DynVMSession*, int32_t key, const char*) { keys.push_back(key); };
  TfrmGraBoxMenu menu;
  QTimer::singleShot(0, &menu, [&] {
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F9, Qt::NoModifier);
    QApplication::sendEvent(&menu, &release);
  });
  auto* session = reinterpret_cast<DynVMSession*>(uintptr_t(0x2000));
  EXPECT_EQ(menu.ShowMenu(Items({"x", "M", "T", "N", "a", "Y", "N"}), session, false), "");
  EXPECT_TRUE(menu.leftWithF9());
  EXPECT_EQ(keys, (std::vector<int32_t>{-8}));
  ResetConsoleLinks();
}

}  // namespace
}  // namespace zorv
