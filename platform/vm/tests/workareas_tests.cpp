// Tables in scripts: work areas of sessions over DBF files, driven by a script module.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"
#include "platform/vm/vm.h"
#include "platform/vm/zorvvm.h"
#include "vmtest.h"

namespace {

using zorv::vm::Session;
using zorv::vm::Value;
using zorv::vm::XbError;
using zorv::vm::testing::ScriptFolder;

// Runs table commands from scripts against real DBF, memo and index files in a temporary folder
// and compares what the scripts report with fixed texts. The fixture compiles the module below and
// lets Build create Items and PRICES anew for each test; sessions open them through the module's
// functions, and an area left open lasts until its session ends, so calls in one session build on
// each other. Records lie in the file as B02, A01, C03, D04, E05, with QTY from 5 to 45 in steps
// of 10. Later tests cover errors, index rebuilding, locks, the debugger's C calls, Russian names
// and CP866 tables.
const char* kTables = R"prg(
// CODE order: A01 B02 C03 D04 E05; NAME order: anchor(B02) bolt(D04) clamp(C03) eye bolt(E05) washer(A01)
FUNCTION Build(cDir)
  LOCAL aRows := {{"B02", "anchor", 5}, {"A01", "washer", 15}, {"C03", "clamp", 25}, ;
                  {"D04", "bolt", 35}, {"E05", "eye bolt", 45}}, r
  DBCREATE(cDir + "\Items", {{"CODE", "C", 6, 0}, {"NAME", "C", 20, 0}, {"QTY", "N", 8, 2}, ;
                             {"DUE", "D", 8, 0}, {"OK", "L", 1, 0}, {"NOTE", "M", 10, 0}})
  DBCREATE(cDir + "\PRICES", {{"CODE", "C", 6, 0}, {"PRICE", "N", 10, 2}})
  USE (cDir + "\items") ALIAS IT NEW EXCLUSIVE
  ORDCREATE(NIL, "CODE", "CODE")
  ORDCONDSET("QTY > 20")
  ORDCREATE(NIL, "BIG", "CODE")
  ORDCREATE(cDir + "\byname", "NAME", "UPPER(NAME)")
  FOR EACH r IN aRows
    APPEND BLANK
    REPLACE CODE WITH r[1], NAME WITH r[2], QTY WITH r[3]
    REPLACE DUE WITH SToD("20240101") + r[3], OK WITH r[3] > 20, NOTE WITH "note of " + r[2]
  NEXT
  USE (cDir + "\PRICES") ALIAS PR NEW
  ORDCREATE(NIL, "CODE", "CODE")
  FOR EACH r IN aRows
    DBAPPEND()
    PR->CODE := r[1]
    FIELDPUT(FIELDPOS("PRICE"), r[3] * 2)
  NEXT
  DBCLOSEALL()
RETURN NIL

FUNCTION Open(cDir, lShared)
  IF lShared
    USE (cDir + "\ITEMS.DBF") ALIAS IT NEW SHARED
  ELSE
    USE (cDir + "\ITEMS.DBF") ALIAS IT NEW
  ENDIF
RETURN IIF(NETERR(), "neterr", ALIAS())

STATIC FUNCTION T()
RETURN IIF(EOF(), "eof", Trim(CODE)) + ","

STATIC FUNCTION Count()
  LOCAL n := 0
  DBEVAL({|| n++})
RETURN n

FUNCTION Walk()
  LOCAL c := ""
  ORDSETFOCUS("CODE")
  GO TOP
  c += T()
  SKIP
  c += T()
  GO BOTTOM
  c += T()
  SKIP -1
  c += T()
  SKIP 10
  c += T() + LTrim(Str(RECNO())) + ","
  SKIP -10
  c += IIF(BOF(), "bof", "") + T()
  GO TOP
  DBEVAL({|| c += Trim(CODE)}, NIL, NIL, 2)                 // the next two records
  DBEVAL({|| c += Lower(Trim(CODE))}, NIL, {|| CODE < "D"})  // from here while the key is below D
  c += ","
  GO 3
  c += T() + IT->NOTE + ","
  ORDSETFOCUS(0)
  GO TOP
  c += T() + LTrim(Str(RECCOUNT())) + LTrim(Str(LASTREC())) + LTrim(Str(FCOUNT()))
RETURN c

FUNCTION Seek(cTag, cKey, lSoft, lSetSoft)
  LOCAL c
  ORDSETFOCUS(cTag)
  IF lSetSoft
    SET SOFTSEEK ON
  ENDIF
  IF lSoft == NIL
    SEEK cKey
  ELSE
    DBSEEK(cKey, lSoft)
  ENDIF
  c := IIF(FOUND(), "T", "F") + T()
  SET SOFTSEEK OFF
RETURN c

FUNCTION Filters()
  LOCAL c := "", nSum := 0
  PRIVATE nMin := 30
  ORDSETFOCUS("CODE")
  DBSETFILTER({|| QTY > 20}, "QTY > 20")
  c += LTrim(Str(Count())) + DBFILTER() + ","
  GO TOP
  c += T()
  GO BOTTOM
  c += T()
  SKIP -5
  c += IIF(BOF(), "bof", "") + T()
  SEEK "B"
  c += IIF(FOUND(), "T", "F") + T()
  DBSETFILTER(NIL, "QTY > nMin")
  c += LTrim(Str(Count())) + ","
  DBCLEARFILTER()
  SEEK "D04"
  RLOCK()
  DELETE
  c += IIF(DELETED(), "del", "") + ","
  SET DELETED ON
  c += LTrim(Str(Count())) + ","
  SEEK "D04"
  c += IIF(FOUND(), "T", "F") + T()
  GO BOTTOM
  SKIP -1
  c += T()
  SET DELETED OFF
  c += LTrim(Str(Count())) + ","
  SEEK "D04"
  DBRECALL()
  DBEVAL({|| nSum += QTY}, {|| OK})
RETURN c + LTrim(Str(nSum, 10, 0))

// The command forms of the order and the filter: a condition over a local, one that keeps
// nothing, and none.
FUNCTION OrderAndFilterCommands()
  LOCAL c := "", nMin := 20, nOrder := 1, cText
  PRIVATE cPrivate := "QTY > 40"
  SET ORDER TO TAG BIG
  c += ORDNAME()
  SET ORDER TO
  c += LTrim(Str(INDEXORD()))
  SET ORDER TO nOrder
  c += ORDNAME()
  SET ORDER TO TAG ("b" + "ig") OF items
  c += ORDNAME() + ","
  SET ORDER TO TAG CODE
  SET FILTER TO QTY > nMin   // the block keeps the local
  nMin := 30
  c += LTrim(Str(Count())) + DBFILTER() + ","
  GO TOP
  c += T()
  SET FILTER TO QTY > 1000
  GO TOP
  c += T()
  GO BOTTOM
  c += T() + LTrim(Str(Count())) + ","
  SET FILTER TO
  c += LTrim(Str(Count())) + DBFILTER() + ","
  cText := "QTY < 20"
  SET FILTER TO &cText
  c += LTrim(Str(Count())) + DBFILTER() + ","
  SET FILTER TO &cPrivate
  c += LTrim(Str(Count())) + DBFILTER()
RETURN c

FUNCTION Join(cDir)
  LOCAL nTotal := 0, c := ""
  USE (cDir + "\prices") ALIAS PR NEW SHARED
  ORDSETFOCUS("CODE")
  SELECT IT
  ORDSETFOCUS("CODE")
  GO TOP
  DO WHILE !EOF()
    PR->(DBSEEK(IT->CODE))
    c += Trim(IT->CODE) + "=" + LTrim(Str(PR->PRICE)) + ","
    SKIP
  ENDDO
  DBEVAL({|| nTotal += QTY * PR->(IIF(DBSEEK(IT->CODE), PRICE, 0))})
  c += ALIAS() + LTrim(Str(SELECT("PR"))) + ALIAS(2) + LTrim(Str(nTotal, 10, 0))
  SELECT 0
  c += LTrim(Str(SELECT())) + IIF(USED(), "used", "free")
RETURN c

// Work areas named by number and by value: 1->(...), 2->FIELD, (n)->..., ("text")->(...).
FUNCTION NumericAliases(cDir)
  LOCAL c := "", n := 2
  Open(cDir, .F.)
  USE (cDir + "\prices") ALIAS PR NEW
  ORDSETFOCUS("CODE")
  SELECT IT
  GO 3
  c += LTrim(Str(1->(RecNo()))) + ","
  2->(DBGOTO(4))
  c += LTrim(Str(2->(RecNo()))) + Trim(2->CODE) + LTrim(Str((n)->PRICE)) + LTrim(Str(SELECT())) + ","
  c += Str(200->(RecNo()), 1) + IIF(200->(Eof()), "eof", "") + LTrim(Str(SELECT())) + ","
  c += IIF(("NOTHERE")->(Eof()), "eof", "") + LTrim(Str(("pr")->(RecNo()))) + ","
  (n)->PRICE := 99
  2->PRICE += 1
  c += LTrim(Str(PR->PRICE)) + Trim(("IT")->CODE)
RETURN c

FUNCTION UseIndexed(cDir)
  LOCAL c := ""
  USE (cDir + "\items") ALIAS IT INDEX (cDir + "\BYNAME")
  DBEVAL({|| c += T()})
RETURN ORDNAME() + ":" + c

FUNCTION OpenShared(cDir)
  SET EXCLUSIVE OFF
RETURN Open(cDir, .F.)

FUNCTION LockFirst()
  GO TOP
RETURN RLOCK()

FUNCTION Unlock()
  DBUNLOCK()
RETURN NIL

FUNCTION Rename(cName)
  GO TOP
  REPLACE NAME WITH cName
  DBCOMMIT()
RETURN NIL

FUNCTION FirstName()
  GO TOP
RETURN Trim(NAME)

// Error cases: each leaves with an xBase error.
FUNCTION UseMissing(cDir)
  USE (cDir + "\nosuch") NEW
RETURN NIL

FUNCTION Reindex(cFile)
  LOCAL cWhy := "", lOk := Srv_ReindexTable(cFile, @cWhy)
RETURN IIF(lOk, "rebuilt", "refused") + ":" + cWhy

// The rebuild with the tags a caller knows, and what the CODE order then walks.
FUNCTION ReindexWith(cFile, aTags, lRecover)
  LOCAL cWhy := "", lOk := Srv_ReindexTable(cFile, @cWhy, aTags, lRecover), c := ""
  IF lOk
    USE (cFile) ALIAS RT NEW
    ORDSETFOCUS("CODE")
    DBEVAL({|| c += Trim(CODE) + ","})
    DBCLOSEAREA()
  ENDIF
RETURN IIF(lOk, "rebuilt", "refused") + ":" + cWhy + "|" + c

FUNCTION UseDamaged(cDir)
  USE (cDir + "\bad") NEW
RETURN NIL

FUNCTION UseFolder(cDir)
  USE (cDir + "\folder") NEW
RETURN NIL

FUNCTION ReplaceWrongType(cDir)
  Open(cDir, .F.)
  REPLACE QTY WITH "many"
RETURN NIL

FUNCTION ReplaceTooWide(cDir)
  Open(cDir, .F.)
  REPLACE QTY WITH 123456789
RETURN NIL

FUNCTION ReplaceUnlocked(cDir)
  Open(cDir, .T.)
  REPLACE NAME WITH "x"
RETURN NIL

FUNCTION WriteReadOnly(cDir)
  USE (cDir + "\items") NEW READONLY
  DBDELETE()
RETURN NIL

FUNCTION SeekWrongType(cDir)
  Open(cDir, .F.)
  ORDSETFOCUS("CODE")
  SEEK 5
RETURN NIL

FUNCTION NoSuchOrder(cDir)
  Open(cDir, .F.)
  ORDSETFOCUS("NOSUCH")
RETURN NIL

FUNCTION SkipUnused(cDir)
  SELECT 9
  SKIP
RETURN NIL

FUNCTION AliasNoField(cDir)
  Open(cDir, .F.)
  IT->NOSUCH := 1
RETURN NIL

FUNCTION DuplicateAlias(cDir)
  Open(cDir, .F.)
  USE (cDir + "\prices") ALIAS IT NEW
RETURN NIL
)prg";

