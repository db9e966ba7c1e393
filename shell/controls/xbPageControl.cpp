/*
 * Draws a tab control flat in the colour scheme, moves the focus with its pages, and publishes the
 * control, its pages and a calendar to the property system. The tab bar measures its row while
 * painting, and the page control's own painting reads those measures to join its border to the
 * tabs. A click on a tab first records whether the focus was inside; the page change that follows
 * uses that record once, may focus a control on the new page, then fires OnChange. A sheet keeps
 * its caption and visibility itself and hands them to the tab once it has a page control as
 * parent. The calendar lets a double click through only by way of Qt's own day activation.
 */
#include "shell/controls/xbPageControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>

#include "shell/controls/Styles.h"

namespace zorv {
namespace {

// Flat tabs in the scheme's colours: each tab outlined on top and right, closed at the bottom
// unless it is the current one, whose caption is underlined instead.
class FlatTabBar : public QTabBar {
public:
  using QTabBar::QTabBar;
  // Set by paintEvent in the bar's own coordinates and 0 until the first painting. The page
  // control reads both, so a change in how they are measured also moves its border.
  int rowBottom = 0, lastRight = 0;

protected:
  void paintEvent(QPaintEvent*) override {
    const TColorScheme& scheme = ColorScheme();
    QPainter p(this);
    p.fillRect(rect(), scheme.SchemeBrush1);
    p.setPen(scheme.SchemePen3);
    QFont plain = font(), underlined = font();
    underlined.setUnderline(true);
    rowBottom = 0;
    for (int i = 0; i < count(); ++i) {
      if (!isTabVisible(i)) continue;
      QRect r = tabRect(i);
      // QRect::right() is the last pixel inside, so 1 is added: a tab at x 0, 60 wide, gives right
      // 60 and its edge line is drawn at x 59. A tab whose right is 0 or less is scrolled out on
      // the left and is skipped.
      int left = r.left(), right = r.right() + 1;
      if (right <= 0) continue;
      lastRight = right;
      rowBottom = std::max(rowBottom, r.bottom() + 1);
      p.drawLine(left - 1, 0, right - 1, 0);
      p.drawLine(right - 1, 0, right - 1, rowBottom);
      if (i == currentIndex()) {
        p.setFont(underlined);
      } else {
        p.drawLine(right - 1, rowBottom, left - 2, rowBottom);
        p.setFont(plain);
      }
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
      p.setPen(scheme.SchemePen3);
    }
  }
};

bool CanTakeTabFocus(QWidget* w) {
  // isVisibleTo the window ignores whether the window itself is shown yet, so a control on a form
  // still being opened can qualify. A control with a focus proxy is passed over, as it would hand
  // the focus on.
  return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(w->window()) &&
         !w->focusProxy();
}

}  // namespace

xbPageControl::xbPageControl(ui::Component* owner) : xbWidget<QTabWidget>(owner) {
  // Must come before any page is added and before the tabBar() connection below; the static casts
  // to FlatTabBar elsewhere rely on it.
  setTabBar(new FlatTabBar(this));
  setDocumentMode(true);
  resize(289, 193);
  QObject::connect(this, &QTabWidget::currentChanged, [this] { PageChanged(); });
  // The focus before a tab is clicked decides where it goes after the change.
  QObject::connect(tabBar(), &QTabBar::tabBarClicked, [this] {
    QWidget* f = QApplication::focusWidget();
    focusWasInside_ = !f || f == this || f == tabBar() || isAncestorOf(f);
  });
  ApplyColorScheme(*this);
}

void xbPageControl::MovePage(bool forward) {
  int n = count();
  if (n <= 1) return;
  for (int step = 1; step < n; ++step) {
    // The remainder of a negative number is negative in C++, hence the second step: with 4 pages,
    // going back from 0 gives -1, then 3. The loop ends before coming round to the current page,
    // so nothing changes if the others are hidden.
    int i = ((currentIndex() + (forward ? step : -step)) % n + n) % n;
    if (isTabVisible(i)) return setCurrentIndex(i);
  }
}

int xbPageControl::TabRowBottom() const { return static_cast<FlatTabBar*>(tabBar())->rowBottom; }

bool xbPageControl::FocusFirstControl() {
  QWidget* page = currentWidget();
  if (!page) return false;
  // The focus chain is a ring through the whole window, so the walk skips widgets outside the page
  // instead of stopping at them, and ends when it is back at the page.
  for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
    if (!page->isAncestorOf(w)) continue;
    if (CanTakeTabFocus(w)) {
      w->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return false;
}

void xbPageControl::PageChanged() {
  if (isLoading()) return;
  QWidget* f = QApplication::focusWidget();
  // The recorded flag is needed because the focus may already have moved by now. No focus at all
  // also counts as inside; a focus elsewhere in the window is left alone.
  bool inside = focusWasInside_ || !f || f == this || f == tabBar() || isAncestorOf(f);
  focusWasInside_ = false;
  // With TabStop on, the page control can hold the focus itself and keeps it. OnChange fires
  // afterwards, so its handler sees the focus already moved.
  if (inside && !(focusPolicy() & Qt::TabFocus) && currentWidget()) FocusFirstControl();
  Fire(OnChange);
}

void xbPageControl::focusInEvent(QFocusEvent* e) {
  xbWidget<QTabWidget>::focusInEvent(e);
  // The focus is passed on to the page; if nothing there can take it, it stays here.
  FocusFirstControl();
}

void xbPageControl::paintEvent(QPaintEvent*) {
  const TColorScheme& scheme = ColorScheme();
  QPainter p(this);
  p.fillRect(rect(), scheme.SchemeBrush1);
  p.setPen(scheme.SchemePen3);
  auto* bar = static_cast<FlatTabBar*>(tabBar());
  // Turns the row's bottom from the bar's coordinates into this widget's.
  int top = bar->geometry().top() + bar->rowBottom;
  int w = width(), h = height();
  p.drawLine(0, 0, 0, h - 1);
  p.drawLine(0, h - 1, w - 1, h - 1);
  p.drawLine(w - 1, h - 1, w - 1, top);
  // The top border runs only beside the tabs. With the bar at x 0 and lastRight 180, the last
  // tab's edge is at x 179 and this line reaches 178, leaving no gap.
  p.drawLine(w - 1, top, bar->geometry().left() + bar->lastRight - 2, top);
}

const ui::ClassInfo& xbPageControl::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbPageControl", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbPageControl>(*ci)
        .creatable()
        .colour("Color", &xbPageControl::Color)
        .boolean("ParentColor", &xbPageControl::ParentColor)
        .boolean("TabStop", [](const xbPageControl& c) { return (c.focusPolicy() & Qt::TabFocus) != 0; },
                 [](xbPageControl& c, bool v) { c.setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus); })
        .integer("ActivePageIndex", [](const xbPageControl& c) -> int64_t { return c.currentIndex(); },
                 [](xbPageControl& c, int64_t v) { c.setCurrentIndex(int(v)); })
        .event("OnChange", &xbPageControl::OnChange)
        .event("OnChanging", &xbPageControl::OnChanging);
    // The page shown, by name (stored forms name it after the pages).
    ui::PropertyInfo p;
    p.name = "ActivePage";
    p.kind = ui::PropKind::ComponentRef;
    p.objectClass = &xbTabSheet::staticClassInfo();
    p.getRef = [](const ui::Persistent& o) -> ui::Component* {
      // Gives null when there is no page or the current one is not an xbTabSheet; the setter
      // likewise ignores null and other components.
      return dynamic_cast<xbTabSheet*>(static_cast<const xbPageControl&>(o).currentWidget());
    };
    p.setRef = [](ui::Persistent& o, ui::Component* c) {
      auto& pages = static_cast<xbPageControl&>(o);
      if (auto* sheet = dynamic_cast<xbTabSheet*>(c)) pages.setCurrentWidget(sheet);
    };
    ci->addProperty(std::move(p));
    return ci;
  }();
  return *info;
}

