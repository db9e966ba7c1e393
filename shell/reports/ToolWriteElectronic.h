// The export program generator: from a report template it writes the script program that reads
// every value of a tax form by its code and writes it out, section by section, arrays row by row.
// The window lets the user put a header file in front, edit the text, load and save programs
// (kept in the DOS code page). The generated text is never run here.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace zorv {

namespace report {
class TfrReport;
}

// The program's lines (Windows-1251) for the report, after the header text (may be empty).
std::vector<std::string> GenerateExportProgram(const report::TfrReport& report, const std::string& headerText);

// A program file read as text (DOS code page to Windows-1251); nothing when it is missing.
std::optional<std::string> ReadProgramFile(const std::string& fileName);
// Writes the text in the DOS code page; false with `error` on failure.
bool WriteProgramFile(const std::string& fileName, const std::string& text1251, std::string* error);

class TfrmToolWriteElectronic : public QDialog {
public:
  TfrmToolWriteElectronic(const report::TfrReport& report, QWidget* parent = nullptr);

  // The file dialogs (caption, filter) -> file name or empty; tests replace them.
  std::function<QString(const QString& caption, const QString& filter)> AskOpenFile;
  std::function<QString(const QString& caption, const QString& filter)> AskSaveFile;
  // The message box of a missing file; tests replace it.
  std::function<void(const std::string& caption, const std::string& text)> ShowMessage;

  void Generate();  // sbRun
  void LoadProgram();
  void SaveProgram();
  void ChooseHeaderFile();

  QPlainTextEdit* Memo1 = nullptr;
  QLineEdit* txtHeadFileName = nullptr;
  QToolButton* sbLoad = nullptr;
  QToolButton* sbSave = nullptr;
  QToolButton* sbRun = nullptr;

private:
  std::string ReadOrWarn(const QString& fileName);
  const report::TfrReport& report_;
};

}  // namespace zorv
