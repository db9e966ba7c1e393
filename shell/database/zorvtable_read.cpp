// TZorvTable: reading records and memos, bookmarks, counts and positions, and navigation under
// the speed mode.
#include "zorvtable_parts.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/xbase/literal.h"
#include "sde.h"
#include "texts.h"

namespace zorv {

using namespace zorvtable;

// ---- Reading ---------------------------------------------------------------------------------------

std::unique_ptr<RecordBuffer> TZorvTable::AllocRecordBuffer() { return std::make_unique<ZorvRecordBuffer>(); }

// Names are compared without regard to case. The pointer leads into columns_ and holds until that
// list changes; an unknown name gives null, which callers must check.
const TColumnInfo* TZorvTable::Column(const std::string& name) const {
  for (const auto& c : columns_)
    if (base::equalNoCase1251(c.name, name)) return &c;
  return nullptr;
}

// The engine's current record into the buffer.
void TZorvTable::ReadRecord(RecordBuffer& buffer, int recno) {
  // The engine must already stand on the wanted record: `recno` does not move it and just becomes
  // the bookmark.
  auto e = Sel();
  std::string raw(std::size_t(std::max(recSize_, 1)), ' ');
  e->sx_GetRecord(raw.data());
  // Values start as null, and a calculated field or one without a column stays so. The memo marks
  // get the same size, so one field index serves all three lists.
  buffer.values.assign(std::size_t(FieldIndexCount()), Value());
  auto* zb = dynamic_cast<ZorvRecordBuffer*>(&buffer);
  if (zb) {
    zb->blobModified.assign(buffer.values.size(), false);
    zb->blobUnread.assign(buffer.values.size(), false);
  }
  for (int i = 0; i < FieldIndexCount(); ++i) {
    data::Field& f = Fields(i);
    if (f.IsCalculated()) continue;
    const TColumnInfo* c = Column(f.FieldName());
    if (!c) continue;
    // A column that reaches past the record yields an empty text instead of reading outside it.
    std::string text = c->offset + c->width <= int(raw.size()) ? raw.substr(std::size_t(c->offset), std::size_t(c->width)) : std::string();
    Value v;
    switch (c->type) {
      case 'C': {
        // Trailing blanks are padding and are cut, leading ones stay. A wholly blank text becomes
        // an empty string, not null.
        auto end = text.find_last_not_of(' ');
        v = end == std::string::npos ? std::string() : text.substr(0, end + 1);
        break;
      }
      case 'N':
      case 'F': {
        std::string t = base::trimmed(text);
        // A blank number stays null, so it can be told from a stored 0.
        if (t.empty()) break;
        // a "," ends the number, whatever the process locale says
        t = base::trimmed(t.substr(0, t.find(',')));
        // Text that is no number counts as 0. A Float field keeps its fraction, so "12.75" stays
        // 12.75 there, while other numeric fields cut it to 12.
        double d = base::parseNumber(t).value_or(0);
        if (FieldTypeOf(*c) == FieldType::Float) v = d; else v = int64_t(d);
        break;
      }
      case 'L': {
        std::string t = base::trimmed(text);
        // T and Y mean true, another mark false, and a blank leaves the value null.
        if (!t.empty()) v = t[0] == 'T' || t[0] == 'Y';
        break;
      }
      case 'D': {
        // A blank second character is enough to mark an empty date, which stays null. Eight
        // characters that cannot be read as a date give day number 0.
        if (text.size() < 8 || text[1] == ' ') break;
        auto j = base::stod(std::string_view(text).substr(0, 8));
        v = data::Date{j.value_or(0)};
        break;
      }
      case 'I': v = int64_t(ReadLE<int32_t>(raw, c->offset)); break;
      case 'B': v = ReadLE<double>(raw, c->offset); break;
      case 'Y': v = data::Currency{ReadLE<int64_t>(raw, c->offset)}; break;
      case 'T': {
        // The column holds two 32-bit numbers, the day and then the milliseconds. Day 0 means no
        // value and stays null.
        int32_t j = ReadLE<int32_t>(raw, c->offset), ms = ReadLE<int32_t>(raw, c->offset + 4);
        if (j != 0) v = data::DateTime{j, ms};
        break;
      }
      default:
        if (IsMemoType(c->type)) {
          // Only noted: the value is read when the field asks for it.
          bool empty = text.find_first_not_of(std::string(" \0", 2)) == std::string::npos;
          // A reference made of blanks or zero bytes points to no memo, so the value stays null.
          // The flag tested here is the one the buffer arrived with, since it is set to Current
          // after the loop.
          if (!empty && buffer.flag != BookmarkFlag::Eof && zb) zb->blobUnread[std::size_t(i)] = true;
        }
        break;
    }
    buffer.values[std::size_t(i)] = std::move(v);
  }
  // The record number travels with the buffer, and LoadBlob later uses it to find the record
  // again.
  buffer.bookmark = data::IntBookmark(recno);
  buffer.flag = BookmarkFlag::Current;
}

// A memo of the buffer's record, read from the engine now; the engine returns to where it was.
void TZorvTable::LoadBlob(RecordBuffer& buffer, const data::Field& field) const {
  auto* zb = dynamic_cast<ZorvRecordBuffer*>(&buffer);
  const std::size_t i = std::size_t(field.Index());
  if (!zb || i >= zb->blobUnread.size() || !zb->blobUnread[i]) return;
  // The mark is cleared before the attempt, so a memo is asked for once: if the table has no area
  // or the record no number, the value stays null and later calls return at once.
  zb->blobUnread[i] = false;
  const TColumnInfo* c = Column(field.FieldName());
  if (!c || area_ <= 0) return;
  auto e = Sel();
  // The buffer's record need not be the one the engine stands on, so both numbers are noted and
  // the engine is moved when they differ.
  const int recno = int(data::BookmarkInt(buffer.bookmark)), back = e->sx_RecNo();
  if (recno <= 0) return;
  if (recno != back) e->sx_Go(recno);
  // Bounded reads: the memo may grow between asking its length and reading it.
  std::string content(std::size_t(std::max(e->sx_GetBlobLength(c->name.c_str()), 0)), '\0');
  // An answer larger than the space means that the memo grew meanwhile. If 100 bytes were
  // announced and the read reports 120, the space becomes 120 and the memo is read again; a
  // shorter answer cuts the text to what arrived.
  for (int got = 0;; content.resize(std::size_t(got))) {
    got = std::max(e->sx_GetBlobEx(c->name.c_str(), content.data(), static_cast<int>(content.size())), 0);
    if (std::size_t(got) <= content.size()) {
      content.resize(std::size_t(got));
      break;
    }
  }
  if (recno != back) e->sx_Go(back);
  buffer.values[i] = std::move(content);
}

// This is where a memo noted by ReadRecord is fetched: the first request for the field loads it
// into the buffer, and the base method then returns it like other values.
bool TZorvTable::GetFieldData(const data::Field& field, Value& out) const {
  if (!field.IsCalculated() && data::IsBlobType(field.DataType()))
    if (RecordBuffer* b = ReadBuffer()) LoadBlob(*b, field);
  return DataSet::GetFieldData(field, out);
}

std::unique_ptr<data::BlobStream> TZorvTable::CreateBlobStream(data::Field& field, data::BlobMode mode) {
  CheckBlobStream(field, mode);
  // A stream opened only to write starts empty: the stored value is not read for it.
  std::string content;
  if (mode != data::BlobMode::Write) {
    Value v = field.AsVariant();
    // A null memo holds no string, so its stream starts empty.
    if (auto* text = std::get_if<std::string>(&v)) content = std::move(*text);
  }
  return std::make_unique<TZrvBlobStream>(*this, field, mode, std::move(content));
}

// Moves the engine by one step, reads the record and repeats in the same direction until
// AcceptRecord lets a row through or an end is reached. The flags top_ and bottom_ mean that the
// engine was sent to an end and that row has not been delivered yet.
GetResult TZorvTable::GetRecord(RecordBuffer& buffer, GetMode mode, bool) {
  auto e = Sel();
  for (;;) {
    // Record numbers start at 1, so 0 keeps the first read after First or Last from looking like a
    // step that went nowhere.
    int before = top_ || bottom_ ? 0 : e->sx_RecNo();
    GetResult r = GetResult::OK;
    switch (mode) {
      case GetMode::Current:
        if (e->sx_RecCount() == 0 || (e->sx_Bof() && e->sx_Eof())) {
          r = GetResult::Eof;
        } else if (e->sx_Eof()) {
          // Under eaMoveLast a position past the end falls back to the last row. If the engine is
          // still at the end after that, there is no row to show.
          if (EOFAction == TEOFAction::eaMoveLast) e->sx_GoBottom();
          if (e->sx_Eof()) r = GetResult::Eof;
        }
        break;
      case GetMode::Next:
        // After InternalFirst the first row itself is still due. A plain skip would deliver the
        // second.
        if (top_) e->sx_GoTop(); else e->sx_Skip(1);
        // An unchanged record number also counts as the end, or the loop could read the same
        // record forever.
        if (e->sx_Eof() || e->sx_RecNo() == before) {
          e->sx_GoBottom();
          if (!e->sx_Eof()) e->sx_Skip(1);  // stand after the last record
          r = GetResult::Eof;
        }
        break;
      case GetMode::Prior:
        if (bottom_) e->sx_GoBottom(); else e->sx_Skip(-1);
        // This mirrors the step forward: bottom_ asks for the last row itself, and a failed step
        // back leaves the engine on the first row.
        if (e->sx_Bof() || e->sx_Eof() || e->sx_RecNo() == before) {
          e->sx_GoTop();
          r = GetResult::Bof;
        }
        break;
    }
    // The flags hold for one read; from here on the engine's own position counts.
    top_ = bottom_ = false;
    if (r != GetResult::OK) return r;
    ReadRecord(buffer, e->sx_RecNo());
    if (AcceptRecord(buffer)) return GetResult::OK;
    e = Sel();  // a filter handler may have moved to another work area
    // A rejected current row has no direction in which to look further, so it is reported as the
    // end.
    if (mode == GetMode::Current) return GetResult::Eof;
  }
}

// Sends the engine to the first row and notes that it has not been read, so that the next
// GetRecord forward delivers it.
void TZorvTable::InternalFirst() {
  Sel()->sx_GoTop();
  top_ = true;
  bottom_ = false;
}

void TZorvTable::InternalLast() {
  Sel()->sx_GoBottom();
  bottom_ = true;
  top_ = false;
}

// A bookmark is good if its number lies between 1 and the record count and its record is not a
// deleted one while those are hidden. The test has to visit the record, so the engine's place is
// noted and restored.
bool TZorvTable::BookmarkValid(const Bookmark& bookmark) const {
  int n = int(data::BookmarkInt(bookmark));
  if (n <= 0 || area_ <= 0) return false;
  auto e = Sel();
  if (n > e->sx_RecCount()) return false;
  int here = e->sx_RecNo();
  bool hereEof = e->sx_Eof();
  e->sx_Go(n);
  bool ok = !(e->sx_Deleted() && e->sx_SysProp(sde::DeletedHidden, 0));
  // The place after the last record has no number to go to, so it is reached again by going to the
  // bottom and skipping one.
  if (hereEof) {
    e->sx_GoBottom();
    e->sx_Skip(1);
  } else {
    e->sx_Go(here);
  }
  return ok;
}

void TZorvTable::InternalGotoBookmark(const Bookmark& bookmark) {
  if (!BookmarkValid(bookmark)) Fail("InternalGotoBookmark", 0x80048108, W("Плохая закладка"));
  Sel()->sx_Go(int(data::BookmarkInt(bookmark)));
  top_ = bottom_ = false;
}

// Answers -1, 0 or 1 by the place of the two rows in the active order, and 2 when either bookmark
// is empty. Without an index the record numbers decide.
int TZorvTable::CompareBookmarks(const Bookmark& a, const Bookmark& b) const {
  if (a.empty() || b.empty()) return 2;
  int64_t x = data::BookmarkInt(a), y = data::BookmarkInt(b);
  if (!indexName_.empty() && area_ > 0) {
    auto e = Sel();
    int here = e->sx_RecNo();
    std::string key = e->sx_IndexKey();
    // A key can be evaluated just for the record the engine stands on, so it visits both records
    // and goes back once the comparison is done.
    e->sx_Go(int(x));
    std::string ka = e->sx_EvalString(key.c_str());
    e->sx_Go(int(y));
    std::string kb = e->sx_EvalString(key.c_str());
    const bool numeric = e->sx_EvalTest(key.c_str()) == sde::EvalNumber;
    // The engine compares texts as its index orders them (the stored bytes of a translated table);
    // numbers by value: as texts "10" would come before "9".
    const std::optional<double> na = numeric ? base::parseNumber(ka) : std::nullopt,
                                nb = numeric ? base::parseNumber(kb) : std::nullopt;
    // If either key cannot be read as a number, both are compared as texts.
    const bool differ = na && nb ? *na != *nb : ka != kb;
    const bool before = na && nb ? *na < *nb
                                 : differ && e->sx_EvalLogical((xbase::stringLiteral(ka) + " < " + xbase::stringLiteral(kb)).c_str());
    e->sx_Go(here);
    if (differ) {
      int c = before ? -1 : 1;
      // A descending order turns the answer round. Equal keys do not get here: they fall through
      // to the record numbers, which stay ascending.
      return e->sx_SysProp(sde::OrderDescending, 0) ? -c : c;
    }
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

// ---- Counts and positions --------------------------------------------------------------------------

void TZorvTable::RefreshCounts() const {
  // Counting can mean a walk through the table, so the result is kept until it is marked stale. A
  // negative count means that none has been taken yet.
  if (!countsStale_ && recordCount_ >= 0) return;
  auto e = Sel();
  // The raw count is taken in whatever mode SequencedCount asks for, because RecCount returns it.
  rawCount_ = e->sx_RecCount();
  switch (SequencedCount) {
    case TSequencedCount::scAll: recordCount_ = e->sx_Count(); break;
    case TSequencedCount::scFilterOnly: recordCount_ = e->sx_QueryRecCount(); break;
    case TSequencedCount::scRaw: recordCount_ = rawCount_; break;
  }
  countsStale_ = false;
}

int TZorvTable::GetRecordCount() const {
  if (area_ <= 0) return 0;
  RefreshCounts();
  return recordCount_;
}

int TZorvTable::RecCount() {
  if (area_ <= 0) return 0;
  // Unlike GetRecordCount, this asks the engine anew on each call for a table with an area.
  countsStale_ = true;
  RefreshCounts();
  return rawCount_;
}

int TZorvTable::CountRecords() { return area_ > 0 ? Sel()->sx_Count() : 0; }

// Gives the physical record number in natural order and for NTX tables. Under another index it
// gives a place worked out from the engine's relative position: 0.5 among 200 rows gives 100.
int TZorvTable::GetRecNo() const {
  if (area_ <= 0 || !cursorOpen_) return 0;
  const RecordBuffer* b = ActiveBuffer();
  int physical = b ? int(data::BookmarkInt(b->bookmark)) : 0;
  if (indexName_.empty() || tableType_ == TZorvTableType::ttSXNTX) return physical;
  auto e = Sel();
  int here = e->sx_RecNo();
  // The position is that of the record the engine stands on, so it visits the shown row and then
  // returns.
  e->sx_Go(physical);
  double pos = e->sx_OrderPosGet();
  e->sx_Go(here);
  RefreshCounts();
  return int(pos * recordCount_);
}

void TZorvTable::InternalSetRecNo(int value) {
  auto e = Sel();
  e->sx_Go(value);
}

// In speed mode the engine's position is the truth. Otherwise the shown row counts, and 0 means
// that there is none.
int TZorvTable::RecNo() {
  if (area_ <= 0) return 0;
  if (speedMode_) return Sel()->sx_RecNo();
  const RecordBuffer* b = ActiveBuffer();
  return b && BufferedRecordCount() > 0 ? int(data::BookmarkInt(b->bookmark)) : 0;
}

// In speed mode just the engine moves, without scroll events or a new read of rows. Otherwise the
// dataset is resynchronised around the new record, between the two events.
void TZorvTable::SetRecNo(int recno) {
  if (area_ <= 0) return;
  if (speedMode_) {
    Sel()->sx_Go(recno);
    return;
  }
  CheckBrowseMode();
  DoBeforeScroll();
  Sel()->sx_Go(recno);
  top_ = bottom_ = false;
  Resync({false, true});
  DoAfterScroll();
}

void TZorvTable::SetSpeedMode(bool value) {
  if (value == speedMode_) return;
  // Speed mode starts from the row the dataset shows, so the engine is brought there first. On
  // leaving, the dataset follows to wherever the engine was moved.
  if (value && Active() && BufferedRecordCount() > 0) UpdateCursorPos();
  speedMode_ = value;
  if (!value && Active()) AfterEngineMove();
}

// The dataset shows where the engine stands.
void TZorvTable::AfterEngineMove() {
  // An end flag left set would make the next GetRecord jump to the first or last row instead of
  // stepping from here.
  top_ = bottom_ = false;
  CursorPosChanged();
  ContentChanged();
  Resync({false, true});
}

// ---- Navigation honouring the speed mode ------------------------------------------------------------

void TZorvTable::First() {
  if (speedMode_ && area_ > 0) {
    Sel()->sx_GoTop();
    return;
  }
  DataSet::First();
}

void TZorvTable::Next() { MoveBy(1); }
void TZorvTable::Prior() { MoveBy(-1); }

// In speed mode the requested distance is returned even if the engine stopped at an end, so a loop
// must test Eof and not this result. Next and Prior pass through here too.
int TZorvTable::MoveBy(int distance) {
  if (speedMode_ && area_ > 0) {
    Sel()->sx_Skip(distance);
    return distance;
  }
  return DataSet::MoveBy(distance);
}

// In speed mode the dataset does not follow the engine, so the engine's own end mark is the one
// that counts.
bool TZorvTable::Eof() {
  if (area_ > 0 && speedMode_) return Sel()->sx_Eof() != 0;
  return DataSet::Eof();
}

}  // namespace zorv