void xbTabSheet::setParentComponent(ui::Component* parent) {
  ui::Component::setParentComponent(parent);
  if (auto* pages = dynamic_cast<xbPageControl*>(parent)) {
    // Caption and TabVisible may have been set before there was a tab, so they are applied here;
    // later changes go through the published setters.
    pages->addTab(this, QtText(Caption));
    pages->setTabVisible(pages->indexOf(this), TabVisible);
  }
}

int xbTabSheet::PageIndex() const {
  auto* pages = dynamic_cast<xbPageControl*>(parentComponent());
  // Hidden tabs count too, so this is the position among all pages, not among the visible ones; -1
  // without a page control as parent.
  return pages ? pages->indexOf(const_cast<xbTabSheet*>(this)) : -1;
}

namespace {

void PublishTabSheet(ui::ClassInfo& ci) {
  ui::ClassBuilder<xbTabSheet>(ci)
      .creatable()
      .text("Caption", [](const xbTabSheet& t) { return t.Caption; },
            [](xbTabSheet& t, std::string v) {
              // The field is set even without a parent, so setParentComponent can pass it on
              // later.
              t.Caption = std::move(v);
              if (auto* pages = dynamic_cast<xbPageControl*>(t.parentComponent()))
                pages->setTabText(pages->indexOf(&t), QtText(t.Caption));
            })
      .boolean("TabVisible", [](const xbTabSheet& t) { return t.TabVisible; },
               [](xbTabSheet& t, bool v) {
                 t.TabVisible = v;
                 if (auto* pages = dynamic_cast<xbPageControl*>(t.parentComponent()))
                   pages->setTabVisible(pages->indexOf(&t), v);
               })
      .integer("PageIndex", [](const xbTabSheet& t) -> int64_t { return t.PageIndex(); }, nullptr)
      .notStored();
}

}  // namespace

