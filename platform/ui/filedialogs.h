// The system's file filters in the file dialogs. A filter is written as the system writes it,
// pairs of a name and its masks joined by "|" ("Файл справки|*.chm", "Tables|*.dbf;*.cdx|Все
// файлы|*.*", Windows-1251); every open and save dialog of the system takes it through here.
#pragma once
#include <string>
#include <vector>

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

namespace zorv::ui {

struct FileFilter {
  std::string name;                   // Windows-1251
  std::vector<std::string> patterns;  // "*.txt"; "*.*" and "*" both as "*": every file, dotted or not
};

// The pairs of a filter text; a name without masks keeps no pattern.
std::vector<FileFilter> parseFileFilter(const std::string& filter);
// As Qt's dialogs write them: "Tables (*.dbf *.cdx)", "Все файлы (*)".
QStringList qtNameFilters(const std::string& filter);
// The extension a save dialog puts on a name typed without one: the first mask "*.ext" of the
// filter whose extension is plain; empty when it has none ("*", "*.db?").
std::string defaultSuffix(const FileFilter& filter);
// An extension as a caller gives it ("txt", ".txt", "*.txt") without its dots and stars; empty
// when it holds a wildcard.
std::string plainSuffix(const std::string& extension);

// Gives the dialog the filter's name filters, chooses the one at `index` (1-based; the first when
// out of range) and the default suffix: `defaultExt` when the caller gives a plain one, else the
// chosen filter's, following the user's choice of filter.
void applyFileFilter(QFileDialog& dialog, const std::string& filter, int index = 1, const std::string& defaultExt = {});

// The system's save dialog. Qt reads a typed name with double quotes as a list of names and would
// save under a name the user never typed (`totals "1"` as "1" in the program's folder): such a name
// is refused with a message and the dialog stays up.
class SaveFileDialog : public QFileDialog {
public:
  SaveFileDialog(QWidget* parent, const QString& caption, const QString& folder);
  void accept() override;
};

// A save dialog over name filters as Qt writes them ("Файл CSV (*.csv)"), run by runModal: a name
// typed without an extension takes the chosen filter's. The chosen name, empty when cancelled.
QString saveFileName(QWidget* parent, const QString& caption, const QString& start, const QStringList& filters);
// An open dialog for an existing file over the same name filters, run the same way. The chosen
// file, empty when cancelled or when the parent went while the dialog was up.
QString openFileName(QWidget* parent, const QString& caption, const QString& start, const QStringList& filters);
// A dialog choosing an existing folder, run the same way; empty as above.
QString folderName(QWidget* parent, const QString& caption, const QString& start);

}  // namespace zorv::ui
