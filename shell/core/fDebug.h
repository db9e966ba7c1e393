// The hidden diagnostics window "Диспетчер задач ЗОРВ-5" for support staff (a double click on the
// main window's client area): the error log, the open script forms, the modules loaded into the
// process, the files it holds open, and a test description of the report environment.
#pragma once
#include <string>
#include <vector>

namespace zorv {

void ShowDebugWindow();
void CloseDebugWindow();
bool DebugWindowShown();

// The values the report-environment test writes, in the order of its edits.
struct TReporterValues {
  std::string iduser, login, fio, guid, typetune, basePath, proFileName, databaseFileName, reservedDbPath,
      reservedProPath, action = "DesignReport", reportFileName;
};
// The seven lines of ZorvReporter.xml (Windows-1251, CR LF), every value escaped for XML.
std::string ReporterXml(const TReporterValues& values);
// <user's settings folder>/ZorvReporter.xml.
std::string ReporterXmlPath();
// The values of the session as the window's edits start.
TReporterValues DefaultReporterValues();

// The modules mapped into this process (file names, in map order) and its open files.
std::vector<std::string> LoadedModules();
std::vector<std::string> OpenFiles();

}  // namespace zorv
