// Prepared pages: each page keeps its objects as a block of object records in the printing stream
// mode (texts as printed). Tools load a page's objects, change them and write them back.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::report {

class TfrView;

struct TfrPreparedPage {
  int32_t Width = 0, Height = 0;
  uint8_t Orientation = 0;
  std::string Data;  // u16 object count, then the object records
};

class TfrPreparedPages {
public:
  int Count() const { return int(pages_.size()); }
  void Clear() { pages_.clear(); }
  const TfrPreparedPage& Page(int index) const { return pages_.at(size_t(index)); }

  void AddPage(int32_t width, int32_t height, uint8_t orientation, const std::vector<std::unique_ptr<TfrView>>& objects);
  // The objects of a page (raises ReportLoadError when its block is damaged).
  std::vector<std::unique_ptr<TfrView>> LoadObjects(int index) const;
  void SaveObjects(int index, const std::vector<std::unique_ptr<TfrView>>& objects);

  // The prepared report as one stream (docs/report-stream.md).
  std::string SaveToString() const;
  void LoadFromString(std::string_view data);

  // One line per page and per object: the page number, then each object's class, name, rectangle
  // and printed text (lines joined with "|"), in UTF-8. What tests compare with golden files.
  std::string Dump() const;

private:
  std::vector<TfrPreparedPage> pages_;
};

}  // namespace zorv::report
