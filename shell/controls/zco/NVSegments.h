// The analytic segments of an account: each segment a fixed-width code from its own reference
// list, the choice per segment (one code, all codes, not used), the code text shown to the user,
// and the masks reports filter by. Segment rows and reference lists come from named server data
// sets (zcoDataSets.h).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"

namespace zorv {

class TSegmentsList;

class TNVSegment {
public:
  explicit TNVSegment(int segmentLength);

  std::string Code;
  int SegmentLength = 0;
  std::string BlankCode;
  int Start = 1;  // 1-based position in the whole code, separators counted
  TSegmentsList* Owner = nullptr;
  std::string Name;
  bool IsAll = true;
  bool IsLast = false;
  bool Visible = true;
  bool IsGroup = false;
  std::string PrefSuf = "3";
  std::string SegmentID;
  std::string Separator = "-";
  std::string LikeSeparator = "_";
  bool Used = true;
  std::string SQLText;
  std::string ListCaption;
  std::string SegmentName;

  void SetCode(const std::string& text);
  void SetAll(bool flag);
  // The text the segment gives the code: the code padded to its length when used, else blanks.
  std::string GetCodeText();
  // Its part of the LIKE mask.
  std::string GetWhereMaskPart();
  // Makes the text the segment's code when the reference holds it.
  bool LookupCode(const std::string& text);
  void RefreshName();
  void RefreshSubNames();
  // The leaves of the owner inside this group's span.
  std::vector<TNVSegment*> SubLeaves() const;
};

class TSegmentsList {
public:
  TSegmentsList();
  ~TSegmentsList();
  TSegmentsList(const TSegmentsList&) = delete;
  TSegmentsList& operator=(const TSegmentsList&) = delete;

  bool GroupMode = false;

  // Takes the segment; a group brings its sub-segments from the server.
  TNVSegment* Add(std::unique_ptr<TNVSegment> segment);
  int GetCount() const { return int(leaves_.size()); }
  TNVSegment* GetItem(int index) const { return leaves_.at(size_t(index)); }
  int GetShownCount() const { return int(shown_.size()); }
  TNVSegment* GetShownItem(int index) const { return shown_.at(size_t(index)); }
  const std::vector<TNVSegment*>& Leaves() const { return leaves_; }
  const std::vector<TNVSegment*>& TopLevel() const { return topLevel_; }
  void BuildShown(bool groupMode);
  std::string GetCodeText();
  std::string GetMaskaForFilter();
  std::string GetMaskaForWhere();
  void SetMaskaForFilter(const std::string& mask);
  void Clear();

private:
  TNVSegment* ShownSegmentAt(int position) const;
  static void AppendSegment(std::vector<TNVSegment*>& list, TNVSegment* segment);
  std::vector<std::unique_ptr<TNVSegment>> store_;
  std::vector<TNVSegment*> leaves_, topLevel_, shown_;
  std::unique_ptr<data::DataSet> groupDataSet_;
};

// Reads the current segment row into a new segment and moves to the next row; nothing at the end.
std::unique_ptr<TNVSegment> ReadSegment(data::DataSet& dataSet);

// Reads every segment row of an account's list source from its first row into the list: the
// account from the first row; a segment is visible and used when `filterPrefSuff` is " " or holds
// its PrefSuf; the last leaf ends the code (no separators). True when a group segment was read.
bool LoadSegmentRows(TSegmentsList& list, data::DataSet& rows, const std::string& filterPrefSuff,
                     std::string& account);

// The identifier of the segment that lists codes with their tax numbers.
inline constexpr const char* kInnSegmentID = "0000000000000000001003";

}  // namespace zorv
