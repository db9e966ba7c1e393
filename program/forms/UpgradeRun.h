// The desktop program's data upgrade request: the upgrade program of the installation, run from an
// argument vector while the busy panel shows, its exit code the answer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorv::forms {

// The answer when the upgrade program's exit code cannot be had.
constexpr int32_t kUpgradeNoExitCode = -1002;

// The program: <installation>/bin/upgrade, whatever folder the request names.
std::string UpgradeProgramPath();
// Its arguments after the program: the mode, then each value behind a "-": text 6, text 2, the
// session's database folder, text 1, nothing, 0, texts 4, 5, 7, 3, the object, numbers 1 to 3.
std::vector<std::string> UpgradeArguments(const std::string& mode, const std::string& s1, const std::string& s2,
                                          const std::string& s3, intptr_t object, const std::string& s4,
                                          const std::string& s5, const std::string& s6, const std::string& s7,
                                          int32_t k1, int32_t k2, int32_t k3);
// Runs it and waits, serving the application's events; raises "Не найден файл <path>." when the
// program is missing. The busy panel goes and the report environment is prepared again in every case.
int32_t RunUpgradeExe(const std::string& mode, const std::string& s1, const std::string& s2, const std::string& s3,
                      intptr_t object, const std::string& s4, const std::string& s5, const std::string& s6,
                      const std::string& s7, int32_t k1, int32_t k2, int32_t k3);

// Runs the upgrade requests through RunUpgradeExe.
void InstallUpgradeRun();

}  // namespace zorv::forms