const ui::ClassInfo& xbTabSheet::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbTabSheet", &xbControl::staticClassInfo());
    PublishTabSheet(*ci);
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& TabSheetClassInfo() {
  static ui::ClassInfo* info = [] {
    // A second class name for the same C++ type; its properties are inherited from the xbTabSheet
    // info.
    auto* ci = new ui::ClassInfo("TTabSheet", &xbTabSheet::staticClassInfo());
    ui::ClassBuilder<xbTabSheet>(*ci).creatable();
    return ci;
  }();
  return *info;
}

xbCalendar::xbCalendar(ui::Component* owner) : xbWidget<QCalendarWidget>(owner) {
  resize(191, 154);
  // Typed digits pick no date: Qt's own inline date editor took any text and, for one that is no
  // date, fell back to its earliest (4714 BC), which a date field took as an empty date. And no
  // date outside what a table's date field holds.
  setDateEditEnabled(false);
  setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
  // Mouse events go to the table's viewport, not to the calendar, so the filter has to sit there.
  if (auto* view = findChild<QTableView*>()) view->viewport()->installEventFilter(this);
  // A double click reaches `activated` only on a day cell.
  QObject::connect(this, &QCalendarWidget::activated, [this] {
    // Qt also emits activated for the Enter key; the flag lets only a double click pass.
    if (!inDoubleClick_) return;
    Fire(OnDblClick);
    if (DayDoubleClicked) DayDoubleClicked();
  });
}

bool xbCalendar::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    inDoubleClick_ = true;
    QWidget* viewport = static_cast<QWidget*>(watched);
    // The event is sent again with the filter off, or it would come straight back here without
    // end. sendEvent returns only after Qt has handled it, so activated fires while the flag is
    // set. Returning true then stops a second delivery.
    viewport->removeEventFilter(this);
    QApplication::sendEvent(viewport, e);
    viewport->installEventFilter(this);
    inDoubleClick_ = false;
    return true;
  }
  return xbWidget<QCalendarWidget>::eventFilter(watched, e);
}

const ui::ClassInfo& xbCalendar::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbCalendar", &xbControl::staticClassInfo());
    ui::ClassBuilder<xbCalendar>(*ci).creatable();
    return ci;
  }();
  return *info;
}

}  // namespace zorv
