// The reference caller (xbReferCaller): a component a script uses to open a reference book, a
// calendar or a calculator for a control of its own.
#pragma once
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/components.h"

namespace zorv {

class TApolloTable;

class xbReferCaller : public ui::Component {
  ZORV_UI_PUBLISHED(xbReferCaller)
public:
  enum TTypeRefer : int64_t { trGrid, trCalendar, trCalculator, trForm };
  explicit xbReferCaller(ui::Component* owner = nullptr);

  int64_t TypeRefer = trGrid;
  TApolloTable* ListDataSet = nullptr;
  std::string Value, FormName, ReferCaption, ReferSortParam, SearchMenuNameVar, ColumnsTune, FindCondition,
      TableName;
  int64_t ControlHandle = 0;
  int32_t ReferWidth = 500, ReferHeight = 400;
  ui::EventHandler OnSelect, OnCancel;
  // The slot a choice form opened by FormName reports through.
  ui::EventHandler OnCallRefer;

  // Opens what TypeRefer names; true when something was chosen.
  bool Execute();

private:
  bool ExecuteCalendar();
  bool ExecuteCalculator();
};

// Where a tool window of `tool` size goes beside `anchor` (screen coordinates): right edges
// together, one pixel below it, or above it when the screen ends first; centred on `screen` when
// there is no anchor.
QPoint ReferToolPosition(const std::optional<QRect>& anchor, const QSize& tool, const QRect& screen);
// Moves `tool` there for the window whose id is `controlHandle` (0 or unknown: centred).
void PlaceReferTool(QWidget& tool, int64_t controlHandle);

}  // namespace zorv
