// The file functions of the script library: files made, read, renamed and removed in a temporary
// folder by a script, with the family's results and FERROR() codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/vm/vm.h"
#include "vmtest.h"

namespace {

using zorv::vm::Session;
using zorv::vm::Value;
using zorv::vm::testing::ScriptFolder;

// Each function strings the results of its steps into one text, with commas between groups of
// steps, so a single comparison checks results, error codes and their order. Str with a fixed
// width keeps the places steady, which is why some numbers follow a blank.
const char* kFiles = R"prg(
FUNCTION RoundTrip(cDir)
  LOCAL h, c := "", buf := Space(5)
  h := FCreate(cDir + "\Notes.TXT")
  c += IIF(h > 0, "open", "fail") + Str(FError(), 1) + ","
  c += Str(FWrite(h, "hello world"), 2) + Str(FWrite(h, "abc", 2), 2) + ","
  c += Str(FSeek(h, 0, 0), 1) + Str(FRead(h, @buf, 5), 1) + buf + ","
  c += Str(FSeek(h, -3, 2), 2) + FReadStr(h, 10) + ","
  c += IIF(FClose(h), "closed", "") + IIF(FClose(h), "twice", "") + Str(FError(), 1) + ","
  c += IIF(File(cDir + "\notes.txt"), "file", "") + IIF(File(cDir + "\*.TXT"), "mask", "") + ;
       IIF(File(cDir + "\none.txt"), "none", "") + ","
  h := FOpen(cDir + "\NOTES.txt")
  c += Str(FWrite(h, "x"), 1) + Str(FError(), 1) + FReadStr(h, 5) + ","
  FClose(h)
RETURN c

FUNCTION Names(cDir)
  LOCAL c := "", a
  FClose(FCreate(cDir + "\keep.txt"))
  c += Str(FRename(cDir + "\notes.txt", cDir + "\Other.txt"), 2) + ;
       Str(FRename(cDir + "\other.txt", cDir + "\KEEP.TXT"), 2) + Str(FError(), 3) + ;
       Str(FRename(cDir + "\gone.txt", cDir + "\x.txt"), 2) + Str(FError(), 2) + ","
  a := Directory(cDir + "\*.txt")
  c += Str(Len(a), 1) + a[1][1] + Str(a[1][2], 3) + ValType(a[1][3]) + Str(Len(a[1][4]), 2) + a[1][5] + a[2][1] + ","
  c += Str(MakeDir(cDir + "\sub"), 1) + Str(Len(Directory(cDir + "\*.*")), 1) + Str(Len(Directory(cDir + "\*.*", "D")), 1)
  c += ATail(Directory(cDir + "\*.*", "D"))[5] + Str(DirRemove(cDir + "\SUB"), 1) + Str(DirRemove(cDir + "\sub"), 1) + ","
  c += Str(FErase(cDir + "\other.TXT"), 2) + Str(FErase(cDir + "\other.txt"), 3) + Str(FError(), 2) + ;
       IIF(File(cDir + "\other.txt"), "still", "gone") + ","
RETURN c

// Handles a script did not get from FOPEN or FCREATE reach nothing.
FUNCTION ForeignHandles()
  LOCAL c := ""
  c += Str(FWrite(1, "x"), 1) + Str(FError(), 2) + IIF(FClose(0), "closed", "refused") + Str(FError(), 2)
  c += Str(FOpen("\no\such\folder\file.txt"), 3) + Str(FError(), 2) + Str(FCreate("\no\such\folder\file.txt"), 3)
RETURN c

FUNCTION OpenAndKeep(cFile)
RETURN FOpen(cFile)
)prg";

// The module is compiled from text before each test, and each test has a fresh folder, so files
// left by one test are not seen by another.
class ScriptFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_THROW(zorv::vm::Vm::instance().compileModule("files.prg", kFiles)); }
  Value dir() const { return Value::string(folder_.path()); }
  ScriptFolder folder_;
};

// Counts the entries Linux lists for this process. Walking the list opens a descriptor too, but
// every count includes it, so differences between two counts are right.
int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(ScriptFiles, MadeReadRenamedListedAndRemoved) {
  Session s;
  // The two writes make 11 + 2 = 13 bytes, "hello worldab"; three back from the end is position
  // 10, where "dab" stands. The second close fails with 6. Names match whatever their case, and
  // the file opened with FOpen's default mode refuses the write but can be read.
  EXPECT_EQ(s.call("RoundTrip", {dir()}).str(), "open0,11 2,05hello,10dab,closed6,filemask,06hello,");
  // Works on the file RoundTrip left, so the two calls must keep this order. Renaming onto an
  // existing name fails with 80, a missing file gives 2, and the listed size is the 13 bytes
  // written before.
  EXPECT_EQ(s.call("Names", {dir()}).str(), " 0-1 80-1 2,2Other.txt 13D 8Akeep.txt,023D02, 0 -1 2gone,");
}

TEST_F(ScriptFiles, ForeignHandlesAndMissingFoldersFail) {
  Session s;
  // Numbers 0 and 1 are open descriptors of the process itself, yet the script gets error 6 for
  // both, because neither came from its own FOpen or FCreate.
  EXPECT_EQ(s.call("ForeignHandles", {}).str(), "0 6refused 6 -1 2 -1");
}

TEST_F(ScriptFiles, OpenFilesCloseWhenTheSessionEnds) {
  folder_.write("a.txt", "abc");
  // Counted before the session exists, so that its end can be compared with a state without it.
  const int before = openDescriptors();
  {
    Session s;
    for (int i = 0; i < 20; ++i) EXPECT_GT(s.call("OpenAndKeep", {Value::string(folder_.path() + "/a.txt")}).asInteger(), 0);
    // At least twenty, because the script returns each handle without closing it and the session
    // may hold other descriptors as well.
    EXPECT_GE(openDescriptors(), before + 20);
  }
  // The session was destroyed at the end of the block above, and that alone must have closed the
  // twenty files.
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