// gtest makes a new fixture object for each test, so each one works on freshly built tables in a
// folder of its own and may change them freely.
class VmWorkAreas : public ::testing::Test {
 protected:
  // Build closes its areas, and its session ends with this method, so nothing left open stands in
  // the way when a test asks for the tables exclusively.
  void SetUp() override {
    ASSERT_NO_THROW(zorv::vm::Vm::instance().compileModule("tables.prg", kTables));
    Session s;
    s.call("Build", {dir()});
  }
  Value dir() const { return Value::string(folder_.path()); }
  ScriptFolder folder_;
};

TEST_F(VmWorkAreas, NavigationWalksTheActiveOrderAndTheNaturalOrder) {
  Session s;
  ASSERT_EQ(s.call("Open", {dir(), Value::logical(false)}).str(), "IT");
  // In CODE order the walk gives A01, B02, E05, D04. SKIP 10 runs past the end, where RECNO() is
  // 6, one more than the five records, and SKIP -10 stops on the first record with BOF() set. The
  // first DBEVAL takes two records and leaves the pointer on C03, where the second goes on until
  // D04. With order 0 the file's own order counts, so the top is B02; 556 means five records, five
  // again and six fields.
  EXPECT_EQ(s.call("Walk", {}).str(), "A01,B02,E05,D04,eof,6,bofA01,A01B02c03,C03,note of clamp,B02,556");
}

