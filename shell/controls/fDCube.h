// The analysis cube window (TfrmDCube): an MDI child that shows a prepared table as a cross-tab
// (CubePivot) laid out by its description file (TDCManager), prints on the main window's print
// command, and deletes both files when it closes.
#pragma once
#include <QStandardItemModel>
#include <memory>
#include <string>

#include "shell/controls/CubePivot.h"
#include "shell/controls/DCManager.h"
#include "shell/core/Z5Form.h"

class QAbstractItemModel;
class QPagedPaintDevice;
class QTableView;

namespace zorv {

class TfrmDCube : public TZ5Form {
public:
  // The main window's print command.
  static constexpr int32_t kPrintCommand = 39;

  explicit TfrmDCube(QWidget* owner = nullptr);
  ~TfrmDCube() override;

  // Reads the description and the table and shows the cross-tab; failures are shown or logged
  // and leave the window empty.
  void StartDCube(const std::string& descriptionFile, const std::string& tableFile, const std::string& identifier);
  void DoCommand(int32_t tag, const std::string& shortCutText) override;

  // Moves field `number` (from 1, as the description counts) to the rows, the columns, the data
  // or out of sight (CubeOrientation) and lays the cross-tab out again from the table; the
  // window's context menu offers it for every field.
  void MoveField(int number, int orientation);
  const std::vector<TDCField>& Fields() const { return fields_; }

  QTableView* View() const { return view_; }
  const QStandardItemModel& Model() const { return model_; }
  const std::string& TableFile() const { return tableFile_; }
  // Set by the print command: what was handed to the printer (tests read it).
  std::function<void(QTableView& view, const std::string& header)> Print;

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  void Fill(const CubePivot& pivot);
  // "Закрыть" and Esc: the window and its MDI frame.
  void CloseWindow();
  // Builds the cross-tab of the fields as they stand now from the table and shows it.
  void Rebuild();
  void ShowFieldMenu(const QPoint& globalPos);
  void DeleteFiles();

  std::string descriptionFile_, tableFile_;
  TDCManager manager_;
  std::vector<TDCField> fields_;
  QStandardItemModel model_;
  QTableView* view_ = nullptr;
  bool filesDeleted_ = false;
};

// Prints a cross-tab as a table of texts on as many pages as it needs: the caption and the column
// headings at the top of every page, the row headings at the left of every page.
void PrintCrossTab(QPagedPaintDevice& device, const QAbstractItemModel& model, const std::string& caption);

// Opens the cube window on a description file and a table (the identifier is not used).
void ShowCubeWindow(const std::string& descriptionFile, const std::string& tableFile, const std::string& identifier);

}  // namespace zorv
