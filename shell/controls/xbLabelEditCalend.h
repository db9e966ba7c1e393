// The date edit with a calendar (xbLabelEditCalend): its button opens the calendar window beside
// the field and writes the chosen day into the field or the text.
#pragma once
#include <QDate>

#include "shell/controls/xbLabelEditButton.h"

namespace zorv {

class xbLabelEditCalend : public xbLabelEditButton {
  ZORV_UI_PUBLISHED(xbLabelEditCalend)
public:
  static constexpr const char* kDateMask = "!99/99/0000;1; ";

  explicit xbLabelEditCalend(ui::Component* owner = nullptr);
  void DoButtonClick(bool& cancel) override;
  // The day the calendar opens on: the edit's date, else today.
  QDate StartDate() const;
  // Writes the chosen day into the field (or the text), then fires OnSelect.
  void TakeDate(const QDate& date);

  ui::EventHandler OnSelect, OnCancel;
};

}  // namespace zorv
