// The error and warning list of a preparation: memo objects whose whole text is a reference to a
// field of a data set on a dialog form that names a missing data set or field. Collected before the
// pages are filled, confirmed when a value is first asked for; a confirmed object prints empty and
// is not evaluated again, so its message comes once per run. The designer shows the messages in
// TErrorListFRForm before its preview.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

class QListWidget;

namespace zorv::report {

struct TErrorWarningInfo {
  std::string ObjectName;
  std::string Text;     // the object's whole memo text
  uint8_t IsError = 0;  // 0 collected before the run, 1 confirmed while the report was built
};
using TErrorWarningList = std::vector<TErrorWarningInfo>;

// Whether an object has a confirmed record (its lines print empty without evaluation).
bool HasConfirmedError(const TErrorWarningList& list, const std::string& objectName);

// "Перечень ошибок ": a list of the messages and an OK button.
class TErrorListFRForm : public QDialog {
public:
  explicit TErrorListFRForm(QWidget* parent = nullptr);
  void SetErrors(const std::vector<std::string>& lines);
  QListWidget* List() const { return list_; }

private:
  QListWidget* list_;
};

// The designer's step before its preview: when the messages are not empty, shows them modally.
// True when the window was shown.
bool ShowErrorList(const std::vector<std::string>& messages, QWidget* parent = nullptr);

}  // namespace zorv::report
