/*
 * Draws two self-painted bars: TPages, a row of tabs that can also act as a menu bar, and TStBar,
 * a status bar with texts, images and a progress bar. Both compose their picture into the pixmap
 * back_ in RedrawAll, and paintEvent only copies it to the screen, so a change of state shows only
 * after a RedrawAll. In TPages the same pass does the hit testing: a mouse press hands its
 * position to RedrawAll, which scrolls or selects a tab and reports the change.
 */
#include "shell/core/GControls.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>

#include "platform/base/codepage.h"
#include "shell/core/QtText.h"
#include "platform/ui/messages.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

void FillBackground(QPainter& p, const QRect& r, const QImage& image, const QColor& fallback) {
  if (image.isNull()) p.fillRect(r, fallback);
  else p.drawTiledPixmap(r, QPixmap::fromImage(image));
}

void Frame(QPainter& p, const QRect& r, bool sunken) {
  QColor topLeft = sunken ? Qt::black : Qt::white, bottomRight = sunken ? Qt::white : Qt::black;
  p.setPen(topLeft);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(bottomRight);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// A monochrome arrow in a flat square.
void Arrow(QPainter& p, const QRect& r, bool left, bool pressed) {
  QRect box = pressed ? r.adjusted(1, 1, -1, -1) : r;
  Frame(p, box, pressed);
  QPoint c = box.center();
  // Half the arrow's height: a box 17 pixels high gives 4, and a very low one still gets 2 so that
  // the arrow does not vanish.
  int s = std::max(2, box.height() / 4);
  QPolygon tri;
  if (left) tri << QPoint(c.x() - s / 2, c.y()) << QPoint(c.x() + s / 2, c.y() - s) << QPoint(c.x() + s / 2, c.y() + s);
  else tri << QPoint(c.x() + s / 2, c.y()) << QPoint(c.x() - s / 2, c.y() - s) << QPoint(c.x() - s / 2, c.y() + s);
  p.setBrush(Qt::black);
  p.setPen(Qt::black);
  p.drawPolygon(tri);
  p.setBrush(Qt::NoBrush);
}

}  // namespace

// ---- TPages ----------------------------------------------------------------------------------

