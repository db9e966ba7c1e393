/*
 * Fills the data module's five background cells. InstallBackgrounds hooks LoadColorScheme into
 * TDM; when it runs, it settles the five file names from the scheme's ini file or the defaults,
 * then hands each one with its cell to LoadBack. A picture that fails to load does not stop the
 * others.
 */
#include "program/forms/Backgrounds.h"

#include <iterator>

#include "platform/base/inifile.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "shell/core/DataModule.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Settings.h"

namespace zorv::forms {

void LoadBack(std::optional<QImage>& cell, const std::string& fileName, bool load) {
  try {
    // Emptied before loading, so a load that throws cannot leave the former picture standing.
    cell.reset();
    if (load) cell = TDM::LoadPicture(fileName, false);
  } catch (const std::exception& e) {
    LogError("LoadBack: " + std::string(e.what()));
  }
}

void LoadColorScheme(TDM& dm) {
  std::string names[] = {"ToolBarBack.bmp", "MainFormBack.bmp", "TaskBarBack.bmp", "StatusBarBack.bmp",
                         "MainTreeHeaderBack.bmp"};
  const char* keys[] = {"ToolBarBackFile", "MainFormBackFile", "TaskBarBackFile", "StatusBarBackFile",
                        "MainTreeHeaderBackFile"};
  std::string scheme = base::trimmed(ReadRegValue("ColorSheme", kRootMachine, kKeyMachine, ""));
  if (!scheme.empty()) {
    if (auto path = base::findExisting(base::joinPath(ActiveConfig.APP_PATH, scheme))) {
      base::IniFile ini(*path);
      // The default name is the fallback, so a scheme file may set only some of the keys.
      for (size_t i = 0; i < std::size(names); ++i) names[i] = ini.readString("COLORS", keys[i], names[i]);
    }
  }
  // Same order as names and keys: index i must mean the same picture in all three arrays.
  std::optional<QImage>* cells[] = {&dm.ToolBarBack, &dm.MainFormBack, &dm.TaskBarBack, &dm.StatusBarBack,
                                    &dm.MainTreeHeaderBack};
  for (size_t i = 0; i < std::size(names); ++i) LoadBack(*cells[i], names[i], true);
}

void InstallBackgrounds() { TDM::LoadColorSchemeVariant = LoadColorScheme; }

}  // namespace zorv::forms
