// TZorvTable: editing: the record buffer written back to the engine, memos, posting, deleting,
// appending and committing.
#include "zorvtable_parts.h"

#include <algorithm>
#include <cmath>

#include "ZrvEnv.h"
#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "sde.h"
#include "texts.h"
#include "tmptable.h"

namespace zorv {

using namespace zorvtable;

// ---- Editing ---------------------------------------------------------------------------------------

void TZorvTable::InternalEdit() {
  auto e = Sel();
  RecordBuffer& b = *ActiveBuffer();
  // In speed mode the engine's own position is the current row; otherwise the bookmark of the
  // active buffer says which record is meant.
  int recno = speedMode_ ? e->sx_RecNo() : int(data::BookmarkInt(b.bookmark));
  // Locking comes before the re-read below, so the values offered for editing cannot be changed by
  // another user in between. InternalPost and InternalCancel release the lock.
  if (!e->sx_Rlock(recno)) {
    if (ErrorsReported())
      Fail("DoBeforeEdit", 0x800480EA,
           W("Не удалось заблокировать запись. Возможно занята другим пользователем или задачей."));
    // With error reporting off the edit must still not begin without the lock, so it is aborted
    // instead of raising the message.
    data::Abort();
  }
  // Editing starts from the stored values, not from what was buffered.
  e->sx_Go(recno);
  ReadRecord(b, recno);
  // The re-read may have changed the values that calculated fields depend on.
  GetCalcFields(b);
}

// Remembers the physical record the insert started from, so that InternalCancel can return to it.
void TZorvTable::InternalInsert() { insertFrom_ = RecNo(); }

void TZorvTable::InternalInitRecord(RecordBuffer& buffer) {
  DataSet::InternalInitRecord(buffer);
  if (auto* zb = dynamic_cast<ZorvRecordBuffer*>(&buffer)) {
    // A new record has no stored memos: nothing counts as modified, and nothing is left to fetch
    // from the engine.
    zb->blobModified.assign(zb->values.size(), false);
    zb->blobUnread.assign(zb->values.size(), false);
  }
}

void TZorvTable::InternalCancel() {
  if (area_ > 0) Sel()->sx_Unlock(0);
  // The engine and the buffer's bookmark must both go back to the starting row. An insert begun on
  // record 12 ends with the engine on 12 and bookmark 12; with no starting record the position is
  // left alone.
  if (State() == data::DataSetState::Insert && insertFrom_ > 0) {
    Sel()->sx_Go(insertFrom_);
    top_ = bottom_ = false;
    if (RecordBuffer* b = ActiveBuffer()) {
      b->bookmark = data::IntBookmark(insertFrom_);
      b->flag = BookmarkFlag::Current;
    }
  }
  insertFrom_ = 0;
}

void TZorvTable::Cancel() {
  DataSet::Cancel();
  // Unlocks here too, so that releasing the lock does not depend on DataSet::Cancel having reached
  // InternalCancel.
  if (area_ > 0) Sel()->sx_Unlock(0);
}

void TZorvTable::SetFieldData(data::Field& field, const Value& value) {
  // Calculated fields may be set in any state; stored ones only while a row is being edited,
  // inserted, searched for, calculated or filtered.
  if (!field.IsCalculated() && State() != data::DataSetState::Edit && State() != data::DataSetState::Insert &&
      State() != data::DataSetState::SetKey && State() != data::DataSetState::CalcFields &&
      State() != data::DataSetState::Filter)
    Fail("SetFieldData", 0x800480F6, W("Операция возможна в режиме Изменения или Создания новой записи"));
  DataSet::SetFieldData(field, value);
  if (data::IsBlobType(field.DataType()))
    if (auto* zb = dynamic_cast<ZorvRecordBuffer*>(ActiveBuffer()))
      if (std::size_t(field.Index()) < zb->blobModified.size()) {
        // The modified flag makes WriteBlobs store this value at the next post. The unread flag is
        // cleared because the buffer now holds the value, and the stored one must not replace it.
        zb->blobModified[std::size_t(field.Index())] = true;
        zb->blobUnread[std::size_t(field.Index())] = false;
      }
}

// The record buffer as a raw DBF record, over `current` (the stored record); raises before
// anything is written when a value does not fit its column.
std::string TZorvTable::WriteNativeToSDE(const RecordBuffer& buffer, const std::string& current) const {
  // Starting from the stored bytes preserves whatever no field overwrites: the deletion flag at
  // offset 0, memo references and columns without a field.
  std::string raw = current;
  raw.resize(std::size_t(recSize_), ' ');
  TZrvEnv* env = TZrvEnv::First();
  int epoch = env ? env->Epoch() : 1980;
  for (int i = 0; i < FieldIndexCount(); ++i) {
    const data::Field& f = Fields(i);
    if (f.IsCalculated()) continue;
    const TColumnInfo* c = Column(f.FieldName());
    if (!c || std::size_t(f.Index()) >= buffer.values.size()) continue;
    const Value& v = buffer.values[std::size_t(f.Index())];
    bool null = data::IsNull(v);
    // Fits text to the column: type C is padded on the right, the others on the left. In an N
    // column of width 6, "42" becomes four blanks and "42", while "1234567" raises an error
    // instead of being cut.
    auto put = [&](const std::string& text) {
      if (int(text.size()) > c->width)
        Fail("WriteNativeToSDE", 0x800480F7, W("Значение выходит за допустимые размеры"));
      std::string cell = text;
      if (c->type == 'C') cell.resize(std::size_t(c->width), ' ');
      else cell.insert(0, std::size_t(c->width) - cell.size(), ' ');
      raw.replace(std::size_t(c->offset), std::size_t(c->width), cell);
    };
    switch (c->type) {
      case 'C': put(null ? std::string() : data::ValueToText(v)); break;
      case 'N':
      case 'F': {
        // A null number is stored as blanks, which keeps it apart from a real zero.
        if (null) { put(""); break; }
        double d = 0;
        if (auto* x = std::get_if<double>(&v)) d = *x;
        else if (auto* n = std::get_if<int64_t>(&v)) d = double(*n);
        else if (auto* cur = std::get_if<data::Currency>(&v)) d = cur->ToDouble();
        put(base::fixedText(d, c->decimals));
        break;
      }
      // Three states are kept: T, F, and a blank for null.
      case 'L': put(null ? std::string() : std::get_if<bool>(&v) && std::get<bool>(v) ? "T" : "F"); break;
      case 'D': {
        if (null) { put(""); break; }
        int32_t j = std::get_if<data::Date>(&v) ? std::get<data::Date>(v).julian
                    : std::get_if<data::DateTime>(&v) ? std::get<data::DateTime>(v).julian : 0;
        if (j == 0) { put(""); break; }
        base::Ymd d = base::ymdFromJulian(j);
        if (d.year < 100) {
          // Two-digit years are widened by the epoch.
          int y = d.year + epoch / 100 * 100;
          // With epoch 1980, year 5 first becomes 1905, falls below the epoch and moves to 2005;
          // year 85 becomes 1985 and stays.
          if (y < epoch) y += 100;
          else if (y > epoch + 100) y -= 100;
          d.year = y;
        }
        char b[16];
        std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day);
        put(b);
        break;
      }
      case 'I': {
        int64_t n = null ? 0 : std::get_if<int64_t>(&v) ? std::get<int64_t>(v) : int64_t(std::llround(std::get_if<double>(&v) ? std::get<double>(v) : 0));
        // The range is checked before narrowing to 32 bits, which would otherwise store a
        // different number. The binary types from here on bypass put and write at the column's
        // offset; a null becomes zero there, as they have no blank form.
        if (n > INT32_MAX || n < INT32_MIN) Fail("WriteNativeToSDE", 0x800480F7, W("Значение выходит за допустимые размеры"));
        WriteLE<int32_t>(raw, c->offset, int32_t(n));
        break;
      }
      case 'B': WriteLE<double>(raw, c->offset, null ? 0.0 : std::get_if<double>(&v) ? std::get<double>(v) : std::get_if<int64_t>(&v) ? double(std::get<int64_t>(v)) : 0.0); break;
      // A currency value is stored through its integer units, so it does not pass through a double
      // and lose digits.
      case 'Y': WriteLE<int64_t>(raw, c->offset, null ? 0 : std::get_if<data::Currency>(&v) ? std::get<data::Currency>(v).units : data::Currency::FromDouble(std::get_if<double>(&v) ? std::get<double>(v) : 0).units); break;
      case 'T': {
        auto* dt = std::get_if<data::DateTime>(&v);
        WriteLE<int32_t>(raw, c->offset, dt ? dt->julian : 0);
        WriteLE<int32_t>(raw, c->offset + 4, dt ? dt->ms : 0);
        break;
      }
      default: break;  // memo references stay; the values go after the record
    }
  }
  return raw;
}

