// An enterprise of the earlier generation in a temporary folder: SCLAD, TZ and REAL with CP866
// tables and their own CDX tags (keys ending in "999  "), and the module's folder beside it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/base/tests/tempdir.h"
#include "program/price/PriceData.h"

namespace zorv::price::testing {

std::string W(const char* utf8);

// One goods item of the fixture: group, number, name, prices and stock in the main warehouse.
struct Item {
  std::string grup, nnum, name;
  double ocena1 = 0;
  double stock = 0;     // KOLTEK of the card in warehouse "01    "; < -1000: no card
  std::string status;   // MLABEL STATUS
  std::string price;    // the card's PRICE mark
};

struct Fixture {
  base::testing::TempDir dir;
  std::string enterprise, folder;
  Fixture();
  // Writes the earlier generation's tables for `items` (batches: three per item of group "001").
  void WriteEnterprise(const std::vector<Item>& items);
  static std::vector<Item> DefaultItems();
};

// Records what the splash was asked to show.
class RecordingProgress : public TPriceProgress {
public:
  std::vector<std::string> captions;
  int steps = 0, stepsStarted = 0;
  void ShowProgress(const std::string& caption, bool) override { captions.push_back(caption); }
  void HideProgress() override {}
  void StartSteps(int count) override { stepsStarted = count; }
  void NextStep() override { ++steps; }
  void EndSteps() override {}
  void SetGauge(int, int) override {}
};

// Answers every message box with OK and keeps its texts.
struct BoxRecorder {
  std::vector<std::string> texts;
  BoxRecorder();
  ~BoxRecorder();
};

// The fixture refreshed into the module's folder with every working table open on MAIN.
struct Working {
  Fixture fixture;
  std::unique_ptr<TPriceSettings> settings;
  RecordingProgress progress;
  std::unique_ptr<TPriceData> dm;
  // `ini`: lines of section MAIN written before the refresh.
  explicit Working(const std::vector<std::pair<std::string, std::string>>& ini = {},
                   const std::vector<Item>& items = Fixture::DefaultItems());
};

// Every visible value of a field in the table's current order.
std::vector<std::string> Column(TApTable& table, const std::string& field);

}  // namespace zorv::price::testing
