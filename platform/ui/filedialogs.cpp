/*
 * Turns filter strings of the form "name|masks|name|masks" into Qt name filters and runs the open,
 * save and folder dialogs. parseFileFilter yields the filters, from which the Qt texts and the
 * default suffix for a typed name are derived. When saving, the suffix follows the filter the user
 * selects, unless applyFileFilter was given a fixed extension. The three functions that return a
 * name share one modal run, which deletes the dialog, and give an empty string when nothing was
 * chosen.
 */
#include "platform/ui/filedialogs.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/ui/dialogs.h"
#include "platform/base/text.h"

namespace zorv::ui {
namespace {

bool HasWildcard(const std::string& s) { return s.find_first_of("*?[") != std::string::npos; }

QString QtText(const FileFilter& f) {
  QStringList masks;
  for (const std::string& p : f.patterns) masks << QString::fromStdString(p);
  return base::toQString(f.name) + " (" + masks.join(' ') + ")";
}

// The plain extension of a Qt name filter ("Файл CSV (*.csv)" gives "csv"); empty without one.
QString QtFilterSuffix(const QString& filter) {
  // Searching from the end lets the name hold parentheses of its own: "Report (old) (*.csv)" still
  // gives "csv".
  const qsizetype open = filter.lastIndexOf('('), close = filter.lastIndexOf(')');
  if (open < 0 || close < open) return {};
  FileFilter f;
  for (const QString& mask : filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts))
    f.patterns.push_back(mask.toStdString());
  return QString::fromStdString(defaultSuffix(f));
}

}  // namespace

// Parts are read in pairs, a name and its masks separated by semicolons: "CSV|*.csv;
// *.txt|All|*.*" gives CSV with "*.csv" and "*.txt", then All with "*". A last name without masks
// is kept with no patterns.
std::vector<FileFilter> parseFileFilter(const std::string& filter) {
  std::vector<FileFilter> filters;
  if (filter.empty()) return filters;
  std::vector<std::string> parts = base::splitAt(filter, '|');
  for (size_t i = 0; i < parts.size(); i += 2) {
    FileFilter f;
    f.name = parts[i];
    if (i + 1 < parts.size())
      for (const std::string& mask : base::splitAt(parts[i + 1], ';')) {
        std::string m = base::trimmed(mask);
        if (m.empty()) continue;
        // A Windows "*.*" takes every file; here it would take only names with a dot.
        f.patterns.push_back(m == "*.*" ? std::string("*") : m);
      }
    // A pair with neither name nor masks is dropped, so later filters move up and an index counts
    // only the filters kept.
    if (f.name.empty() && f.patterns.empty()) continue;
    filters.push_back(std::move(f));
  }
  return filters;
}

QStringList qtNameFilters(const std::string& filter) {
  QStringList list;
  for (const FileFilter& f : parseFileFilter(filter)) list << QtText(f);
  return list;
}

// Strips leading stars and dots: "*.csv" and ".csv" give "csv", "*.*" gives nothing. Inner dots
// stay, so ".tar.gz" gives "tar.gz", but a wildcard left over makes the result empty.
std::string plainSuffix(const std::string& extension) {
  std::string e = base::trimmed(extension);
  while (!e.empty() && (e[0] == '*' || e[0] == '.')) e.erase(0, 1);
  return HasWildcard(e) ? std::string() : e;
}

// Takes the first mask that names one simple extension. With "*", "*.htm?" and "*.html" the first
// is too short, the second holds a wildcard, and the third gives "html"; "*.tar.gz" is passed over
// for its inner dot.
std::string defaultSuffix(const FileFilter& filter) {
  for (const std::string& p : filter.patterns) {
    if (p.size() < 3 || p.compare(0, 2, "*.") != 0) continue;
    std::string ext = p.substr(2);
    if (!HasWildcard(ext) && ext.find('.') == std::string::npos) return ext;
  }
  return {};
}

void applyFileFilter(QFileDialog& dialog, const std::string& filter, int index, const std::string& defaultExt) {
  std::vector<FileFilter> filters = parseFileFilter(filter);
  QStringList names;
  for (const FileFilter& f : filters) names << QtText(f);
  if (names.isEmpty()) {
    dialog.setNameFilter(QString());
    dialog.setDefaultSuffix(QString::fromStdString(plainSuffix(defaultExt)));
    return;
  }
  dialog.setNameFilters(names);
  // The index counts from 1: 2 picks filters[1], while 0 or a number past the end falls back to
  // the first filter.
  size_t chosen = index >= 1 && size_t(index) <= filters.size() ? size_t(index - 1) : 0;
  dialog.selectNameFilter(names[int(chosen)]);
  std::string fixed = plainSuffix(defaultExt);
  if (!fixed.empty()) {
    dialog.setDefaultSuffix(QString::fromStdString(fixed));
    return;
  }
  dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix(filters[chosen])));
  // The lists are captured by value because they must outlive this call. Both have the same order,
  // so a position in names is also the position in filters. With the dialog as context, the
  // connection ends when the dialog does.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters, names](const QString& name) {
    int at = int(names.indexOf(name));
    if (at >= 0) dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix(filters[size_t(at)])));
  });
}

namespace {

// The first file of a dialog made on the heap over its parent; nothing when it was cancelled or its
// parent went while it was up (a preview or designer closed from elsewhere).
QString ChosenFile(QFileDialog* dialog) {
  QString chosen;
  // The name is read in the callback because runOwnedModal deletes the dialog before it returns.
  runOwnedModal(dialog, [&] {
    if (!dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().first();
  });
  return chosen;
}

}  // namespace

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& caption, const QString& folder)
    : QFileDialog(parent, caption, folder) {
  setAcceptMode(QFileDialog::AcceptSave);
}

void SaveFileDialog::accept() {
  const auto* edit = findChild<QLineEdit*>("fileNameEdit");
  // Without a child of this name the check is skipped. Returning before the base accept keeps the
  // dialog open, so the user can correct the name.
  if (edit && edit->text().contains('"')) {
    MessageBoxParams box;
    box.text = base::utf8ToCp1251("Имя файла не может содержать кавычки (\").");
    box.buttons = {okButton()};
    box.icon = MessageIcon::Warning;
    messageBox(box);
    return;
  }
  QFileDialog::accept();
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& start, const QStringList& filters) {
  auto* dialog = new SaveFileDialog(parent, caption, start);
  dialog->setNameFilters(filters);
  // Sets the suffix for the filter shown first; the connection below replaces it when another is
  // selected, and a filter such as "All (*)" clears it.
  if (!filters.isEmpty()) dialog->setDefaultSuffix(QtFilterSuffix(filters.first()));
  QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                   [dialog](const QString& name) { dialog->setDefaultSuffix(QtFilterSuffix(name)); });
  return ChosenFile(dialog);
}

QString openFileName(QWidget* parent, const QString& caption, const QString& start, const QStringList& filters) {
  auto* dialog = new QFileDialog(parent, caption, start);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters(filters);
  return ChosenFile(dialog);
}

QString folderName(QWidget* parent, const QString& caption, const QString& start) {
  auto* dialog = new QFileDialog(parent, caption, start);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  return ChosenFile(dialog);
}

}  // namespace zorv::ui
