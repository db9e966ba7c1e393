/*
 * Runs a bound class and serves the resulting rows from a cursor through numbered methods. Bind
 * comes first, then Open or Requery; the navigation, filter and find calls raise until one of
 * those has succeeded. Each method records its call before doing anything else, so failed calls
 * are logged too. Open starts with all columns and no filter, so those choices have to be made
 * after it.
 */
#include "platform/dataserver/datasource.h"

#include <optional>

#include "platform/base/codepage.h"
#include "platform/dataserver/calllog.h"
#include "platform/dataserver/classes.h"
#include "platform/dataserver/convert.h"
#include "platform/dataserver/cursor.h"
#include "platform/dataserver/errors.h"

namespace zorv::dataserver {

struct Izdfoledatasource::Impl {
  std::optional<BoundClass> bound;
  // Kept apart from the cursor's contents because an open source may have no rows.
  bool open = false;
  Cursor cursor;

  const BoundClass& Bound() const {
    if (!bound) throw ServerError(base::utf8ToCp1251("Источник данных не связан с классом"));
    return *bound;
  }
  void NeedOpen() const {
    if (!open) throw ServerError(base::utf8ToCp1251("Источник данных не открыт"));
  }
};

namespace {
void logSourceCall(int method) { TheCallLog().Record(Interface::DataSource, method); }
int16_t flag(bool b) { return b ? kVariantTrue : kVariantFalse; }
}  // namespace

Izdfoledatasource::Izdfoledatasource() : impl_(std::make_unique<Impl>()) {}
Izdfoledatasource::~Izdfoledatasource() = default;

void Izdfoledatasource::GetFieldDefs(const Variant& args, Variant& defs) {
  logSourceCall(1);
  if (impl_->open) {
    defs = ColumnDefs(impl_->cursor.Columns());
    return;
  }
  // RunClass takes its arguments by non-const reference and may write to them, so it gets a copy
  // of the caller's.
  Variant copy = args;
  auto state = ActiveState();
  defs = ColumnDefs(RunClass(*state, impl_->Bound(), copy, true).columns);
}

void Izdfoledatasource::GetParamDefs(Variant& defs) {
  logSourceCall(2);
  auto state = ActiveState();
  defs = Guarded([&] { return ParamDefs(*state, impl_->Bound()); });
}

void Izdfoledatasource::Open(Variant& args, int16_t& empty) {
  logSourceCall(3);
  auto state = ActiveState();
  // The class runs before Reset is entered, so a run that throws leaves the earlier rows and the
  // open flag alone.
  impl_->cursor.Reset(RunClass(*state, impl_->Bound(), args, false));
  impl_->open = true;
  empty = flag(impl_->cursor.Empty());
}

void Izdfoledatasource::Close() {
  logSourceCall(4);
  impl_->cursor.Clear();
  impl_->open = false;
}

void Izdfoledatasource::Requery(Variant& args, int16_t& empty) {
  logSourceCall(5);
  auto state = ActiveState();
  sql::QueryResult r = RunClass(*state, impl_->Bound(), args, false);
  // On a source that is not open this acts as Open does; Replace is for rows that already have a
  // position and filter to carry over.
  if (impl_->open) impl_->cursor.Replace(std::move(r));
  else impl_->cursor.Reset(std::move(r));
  impl_->open = true;
  empty = flag(impl_->cursor.Empty());
}

void Izdfoledatasource::RunAndFetchAll(Variant& args, Variant& defs, Variant& rows) {
  logSourceCall(6);
  auto state = ActiveState();
  sql::QueryResult r = RunClass(*state, impl_->Bound(), args, false);
  defs = ColumnDefs(r.columns);
  rows = Variant::table(r.rows.size(), r.columns.size());
  // Reads the fresh result directly, so the cursor's filter and column choice do not apply here.
  for (size_t i = 0; i < r.rows.size(); ++i)
    for (size_t c = 0; c < r.columns.size(); ++c) rows.at(i, c) = FromCell(r.rows[i][c], r.columns[c]);
}

void Izdfoledatasource::RecordCount(int32_t& count) {
  logSourceCall(7);
  impl_->NeedOpen();
  count = impl_->cursor.Count();
}

void Izdfoledatasource::CurrentRecord(Variant& values, Variant& bookmark) {
  logSourceCall(8);
  impl_->NeedOpen();
  impl_->cursor.Current(values, bookmark);
}

void Izdfoledatasource::GotoBookmark(const Variant& bookmark) {
  logSourceCall(9);
  impl_->NeedOpen();
  if (!impl_->cursor.Goto(bookmark.asInteger()))
    throw ServerError(base::utf8ToCp1251("Запись не найдена: ") + bookmark.asText());
}

void Izdfoledatasource::SetColumns(std::string_view names) {
  logSourceCall(10);
  impl_->cursor.SetColumns(names);
}

void Izdfoledatasource::Next(int16_t& eof) {
  logSourceCall(11);
  impl_->NeedOpen();
  // Inverted because the cursor answers whether it stands on a row, while the caller asks whether
  // it ran off the end.
  eof = flag(!impl_->cursor.Next());
}

void Izdfoledatasource::Prior(int16_t& bof) {
  logSourceCall(12);
  impl_->NeedOpen();
  bof = flag(!impl_->cursor.Prior());
}

void Izdfoledatasource::First() {
  logSourceCall(13);
  impl_->NeedOpen();
  impl_->cursor.First();
}

void Izdfoledatasource::Last() {
  logSourceCall(14);
  impl_->NeedOpen();
  impl_->cursor.Last();
}

void Izdfoledatasource::SetFilter(std::string_view condition, int16_t& empty) {
  logSourceCall(17);
  impl_->NeedOpen();
  impl_->cursor.SetFilter(condition);
  empty = flag(impl_->cursor.Empty());
}

void Izdfoledatasource::FindFirst(std::string_view condition, int16_t& found) {
  logSourceCall(18);
  impl_->NeedOpen();
  found = flag(impl_->cursor.FindFirst(condition));
}

void Izdfoledatasource::FindNext(int16_t& found) {
  logSourceCall(19);
  impl_->NeedOpen();
  found = flag(impl_->cursor.FindNext());
}

void Izdfoledatasource::Bind(std::string_view library, std::string_view className) {
  logSourceCall(22);
  auto state = ActiveState();
  // BindClass comes before the clearing, so a failed bind keeps the earlier class and its rows; a
  // successful one closes the source, which then needs a new Open.
  impl_->bound = Guarded([&] { return BindClass(*state, library, className); });
  impl_->cursor.Clear();
  impl_->open = false;
}

}  // namespace zorv::dataserver
