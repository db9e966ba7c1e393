// The engine's data sets: what a data band walks. One over a data source of the dataset
// framework, and one that only counts (a band whose data set is a number of records).
#pragma once
#include <string>

#include "platform/data/dataset.h"

namespace zorv::report {

class TfrDataSet {
public:
  virtual ~TfrDataSet() = default;
  std::string Name;

  // Opens the rows (when closed) and stands on the first.
  virtual void Init() { First(); }
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual void Prior() = 0;
  virtual bool Eof() const = 0;
  virtual bool IsEmpty() const = 0;
  // The dataset behind it, for field values; nullptr for a counting data set.
  virtual data::DataSet* GetDataSet() const { return nullptr; }
};

class TfrUserDataset : public TfrDataSet {
public:
  explicit TfrUserDataset(int count) : count_(count < 0 ? 0 : count) {}
  void First() override { pos_ = 0; }
  void Next() override {
    if (pos_ < count_) ++pos_;
  }
  void Prior() override {
    if (pos_ > 0) --pos_;
  }
  bool Eof() const override { return pos_ >= count_; }
  bool IsEmpty() const override { return count_ == 0; }

private:
  int count_;
  int pos_ = 0;
};

class TfrDBDataSet : public TfrDataSet {
public:
  data::DataSource* Source = nullptr;

  data::DataSet* GetDataSet() const override;
  void Init() override;
  void First() override;
  void Next() override;
  void Prior() override;
  bool Eof() const override;
  bool IsEmpty() const override;
};

}  // namespace zorv::report
