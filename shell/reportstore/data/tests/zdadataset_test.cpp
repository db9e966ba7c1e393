// The data set over a script object, through the real VM and the script function library: a
// ZDAORDERS class with parameters, texts cut at their size, empty dates, bookmarks and Last.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/dates.h"
#include "platform/data/tests/datasetsuite.h"
#include "platform/vm/zorvvm.h"
#include "shell/reportstore/data/zdadataset.h"

namespace zorv {
namespace {

// Open fills rows for the customer "all" alone and returns true when there are none. It also
// changes its second argument, which shows whether parameters come back. Move returns true when a
// step would leave the rows and then keeps the position; steps 0, 2 and 3 go to the first, the
// last and a given record. NAME is declared with five characters, while "Alphabet" has eight.
const char* kOrders = R"(
CLASS ZDAORDERS
  DATA aRows INIT {}
  DATA nPos INIT 0
  METHOD ParamDefs() INLINE {{"CCUSTOMER", 1, "C"}, {"NCOUNT", 3, "N"}}
  METHOD FieldDefs(aArgs) INLINE {{"ID", "N", 6, 0}, {"NAME", "C", 5, 0}, {"DAY", "D", 8, 0}, {"SUM", "N", 10, 2}}
  METHOD Open(aArgs)
  METHOD Refresh(aArgs) INLINE ::Open(aArgs)
  METHOD Move(nStep, nRecNo)
  METHOD Record() INLINE ::aRows[::nPos]
  METHOD RecNo() INLINE ::nPos
  METHOD Close() INLINE ::aRows := {}, .T.
ENDCLASS

METHOD Open(aArgs) CLASS ZDAORDERS
  ::aRows := {}
  IF aArgs[1] == "all"
    AAdd(::aRows, {1, "Alphabet", CToD(""), 10.5})
    AAdd(::aRows, {2, "Beta", SToD("20240305"), 2})
    AAdd(::aRows, {3, "Gamma", SToD("20240101"), 3.25})
  ENDIF
  aArgs[2] := aArgs[2] * 10 + Len(::aRows)
  ::nPos := 0
RETURN Len(::aRows) == 0

METHOD Move(nStep, nRecNo) CLASS ZDAORDERS
  DO CASE
  CASE nStep == 0
    ::nPos := 1
  CASE nStep == 2
    ::nPos := Len(::aRows)
  CASE nStep == 3
    ::nPos := nRecNo
  CASE nStep == 1
    IF ::nPos >= Len(::aRows)
      RETURN .T.
    ENDIF
    ::nPos++
  CASE nStep == -1
    IF ::nPos <= 1
      RETURN .T.
    ENDIF
    ::nPos--
  ENDCASE
RETURN .F.

FUNCTION Loaded()
RETURN 0
)";

struct ZDADataSetTest : ::testing::Test {
  std::string folder;
  DynVMSession* vm = nullptr;
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zorvzdaXXXXXX";
    folder = ::mkdtemp(tmpl);
    // The temporary stream is closed at the end of this statement, so the script is completely
    // written before the VM is asked to run it.
    std::ofstream(folder + "/orders.prg") << kOrders;
    vmSetScriptPath(folder.c_str());
    vm = dynvmCreate(0, 2);
    // Calls the script's trivial function first; a script that can't be loaded stops the test here
    // with the VM's own message.
    ASSERT_EQ(RunBdllFunction(vm, "orders Loaded"), 0) << vmLastError(vm);
  }
  void TearDown() override {
    // The session goes first, while the script folder it was given still exists.
    dynvmSessionDestroy(vm);
    std::filesystem::remove_all(folder);
  }
};

TEST_F(ZDADataSetTest, OrdersThroughTheVM) {
  // A plain name is upper-cased and prefixed with "ZDA"; with a library in front, the part after
  // the dot is upper-cased and gets no prefix.
  EXPECT_EQ(ZDAClassName("orders"), "ZDAORDERS");
  EXPECT_EQ(ZDAClassName("lib.orders"), "ORDERS");
  {
    TzalZDADataSet ds;
    ds.VMHandle = vm;
    ds.SetDSClassName("orders");
    ds.GetParams().ParamByName("CCUSTOMER").SetAsString("all");
    ds.GetParams().ParamByName("NCOUNT").SetAsInteger(4);
    ds.Open();
    EXPECT_TRUE(ds.HasOutputParams());
    // The script computes 4 * 10 + 3 rows = 43 and writes it into its argument.
    EXPECT_EQ(ds.GetParams().ParamByName("NCOUNT").AsInteger(), 43) << "the in/out parameter comes back";
    EXPECT_EQ(ds.GetParams().ParamByName("CCUSTOMER").AsString(), "all");
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Alpha") << "cut at the field's size";
    EXPECT_TRUE(ds.FieldByName("DAY").IsNull()) << "the empty date is no value";
    EXPECT_EQ(data::suite::Column_(ds, "ID"), (std::vector<std::string>{"1", "2", "3"}));

    ds.Last();
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3) << "Last moves";
    EXPECT_DOUBLE_EQ(ds.FieldByName("SUM").AsFloat(), 3.25);
    // One step back from record 3 reaches record 2, whose day is 5 March 2024.
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("DAY").AsDateTime().julian, base::julianFromYmd(2024, 3, 5));
    data::Bookmark second = ds.GetBookmark();
    // Moves away from record 2 first, so that the return below is the bookmark's doing.
    ds.First();
    ds.GotoBookmark(second);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2) << "bookmarks hold the record";
    ASSERT_TRUE(ds.Locate("NAME", {std::string("Gamma")}));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);
    ds.Close();

    ds.GetParams().ParamByName("CCUSTOMER").SetAsString("none");
    ds.Open();
    EXPECT_TRUE(ds.Eof() && ds.Bof());
    // The parameter still held 43 from the first open, and this one finds no rows: 43 * 10 + 0 =
    // 430.
    EXPECT_EQ(ds.GetParams().ParamByName("NCOUNT").AsInteger(), 430);
  }
  TzalZDADataSet missing;
  missing.Name = "Missing1";
  missing.VMHandle = vm;
  missing.SetDSClassName("nothing");
  // The parameter list comes from the script class, so a class that doesn't exist already fails
  // here, before an Open.
  EXPECT_THROW(missing.GetParams(), data::DataError);
}

}  // namespace
}  // namespace zorv
