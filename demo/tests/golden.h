// Screenshots compared with their goldens, with a tolerance: a pixel differs when one of its
// channels differs by more than the threshold, and a picture matches when it has the golden's size
// and no more than the given fraction of its pixels differ. Goldens live in demo/tests/golden and
// change only by the explicit command `zorv_demo_golden accept <shot> <golden>`; a test never
// writes one.
#pragma once
#include <QImage>
#include <optional>
#include <string>

namespace zorv::demo::golden {

struct Tolerance {
  int threshold = 40;       // per channel, 0..255
  double fraction = 0.02;   // of all pixels
};

struct Comparison {
  bool sameSize = false;
  long differing = 0;       // pixels beyond the threshold
  double fraction = 1.0;    // differing / all
  bool matches = false;
  QImage difference;        // the differing pixels in red over a faded copy of the shot
};

Comparison Compare(const QImage& shot, const QImage& golden, const Tolerance& tolerance = {});

// A screenshot file as an image: PNG or anything Qt reads, and X window dumps (xwd, 24 and 32
// bits per pixel, either byte order). Null when the file does not read.
QImage Load(const std::string& file);

// The shot against the golden file. The message says what differed and how to accept the shot;
// a missing golden fails and says the same. The difference picture is written beside the shot.
struct Verdict {
  bool matches = false;
  std::string message;
};
Verdict Check(const std::string& shot, const std::string& goldenFile, const Tolerance& tolerance = {});

}  // namespace zorv::demo::golden