TEST_F(VmWorkAreas, SeeksByTagExactSoftAndPrefix) {
  // A NIL in soft makes the script use the SEEK command, which follows SET SOFTSEEK; a logical
  // value goes to DBSEEK as its argument.
  struct Case {
    const char *tag, *key;
    Value soft;
    bool setSoft;
    const char* expected;
  } cases[] = {
      {"CODE", "C03", Value(), false, "TC03,"},
      {"CODE", "C", Value(), false, "TC03,"},             // a shorter key matches as a prefix
      {"CODE", "A01   ", Value::logical(false), false, "TA01,"},
      {"CODE", "C09", Value(), false, "Feof,"},
      {"CODE", "C09", Value::logical(true), false, "FD04,"},
      {"CODE", "C09", Value(), true, "FD04,"},            // SET SOFTSEEK ON
      {"CODE", "C09", Value::logical(false), true, "Feof,"},  // the argument wins
      {"CODE", "Z", Value::logical(true), false, "Feof,"},
      {"BIG", "A01", Value(), false, "Feof,"},            // outside the tag's FOR condition
      {"BIG", "C03", Value(), false, "TC03,"},
  };
  Session s;
  ASSERT_EQ(s.call("Open", {dir(), Value::logical(true)}).str(), "IT");
  // C09 lies between C03 and D04: a soft seek stops on D04 with FOUND() false, an exact one goes
  // to the end of file. Past the last key, as with Z, a soft seek ends there too. The script
  // switches SOFTSEEK off before it returns, so the rows can share a session.
  for (const Case& c : cases)
    EXPECT_EQ(s.call("Seek", {Value::string(c.tag), Value::string(c.key), c.soft, Value::logical(c.setSoft)}).str(),
              c.expected)
        << c.tag << " " << c.key;
}

TEST_F(VmWorkAreas, FiltersAndDeletedRecordsAreSkippedByNavigation) {
  Session s;
  ASSERT_EQ(s.call("Open", {dir(), Value::logical(false)}).str(), "IT");
  // QTY > 20 keeps three records, C03 to E05. SEEK "B" would match B02, but the filter hides that
  // record, so the seek fails. The second filter, with nMin at 30, leaves two. With D04 deleted
  // and SET DELETED ON four remain, the seek for D04 fails, and SKIP -1 from E05 lands on C03.
  // With DELETED off there are five again, and the records marked OK add up to 25 + 35 + 45 = 105.
  EXPECT_EQ(s.call("Filters", {}).str(),
            "3QTY > 20,C03,E05,bofC03,Feof,2,del,4,Feof,C03,5,105");
}

TEST_F(VmWorkAreas, SetOrderToAndSetFilterToTakeEffect) {
  Session s;
  ASSERT_EQ(s.call("Open", {dir(), Value::logical(false)}).str(), "IT");
  // The local nMin is raised from 20 to 30 after SET FILTER, and the count is 2 and not 3: the
  // filter reads the variable when a record is tested. A filter that keeps nothing sends both GO
  // TOP and GO BOTTOM to the end of file. Clearing it brings back five records; the two macro
  // filters then keep QTY 5 and 15, and after that only 45.
  EXPECT_EQ(s.call("OrderAndFilterCommands", {}).str(), "BIG0CODEBIG,2QTY > nMin,D04,eof,eof,0,5,2QTY < 20,1QTY > 40");
}

TEST_F(VmWorkAreas, AliasFieldsReachAnotherArea) {
  Session s;
  ASSERT_EQ(s.call("Open", {dir(), Value::logical(true)}).str(), "IT");
  // Each price is twice the quantity, so the sum of QTY times PRICE is 2 * (25 + 225 + 625 + 1225
  // + 2025) = 8250. The tail reads IT, 2, PR, 8250, 3, free: seeking in PR leaves IT selected, and
  // SELECT 0 picks area 3, the first unused one.
  EXPECT_EQ(s.call("Join", {dir()}).str(),
            "A01=30.00,B02=10.00,C03=50.00,D04=70.00,E05=90.00,IT2PR82503free");
}

TEST_F(VmWorkAreas, AreasNamedByNumberOrByValue) {
  Session s;
  // Area 1 stays selected while 2->(...) moves and reads the other table, whose record 4 is D04 at
  // 70.00. An unused area number gives record 0 and end of file, and an unknown alias end of file,
  // both without an error. At the end 99 is stored, raised by 1 and read back as 100.00.
  EXPECT_EQ(s.call("NumericAliases", {dir()}).str(), "3,4D0470.001,0eof1,eof4,100.00C03");
}

TEST_F(VmWorkAreas, UseWithAnIndexFileTakesItsFirstTagAsTheOrder) {
  Session s;
  // The tag's key is UPPER(NAME), so the codes follow anchor, bolt, clamp, eye bolt, washer.
  EXPECT_EQ(s.call("UseIndexed", {dir()}).str(), "NAME:B02,D04,C03,E05,A01,");
}

// OSCODE is the errno of a system call that failed (0 for a failure of the engine's own).
TEST_F(VmWorkAreas, ErrorsNameTheFileOrField) {
  // The text is looked for inside the description, which may say more. The Russian parts are
  // converted because the messages come in Windows-1251 while this source is UTF-8.
  struct Case {
    const char* function;
    int subCode;
    std::string text;
    int osCode = 0;
  } cases[] = {
      {"UseMissing", 1001, folder_.path() + "\\nosuch"},
      {"UseDamaged", 1001, zorv::base::utf8ToCp1251("Файл повреждён: ") + folder_.path() + "/BAD.DBF"},
      {"UseFolder", 1001, zorv::base::utf8ToCp1251("Ошибка ввода-вывода (код 21): ") + folder_.path() + "/folder.dbf", EISDIR},
      {"ReplaceWrongType", 1020, "Data type error: QTY"},
      {"ReplaceTooWide", 1021, "Data width error: QTY"},
      {"ReplaceUnlocked", 1022, "Lock required: NAME"},
      {"WriteReadOnly", 1025, "Items.dbf"},
      {"SeekWrongType", 1020, "key of order CODE"},
      {"NoSuchOrder", 1201, "NOSUCH"},
      {"SkipUnused", 2001, "Workarea not in use"},
      {"DuplicateAlias", 1011, "Alias already in use: IT"},
      {"AliasNoField", 1003, "Field does not exist: IT->NOSUCH"},
  };
  // Five bytes are too few for a table header.
  folder_.write("BAD.DBF", "short");
  // A directory under a table's name is found but cannot be read as a file, which the system
  // reports as EISDIR.
  std::filesystem::create_directory(folder_.path() + "/folder.dbf");
  // QTY is 8 wide with 2 decimals and holds at most 99999.99, so 123456789 fails on its width,
  // while "many" fails on its type.
  for (const Case& c : cases) {
    // A new session for each case: what a failed script left open closes with it, and the alias IT
    // is free again.
    Session s;
    try {
      s.call(c.function, {dir()});
      ADD_FAILURE() << c.function << ": no error";
    } catch (XbError& e) {
      EXPECT_EQ(e.info().subCode, c.subCode) << c.function;
      EXPECT_EQ(e.info().osCode, c.osCode) << c.function;
      // A file that was not found is named as the script wrote it, with its backslash. Once a file
      // is found, the name on the disk counts, such as Items.dbf for a script's items.
      EXPECT_NE(e.info().description.find(c.text), std::string::npos) << c.function << ": " << e.info().description;
    }
  }
}

