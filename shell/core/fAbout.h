// The splash window while the shell starts, and the about window of the help menu.
#pragma once
#include <string>

namespace zorv {

// The splash (when the images folder holds Logo.bmp) and the hourglass until HideSplash.
void ShowSplash();
void HideSplash();
bool SplashShown();

// The about window, modal.
void ShowAbout();
// Its version text: characters 3 to 13 of the database version, then the service pack with its
// month from the scripts (GetMonthSP, GetYearSP), or the release month.
std::string AboutVersionText();

}  // namespace zorv
