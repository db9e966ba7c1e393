// zorv_demo_make FOLDER [PORT]: writes the demo installation and prints the administrator's first
// password and the cashier's once. An existing installation is left alone.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "installation.h"

namespace {

void usage(std::FILE* to, const char* self) {
  std::fprintf(to,
               "usage: %s FOLDER [PORT]\n"
               "  Writes the demo installation into FOLDER (made if missing) and prints its users' first\n"
               "  passwords once; PORT (1-65535) is the application server's, by default the standard one.\n",
               self);
}

}  // namespace

// The exit status tells a script what happened: 0 for help, a finished installation or an existing
// one, 1 when making it failed, 2 for a bad command line.
int main(int argc, char** argv) {
  // Help wins over every other check, so "FOLDER --help" prints the usage and writes nothing.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
      usage(stdout, argv[0]);
      return 0;
    }
  }
  // An option is never taken for a folder name: "--force" would otherwise become a folder.
  if (argc < 2 || argc > 3 || argv[1][0] == '-' || argv[1][0] == '\0') {
    if (argc >= 2 && argv[1][0] == '-') std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[1]);
    usage(stderr, argv[0]);
    return 2;
  }
  zorv::demo::InstallOptions o;
  o.folder = std::filesystem::absolute(argv[1]).string();
  if (argc > 2) {
    const char* text = argv[2];
    const char* end = text + std::strlen(text);
    unsigned port = 0;
    // from_chars takes no blanks or sign and stops at the first non-digit, so "7733x" is caught by
    // `at != end`. "70000" parses but fails the range, which also keeps the cast to uint16_t
    // lossless.
    auto [at, ec] = std::from_chars(text, end, port);
    if (ec != std::errc() || at != end || port < 1 || port > 65535) {
      std::fprintf(stderr, "%s: the port must be a number from 1 to 65535, not \"%s\"\n", argv[0], text);
      return 2;
    }
    o.port = static_cast<uint16_t>(port);
  }
  // This one file marks a folder as installed. The test must precede makeInstallation, and a
  // repeated run ends as a success without passwords.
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
  // The name is spelled out because kClerkName() returns Windows-1251 bytes, unlike this UTF-8
  // literal.
  std::printf("Cashier: Кассир, first password: %s (shown only now; stored hashed)\n", r.clerkPassword.c_str());
  return 0;
}