TPages::TPages(QWidget* owner) : QWidget(owner) {
  setFixedHeight(21);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TPages::~TPages() = default;

void TPages::AddPage(const std::string& caption, QMenu* dropDown, int alignment, QWidget* window) {
  items_.push_back({caption, dropDown, alignment, window});
  RedrawAll();
}

void TPages::Clear() {
  items_.clear();
  first_ = 0;
  RedrawAll();
}

void TPages::SetCaption(int index, const std::string& caption) {
  if (index < 0 || index >= Count()) return;
  items_[size_t(index)].Caption = caption;
  RedrawAll();
}

void TPages::SetSelected(int index) {
  selected_ = index;
  RedrawAll();
}

void TPages::SetFlat(bool value) {
  flat_ = value;
  RedrawAll();
}

void TPages::SetMenuMode(bool value) {
  menuMode_ = value;
  RedrawAll();
}

void TPages::SetBackground(const QImage& image) {
  background_ = image;
  RedrawAll();
}

std::string TPages::ShownCaption(int index) const {
  const std::string& caption = items_[size_t(index)].Caption;
  // The cut is in bytes; the captions are in the single-byte code page 1251, so no letter is
  // split. Layout and drawing both use this shortened text, which keeps the tab widths right.
  if (!menuMode_ && ActiveConfig.ShortTaskNames && caption.size() > kShortCaption) return caption.substr(0, kShortCaption);
  return caption;
}

int TPages::TextWidth(const std::string& text1251) const { return fontMetrics().horizontalAdvance(Q(text1251)); }

// A negative x only redraws; an x from a mouse press is also tested against the arrows and the
// tabs. Widths are measured anew each time, so changed captions need no other bookkeeping.
void TPages::RedrawAll(int x, int y) {
  (void)y;
  try {
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    bool maximized = menuMode_ && ChildMaximized && ChildMaximized();
    back_ = QPixmap(w, h);
    QPainter p(&back_);
    FillBackground(p, back_.rect(), background_, palette().color(QPalette::Button));
    p.setFont(font());

    int total = 2;
    // 14 is the 10 pixels of padding and the 4 of gap used in the layout below: three captions 40
    // wide need 2 + 3 * 54 = 164, so a narrower bar gets the arrows.
    for (int i = 0; i < Count(); ++i) total += TextWidth(ShownCaption(i)) + 14;
    scroll_ = w < total;
    bool arrowHit = false;
    pressedArrow_ = 0;
    if (scroll_ && x >= 0) {
      // With w = 200 and h = 21, x from 180 on is the right square, which steps first_ back, and
      // 159 to 179 the left one, which steps it on. The limits keep first_ on an existing page, or
      // at 0 when there is none.
      if (x > w - h) {
        first_ = std::max(0, first_ - 1);
        pressedArrow_ = 1;
        arrowHit = true;
      } else if (x > w - 2 * h) {
        first_ = std::min(std::max(0, Count() - 1), first_ + 1);
        pressedArrow_ = -1;
        arrowHit = true;
      }
    }
    if (first_ >= Count()) first_ = std::max(0, Count() - 1);

    bool changed = false;
    tabRects_.assign(size_t(Count()), QRect());
    int left = 2;
    for (int i = first_; i < Count(); ++i) {
      const TPageItem& item = items_[size_t(i)];
      std::string caption = ShownCaption(i);
      // 30 is a position, not a width, so it can only widen the first tab: from 2, a text 10 wide
      // would end at 22 and ends at 30 instead. The next tab begins at 34 or later.
      int right = std::max(left + TextWidth(caption) + 10, 30);
      if (x >= 0 && !arrowHit && left < x && x < right && selected_ != i) {
        // In menu mode a page without a drop-down cannot stay selected, yet OnChange still runs
        // for the click.
        selected_ = menuMode_ && !item.DropDown ? -1 : i;
        dropLeft_ = left;
        changed = true;
      } else if (x >= 0 && !arrowHit && left < x && x < right) {
        dropLeft_ = left;
      }
      QRect tab(left, 2, right - left, h - 4);
      tabRects_[size_t(i)] = tab;
      bool sunken = i == selected_ && (!flat_ || mouseDown_);
      if (i == selected_ ? (!flat_ || mouseDown_) : !flat_) Frame(p, tab, sunken);
      p.setPen(Qt::black);
      QRect textRect(left + 5, 2, right - left - 5, h - 4);
      int flags = Qt::AlignVCenter | Qt::TextSingleLine;
      if (menuMode_ && item.Alignment == 1) {
        int end = maximized ? w - 3 * h - 5 : w - 5;
        textRect = QRect(0, 2, end, h - 4);
        flags |= Qt::AlignRight;
      } else {
        flags |= Qt::AlignLeft;
      }
      p.drawText(textRect, flags, Q(caption));
      left = right + 4;
    }

    if (maximized) {
      QPen pen(QColor(0x4D, 0x4D, 0x4D), 2);
      // Counted from the right edge: 0 close, 1 restore, 2 minimise, the order of commands[] in
      // mouseReleaseEvent.
      for (int b = 0; b < 3; ++b) {
        QRect square(w - (b + 1) * h, 0, h, h);
        if (pressedButton_ == b) square.adjust(1, 1, -1, -1);
        QRect g = square.adjusted(h / 4, h / 4, -h / 4, -h / 4);
        p.setPen(pen);
        if (b == 0) {
          p.drawLine(g.topLeft(), g.bottomRight());
          p.drawLine(g.topRight(), g.bottomLeft());
        } else if (b == 1) {
          int third = g.width() / 3;
          p.drawRect(g.adjusted(third, 0, 0, -third));
          p.drawRect(g.adjusted(0, third, -third, 0));
        } else {
          p.drawLine(g.left(), g.bottom() - 3, g.right(), g.bottom() - 3);
        }
      }
    }
    if (scroll_) {
      Arrow(p, QRect(w - 2 * h + 2, 2, h - 2, h - 4), true, pressedArrow_ == -1);
      Arrow(p, QRect(w - h, 2, h - 2, h - 4), false, pressedArrow_ == 1);
    }
    // The painter must let go of back_ before OnChange runs, because a handler that changes this
    // bar redraws it and replaces the pixmap.
    p.end();
    update();
    if (changed && OnChange) OnChange(*this);
  } catch (const std::exception& e) {
    LogError("TPages.RedrawAll: " + std::string(e.what()));
  }
}

void TPages::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (back_.isNull()) p.fillRect(rect(), palette().color(QPalette::Button));
  else p.drawPixmap(0, 0, back_);
}

