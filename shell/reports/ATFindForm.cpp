/*
 * Looks for a text through the pages and objects of a report and shows the places in a dialog.
 * FindInReport touches no widgets: it gathers the matching lines page by page and returns them as
 * rows in report order. The dialog's Search turns each row into a tree item whose hidden fourth
 * column keeps the matched lines, and choosing an item copies that column into the read-only box
 * below. The report is held by reference, so it must outlive the dialog.
 */
#include "shell/reports/ATFindForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/base/text.h"
#include "platform/report/render.h"
#include "platform/report/text.h"
#include "shell/reports/zalFRZDADataSet.h"

namespace zorv {

using report::QText;
using report::W;

namespace {

// The name a page goes by: the sub-report object that shows it, else "Стр." and its number.
std::string PageName(const report::TfrReport& report, size_t index) {
  // The cast relies on Typ having been tested first. The first sub-report object pointing at the
  // page wins; with none, index 2 gives "Стр.3".
  for (const auto& page : report.Pages)
    for (const auto& o : page->Objects)
      if (o->Typ == report::gtSubReport && static_cast<const report::TfrSubReportView&>(*o).SubPage == int(index))
        return o->Name;
  return W("Стр.") + std::to_string(index + 1);
}

}  // namespace

std::vector<FindResult> FindInReport(const report::TfrReport& report, const std::string& text) {
  std::vector<FindResult> out;
  // Both sides are upper-cased for the comparison only; the rows keep the lines as written. An
  // empty text is found in each line, so it lists everything that is looked at.
  const std::string needle = base::asciiUpper(text);
  std::vector<std::string> lines;
  auto look = [&](const std::string& line) {
    if (base::asciiUpper(line).find(needle) == std::string::npos) return false;
    lines.push_back(line);
    return true;
  };
  for (size_t i = 0; i < report.Pages.size(); ++i) {
    const report::TfrPage& page = *report.Pages[i];
    const std::string pageName = PageName(report, i);
    // One buffer serves the page and then each object, so it has to be emptied before each of
    // them; push_back copies it into the row.
    lines.clear();
    for (const std::string& line : page.Script) look(line);
    if (!lines.empty()) out.push_back({pageName, pageName, "TfrPage", lines});
    for (const auto& object : page.Objects) {
      lines.clear();
      // Labels and data-set objects carry no script of their own to search; the system's data sets
      // carry the report expressions their parameters take.
      const auto* zda = dynamic_cast<const TzalCustomFRZDADataSet*>(object.get());
      if (dynamic_cast<const report::TfrLabelControl*>(object.get())) continue;
      if (object->IsNonVisual() && !dynamic_cast<const report::TfrControl*>(object.get()) && !zda) continue;
      // Only the expression is compared, not the parameter's name; the name is put in front so
      // that the row tells which parameter matched.
      if (zda)
        for (const auto& [name, expression] : zda->ParamExpressions)
          if (!expression.empty() && base::asciiUpper(expression).find(needle) != std::string::npos)
            lines.push_back(W("Параметр \"") + name + "\" = " + expression);
      look(object->Name);
      for (const std::string& line : object->Script) look(line);
      for (const std::string& line : object->Memo) look(line);
      if (!lines.empty()) out.push_back({object->Name, pageName, object->ClassName(), lines});
    }
  }
  return out;
}

TatFRFindForm::TatFRFindForm(report::TfrReport& report, QWidget* parent) : QDialog(parent), report_(report) {
  setObjectName("atFRFindForm");
  setWindowFlag(Qt::Tool);
  setWindowTitle(QText(W("Поиск строки в скриптах объектов")));
  resize(408, 378);
  auto* layout = new QVBoxLayout(this);
  edtSearchText = new QLineEdit(this);
  edtSearchText->setObjectName("edtSearchText");
  connect(edtSearchText, &QLineEdit::returnPressed, this, [this] { Search(); });
  layout->addWidget(edtSearchText);
  lvResult = new QTreeWidget(this);
  lvResult->setObjectName("lvResult");
  lvResult->setRootIsDecorated(false);
  lvResult->setHeaderLabels({QText(W("Объект")), QText(W("Страница")), QText(W("Тип")), QText(W("Найдено в ..."))});
  lvResult->setColumnHidden(3, true);
  // The current item is null once the tree is emptied, hence the test. Memo1 is created further
  // down, which works because an empty tree has no current item to change.
  connect(lvResult, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    Memo1->clear();
    if (item) Memo1->setPlainText(item->text(3));
  });
  layout->addWidget(lvResult, 1);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  layout->addWidget(Memo1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btFind = new QPushButton(QText(W("Поиск")), this);
  btFind->setObjectName("btFind");
  // In a dialog a push button is auto-default unless told otherwise, and Enter in the edit would
  // then press it on top of the returnPressed search.
  btFind->setAutoDefault(false);
  connect(btFind, &QPushButton::clicked, this, [this] { Search(); });
  btCancel = new QPushButton(QText(W("Закрыть")), this);
  btCancel->setObjectName("btCancel");
  btCancel->setAutoDefault(false);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(btFind);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
}

void TatFRFindForm::Search() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Puts the cursor back on each way out, also when the search throws.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  lvResult->clear();
  Memo1->clear();
  for (const FindResult& r : FindInReport(report_, report::FromQText(edtSearchText->text()))) {
    auto* item = new QTreeWidgetItem(lvResult);
    item->setText(0, QText(r.object));
    item->setText(1, QText(r.page));
    item->setText(2, QText(r.type));
    item->setText(3, QText(report::JoinLines(r.lines)).replace("\r\n", "\n"));
  }
}

}  // namespace zorv
