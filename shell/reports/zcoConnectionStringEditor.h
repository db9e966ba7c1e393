// The editor of a database object's connection string: a data-link file of the installation's
// data-link folder (the answer "FILE NAME=" + its path) or a free connection string.
#pragma once
#include <functional>
#include <string>

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zorv {

// The installation's folder of data-link files (etc/datalinks); a test may set another.
std::string& DataLinkFolder();

class TzcoConnectionStringEditor : public QDialog {
public:
  explicit TzcoConnectionStringEditor(QWidget* parent = nullptr);

  QRadioButton *UseDataLinkFile, *UseConnectionString;
  QComboBox* DataLinkFile;
  QLineEdit* ConnectionString;
  QPushButton *Browse, *Build, *OkB, *CancelB;

  // Shows the string: a "FILE NAME=" string picks the file (its name alone when it lies in the
  // data-link folder), any other the connection string.
  void SetConnectionString(const std::string& text);
  // What OK gives; false for a data-link choice with no file.
  bool Result(std::string& text) const;

  // Browse: a file picker (the starting text; the chosen path or empty). Build: an editor of the
  // string (the current text; the new text or empty). Tests replace them.
  static std::function<std::string(QWidget*, const std::string&)>& BrowseHook();
  static std::function<std::string(QWidget*, const std::string&)>& BuildHook();
  // F1: the window's help topic (its "helpContext"), shown as the report windows show theirs.
  std::function<void(const std::string& file, int context)> OpenHelp;

private:
  void ChooseSource();
};

// Opens the editor for the string; true when the user confirmed a string (which replaces it).
bool EditConnectionString(std::string& connectionString, QWidget* parent = nullptr);

}  // namespace zorv
