// Work areas of a session over DBF tables: numbered areas with aliases and a current area,
// field access by name, navigation honouring SET DELETED and a filter, and the table functions
// scripts call (USE, SELECT, SKIP, SEEK, REPLACE ...).
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/vm/vm.h"

namespace zorv::vm {

struct WorkArea {
  int number = 0;
  std::string alias;  // upper case
  std::unique_ptr<dbf::Table> table;
  Value filter;       // code block, NIL when none
  std::string filterText;
  bool found = false;
  int bofState = -1;  // -1: the table's own flag; 0/1 set by a filtered move
  bool atTop = false, atBottom = false;  // the last move was GO TOP / GO BOTTOM (a debugger shows it)
  bool eof() const { return table->eof(); }
  bool bof() const { return bofState < 0 ? table->bof() : bofState != 0; }
};

class DbfWorkAreas final : public WorkAreas {
 public:
  explicit DbfWorkAreas(Session& s) : s_(s) {}
  ~DbfWorkAreas() override;

  bool getField(Session& s, std::string_view alias, std::string_view name, Value& out) override;
  bool putField(Session& s, std::string_view alias, std::string_view name, const Value& v) override;
  bool inAlias(Session& s, std::string_view alias, const std::function<Value()>& body, Value& out) override;
  bool inArea(Session& s, int number, const std::function<Value()>& body, Value& out) override;
  int freeArea() const override { return nextFree(); }

  // Areas. Numbers start at 1; an area is in use while a table is open in it.
  int currentNumber() const { return current_; }
  WorkArea* current() { return area(current_); }
  WorkArea* area(int number);
  WorkArea* byAlias(std::string_view alias);
  // The number an alias names: an open area's alias, else a letter A to L for the first areas;
  // 0 when neither.
  int numberOf(std::string_view alias);
  static constexpr int kMaxArea = 65534;
  int nextFree() const;
  void select(int number) { current_ = number; }
  void close(int number);
  void closeAll();
  const std::map<int, WorkArea>& areas() const { return areas_; }
  WorkArea& open(int number, std::unique_ptr<dbf::Table> table, std::string alias);

  // Navigation of an area through SET DELETED and its filter.
  bool passes(WorkArea& a);
  void goTop(WorkArea& a);
  void goBottom(WorkArea& a);
  void goTo(WorkArea& a, uint32_t recno);
  void skip(WorkArea& a, int64_t n);
  bool seek(WorkArea& a, const std::string& key, bool soft, bool last);

  // Field values as scripts see them, and writes with the field's conversions (errors name the
  // field).
  Value readField(WorkArea& a, int index);
  void writeField(WorkArea& a, int index, const Value& v);
  // Raises "Lock required" / read-only errors before a change of the current record.
  void checkChange(WorkArea& a, std::string_view operation);

  // Session values the table functions keep.
  bool softSeek = false;
  bool exclusive = true;
  bool netErr = false;
  std::string pendingFor;  // FOR condition of the next ORDCREATE (ORDCONDSET)

  // What the debugger shows of the areas, as texts valid until the next of these calls.
  int readRecord(int number, const VMFieldText** fields);
  int areaList(const VMAreaText** areas);
  int orders(int number, const VMOrderText** orders);
  int properties(int number, const VMPropText** props);

  Session& session() { return s_; }

 private:
  void prepare(WorkArea& a);
  void filteredTop(WorkArea& a);

  Session& s_;
  std::map<int, WorkArea> areas_;
  int current_ = 1;
  WorkArea* shown(int number);  // area of a debugger read (0: the current one)
  const char* text(std::string s);

  std::deque<std::string> texts_;
  std::vector<VMFieldText> fieldTexts_;
  std::vector<VMAreaText> areaTexts_;
  std::vector<VMOrderText> orderTexts_;
  std::vector<VMPropText> propTexts_;
};

// Installs the work-area factory and the table functions in the VM.
void registerWorkAreas(Vm& vm);

// The debugger's C readers of the areas (workareas_view.cpp) link with the areas themselves, as
// the C interface does (capi.h): a program never reads its areas through another copy's exports.
extern const char kWorkAreaReadersPart;

}  // namespace zorv::vm
