/*
 * Splits a code into segments of fixed length and turns the user's choices into a code text, a
 * filter mask or a LIKE mask. LoadSegmentRows reads segments from a data set and hands them to
 * TSegmentsList, which owns them and expands a group into its leaves. Groups and leaves are tied
 * by position alone: Start and SegmentLength decide which leaves lie inside a group. A group's
 * code is passed down by SetCode and joined again by GetCodeText.
 */
#include "shell/controls/zco/NVSegments.h"

#include "platform/base/codepage.h"
#include "shell/controls/zco/zcoDataSets.h"
#include "shell/controls/zco/zcoUtils.h"

namespace zorv {

namespace {

const std::string& AllName() {
  static const std::string name = base::utf8ToCp1251(" Все");
  return name;
}

// A reference list of codes opened with a select text; closed when it goes.
struct ReferList {
  OpenedNamedDataSet ds;
  explicit ReferList(const std::string& selectText) : ds("zdf.analytics.refer_analit", {data::Value(selectText)}) {}
  bool Find(const std::string& code) { return ds->Locate("CodeField", {data::Value(code)}); }
};

// A field of a segment row by its name. The data server's cursors keep the first 10 characters
// of a column's name (as FoxPro's do), so "SegmentLength" arrives as "SegmentLen"; a name found
// neither way raises the data set's field-not-found error.
data::Field& RowField(data::DataSet& ds, const std::string& name) {
  if (data::Field* f = ds.FindField(name)) return *f;
  constexpr size_t kCursorName = 10;
  if (name.size() > kCursorName)
    if (data::Field* f = ds.FindField(name.substr(0, kCursorName))) return *f;
  return ds.FieldByName(name);
}

}  // namespace

TNVSegment::TNVSegment(int segmentLength)
    : Code(size_t(std::max(segmentLength, 0)), ' '),
      SegmentLength(segmentLength),
      BlankCode(Code),
      Name(AllName()) {}

// A group with Start 0 and length 5 holds leaves of length 2 at 0 and 3, since 3 + 2 is within 5.
// Its length therefore has to count the separators between its leaves.
std::vector<TNVSegment*> TNVSegment::SubLeaves() const {
  std::vector<TNVSegment*> out;
  if (!Owner) return out;
  for (TNVSegment* leaf : Owner->Leaves())
    if (leaf != this && leaf->Start >= Start && leaf->Start + leaf->SegmentLength <= Start + SegmentLength)
      out.push_back(leaf);
  return out;
}

void TNVSegment::SetCode(const std::string& text) {
  if (text == Code) return;
  Code = text;
  if (!IsGroup) return;
  for (TNVSegment* leaf : SubLeaves()) {
    // For "12-34" the leaves at 0 and 3 get "12" and "34". A text that ends before a leaf gives it
    // an empty code, as substr would throw on a start past the end.
    const size_t from = size_t(leaf->Start - Start);
    leaf->SetCode(from < text.size() ? text.substr(from, size_t(leaf->SegmentLength)) : std::string());
  }
}

// Turning the mark on resets the name and code; turning it off changes only the mark and leaves
// the code for the caller to set.
void TNVSegment::SetAll(bool flag) {
  if (flag == IsAll) return;
  IsAll = flag;
  if (flag) {
    Name = AllName();
    SetCode(BlankCode);
  }
  if (IsGroup)
    for (TNVSegment* leaf : SubLeaves()) leaf->SetAll(flag);
}

// Not a plain getter: for a group it joins the leaves' codes and looks them up, which may change
// Code, Name and IsAll. Short codes are padded, "12" getting two spaces at length 4.
std::string TNVSegment::GetCodeText() {
  if (IsGroup) {
    std::string joined;
    auto leaves = SubLeaves();
    for (size_t i = 0; i < leaves.size(); ++i) {
      joined += leaves[i]->GetCodeText();
      if (i + 1 < leaves.size()) joined += leaves[i]->Separator;
    }
    LookupCode(joined);
  }
  if (!Used) return BlankCode;
  std::string text = Code;
  if (int(text.size()) < SegmentLength) text.append(size_t(SegmentLength) - text.size(), ' ');
  return text;
}

// An unrestricted segment matches any characters of its length, "___" for 3; the last one matches
// any remainder.
std::string TNVSegment::GetWhereMaskPart() {
  if (Used && !IsAll) return GetCodeText();
  return IsLast ? "%" : std::string(size_t(SegmentLength), '_');
}

bool TNVSegment::LookupCode(const std::string& text) {
  if (text == BlankCode) {
    IsAll = true;
    Name = AllName();
    Code = BlankCode;
    return true;
  }
  // The reference without its all-values row; a select text of its own (no UNION part) is used
  // whole, else no typed code could ever be found.
  static const std::string kUnion = "UNION SELECT";
  const size_t cut = SQLText.find(kUnion);
  ReferList list(cut == std::string::npos ? SQLText : SQLText.substr(0, cut));
  if (!list.Find(text)) return false;
  IsAll = false;
  Name = list.ds->Fields(1).AsString();
  Code = text;
  return true;
}

// Uses the whole select text, unlike LookupCode, so a blank code can find the name of the
// all-values row.
void TNVSegment::RefreshName() {
  ReferList list(SQLText);
  if (list.Find(GetCodeText())) Name = list.ds->Fields(1).DisplayText();
}

void TNVSegment::RefreshSubNames() {
  for (TNVSegment* leaf : SubLeaves()) leaf->RefreshName();
}

std::unique_ptr<TNVSegment> ReadSegment(data::DataSet& ds) {
  if (ds.Eof()) return nullptr;
  auto seg = std::make_unique<TNVSegment>(int(RowField(ds, "SegmentLength").AsInteger()));
  seg->SegmentID = RowField(ds, "SegmentID").AsString();
  seg->SegmentName = RowField(ds, "SegmentName").AsString();
  seg->ListCaption = RowField(ds, "ListCaption").AsString();
  const bool inn = seg->SegmentID == kInnSegmentID;
  if (data::Field* sql = ds.FindField("SQLText")) {
    seg->SQLText = sql->AsString();
  } else {
    // The order code, name, all-mark matters: SetMaskaForFilter reads these columns as Fields 0, 1
    // and 2. The columns added when inn is set need their match in the UNION part.
    std::string text = " SELECT " + RowField(ds, "AlgoritmCode").AsString() + " AS CodeField, " +
                       RowField(ds, "AlgoritmText").AsString() + " AS NameField, .F. AS IsAllField ";
    if (inn) text += ", code_inn, code_okpo ";
    text += "FROM " + ReplaceCharsInSet(RowField(ds, "TablePath").AsString(), "\\", '_') +
            RowField(ds, "TableName").AsString();
    if (data::Field* filter = ds.FindField("ALG_FILTER"); filter && !TrimText(filter->AsString()).empty())
      text += " where " + ReplaceCharsInSet(filter->AsString(), "'", '"');
    text += " UNION SELECT \"" + seg->BlankCode + "\", \"" + AllName() + "\", .T. ";
    if (inn) text += ", \"\", \"\" ";
    text += " FROM dual";
    seg->SQLText = std::move(text);
  }
  seg->PrefSuf = RowField(ds, "Pref_suf").AsString();
  if (seg->PrefSuf.empty()) seg->PrefSuf = "3";
  if (data::Field* group = ds.FindField("IsGroup")) seg->IsGroup = group->AsBoolean();
  ds.Next();
  return seg;
}

bool LoadSegmentRows(TSegmentsList& list, data::DataSet& rows, const std::string& filterPrefSuff,
                     std::string& account) {
  bool anyGroup = false;
  rows.First();
  if (!rows.Eof()) account = RowField(rows, "Account").AsString();
  while (auto segment = ReadSegment(rows)) {
    anyGroup = anyGroup || segment->IsGroup;
    // Set before Add, which copies Visible to a group's leaves. A single space admits everything;
    // otherwise a filter "13" admits a segment whose PrefSuf is "3".
    segment->Visible = segment->Used =
        filterPrefSuff == " " || filterPrefSuff.find(segment->PrefSuf) != std::string::npos;
    list.Add(std::move(segment));
  }
  if (list.GetCount() > 0) {
    TNVSegment* last = list.GetItem(list.GetCount() - 1);
    last->IsLast = true;
    last->Separator.clear();
    last->LikeSeparator.clear();
  }
  return anyGroup;
}

// ---------------------------------------------------------------------------------------------

TSegmentsList::TSegmentsList() = default;
TSegmentsList::~TSegmentsList() = default;

// One character is left for the separator: after a segment at 0 with length 3 the next starts at
// 4.
void TSegmentsList::AppendSegment(std::vector<TNVSegment*>& list, TNVSegment* segment) {
  if (!list.empty()) segment->Start = list.back()->Start + list.back()->SegmentLength + 1;
  list.push_back(segment);
}

TNVSegment* TSegmentsList::Add(std::unique_ptr<TNVSegment> owned) {
  TNVSegment* segment = owned.get();
  store_.push_back(std::move(owned));
  segment->Owner = this;
  AppendSegment(topLevel_, segment);
  // A plain segment sits in both lists and its Start is set twice; the results agree while a
  // group's length equals its leaves plus the separators between them.
  if (!segment->IsGroup) {
    AppendSegment(leaves_, segment);
    return segment;
  }
  if (!groupDataSet_) groupDataSet_ = CreateNamedDataSet("zdf.analytics.segmentsfromgrop");
  NamedParam(*groupDataSet_, 0).SetAsString(segment->SegmentID);
  groupDataSet_->Open();
  try {
    groupDataSet_->First();
    while (auto sub = ReadSegment(*groupDataSet_)) {
      sub->Visible = sub->Used = segment->Visible;
      sub->Owner = this;
      AppendSegment(leaves_, sub.get());
      store_.push_back(std::move(sub));
    }
  } catch (...) {
    groupDataSet_->Close();
    throw;
  }
  groupDataSet_->Close();
  return segment;
}

void TSegmentsList::BuildShown(bool groupMode) {
  shown_.clear();
  for (TNVSegment* s : groupMode ? topLevel_ : leaves_)
    if (s->Visible) shown_.push_back(s);
}

std::string TSegmentsList::GetCodeText() {
  std::string text, lastSeparator;
  for (TNVSegment* leaf : leaves_) {
    if (!leaf->Visible) continue;
    text += leaf->GetCodeText() + leaf->Separator;
    lastSeparator = leaf->Separator;
  }
  // Drops the separator after the last visible leaf; with no visible leaf both texts are empty and
  // nothing is cut.
  text.resize(text.size() - lastSeparator.size());
  return text;
}

// For shown lengths 5 and 2 the sums are 6 and 9: positions up to 6 give the first, 7 to 9 the
// second, beyond that null. BuildShown has to run first, as it fills shown_.
TNVSegment* TSegmentsList::ShownSegmentAt(int position) const {
  int sum = 0;
  for (TNVSegment* s : shown_) {
    sum += s->SegmentLength + 1;
    if (sum >= position) return s;
  }
  return nullptr;
}

std::string TSegmentsList::GetMaskaForFilter() {
  std::string mask;
  int position = 0;
  for (TNVSegment* leaf : leaves_) {
    const size_t len = size_t(leaf->SegmentLength);
    std::string part;
    if (!GroupMode) {
      if (!leaf->Used) part.assign(len, '!');
      else if (leaf->IsAll) part.assign(len, '*');
      else part = leaf->GetCodeText();
    } else if (!leaf->Visible) {
      part.assign(len, '!');
    } else {
      // Counts visible leaves only, as shown_ does. Two leaves of length 2 reach 3 and 6, both
      // within a group of length 5, whose sum is 6.
      position += leaf->SegmentLength + 1;
      TNVSegment* row = ShownSegmentAt(position);
      if (row && row->Used && row->IsAll) part.assign(len, '*');
      else if (row && row->IsAll && !row->Used) part.assign(len, '!');
      else part = leaf->GetCodeText();
    }
    mask += part + leaf->Separator;
  }
  return mask;
}

std::string TSegmentsList::GetMaskaForWhere() {
  std::string mask;
  for (TNVSegment* leaf : leaves_) mask += leaf->GetWhereMaskPart() + leaf->LikeSeparator;
  return mask;
}

void TSegmentsList::SetMaskaForFilter(const std::string& mask) {
  if (mask == GetMaskaForFilter()) return;
  const auto parts = SplitText(mask, '-');
  for (size_t i = 0; i < parts.size() && i < leaves_.size(); ++i) {
    TNVSegment* leaf = leaves_[i];
    const std::string& part = parts[i];
    const size_t len = size_t(leaf->SegmentLength);
    if (part == std::string(len, '!')) {
      leaf->Used = false;
    } else if (part == std::string(len, '*')) {
      leaf->SetAll(true);
    } else {
      ReferList list(leaf->SQLText);
      if (!list.Find(part)) continue;
      leaf->SetCode(list.ds->Fields(0).AsString());
      leaf->Name = list.ds->Fields(1).DisplayText();
      // Comes last: when the all-values row switches the mark on, this resets the name and code
      // just set.
      leaf->SetAll(list.ds->Fields(2).AsBoolean());
    }
  }
}

// The lists hold bare pointers into store_, so they are emptied before the segments are destroyed.
void TSegmentsList::Clear() {
  leaves_.clear();
  topLevel_.clear();
  shown_.clear();
  store_.clear();
}

}  // namespace zorv