// The server's index rebuild says why it could not rebuild a table: an index too damaged to read
// its tags from, a structural index that is gone, a file that is not there.
TEST_F(VmWorkAreas, TheIndexRebuildNamesWhyItFailed) {
  // PRICES has no memo field, so its .dbf is enough for a copy. The next line gives the copy an
  // index of five bytes, from which no tag can be read.
  std::filesystem::copy_file(folder_.path() + "/PRICES.dbf", folder_.path() + "/copy.dbf");
  folder_.write("copy.cdx", "short");
  // Items has the memo field NOTE, so its .fpt goes along. The .cdx is left behind, which makes it
  // the missing index of the lost.dbf case.
  for (const char* ext : {".dbf", ".fpt"}) std::filesystem::copy_file(folder_.path() + "/Items" + ext, folder_.path() + "/lost" + ext);
  struct Case {
    const char* file;
    std::string starts;
    const char* names;
  } cases[] = {
      {"/Items.dbf", "rebuilt:", ""},
      {"/copy.dbf", "refused:", "copy.cdx"},
      {"/lost.dbf", "refused:" + zorv::base::utf8ToCp1251("Файл не найден: "), "lost.cdx"},
      {"/nosuch.dbf", "refused:" + zorv::base::utf8ToCp1251("Файл не найден: "), "nosuch.dbf"},
      {"/held.dbf", "refused:" + zorv::base::utf8ToCp1251("Таблица используется другим пользователем: "), "held.dbf"},
  };
  for (const char* ext : {".dbf", ".fpt"}) std::filesystem::copy_file(folder_.path() + "/Items" + ext, folder_.path() + "/held" + ext);
  // Has to stay alive until the loop is done: the rebuild of held.dbf is refused because this
  // table is open.
  auto holder = zorv::dbf::Table::open(folder_.path() + "/held.dbf");  // another user works in it
  for (const Case& c : cases) {
    Session s;
    const std::string said(s.call("Reindex", {Value::string(folder_.path() + c.file)}).str());
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins.
    EXPECT_EQ(said.rfind(c.starts, 0), 0u) << c.file << ": " << said;
    EXPECT_NE(said.find(c.names), std::string::npos) << c.file << ": " << said;
  }
}

