// zorv_demo_golden: the one way a golden screenshot changes.
//   zorv_demo_golden compare <shot> <golden> [threshold] [fraction]   0 when the shot matches
//   zorv_demo_golden accept <shot> <golden>                           writes the shot as the golden (PNG)
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "golden.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc < 4 || (command != "compare" && command != "accept")) {
    std::fprintf(stderr, "usage: %s compare <shot> <golden> [threshold] [fraction]\n       %s accept <shot> <golden>\n",
                 argv[0], argv[0]);
    return 2;
  }
  using namespace zorv::demo::golden;
  if (command == "accept") {
    const QImage shot = Load(argv[2]);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
      std::fprintf(stderr, "cannot write %s from %s\n", argv[3], argv[2]);
      return 1;
    }
    std::printf("%s is the golden now\n", argv[3]);
    return 0;
  }
  Tolerance tolerance;
  if (argc > 4) tolerance.threshold = std::atoi(argv[4]);
  if (argc > 5) tolerance.fraction = std::atof(argv[5]);
  const Verdict verdict = Check(argv[2], argv[3], tolerance);
  std::printf("%s\n", verdict.message.c_str());
  return verdict.matches ? 0 : 1;
}
