// The page control (xbPageControl) with its own flat tabs and focus rules, its pages
// (xbTabSheet, also read as TTabSheet), and the month calendar (xbCalendar) whose double click
// counts only on a day.
#pragma once
#include <QCalendarWidget>
#include <QTabBar>
#include <QTabWidget>
#include <string>

#include "shell/controls/xbControl.h"

namespace zorv {

class xbPageControl : public xbWidget<QTabWidget> {
  ZORV_UI_PUBLISHED(xbPageControl)
public:
  explicit xbPageControl(ui::Component* owner = nullptr);
  ui::Color Color = ui::clWindow;
  bool ParentColor = true;
  ui::EventHandler OnChange, OnChanging;
  // The next or previous visible tab, wrapping around; nothing with one page or fewer.
  void MovePage(bool forward);
  // The tab row's bottom and the last tab's right edge, as the painting found them.
  int TabRowBottom() const;

protected:
  void focusInEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  void PageChanged();
  // The first control of the current page the Tab key would reach.
  bool FocusFirstControl();
  bool focusWasInside_ = false;
};

class xbTabSheet : public xbWidget<QWidget> {
  ZORV_UI_PUBLISHED(xbTabSheet)
public:
  explicit xbTabSheet(ui::Component* owner = nullptr) : xbWidget<QWidget>(owner) {}
  void setParentComponent(ui::Component* parent) override;
  std::string Caption;
  bool TabVisible = true;
  int PageIndex() const;
};
// The platform's page class name, as stored forms write it.
const ui::ClassInfo& TabSheetClassInfo();

class xbCalendar : public xbWidget<QCalendarWidget> {
  ZORV_UI_PUBLISHED(xbCalendar)
public:
  explicit xbCalendar(ui::Component* owner = nullptr);
  // Fired for a left double click on a day only.
  std::function<void()> DayDoubleClicked;

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  bool inDoubleClick_ = false;
};

}  // namespace zorv
