// The main window's five background pictures in the desktop program: named by the colour-scheme
// file the machine setting "ColorSheme" names, else by their default names.
#pragma once
#include <QImage>
#include <optional>
#include <string>

namespace zorv {
class TDM;
}

namespace zorv::forms {

// Makes the data module load its backgrounds here.
void InstallBackgrounds();

// The five backgrounds from the images folder, named by the ini file the machine setting
// "ColorSheme" names in the program folder (section COLORS), else by their default names.
void LoadColorScheme(TDM& dm);
// With `load` and the file present in the images folder, the picture; else none. A file that
// does not load leaves none and is logged as "LoadBack: ...".
void LoadBack(std::optional<QImage>& cell, const std::string& fileName, bool load);

}  // namespace zorv::forms