void TZorvTable::WriteBlobs(const RecordBuffer& buffer) {
  auto* zb = dynamic_cast<const ZorvRecordBuffer*>(&buffer);
  auto e = Sel();
  for (int i = 0; i < FieldIndexCount(); ++i) {
    const data::Field& f = Fields(i);
    if (f.IsCalculated() || !data::IsBlobType(f.DataType())) continue;
    // Unmodified memos are skipped. One that was never read has no value in the buffer, and
    // writing it would replace the stored text with nothing.
    if (zb && std::size_t(i) < zb->blobModified.size() && !zb->blobModified[std::size_t(i)]) continue;
    const Value& v = buffer.values[std::size_t(f.Index())];
    std::string content = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
    int written = e->sx_PutBlob(f.FieldName().c_str(), content.data(), int(content.size()));
    // A short write raises an error, which InternalPost catches to undo the record.
    if (written != int(content.size())) Fail("InternalPost", 0x80048109, W("Ошибка записи Blob"));
  }
}

void TZorvTable::InternalPost() {
  auto e = Sel();
  RecordBuffer& b = *ActiveBuffer();
  bool inserting = State() == data::DataSetState::Insert;
  int recno = inserting ? 0 : int(data::BookmarkInt(b.bookmark));
  // Holds the record as it was before the post: the base for WriteNativeToSDE and the image put
  // back on failure. For an insert it is blank until the new record exists.
  std::string stored(std::size_t(recSize_), ' ');
  if (!inserting) {
    e->sx_Go(recno);
    e->sx_GetRecord(stored.data());
  }
  // Every value is converted before anything is written: a value that does not fit leaves the
  // table untouched.
  std::string raw = WriteNativeToSDE(b, stored);
  if (inserting) {
    // A blank in the first byte marks the record as not deleted.
    raw[0] = ' ';
    MarkStale();
    // Append in speed mode has already added the blank record; that one is filled instead of
    // adding a second.
    if (!appendPending_ && !e->sx_AppendBlank()) Fail("InternalPost", errc::OtherException, e->sx_LastError());
    recno = e->sx_RecNo();
    e->sx_GetRecord(stored.data());
    // The new record keeps its own blank memo references.
    for (const auto& c : columns_)
      if (IsMemoType(c.type)) raw.replace(std::size_t(c.offset), std::size_t(c.width), stored, std::size_t(c.offset), std::size_t(c.width));
  }
  try {
    // The record goes before the memos, because raw still carries the old memo references and,
    // written later, could overwrite those set by WriteBlobs.
    if (!e->sx_PutRecord(raw.data())) Fail("InternalPost", errc::OtherException, e->sx_LastError());
    WriteBlobs(b);
    if (!e->sx_Commit()) Fail("InternalPost", errc::OtherException, e->sx_LastError());
  } catch (...) {
    // Nothing half-written stays: an edit returns to the stored record, an insert goes away.
    e->sx_PutRecord(stored.data());
    if (inserting) e->sx_Delete();
    e->sx_Commit();
    e->sx_Unlock(0);
    throw;
  }
  e->sx_Unlock(0);
  // An inserted row gets its physical record number only now, so the bookmark is set from the
  // engine.
  b.bookmark = data::IntBookmark(e->sx_RecNo());
  b.flag = BookmarkFlag::Current;
  top_ = bottom_ = false;
  insertFrom_ = 0;
  appendPending_ = false;
  MarkStale();
  // The row is handed back to the server only once it is committed and unlocked locally.
  if (IsTmpTable && UpdateBatchMode == TUpdateBatchMode::bsCurrentRecord) SendRowIfBatch(1);
}

