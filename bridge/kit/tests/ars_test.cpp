// The array record set: its cursor and flags, field widths, the stable sort, deletion and reads
// outside the set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/kit/xskit.h"

namespace {

// A set with one field of the given width holding the texts in order.
arsSet* setOf(int width, const std::vector<std::string>& texts) {
  arsSet* set = arsCreate();
  arsAddField(set, width);
  // arsAddRecord answers the number of the new record, counted from 1, and that number goes
  // straight into the call that fills field 1. The caller destroys the set.
  for (const auto& t : texts) arsSetFieldValue(set, arsAddRecord(set), 1, t.c_str());
  return set;
}

// The buffer starts zeroed and one byte is held back from the size, so the text always ends. A
// failed read and an empty field both come out as "".
std::string field(arsSet* set, int record, int field = 1) {
  char buffer[64] = {};
  arsGetData(set, record, field, buffer, sizeof buffer - 1);
  return buffer;
}

std::vector<std::string> all(arsSet* set, int f = 1) {
  std::vector<std::string> out;
  for (int r = 1; r <= arsRecCount(set); ++r) out.push_back(field(set, r, f));
  return out;
}

TEST(RecordSets, CursorMovesWithStartAndEndFlags) {
  arsSet* set = arsCreate();
  EXPECT_EQ(set->current, 0);
  EXPECT_EQ(arsGoTop(set), -2);  // empty
  // Even with no records the cursor goes to 1, so current alone does not tell whether a record
  // exists.
  EXPECT_EQ(set->current, 1);
  EXPECT_EQ(arsGoBottom(set), -1);
  arsAddField(set, 4);
  for (int i = 0; i < 3; ++i) arsAddRecord(set);
  struct Step {
    int (*op)(arsSet*, int);
    int n, result, current, bof, eof;
  };
  // Each row starts from the state the row before it left, so their order matters. A skip past the
  // end stays on 3 and sets eof, and a skip of 0 clears it. A goto outside the set keeps the
  // record and adds its flag to those already set: 9 sets eof, then 0 sets bof beside it. The last
  // skip clears bof again.
  const Step steps[] = {
      {arsGoTo, 3, 3, 3, 0, 0},   {arsSkip, 1, -1, 3, 0, 1},  {arsSkip, 0, 3, 3, 0, 0},
      {arsSkip, -2, 1, 1, 0, 0},  {arsSkip, -1, -2, 1, 1, 0}, {arsGoTo, 2, 2, 2, 0, 0},
      {arsGoTo, 9, 2, 2, 0, 1},   {arsGoTo, 0, 2, 2, 1, 1},   {arsGoTo, -4, 2, 2, 1, 1},
      {arsSkip, 5, -1, 3, 0, 1},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(s.op(set, s.n), s.result) << s.n;
    EXPECT_EQ(set->current, s.current) << s.n;
    EXPECT_EQ(set->bof, s.bof) << s.n;
    EXPECT_EQ(set->eof, s.eof) << s.n;
  }
  arsDestroy(set);
}

TEST(RecordSets, FieldsAreCutToTheirWidthAndReadsOutsideTheSetAnswerNothing) {
  arsSet* set = setOf(10, {"0123456789ABC"});
  char buffer[16];
  // The filler shows that the terminator in the eleventh byte was written by the read and was not
  // there before.
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  EXPECT_EQ(arsGetData(set, 1, 1, buffer, 11), 1);
  EXPECT_EQ(std::string(buffer, 11), std::string("0123456789\0", 11));
  EXPECT_EQ(arsSetFieldValue(set, 2, 1, "x"), 0);
  EXPECT_EQ(arsSetFieldValue(set, 1, 2, "x"), 0);
  EXPECT_EQ(arsSetFieldValue(set, 1, 1, nullptr), 0);
  EXPECT_EQ(arsGetData(set, 5, 1, buffer, 11), 0);
  // The buffer held "0123456789" from the first read, so a zero here means the failed read emptied
  // it.
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(arsGetData(set, 1, 3, buffer, 11), 0);
  EXPECT_EQ(arsGetData(set, 1, 1, nullptr, 11), 0);
  EXPECT_EQ(arsGetDataPtr(set, 0, 1), nullptr);
  EXPECT_EQ(arsGetDataPtr(set, 1, 9), nullptr);
  EXPECT_STREQ(arsGetDataPtr(set, 1, 1), "0123456789");
  arsDestroy(set);
}

TEST(RecordSets, AFieldAddedAfterRecordsWidensThemAndClearReusesTheBuffers) {
  arsSet* set = setOf(3, {"abc", "def"});
  arsAddField(set, 5);
  // Each field takes its width and a terminator: 3 + 1 + 5 + 1 = 10.
  EXPECT_EQ(set->recordSize, 10);
  EXPECT_EQ(arsSetFieldValue(set, 2, 2, "12345678"), 1);
  EXPECT_EQ(field(set, 2, 2), "12345");
  EXPECT_EQ(field(set, 2, 1), "def");
  EXPECT_EQ(field(set, 1, 2), "");
  EXPECT_EQ(arsClear(set), 1);
  EXPECT_EQ(set->current, 1);
  // Clearing keeps room for the two records, so the next two additions fit and only the third
  // grows the capacity to 3.
  EXPECT_EQ(set->capacity, 2);
  EXPECT_EQ(arsAddRecord(set), 1);
  EXPECT_EQ(arsAddRecord(set), 2);
  EXPECT_EQ(field(set, 2, 1), "");  // a reused buffer comes back empty
  EXPECT_EQ(arsAddRecord(set), 3);
  EXPECT_EQ(set->capacity, 3);
  arsDestroy(set);
}

TEST(RecordSets, DeletingTakesTheCurrentRecordOut) {
  arsSet* set = setOf(4, {"a", "b", "c"});
  arsGoTo(set, 2);
  EXPECT_EQ(arsDelRecord(set), 1);
  EXPECT_EQ(all(set), (std::vector<std::string>{"a", "c"}));
  // The number stays 2 while "c" moves up into that place, so a second deletion without moving the
  // cursor removes "c".
  EXPECT_EQ(set->current, 2);
  EXPECT_EQ(arsDelRecord(set), 1);  // the last one: the current becomes the new last
  EXPECT_EQ(all(set), (std::vector<std::string>{"a"}));
  EXPECT_EQ(set->current, 1);
  EXPECT_EQ(arsAddRecord(set), 2);
  EXPECT_EQ(field(set, 2), "");
  arsClear(set);
  EXPECT_EQ(arsDelRecord(set), 0);  // nothing to delete
  arsDestroy(set);
}

TEST(RecordSets, SortIsStableCaseBlindAndTheCurrentRecordFollowsItsData) {
  arsSet* set = setOf(8, {"beta", "Alpha", "b2", "alpha", "Gamma", "BETA"});
  arsGoTo(set, 2);  // "Alpha"
  // Taken before the sort, to be compared with the address of record 1 afterwards.
  char* held = arsGetDataPtr(set, 1, 1);
  EXPECT_EQ(arsOrderBy(set, 1, 1), 1);
  // Equal texts keep the order they were added in, "Alpha" before "alpha" and "beta" before
  // "BETA"; "b2" precedes "beta" because '2' sorts before 'e'.
  EXPECT_EQ(all(set), (std::vector<std::string>{"Alpha", "alpha", "b2", "beta", "BETA", "Gamma"}));
  EXPECT_EQ(set->current, 1);
  EXPECT_EQ(held, arsGetDataPtr(set, 1, 1));  // the texts moved, not the buffers
  EXPECT_EQ(set->sortState[0], 1);
  EXPECT_EQ(set->sortState[1], 1);
  arsOrderBy(set, 1, 1);  // again: nothing changes
  EXPECT_EQ(all(set), (std::vector<std::string>{"Alpha", "alpha", "b2", "beta", "BETA", "Gamma"}));
  EXPECT_EQ(arsOrderBy(set, 1, 2), 1);
  // Descending order does not reverse equal texts: "beta" still stands before "BETA". The current
  // record is still "Alpha", now fifth.
  EXPECT_EQ(all(set), (std::vector<std::string>{"Gamma", "beta", "BETA", "b2", "Alpha", "alpha"}));
  EXPECT_EQ(set->current, 5);
  EXPECT_EQ(arsOrderBy(set, 1, 0), 1);  // no direction: the order stays, the sort field is cleared
  EXPECT_EQ(set->sortState[1], 0);
  EXPECT_EQ(all(set)[0], "Gamma");
  // The set has a single field, so sorting by field 4 is accepted but leaves no sort field
  // recorded.
  EXPECT_EQ(arsOrderBy(set, 4, 1), 1);
  EXPECT_EQ(set->sortState[1], 0);
  arsDestroy(set);
}

TEST(RecordSets, OperationsThroughTheSharedTable) {
  arsSet* set = arsCreate();
  arsSet* other = arsCreate();
  EXPECT_EQ(set->ops, other->ops);
  EXPECT_EQ(set->ops->AddField(set, 2), 1);
  EXPECT_EQ(set->ops->AddRecord(set), 1);
  EXPECT_EQ(set->ops->RecCount(set), 1);
  set->ops->Destroy(set);
  arsDestroy(other);
  // The table is freed only after both sets are gone, since each of them points to it.
  arsFreeOps();
  arsSet* again = arsCreate();  // made anew
  EXPECT_NE(again->ops, nullptr);
  arsDestroy(again);
}

TEST(RecordSets, MovesTellTheCallbackWhenAskedTo) {
  // Static because the callback is a plain function pointer: its lambda can capture nothing, yet
  // must reach this list. It is cleared in case the test runs more than once in a process.
  static std::vector<int> moves;
  moves.clear();
  arsSet* set = setOf(2, {"a", "b", "c"});
  arsGoTop(set);
  *set->moveCallback = [](arsSet*, int record) { moves.push_back(record); };
  // Goes to record 2 with notify still 0, so it is not recorded. The later moves reach 3, fail at
  // the end, and go back to 1, which leaves {3, 1}.
  arsSkip(set, 1);
  set->notify = 1;
  arsSkip(set, 1);
  arsSkip(set, 1);  // past the end: no move
  arsSkip(set, -2);
  EXPECT_EQ(moves, (std::vector<int>{3, 1}));
  arsDestroy(set);
}

}  // namespace
