// What long operations of the price-label module show: the progress splash with its caption,
// gauge and step bar. The window's splash implements it; tests record the calls.
#pragma once
#include <string>

namespace zorv::price {

class TPriceProgress {
public:
  virtual ~TPriceProgress() = default;
  virtual void ShowProgress(const std::string& caption, bool withGauge) = 0;
  virtual void HideProgress() = 0;
  virtual void StartSteps(int count) = 0;
  virtual void NextStep() = 0;
  virtual void EndSteps() = 0;
  virtual void SetGauge(int maximum, int position) = 0;
  virtual void ProcessMessages() {}
};

// Shows nothing.
class TNoProgress : public TPriceProgress {
public:
  void ShowProgress(const std::string&, bool) override {}
  void HideProgress() override {}
  void StartSteps(int) override {}
  void NextStep() override {}
  void EndSteps() override {}
  void SetGauge(int, int) override {}
};

}  // namespace zorv::price
