// The section header of console-mode script windows (TMyHeader): captions with widths set by
// index, events while and after a section is resized, painted by the bridge's header painter
// when the shell holds one.
#pragma once
#include <QHeaderView>
#include <string>
#include <vector>

#include "shell/controls/xbControl.h"

class QStandardItemModel;

namespace zorv {

class TMyHeader : public QHeaderView, public xbControl {
  ZORV_UI_PUBLISHED(TMyHeader)
public:
  // The most sections the bridge's painter takes; a longer header is painted by Qt.
  static constexpr int kMaxPaintedSections = 24;

  explicit TMyHeader(ui::Component* owner = nullptr);
  ~TMyHeader() override;
  QWidget* widget() override { return this; }

  int SectionCount() const;
  void AddSection(const std::string& caption, int width);
  void SetSectionText(int index, const std::string& caption);
  std::string SectionText(int index) const;
  void SetSectionWidth(int index, int width);
  int SectionWidth(int index) const;
  void ClearSections();

  // index: the section, index2: its width.
  ui::EventHandler OnSectionTrack, OnSectionResize;

protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  // True when the bridge painted the header.
  bool PaintByBridge();
  void FireSection(const ui::EventHandler& h, int index, int width);

  QStandardItemModel* sections_;
  int resized_ = -1;  // the section the mouse is resizing
};

}  // namespace zorv