// Given the table's tags, the rebuild makes an index it cannot read (or that is gone) anew; with
// recovery a table cut short keeps its whole records and the rebuild says how many.
TEST_F(VmWorkAreas, TheIndexRebuildMakesAnUnreadableIndexAnewAndMendsATableCutShort) {
  namespace fs = std::filesystem;
  const std::string prices = folder_.path() + "/PRICES.dbf";
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string table = bytes(prices);
  ASSERT_GT(table.size(), 12u);
  // A DBF header keeps its own length in bytes 8 and 9 and the record length in bytes 10 and 11,
  // low byte first. The casts to uint8_t keep bytes above 127 from turning negative. A PRICES
  // record has 1 + 6 + 10 = 17 bytes, the first being the deletion mark.
  const size_t header = uint8_t(table[8]) | uint8_t(table[9]) << 8, record = uint8_t(table[10]) | uint8_t(table[11]) << 8;
  // Builds the list of tags as a script would pass it: an array of rows, each holding a name and a
  // key. The rows are taken by value so that they can be moved into the result.
  const auto tagList = [](std::vector<std::vector<Value>> rows) {
    std::vector<Value> out;
    for (auto& r : rows) out.push_back(Value::array(std::move(r)));
    return Value::array(std::move(out));
  };
  const Value codeTag = tagList({{Value::string("CODE"), Value::string("CODE")}});
  const std::string damaged = zorv::base::utf8ToCp1251("Файл повреждён: ");
  struct Case {
    const char* what;
    const char* index;  // the index file's bytes; null: gone
    size_t cutAfter;    // records left whole, then half a record; 0: the table whole
    Value tags;
    bool recover;
    std::string said;
    bool held = false;  // another user has the table open (a writer may be mid-append)
  } cases[] = {
      {"an unreadable index", "short", 0, codeTag, false, "rebuilt:|A01,B02,C03,D04,E05,"},
      {"an index that is gone", nullptr, 0, codeTag, false, "rebuilt:|A01,B02,C03,D04,E05,"},
      {"no tags to make it from", "short", 0, Value(), false, "refused:"},
      {"tags of the wrong form", "short", 0, tagList({{Value::string("CODE")}}), false, "refused:"},
      {"a table cut short", "", 3, codeTag, true, "rebuilt:" + damaged},
      {"a table cut short, no recovery", "", 3, codeTag, false, "refused:" + damaged},
      {"a table cut short that another user has open", "", 3, codeTag, true,
       "refused:" + zorv::base::utf8ToCp1251("Таблица используется другим пользователем: "), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = folder_.path() + "/t.dbf", cdx = folder_.path() + "/t.cdx";
    // The index copy below does not overwrite, so the file left by the previous round has to go
    // first. In the first round there is none, and remove just returns false.
    fs::remove(cdx);
    fs::copy_file(prices, file, fs::copy_options::overwrite_existing);
    fs::copy_file(folder_.path() + "/PRICES.cdx", cdx);
    // Null takes the index away and a non-empty text overwrites it; otherwise the good copy stays.
    if (!c.index) fs::remove(cdx);
    else if (*c.index) folder_.write("t.cdx", c.index);
    // Cuts in the middle of a record: three whole records and half of the next make 3 * 17 + 8 =
    // 59 bytes of data. The header still counts five records, and this mismatch is what the
    // rebuild has to notice.
    if (c.cutAfter) fs::resize_file(file, header + c.cutAfter * record + record / 2);
    const uintmax_t sizeBefore = fs::file_size(file);
    int holder = -1;
    if (c.held) {
      // A second descriptor with a lock at kOpenLockOff plays the other user, and the rebuild has
      // to report the table as in use. Closing the descriptor after the call also ends the lock.
      holder = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_TRUE(holder >= 0 && zorv::dbf::ofdLock(holder, zorv::dbf::kOpenLockOff, 1, false));
    }
    Session s;
    const std::string said(s.call("ReindexWith", {Value::string(file), c.tags, Value::logical(c.recover)}).str());
    if (holder >= 0) ::close(holder);
    // Only the start is compared, because details follow the damage text; those of the recovery
    // case are checked further down.
    EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    // The refusal has to come before the file is touched: cutting a table that another user is
    // appending to would lose that user's record.
    if (c.held) {
      EXPECT_EQ(fs::file_size(file), sizeBefore) << "a table in use was cut";
    }
    if (c.cutAfter && c.recover && !c.held) {
      // The records left whole are kept, in the order the index walks them; the note names the counts.
      EXPECT_NE(said.find(zorv::base::utf8ToCp1251("в заголовке записей 5, в файле целых записей 3;")), std::string::npos)
          << said;
      // The first three records in the file are B02, A01 and C03. D04 and E05 are lost with the
      // cut, and the new index gives the rest sorted by CODE.
      EXPECT_EQ(said.substr(said.find('|')), "|A01,B02,C03,");
      // The half record is gone, and a single byte, the end-of-file mark, follows the last whole
      // record.
      EXPECT_EQ(fs::file_size(file), header + 3 * record + 1);
    }
  }
}

TEST_F(VmWorkAreas, RecordLockOfOneSessionRefusesAnotherUntilReleased) {
  Session a, b;
  ASSERT_EQ(a.call("Open", {dir(), Value::logical(true)}).str(), "IT");
  ASSERT_TRUE(a.call("LockFirst", {}).logical());
  // Read before the refused write, as the value the file must still hold afterwards.
  const std::string first(a.call("FirstName", {}).str());
  // Runs one step on a thread of its own and waits for it, so the steps do not overlap. Session b
  // is used by two threads in turn and keeps its open table between them.
  auto onThread = [&](auto fn) {
    std::thread t(fn);
    t.join();
  };
  onThread([&] {
    ASSERT_EQ(b.call("Open", {dir(), Value::logical(true)}).str(), "IT");
    // A lock that cannot be had only makes RLOCK() return false, while writing without one raises
    // an error.
    EXPECT_FALSE(b.call("LockFirst", {}).logical());
    EXPECT_THROW(b.call("Rename", {Value::string("taken")}), XbError);  // no lock, no write
  });
  {
    // A third session opens the table afresh, so what it reads does not depend on anything b may
    // still hold in memory.
    Session reader;
    ASSERT_EQ(reader.call("Open", {dir(), Value::logical(true)}).str(), "IT");
    EXPECT_EQ(reader.call("FirstName", {}).str(), first) << "the refused REPLACE reached the file";
  }
  a.call("Unlock", {});
  onThread([&] {
    EXPECT_TRUE(b.call("LockFirst", {}).logical());
    b.call("Rename", {Value::string("changed")});
    b.call("Unlock", {});
  });
  // Session a has not reopened the table: its GO TOP has to fetch the change that b committed and
  // not an older copy.
  EXPECT_EQ(a.call("FirstName", {}).str(), "changed");
  // an exclusive open is refused while the table is open elsewhere: NETERR(), no error
  Session c;
  // Sessions a and b live until the end of the test and still hold the table open as shared.
  EXPECT_EQ(c.call("Open", {dir(), Value::logical(false)}).str(), "neterr");
  // a USE without SHARED or EXCLUSIVE follows SET EXCLUSIVE
  Session d;
  // This goes through the same plain USE that was refused for c; after SET EXCLUSIVE OFF it joins
  // the others as a shared open.
  EXPECT_EQ(d.call("OpenShared", {dir()}).str(), "IT");
}

TEST_F(VmWorkAreas, ReadRecordGivesTheFieldsOfTheCurrentRecordAndAreasCloseWithTheSession) {
  {
    Session s;
    ASSERT_EQ(s.call("Open", {dir(), Value::logical(true)}).str(), "IT");
    // Makes CODE the active order and stops on C03, the third record in the file. The checks of
    // RecNo, Found and the active order below depend on it.
    s.call("Seek", {Value::string("CODE"), Value::string("C03"), Value(), Value::logical(false)});
    const VMFieldText* f = nullptr;
    // Area 0 stands for the selected area, which also answers to its number 1. Area 2 is not open
    // and gives -1 with the pointer set to null. A good call returns the number of fields.
    ASSERT_EQ(dbfReadRecord(s.c(), 0, &f), 6);
    struct Row {
      // Only name and value are pointers here; type is a single char.
      const char *name, type, *value;
      int len, dec;
    } rows[] = {
        {"CODE", 'C', "C03   ", 6, 0},
        {"NAME", 'C', "clamp               ", 20, 0},
        {"QTY", 'N', "   25.00", 8, 2},
        {"DUE", 'D', "20240126", 8, 0},
        {"OK", 'L', "T", 1, 0},
        {"NOTE", 'M', "", 10, 0},
    };
    // Values come at full field width: texts padded with spaces, numbers aligned to the right. DUE
    // is 1 January 2024 plus the quantity 25 in days.
    for (int i = 0; i < 6; ++i) {
      EXPECT_STREQ(f[i].name, rows[i].name);
      EXPECT_EQ(f[i].type, rows[i].type) << rows[i].name;
      EXPECT_STREQ(f[i].value, rows[i].value) << rows[i].name;
      EXPECT_EQ(f[i].len, rows[i].len) << rows[i].name;
      EXPECT_EQ(f[i].dec, rows[i].dec) << rows[i].name;
    }
    EXPECT_EQ(dbfReadRecord(s.c(), 1, &f), 6);
    EXPECT_EQ(dbfReadRecord(s.c(), 2, &f), -1);
    EXPECT_EQ(f, nullptr);

    const VMAreaText* areas = nullptr;
    ASSERT_EQ(dbfAreaList(s.c(), &areas), 1);
    EXPECT_EQ(areas[0].number, 1);
    EXPECT_STREQ(areas[0].alias, "IT");
    EXPECT_EQ(std::filesystem::path(areas[0].file).filename(), "Items.dbf");
    EXPECT_EQ(areas[0].current, 1);

    const VMOrderText* orders = nullptr;
    // The index that opens with the table holds CODE and BIG. The NAME tag lives in a file of its
    // own that no script opened here, so it is not listed.
    ASSERT_EQ(dbfAreaOrders(s.c(), 0, &orders), 2);
    EXPECT_STREQ(orders[0].name, "CODE");
    EXPECT_EQ(orders[0].active, 1);
    EXPECT_STREQ(orders[1].name, "BIG");
    EXPECT_STREQ(orders[1].forExpr, "QTY > 20");
    EXPECT_EQ(orders[1].active, 0);

    const VMPropText* props = nullptr;
    int n = dbfAreaProperties(s.c(), 1, &props);
    std::map<std::string, std::string> seen;
    // Type letter and value are joined, so that one comparison checks both: N3 is the number 3.
    for (int i = 0; i < n; ++i) seen[props[i].name] = std::string(1, props[i].type) + props[i].value;
    EXPECT_EQ(seen["RecNo"], "N3");
    EXPECT_EQ(seen["Found"], "L.T.");
    EXPECT_EQ(seen["Shared file"], "L.T.");
    EXPECT_EQ(seen["Read only file"], "L.F.");
    EXPECT_EQ(seen["Number of records locked"], "N0");
    // Uses count because reading through [] would add the missing name. Without a filter set, the
    // list has no such row.
    EXPECT_EQ(seen.count("FilterText"), 0u);
  }
  Session t;  // the shared open above ended with its session
  // An exclusive open is refused while anyone else has the table, so its success shows that the
  // session above closed its area.
  EXPECT_EQ(t.call("Open", {dir(), Value::logical(false)}).str(), "IT");
}

// A table in a folder with Russian letters (UTF-8 on the disk): the debugger reads its file and its
// memo file in the system's text, as the script named the folder.
TEST_F(VmWorkAreas, ADebuggerReadsTheTablesPathsInTheSystemsText) {
  // On the disk each Russian letter takes two bytes; scripts and the C calls see the same path in
  // Windows-1251, with one byte for each.
  const std::string folder = folder_.path() + "/\xD0\x94\xD0\xB5\xD0\xBC\xD0\xBE";  // "Демо"
  std::filesystem::create_directories(folder);
  const Value cDir = Value::string(zorv::base::utf8ToCp1251(folder));
  Session s;
  // Builds a second set of tables, besides the one SetUp made in the parent folder.
  s.call("Build", {cDir});
  ASSERT_EQ(s.call("Open", {cDir, Value::logical(true)}).str(), "IT");
  // The script asks for ITEMS.DBF behind a backslash; the path read back has a forward slash and
  // the name in the letters it has on the disk.
  const std::string expected = std::string(cDir.str()) + "/Items.";
  const VMAreaText* areas = nullptr;
  ASSERT_EQ(dbfAreaList(s.c(), &areas), 1);
  EXPECT_EQ(std::string(areas[0].file), expected + "dbf");
  const VMPropText* props = nullptr;
  const int n = dbfAreaProperties(s.c(), 1, &props);
  std::map<std::string, std::string> seen;
  for (int i = 0; i < n; ++i) seen[props[i].name] = props[i].value;
  // Compared in lower case, so the letter case of the memo file's name does not matter here.
  EXPECT_EQ(zorv::base::lower1251(seen["Name of memo file"]), zorv::base::lower1251(expected + "fpt"));
}

// What a debugger lists of an area: every property row in its order, with a GO TOP, a lock and
// the header's date seen.
TEST_F(VmWorkAreas, PropertiesListEveryRowInTheDebuggersOrder) {
  Session s;
  // No order is set after opening, so GO TOP in LockFirst goes to record 1, the one shown as
  // locked further down.
  ASSERT_EQ(s.call("OpenShared", {dir()}).str(), "IT");
  ASSERT_TRUE(s.call("LockFirst", {}).logical());
  const VMPropText* props = nullptr;
  const int n = dbfAreaProperties(s.c(), 0, &props);
  std::vector<std::string> names;
  // The vector keeps the order of the rows and would show a repeated name, both of which the map
  // loses.
  std::map<std::string, std::string> seen;
  for (int i = 0; i < n; ++i) {
    names.push_back(props[i].name);
    seen[props[i].name] = std::string(1, props[i].type) + props[i].value;
  }
  const std::vector<std::string> expected = {
      "BOF", "EOF", "RecCount", "RecNo", "Deleted", "Found", "TRUE if top", "TRUE if bottom",
      "Number of parents for this area", "heap", "heapSize", "rddID", "MaxFieldNameLength", "Size of header",
      "Size of record", "Name of memo file", "Size of memo block", "MEMO type used in DBF memo fields",
      "WorkArea with Memo fields", "WorkArea with MDX or CDX index", "Data was written to DBF and not commited",
      "Data was written to MEMO and not commited", "DBF version ID byte", "DBF codepage ID", "Shared file",
      "Read only file", "Pointer to field offset array", "State of buffer", "Positioned record", "Record changed",
      "TRUE if new record is added", "Update header of file", "TRUE if file is locked", "TRUE if DBF header is locked",
      "Last update", "Type of locking shemes", "Appended record changed", "Number of records locked", "Locked RecNo"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(seen["TRUE if top"], "L.T.");
  EXPECT_EQ(seen["TRUE if bottom"], "L.F.");
  // The longest field names, CODE, NAME and NOTE, have four letters.
  EXPECT_EQ(seen["MaxFieldNameLength"], "N4");
  EXPECT_EQ(seen["WorkArea with Memo fields"], "L.T.");
  EXPECT_EQ(seen["Positioned record"], "L.T.");
  EXPECT_EQ(seen["Locked RecNo"], "N1");
  EXPECT_EQ(seen["heap"], "N0");  // no address is shown
  // With the type letter in front the date is 11 characters long: the dashes are at 3 and 6, and
  // the year starts at 7.
  const std::string updated = seen["Last update"];
  ASSERT_EQ(updated.size(), 11u) << updated;  // "C" + dd-mm-yyyy
  EXPECT_EQ(updated[3], '-');
  EXPECT_EQ(updated[6], '-');
  EXPECT_GE(std::atoi(updated.c_str() + 7), 2024);
}

// Tables and folders named in Russian (UTF-8 on the disk): what scripts get back of their names is
// Windows-1251, an alias taken from the file name is Russian and found in either letter case.
const char* kRussianNames = R"prg(
FUNCTION MakeRu(cDir)
  DBCREATE(cDir + "\Люди", {{"NAME", "C", 10, 0}})
  USE (cDir + "\Люди") ALIAS MK NEW EXCLUSIVE
  APPEND BLANK
  REPLACE NAME WITH "Ёжик"
  ORDCREATE(cDir + "\имена", "NM", "UPPER(NAME)")
  DBCLOSEALL()
RETURN NIL

FUNCTION AliasOfFile(cDir)
  USE (cDir + "\люди") NEW
RETURN Alias() + "," + LTrim(Str(Select("люди"))) + "," + Trim(("ЛЮДИ")->NAME) + "," + Trim(("люди")->(NAME))

FUNCTION TagOfBag(cDir)
  USE (cDir + "\люди") NEW
  ORDLISTADD(cDir + "\имена")
  DBSEEK("ЁЖ")
RETURN OrdName(1) + "," + Trim(NAME)

FUNCTION DirOf(cDir)
  LOCAL c := ""
  AEval(Directory(cDir + "\лю*.*"), {|a| c += Lower(a[1]) + ","})
  AEval(Directory(cDir + "\*.cdx"), {|a| c += a[1] + ","})
RETURN c

FUNCTION TablesOf(cDir)
  LOCAL c := ""
  AEval(Srv_TablesOf(cDir), {|n| c += Lower(n) + ","})
RETURN c

FUNCTION ErrorNames(cDir)
  LOCAL e, c := ""
  USE (cDir + "\люди") ALIAS RO NEW READONLY
  BEGIN SEQUENCE
    DBAPPEND()
  RECOVER USING e
    c := e:Description + "|" + e:Filename
  END
RETURN c
)prg";

TEST_F(VmWorkAreas, RussianTableAndFolderNamesReadBackInTheSystemsText) {
  using zorv::base::utf8ToCp1251;
  const std::string folder = folder_.path() + "/\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5";  // "Данные"
  std::filesystem::create_directories(folder);
  const std::string cDir = utf8ToCp1251(folder);
  // The script text above is UTF-8 in this source, while the VM works in Windows-1251, so it is
  // converted before compiling.
  ASSERT_NO_THROW(zorv::vm::Vm::instance().compileModule("rutables.prg", utf8ToCp1251(kRussianNames)));
  // The temporary session ends with this statement, so the new table is closed before the cases
  // open it.
  Session().call("MakeRu", {Value::string(cDir)});
  // Spelled as on the disk. The read-only error has to give this form in its description and its
  // Filename, though the script wrote the name in small letters.
  const std::string table = utf8ToCp1251(folder + "/Люди.dbf");
  // The table is made as Люди and opened as люди, so Russian letters have to match in either case.
  // The alias comes out in capitals. TagOfBag finds Ёжик by the key ЁЖ, a prefix of its
  // UPPER(NAME). DirOf sees a single .cdx, because the tag went into a file of its own.
  struct Case {
    const char* function;
    std::string expected;
  } cases[] = {
      {"AliasOfFile", utf8ToCp1251("ЛЮДИ,1,Ёжик,Ёжик")},
      {"TagOfBag", utf8ToCp1251("NM,Ёжик")},
      {"DirOf", utf8ToCp1251("люди.dbf,имена.cdx,")},
      {"TablesOf", utf8ToCp1251("люди.dbf,")},
      {"ErrorNames", "Table is read-only: " + table + "|" + table},
  };
  for (const Case& c : cases) {
    Session s;
    try {
      EXPECT_EQ(s.call(c.function, {Value::string(cDir)}).str(), c.expected) << c.function;
    } catch (XbError& e) {
      // Turns a script error into a failure of this one row, so the other rows still run.
      ADD_FAILURE() << c.function << ": " << e.info().description;
    }
  }
}

// A table stored in CP866 (the code page mark of DOS programs' tables), made and indexed by the
// engine: scripts read and write it in Windows-1251, and what a user types in Russian finds its
// records through SEEK, filters, searches and the keys of indexes a script builds.
const char* kCp866Scripts = R"prg(
FUNCTION Ru866Names(cFile)
  LOCAL c := ""
  USE (cFile) ALIAS RU NEW SHARED
  DBEVAL({|| c += Trim(NAME) + ","})
  GO BOTTOM
  c += NOTE
  DBCLOSEAREA()
RETURN c

FUNCTION Ru866Seek(cFile, cTag, cKey)
  LOCAL c
  USE (cFile) ALIAS RU NEW SHARED
  ORDSETFOCUS(cTag)
  SEEK cKey
  c := IIF(FOUND(), Trim(NAME), "-")
  DBCLOSEAREA()
RETURN c

FUNCTION Ru866Filter(cFile, cPart)
  LOCAL c := ""
  USE (cFile) ALIAS RU NEW SHARED
  ORDSETFOCUS("UNAME")
  DBSETFILTER({|| cPart $ Upper(NAME)})
  GO TOP
  DO WHILE !EOF()
    c += Trim(NAME) + ","
    SKIP
  ENDDO
  SET FILTER TO Lower(NAME) = "ё"
  GO TOP
  c += "|" + Trim(NAME)
  DBCLOSEAREA()
RETURN c

FUNCTION Ru866Locate(cFile, cName)
  LOCAL n := 0
  USE (cFile) ALIAS RU NEW SHARED
  DBEVAL({|| n := RECNO()}, {|| Upper(Trim(NAME)) == Upper(cName)})
  DBCLOSEAREA()
RETURN LTrim(Str(n))

FUNCTION Ru866Open(cFile)
  USE (cFile) ALIAS RU NEW SHARED
  ORDSETFOCUS("LNAME")
  SEEK "ёлоч"
RETURN Trim(NAME)

FUNCTION Ru866Reindex(cFile)
  LOCAL cWhy := ""
  IF !Srv_ReindexTable(cFile, @cWhy, {{"LNAME", "LOWER(NAME)", 'NAME <> "Сидоров"'}})
    RETURN cWhy
  ENDIF
RETURN Ru866Seek(cFile, "LNAME", "сидоров") + "," + Ru866Seek(cFile, "LNAME", "яковлев")

FUNCTION Ru866Index(cFile)
  LOCAL c
  USE (cFile) ALIAS RU NEW EXCLUSIVE
  ORDCREATE(NIL, "LNAME", "LOWER(NAME)", NIL, .F., 'NAME <> "Сидоров"')
  ORDCREATE(NIL, "MARK", 'IIF(LEFT(NAME, 1) $ "Ёё", "Ё", "-") + UPPER(NAME)')
  c := ORDKEY("MARK")
  ORDSETFOCUS(0)
  GO TOP
  REPLACE NAME WITH "Ёлочкин", NOTE WITH "Записка: ёлка"
  DBCLOSEAREA()
RETURN c
)prg";

