// zorv_demo_make FOLDER [PORT]: writes the demo installation and prints the administrator's first
// password and the cashier's once. An existing installation is left alone.
#include <cstdio>
#include <filesystem>
#include <string>

#include "installation.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [PORT]\n", argv[0]);
    return 2;
  }
  zorv::demo::InstallOptions o;
  o.folder = std::filesystem::absolute(argv[1]).string();
  if (argc > 2) o.port = static_cast<uint16_t>(std::stoi(argv[2]));
  if (std::filesystem::exists(std::filesystem::path(o.folder) / "etc" / "machine.reg")) {
    std::printf("%s already holds an installation; nothing written.\n", o.folder.c_str());
    return 0;
  }
  auto r = zorv::demo::makeInstallation(o);
  if (!r.ok) {
    std::fprintf(stderr, "demo installation failed: %s\n", r.error.c_str());
    return 1;
  }
  std::printf("Demo installation written to %s\n", o.folder.c_str());
  std::printf("Administrator: %s, first password: %s (shown only now; stored hashed)\n",
              zorv::demo::kAdminName, r.adminPassword.c_str());
  std::printf("Cashier: Кассир, first password: %s (shown only now; stored hashed)\n", r.clerkPassword.c_str());
  return 0;
}