void TPages::resizeEvent(QResizeEvent*) { RedrawAll(); }

void TPages::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int x = int(event->position().x()), w = width(), h = height();
  // Without this a second press on the same flat tab would not count as a change.
  if (flat_) selected_ = -1;
  pressedButton_ = -1;
  if (menuMode_) {
    mouseDown_ = true;
    // Counts squares from the right edge: with w = 600 and h = 21, x = 570 gives 30 / 21 = 1, the
    // restore button. The test before it keeps the result at 2 or below.
    if (x > w - 3 * h && ChildMaximized && ChildMaximized()) pressedButton_ = (w - x) / h;
  }
  RedrawAll(x, int(event->position().y()));
  if (menuMode_ && selected_ >= 0 && selected_ < Count() && items_[size_t(selected_)].DropDown) {
    QMenu* menu = items_[size_t(selected_)].DropDown;
    // The open menu takes the mouse and the release may not arrive here, so the pressed look is
    // ended first.
    mouseDown_ = false;
    RedrawAll();
    menu->popup(mapToGlobal(QPoint(dropLeft_, h)));
  }
}

void TPages::mouseReleaseEvent(QMouseEvent*) {
  mouseDown_ = false;
  if (pressedButton_ >= 0 && OnCaptionButton) {
    static const uintptr_t commands[] = {ui::msg::sc::Close, ui::msg::sc::Restore, ui::msg::sc::Minimize};
    OnCaptionButton(commands[pressedButton_]);
  }
  pressedButton_ = -1;
  RedrawAll();
}

// ---- TStBar ----------------------------------------------------------------------------------

TStBar::TStBar(QWidget* owner) : QWidget(owner) {
  setFixedHeight(21);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TStBar::SetTexts(const std::vector<std::string>& texts) {
  texts_ = texts;
  RedrawAll();
}

void TStBar::SetText(int index, const std::string& text) {
  if (index < 0) return;
  // Writing past the end adds empty texts between, so index 4 on two texts gives five.
  if (size_t(index) >= texts_.size()) texts_.resize(size_t(index) + 1);
  texts_[size_t(index)] = text;
  RedrawAll();
}

void TStBar::SetImageIndexes(const std::vector<std::string>& indexes) {
  indexes_ = indexes;
  RedrawAll();
}

void TStBar::AssignImageList(std::vector<QImage> images) {
  images_ = std::move(images);
  RedrawAll();
}

void TStBar::SetBackground(const QImage& image) {
  background_ = image;
  RedrawAll();
}

void TStBar::SetProgress(int64_t position) {
  try {
    position_ = position;
    // -1 means no progress bar: RedrawAll leaves it out and a running animation ends.
    if (position == -1) timer_.stop();
    if (position_ > maximum_) position_ = maximum_;
    Shared(ActiveConfig.ProgressPos).store(position_);
    RedrawAll();
  } catch (const std::exception& e) {
    LogError("TStBar.SetProgress: " + std::string(e.what()));
  }
}

void TStBar::SetProgressMax(int64_t maximum) {
  maximum_ = maximum;
  Shared(ActiveConfig.ProgressMax).store(maximum);
  RedrawAll();
}

void TStBar::SetAnimate(bool on) {
  timer_.stop();
  if (on) timer_.start(200, this);
}

void TStBar::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) return QWidget::timerEvent(event);
  // After the maximum the bar starts again at 0; from -1 the first tick gives 0, which makes a
  // hidden bar appear.
  int64_t next = position_ + 1;
  if (next > maximum_) next = 0;
  SetProgress(next);
}

