// The report dialogs' edit of an account's analytic code: the segments' codes joined by "-",
// checked segment by segment when typed; the "..." buttons open a grid of the segments (leaves,
// or groups with the second button) in which each segment takes one code, all codes, or no use.
#pragma once
#include <QPushButton>
#include <QTableWidget>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "shell/controls/zco/NVSegments.h"
#include "shell/controls/zco/zcoForm.h"
#include "shell/controls/zco/zcoFrameEditButton.h"

namespace zorv {

class TNVSegmentAnalytics;

class TNVSegmentAnalyticsLink : public data::DataLink {
public:
  explicit TNVSegmentAnalyticsLink(TNVSegmentAnalytics* editor) : editor_(editor) {}

protected:
  void ActiveChanged() override;

private:
  TNVSegmentAnalytics* editor_;
};

class TNVSegmentAnalytics : public TNVEditButton {
  Q_OBJECT
  ZORV_UI_PUBLISHED(TNVSegmentAnalytics)
public:
  explicit TNVSegmentAnalytics(ui::Component* owner = nullptr, QWidget* parent = nullptr);
  ~TNVSegmentAnalytics() override;

  TSegmentsList Segments;
  std::string Account;
  std::string FormCaption;
  int GridDefaultCol = 1;

  void SetListSource(data::DataSource* source);
  const std::string& FilterPrefSuff() const { return filterPrefSuff_; }
  void SetFilterPrefSuff(const std::string& text) { filterPrefSuff_ = text.empty() ? " " : text; }
  void SetGridDefaultCol(int column) { GridDefaultCol = column; }
  int GetCountSegShow() const;
  bool GetAnyAnalytics() const;
  std::string GetCodeMask() { return Segments.GetMaskaForFilter(); }
  void SetCodeMask(const std::string& mask);
  void SetEnabled(bool flag) override;
  bool InSync() const { return inSync_; }

  // Reads the segments again from the list source.
  void Load();
  void RefreshText();
  // The segment form for a button (1 leaves, 2 groups); the modal result.
  int ShowSegments(int button);

  std::function<void()> OnClick;
  ui::EventHandler OnClickEvent;

private:
  friend class TNVFormSegmentAnalytics;
  void CheckTyped(bool& cancel);
  void Click();
  bool ListHasRecords() const;

  TNVSegmentAnalyticsLink link_;
  std::string filterPrefSuff_ = " ";
  bool inSync_ = false;
  bool quiet_ = false;
};

class TNVFormSegmentAnalytics : public TNVMControlForm {
  Q_OBJECT
public:
  explicit TNVFormSegmentAnalytics(TNVSegmentAnalytics& editor, QWidget* parent = nullptr);

  QTableWidget* grid;
  QPushButton *btnOk, *btnCancel;

  // Column 3: the pick list of the row's codes. Column 4: use of the segment.
  void PickCode(int row);
  void ToggleUsed(int row);
  // A code (column 1) or name (column 2) typed into a row, searched as a whole value.
  void SearchCode(int row, int column, const std::string& text);
  void ShowRows();

private:
  TNVSegment* Row(int row) const;
  void TakeListRow(TNVSegment& segment, data::DataSet& list);
  TNVSegmentAnalytics& editor_;
  bool showing_ = false;
};

}  // namespace zorv
