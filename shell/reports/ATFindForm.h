// Search in a report's scripts: page scripts, object names, scripts and texts, and the extra text
// lists some controls keep; one result row per page or object with the lines that matched.
#pragma once
#include <string>
#include <vector>

#include <QDialog>

#include "platform/report/report.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace zorv {

struct FindResult {
  std::string object, page, type;  // Windows-1251
  std::vector<std::string> lines;  // what matched, in the order found
};

// Every place of the report that holds the text (Latin letters without regard to case, other
// letters as they are).
std::vector<FindResult> FindInReport(const report::TfrReport& report, const std::string& text);

class TatFRFindForm : public QDialog {
public:
  explicit TatFRFindForm(report::TfrReport& report, QWidget* parent = nullptr);
  void Search();

  QLineEdit* edtSearchText = nullptr;
  QTreeWidget* lvResult = nullptr;  // "Объект", "Страница", "Тип" and the hidden "Найдено в ..."
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* btFind = nullptr;
  QPushButton* btCancel = nullptr;

private:
  report::TfrReport& report_;
};

}  // namespace zorv