void TStBar::RedrawAll(bool full) {
  try {
    // The texts as a property too, for tools that read windows without drawing them.
    QStringList shown;
    for (const std::string& t : texts_) shown << Q(t);
    setProperty("texts", shown);
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    // Without full and with the size unchanged the old picture is kept and merely shown again.
    if (full || back_.size() != size()) {
      back_ = QPixmap(w, h);
      QPainter p(&back_);
      FillBackground(p, back_.rect(), background_, palette().color(QPalette::Window));
      p.setFont(font());
      QFontMetrics fm = p.fontMetrics();
      int x = 2;
      progressRect_ = QRect();
      for (size_t i = 0; i < texts_.size(); ++i) {
        bool ok = false;
        // Indexes arrive as text; a missing, non-numeric, negative or too large one draws no image
        // and takes no space.
        int image = i < indexes_.size() ? QString::fromStdString(indexes_[i]).toInt(&ok) : -1;
        if (ok && image != -1 && image >= 0 && size_t(image) < images_.size()) {
          p.drawImage(x, 2, images_[size_t(image)]);
          x += 25;
        }
        QString text = Q(texts_[i]);
        p.setPen(Qt::black);
        p.drawText(x, 4 + fm.ascent(), text);
        // The character 159 stands for a line break: drawn as the return arrow.
        for (size_t at = texts_[i].find('\x9F'); at != std::string::npos; at = texts_[i].find('\x9F', at + 1)) {
          int before = fm.horizontalAdvance(Q(texts_[i].substr(0, at)));
          QRect box(x + before, 4, 10, fm.height());
          // Wipes out what the character itself drew before the arrow goes in its place.
          FillBackground(p, box, background_, palette().color(QPalette::Window));
          p.drawText(box.translated(0, -4), Qt::AlignCenter, QString(QChar(0x21B5)));
        }
        x += fm.horizontalAdvance(text) + 10;
        if (i + 1 < texts_.size()) {
          p.setPen(Qt::black);
          p.drawLine(x, 2, x + 1, h - 2);
          x += 10;
        }
      }
      if (position_ != -1) {
        // The bar takes the width the texts leave, counted in pixels per percent: w = 500 and x =
        // 98 give 4.0, so position 50 of 200, or 25 percent, is 100 pixels wide. A maximum of 0 is
        // caught below, as it would divide by zero, and gives width 0.
        float scale = float(w - x - 2) / 100.0f;
        Shared(ActiveConfig.ProgressScale).store(scale);
        int barWidth = maximum_ == 0 ? 0 : int(100.0 / double(maximum_) * double(position_) * scale);
        progressRect_ = QRect(x, 2, barWidth, h - 4);
        p.setPen(Qt::black);
        p.setBrush(QColor(199, 222, 251));
        p.drawRect(progressRect_);
      }
    }
    update();
  } catch (const std::exception& e) {
    LogError("TStBar.RedrawAll: " + std::string(e.what()));
  }
}

void TStBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (back_.isNull()) p.fillRect(rect(), palette().color(QPalette::Window));
  else p.drawPixmap(0, 0, back_);
}

void TStBar::resizeEvent(QResizeEvent*) { RedrawAll(); }

}  // namespace zorv