TEST(VmCp866Tables, ScriptsFindWhatAUserTypesInRussian) {
  using zorv::base::cp1251ToCp866;
  using zorv::base::utf8ToCp1251;
  namespace dbf = zorv::dbf;
  ScriptFolder folder;
  const std::string file = folder.path() + "/dos.dbf";
  // Record numbers follow this list from 1: Ёжиков is 3, ёлкин 4, Яковлев 6. Ё and ё lie apart
  // from the other letters in both code pages, so a case change or conversion that treats the
  // alphabet as one range would fail on them.
  const std::vector<std::string> names = {"Иванов", "петров", "Ёжиков", "ёлкин", "Сидоров", "Яковлев", "Ampere"};
  {
    dbf::CreateOptions co;
    co.codePage = dbf::kCp866;
    auto t = dbf::Table::create(file, {{"NAME", 'C', 12, 0}, {"NOTE", 'M', 10, 0}}, co);
    // With translation on, texts are handed over in Windows-1251 and stored in the table's CP866.
    t->setTranslate(true);
    for (const std::string& n : names) {
      t->appendBlank();
      t->setString(0, utf8ToCp1251(n));
      t->putMemo(1, utf8ToCp1251("Памятка " + n));
    }
    t->commit();
    // UNAME holds capitals and PNAME the names as they are stored, so a seek can succeed in one
    // tag and has to fail in the other.
    t->createTag("", {"UNAME", "UPPER(NAME)", "", false, false});
    t->createTag("", {"PNAME", "NAME", "", false, false});
    t->close();
  }
  ASSERT_NO_THROW(zorv::vm::Vm::instance().compileModule("dos866.prg", utf8ToCp1251(kCp866Scripts)));
  const Value cFile = Value::string(file);
  // Each call gets a session of its own. A script error comes back as text, so it shows up in the
  // failed comparison.
  auto call = [&](const char* fn, std::vector<Value> args) {
    Session s;
    try {
      return std::string(s.call(fn, args).str());
    } catch (XbError& e) {
      return "error: " + e.info().description;
    }
  };
  auto text = [](const char* utf8) { return Value::string(utf8ToCp1251(utf8)); };
  EXPECT_EQ(call("Ru866Names", {cFile}),
            utf8ToCp1251("Иванов,петров,Ёжиков,ёлкин,Сидоров,Яковлев,Ampere,Памятка Ampere"));
  struct Case {
    const char *tag, *key, *found;  // UTF-8
  } seeks[] = {
      {"UNAME", "ЁЖИКОВ", "Ёжиков"}, {"UNAME", "ЁЛ", "ёлкин"},  {"UNAME", "ПЕТРОВ", "петров"},
      {"UNAME", "ИВ", "Иванов"},      {"UNAME", "ЯКОВЛЕВ", "Яковлев"}, {"UNAME", "AMP", "Ampere"},
      {"UNAME", "ЖУКОВ", "-"},       {"UNAME", "ёжиков", "-"},   // the tag holds capitals
      {"PNAME", "Ёж", "Ёжиков"},      {"PNAME", "ёлкин", "ёлкин"}, {"PNAME", "Петров", "-"},
  };
  // A short key such as ИВ matches as a prefix. PNAME finds ёлкин but not Петров, because that
  // name is stored with a small first letter.
  for (const Case& c : seeks)
    EXPECT_EQ(call("Ru866Seek", {cFile, Value::string(c.tag), text(c.key)}), utf8ToCp1251(c.found)) << c.key;
  // Keys sort by their CP866 bytes, where Ё (F0) comes after Я (9F), so Ёжиков follows Яковлев; in
  // Windows-1251 Ё would come before А. ЯКОВЛЕВ has ОВ in its middle, while ЁЛКИН and AMPERE lack
  // it. The second filter keeps both names in ё, of which Ёжиков sorts first.
  EXPECT_EQ(call("Ru866Filter", {cFile, text("ОВ")}), utf8ToCp1251("Иванов,петров,Сидоров,Яковлев,Ёжиков,|Ёжиков"));
  // Both sides go through Upper(), so the mixed spelling finds ёлкин, record 4.
  EXPECT_EQ(call("Ru866Locate", {cFile, text("ёЛКИН")}), "4");
  // Besides returning the key's text, this call changes the data: record 1 turns from Иванов into
  // Ёлочкин with a new memo, and the tags LNAME and MARK are added. The checks that follow rely on
  // it.
  EXPECT_EQ(call("Ru866Index", {cFile}), utf8ToCp1251(R"(IIF(LEFT(NAME, 1) $ "Ёё", "Ё", "-") + UPPER(NAME))"));

  {  // a debugger shows the record and the orders in the system's text
    Session s;
    // Ru866Open leaves the table open on the record it found, which the two C calls below need.
    ASSERT_EQ(s.call("Ru866Open", {cFile}).str(), utf8ToCp1251("Ёлочкин"));
    const VMFieldText* f = nullptr;
    ASSERT_EQ(dbfReadRecord(s.c(), 0, &f), 2);
    EXPECT_STREQ(f[0].value, utf8ToCp1251("Ёлочкин     ").c_str());
    const VMOrderText* orders = nullptr;
    // UNAME, PNAME, LNAME and MARK, in the order they were made.
    ASSERT_EQ(dbfAreaOrders(s.c(), 0, &orders), 4);
    EXPECT_STREQ(orders[2].name, "LNAME");
    EXPECT_STREQ(orders[2].forExpr, utf8ToCp1251(R"(NAME <> "Сидоров")").c_str());
  }

  // Another process reads the keys and the memo the script wrote as a translating caller does.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A gtest failure noted in the child would not reach the parent, so failures are counted and
    // sent back as the exit code.
    int failures = 0;
    try {
      auto t = dbf::Table::open(file);
      t->setTranslate(true);
      // found is a record number, 0 for none. The MARK key puts Ё or a dash before the name in
      // capitals: Ёлочкин gives ЁЁЛОЧКИН, петров gives -ПЕТРОВ. The key -ИВАНОВ must be gone,
      // since record 1 was renamed, and сидоров is kept out by the condition of LNAME.
      struct Seek {
        const char *tag, *key;  // UTF-8
        uint32_t found;
      } seeks[] = {
          {"MARK", "ЁЁЛОЧКИН", 1}, {"MARK", "ЁЁЖИКОВ", 3}, {"MARK", "-ПЕТРОВ", 2}, {"MARK", "-ИВАНОВ", 0},
          {"LNAME", "ёлочкин", 1}, {"LNAME", "сидоров", 0}, {"LNAME", "яковлев", 6}, {"UNAME", "ЁЛОЧКИН", 1},
      };
      for (const Seek& c : seeks) {
        t->setOrder(t->orderByTag(c.tag));
        const bool found = t->seekText(utf8ToCp1251(c.key), false);
        // Counts one failure when a key is found or missed against expectation, or when it leads
        // to another record.
        failures += found != (c.found != 0) || (found && t->recNo() != c.found);
      }
      t->goTo(1);
      failures += t->getMemo(1) != utf8ToCp1251("Записка: ёлка");
      // getMemo gives the translated text, while storedMemo and rawField give the bytes as they
      // lie in the file, which have to be CP866.
      failures += t->storedMemo(1) != cp1251ToCp866(utf8ToCp1251("Записка: ёлка"));
      failures += t->rawField(0) != cp1251ToCp866(utf8ToCp1251("Ёлочкин     "));
    } catch (...) {
      // Well above the eleven checks made here, so an exception can be told from failed checks.
      failures = 100;
    }
    // Ends the child at once: no destructor runs, so the folder that the parent still uses is not
    // deleted, and buffered output is not written twice.
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code means something only after a normal exit, so death by a signal has to be ruled
  // out first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks in the other process";

  // The server's rebuild of a lost index makes the tags it is given in the table's letters.
  std::filesystem::remove(folder.path() + "/dos.cdx");
  // LNAME is the only tag given, together with its condition: сидоров is left out of the new index
  // and gives a dash, while яковлев is found by its key in small letters.
  EXPECT_EQ(call("Ru866Reindex", {cFile}), utf8ToCp1251("-,Яковлев"));
}

}  // namespace
