// The data server's data-source object (Izdfoledatasource): bound to one class, it runs the class
// with an arguments array and serves its rows through a cursor. Classes:
//   "zdfQueryDS"         a program (argument 1) run by sql::executeProgram; its "lparameters" line
//                        gets .T. while only the column definitions are asked for (method 1)
//   "zdfTableDS"         a table: (table name, key field, key value, order) - the rows whose key
//                        field equals the key value when a key field is given, in the order given
//                        (both over the current database; "name!table" reads a table of another
//                        database open in the session, the current one staying current)
//   "pro.<name>"         the result table (SQLRESULT) of the system database's procedure <name>
//   "<library>.<class>"  the result table of the function <class> of "<library>.prg" in the
//                        session's data-source folder, run over the current database
// A procedure's or folder class's parameters are what its function "<name>_PARAMS()" answers:
// {{name, kind 1-4, type letter}, ...} (none without that function). docs/data-server.md has the
// whole convention.
//
// Cursor: after open (3) and requery (5) it stands before the first row; first (13) and last (14)
// put it on a row; next (11) and prior (12) step and answer -1 past either end. Bookmarks are row
// ordinals (integers) and stay with their rows under a filter.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dataserver/variant.h"

namespace zorv::dataserver {

class Izdfoledatasource {
public:
  Izdfoledatasource();
  ~Izdfoledatasource();
  Izdfoledatasource(const Izdfoledatasource&) = delete;
  Izdfoledatasource& operator=(const Izdfoledatasource&) = delete;

  // 1: table (rows x 4): name, type letter (C N D L M), width, decimals. Answered from the open
  // cursor when there is one.
  void GetFieldDefs(const Variant& args, Variant& defs);
  // 2: table (rows x 3): name, kind (1 in, 2 out, 3 in/out, 4 result), type letter.
  void GetParamDefs(Variant& defs);
  // 3: runs the class; output parameters come back in `args`; `empty` -1 when there are no rows.
  void Open(Variant& args, int16_t& empty);
  // 4
  void Close();
  // 5: runs the class again; the filter stays, the cursor stays on its row when it is still there.
  void Requery(Variant& args, int16_t& empty);
  // 6: runs the class and answers every row (a table) and the column definitions, cursor untouched.
  void RunAndFetchAll(Variant& args, Variant& defs, Variant& rows);
  // 7: visible rows.
  void RecordCount(int32_t& count);
  // 8: the row under the cursor (an array, one element per fetched column) and its bookmark;
  // off the rows both are empty.
  void CurrentRecord(Variant& values, Variant& bookmark);
  // 9: raises when the row is gone or filtered out.
  void GotoBookmark(const Variant& bookmark);
  // 10: the columns method 8 answers, by name (" A , B " or "A,B"), in the result's order; empty
  // for all.
  void SetColumns(std::string_view names);
  // 11, 12, 13, 14
  void Next(int16_t& eof);
  void Prior(int16_t& bof);
  void First();
  void Last();
  // 17: a FoxPro condition over the columns (empty removes it); the cursor goes before the first
  // visible row. A condition that does not compile raises.
  void SetFilter(std::string_view condition, int16_t& empty);
  // 18, 19: the first visible row that satisfies the condition, the next one after the cursor for
  // the last condition; on a miss the cursor stays.
  void FindFirst(std::string_view condition, int16_t& found);
  void FindNext(int16_t& found);
  // 22
  void Bind(std::string_view library, std::string_view className);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorv::dataserver
