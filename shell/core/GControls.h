// The main window's two self-drawn bars: TPages, a strip of tabs drawn into a back buffer (the
// task bar "PGS" with one tab per window, and in menu mode the menu bar "MainMenu" with a drop-down
// per tab and the caption buttons of a maximised child), and TStBar, the status bar with texts,
// icons, separators and a progress bar that can run by itself.
#pragma once
#include <QBasicTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace zorv {

struct TPageItem {
  std::string Caption;  // Windows-1251
  QMenu* DropDown = nullptr;
  int Alignment = 0;  // 1: drawn at the right end (menu mode)
  QPointer<QWidget> Window;
};

class TPages : public QWidget {
  Q_OBJECT

public:
  explicit TPages(QWidget* owner);
  ~TPages() override;

  // Characters of a tab's caption when short task names are on (not in menu mode): the same cut
  // for drawing and for the decision whether scroll buttons are needed.
  static constexpr size_t kShortCaption = 20;

  void AddPage(const std::string& caption, QMenu* dropDown = nullptr, int alignment = 0, QWidget* window = nullptr);
  void Clear();
  int Count() const { return int(items_.size()); }
  const TPageItem& Item(int index) const { return items_[size_t(index)]; }
  void SetCaption(int index, const std::string& caption);
  int Selected() const { return selected_; }
  void SetSelected(int index);
  int FirstVisible() const { return first_; }
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  bool MenuMode() const { return menuMode_; }
  void SetMenuMode(bool value);
  void SetBackground(const QImage& image);

  // Fired when a click selects another tab.
  std::function<void(TPages&)> OnChange;
  // Whether the owner's first MDI child is maximised, and the command for a caption button.
  std::function<bool()> ChildMaximized;
  std::function<void(uintptr_t command)> OnCaptionButton;

  // Redraws the back buffer; a click position selects and scrolls.
  void RedrawAll(int x = -1, int y = -1);
  // What the last redraw laid out (for tests and the drop-down position).
  bool ScrollButtons() const { return scroll_; }
  std::vector<QRect> TabRects() const { return tabRects_; }
  // The caption as drawn (cut when short names are on).
  std::string ShownCaption(int index) const;
  const QPixmap& BackBuffer() const { return back_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  int TextWidth(const std::string& text1251) const;

  std::vector<TPageItem> items_;
  int first_ = 0, selected_ = 0, pressedButton_ = -1, dropLeft_ = 0;
  bool mouseDown_ = false, flat_ = false, menuMode_ = false, scroll_ = false;
  int pressedArrow_ = 0;  // -1 left, 1 right
  QImage background_;
  QPixmap back_;
  std::vector<QRect> tabRects_;
};

class TStBar : public QWidget {
  Q_OBJECT

public:
  explicit TStBar(QWidget* owner);

  // Item texts (Windows-1251) and their icon indexes ("-1" or missing: none).
  void SetTexts(const std::vector<std::string>& texts);
  void SetText(int index, const std::string& text);
  const std::vector<std::string>& Texts() const { return texts_; }
  void SetImageIndexes(const std::vector<std::string>& indexes);
  void AssignImageList(std::vector<QImage> images);
  void SetBackground(const QImage& image);

  int64_t Progress() const { return position_; }
  int64_t ProgressMax() const { return maximum_; }
  void SetProgress(int64_t position);
  void SetProgressMax(int64_t maximum);
  void SetAnimate(bool on);
  bool Animating() const { return timer_.isActive(); }
  // Where the progress bar was drawn last (empty when none).
  QRect ProgressRect() const { return progressRect_; }

  void RedrawAll(bool full = true);
  const QPixmap& BackBuffer() const { return back_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

private:
  std::vector<std::string> texts_, indexes_;
  std::vector<QImage> images_;
  int64_t position_ = -1, maximum_ = 100;
  QBasicTimer timer_;
  QImage background_;
  QPixmap back_;
  QRect progressRect_;
};

}  // namespace zorv