void TZorvTable::InternalDelete() {
  if (readOnly_ && ErrorsReported())
    Fail("InternalDelete", 0x800480EB, W("Невозможно редактирование. Установленно только для чтения"));
  auto e = Sel();
  RecordBuffer& b = *ActiveBuffer();
  int r = speedMode_ ? e->sx_RecNo() : int(data::BookmarkInt(b.bookmark));
  // Read before the delete, while the buffer still shows the row. A server record number of 57 is
  // later sent as -57; zero means nothing is sent.
  int64_t serverRecNo = 0;
  if (IsTmpTable && UpdateBatchMode == TUpdateBatchMode::bsCurrentRecord)
    if (data::Field* f = FindField(kRecNoField)) serverRecNo = f->AsInteger();
  std::string condition = base::upper1251(e->sx_IndexCondition());
  if (Contains(condition, "DELETED()") || e->sx_SysProp(sde::DeletedHidden, 0)) {
    // The deleted row disappears: move to the next one, or to the last when there is none.
    e->sx_Go(r);
    e->sx_Skip(1);
    // The neighbour is found before deleting, because a row that has left the order is no sound
    // starting point for a skip. With rows 4, 7, 9, deleting 7 lands on 9; deleting 9 gives n = 0
    // and goes to the bottom, row 4.
    int n = e->sx_Eof() ? 0 : e->sx_RecNo();
    e->sx_Go(r);
    if (!e->sx_Delete() || !e->sx_Commit()) Fail("InternalDelete", errc::OtherException, e->sx_LastError());
    if (n) e->sx_Go(n); else e->sx_GoBottom();
  } else {
    // Here deleted rows remain visible, so the cursor stays on the row that was just marked.
    e->sx_Go(r);
    if (!e->sx_Delete() || !e->sx_Commit()) Fail("InternalDelete", errc::OtherException, e->sx_LastError());
  }
  top_ = bottom_ = false;
  MarkStale();
  if (serverRecNo > 0) SendRowIfBatch(-serverRecNo);
}

void TZorvTable::Append() {
  if (speedMode_) {
    if (readOnly_ && ErrorsReported())
      Fail("Append", 0x800480EB, W("Невозможно редактирование. Установленно только для чтения"));
    if (area_ > 0) {
      // Speed mode appends directly in the engine and leaves the framework's state unchanged;
      // appendPending_ tells InternalPost that the blank record already exists.
      Sel()->sx_AppendBlank();
      appendPending_ = true;
    }
    MarkStale();
    return;
  }
  MarkStale();
  DataSet::Append();
}

void TZorvTable::AppendBlank() { Append(); }

void TZorvTable::Commit() {
  if (speedMode_) {
    if (readOnly_ && ErrorsReported())
      Fail("Commit", 0x800480EB, W("Невозможно редактирование. Установленно только для чтения"));
    if (area_ > 0) Sel()->sx_Commit();
    // The appended record is finished, so a later insert must add its own.
    appendPending_ = false;
    return;
  }
  // Outside speed mode a commit is a post of the pending row; with no edit or insert under way it
  // does nothing.
  if (State() == data::DataSetState::Edit || State() == data::DataSetState::Insert) Post();
}

void TZorvTable::DeleteRecord() { Delete(); }

}  // namespace zorv
