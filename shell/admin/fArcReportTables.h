// "Создание архива базы отчётов": saves the report database (templates, categories, data sources,
// generators, users' report settings) of the server folder into an archive, and restores it from
// one after checking the version the archive carries.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "shell/admin/fArcCustom.h"

namespace zorv {

class TfrmArcReportTables : public TfrmArcCustom {
public:
  // Mode 0 archive, 1 restore.
  explicit TfrmArcReportTables(int mode, QWidget* owner = nullptr);

  // The report database's files under the server folder, mask after mask.
  static std::vector<std::string> ListReportFiles(const std::string& serverFolder);
  // Whether a path relative to the server folder (either separator, any letter case) is one the
  // report database's masks take.
  static bool IsReportFile(const std::string& relativePath);
  void btnRunArchivateClick();

  // Asks for the archive's password; false when cancelled.
  std::function<bool(std::string& password)> AskPassword;

private:
  // The files, released by the report environment and free to take; raises when there are none or
  // one is held.
  std::vector<std::string> FreeReportFiles();
  void ArchiveReportTables();
  void RestoreReportTables();
  int mode_ = 0;
};

bool StartArcReportTables(int mode);

}  // namespace zorv
