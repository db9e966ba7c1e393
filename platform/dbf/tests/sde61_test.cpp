#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/module.h"
#include "sde61.h"
#include "tempdir.h"

using namespace zorv::dbf::test;

namespace {

// The library as the shell binds it: loaded by its Windows name, calls found by name.
struct Sde {
  zorv::base::Module m = zorv::base::Module::load("SDE61.DLL");
  template <class F>
  F* fn(const char* name) {
    auto p = m.function<F*>(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
  }
};

// A new table of one field, open in the current area.
bool createOneField(const std::string& file, const char* name, const char* type, int width) {
  return sx_CreateNew(file.c_str(), nullptr, SX_CDX, 1) > 0 && sx_CreateField(name, type, width, 0) == 1 &&
         sx_CreateExec() == 1;
}

// Sets the code page mark of a table's header, as another program would have written it.
void markCodePage(const std::string& file, unsigned char mark) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(29);
  f.put(char(mark));
}

}  // namespace

TEST(Sde61, LoadsByWindowsNameAndExportsOnlySxCalls) {
  Sde sde;
  ASSERT_TRUE(sde.m.loaded()) << sde.m.error();
  for (const char* name : {"sx_UseEx", "sx_Seek", "sx_SysProp", "sx_SetScope", "sx_Query", "sx_PutBlob", "sx_MemDealloc"})
    EXPECT_NE(sde.m.symbol(name), nullptr) << name;
  EXPECT_EQ(sde.m.symbol("_ZN4zorv3dbf5Table4openERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS0_11OpenOptionsE"), nullptr);
}

TEST(Sde61, TablesOrdersScopesAndQueriesThroughTheCalls) {
  TempDir dir;
  std::string file = dir.path + "/Clients.DBF";
  int area = sx_CreateNew(file.c_str(), "CLIENTS", SX_CDX, 4);
  ASSERT_GT(area, 0) << sx_LastError();
  EXPECT_EQ(sx_CreateField("NAME", "C", 10, 0), 1);
  EXPECT_EQ(sx_CreateField("QTY", "N", 6, 2), 1);
  EXPECT_EQ(sx_CreateField("DAY", "D", 8, 0), 1);
  EXPECT_EQ(sx_CreateField("NOTE", "M", 10, 0), 1);
  ASSERT_EQ(sx_CreateExec(), 1) << sx_LastError();
  struct Row {
    const char* name;
    double qty;
    const char* day;
  } rows[] = {{"smith", 1.5, "20240105"}, {"Adams", 20, "20231231"}, {"SMITH", -3, "20240301"}, {"brown", 7, "20240105"}};
  for (auto& r : rows) {
    ASSERT_EQ(sx_AppendBlank(), 1);
    sx_Replace("NAME", SX_R_CHAR, r.name);
    sx_Replace("QTY", SX_R_DOUBLE, &r.qty);
    sx_Replace("DAY", SX_R_DTOS, r.day);
    sx_Replace("NOTE", SX_R_MEMO, r.name);
  }
  sx_Commit();
  ASSERT_GT(sx_IndexTag("", "UNAME", "UPPER(NAME)", 0, 0, ".NOT. DELETED()"), 0) << sx_LastError();
  EXPECT_EQ(sx_IndexType(), SX_INDEX_CONDITIONAL);
  EXPECT_STREQ(sx_IndexKeyField(), "NAME");
  EXPECT_EQ(sx_SysProp(SX_SP_ORDER_COUNT, 0), 1);
  sx_Close();

  // Opened again by the name the system builds: backslashes and another letter case.
  std::string winName = dir.path + "\\clients";
  area = sx_UseEx(winName.c_str(), "CLIENTS", SX_SHARED, SX_CDX, 1);
  ASSERT_GT(area, 0) << sx_LastError();
  EXPECT_EQ(sx_WorkArea("clients"), area);
  EXPECT_STREQ(sx_Alias(area), "CLIENTS");
  EXPECT_EQ(sx_RecCount(), 4);
  EXPECT_EQ(sx_FieldCount(), 4);
  EXPECT_EQ(sx_FieldOffset("QTY"), 11);
  EXPECT_STREQ(sx_FieldType("day"), "D");
  EXPECT_EQ(sx_TagArea("uname"), 1);
  EXPECT_EQ(sx_SetOrder(1), 0);
  std::string order;
  for (sx_GoTop(); !sx_Eof(); sx_Skip(1)) order += std::to_string(sx_RecNo());
  EXPECT_EQ(order, "2413");
  EXPECT_EQ(sx_Seek("SMITH"), 1);
  EXPECT_EQ(sx_RecNo(), 1);
  EXPECT_EQ(sx_Seek("SM"), 1);
  long previous = sx_SysProp(SX_SP_SET_SEEK_MATCH, 1);
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(sx_Seek("SM"), 0);
  sx_SysProp(SX_SP_SET_SEEK_MATCH, previous);
  sx_SetDateFormat(4);  // German
  sx_SetCentury(1);
  sx_Go(2);
  EXPECT_STREQ(sx_GetDateString("DAY"), "31.12.2023");
  EXPECT_STREQ(sx_GetTrimString("NAME"), "Adams");
  EXPECT_DOUBLE_EQ(sx_GetDouble("QTY"), 20);
  char* memo = sx_GetMemo("NOTE", 0);
  ASSERT_NE(memo, nullptr);
  EXPECT_STREQ(memo, "Adams");
  sx_MemDealloc(memo);

  EXPECT_EQ(sx_SetScope("S", "S"), 1);
  EXPECT_STREQ(sx_GetScope(0), "S");
  order.clear();
  for (sx_GoTop(); !sx_Eof(); sx_Skip(1)) order += std::to_string(sx_RecNo());
  EXPECT_EQ(order, "13");
  sx_SetScope("", "");
  EXPECT_STREQ(sx_GetScope(0), "");

  EXPECT_EQ(sx_EvalTest("QTY * 2"), SX_EVAL_NUMBER);
  EXPECT_EQ(sx_EvalTest("QTY +"), SX_EVAL_BAD);
  EXPECT_EQ(sx_QueryTest("QTY > 5"), 1);
  EXPECT_EQ(sx_Query("QTY > 5"), 1);
  EXPECT_EQ(sx_QueryRecCount(), 2);
  EXPECT_STREQ(sx_DBFilter(), "QTY > 5");
  sx_Query("");
  EXPECT_EQ(sx_Count(), 4);

  // Deleting leaves the FOR order and, with deleted rows hidden, the count.
  sx_Go(4);
  ASSERT_EQ(sx_Rlock(4), 1);
  sx_Delete();
  sx_Unlock(0);
  EXPECT_EQ(sx_KeyCount(), 3);
  sx_SetDeleted(1);
  EXPECT_EQ(sx_SysProp(SX_SP_GET_DELETED, 0), 1);
  sx_SetOrder(0);
  EXPECT_EQ(sx_Count(), 3);
  sx_SetDeleted(0);
  EXPECT_EQ(sx_Pack(), 0);  // needs an exclusive open
  EXPECT_NE(std::string(sx_LastError()).find(zorv::base::utf8ToCp1251("в монопольном режиме")), std::string::npos)
      << sx_LastError();
  sx_CloseAll();
  EXPECT_EQ(sx_UseEx((dir.path + "/missing").c_str(), "", SX_SHARED, SX_CDX, 1), 0);
  EXPECT_NE(std::string(sx_LastError()).find("missing"), std::string::npos);
}

// Each thread has its own current work area and its own last error.
TEST(Sde61, CurrentAreaAndLastErrorBelongToTheThread) {
  TempDir dir;
  std::string a = dir.path + "/a.dbf", b = dir.path + "/b.dbf";
  for (const std::string& f : {a, b}) {
    ASSERT_TRUE(createOneField(f, "NAME", "C", 4)) << sx_LastError();
    sx_Close();
  }
  int areaA = sx_UseEx(a.c_str(), "TA", SX_SHARED, SX_CDX, 1);
  ASSERT_GT(areaA, 0) << sx_LastError();
  std::string otherAlias, otherError;
  int areaB = 0;
  std::thread other([&] {
    areaB = sx_UseEx(b.c_str(), "TB", SX_SHARED, SX_CDX, 1);
    sx_GetString("NOSUCH");
    otherError = sx_LastError();
    otherAlias = sx_Alias(0);
  });
  other.join();
  EXPECT_GT(areaB, 0);
  EXPECT_EQ(otherAlias, "TB");
  EXPECT_NE(otherError.find("NOSUCH"), std::string::npos) << otherError;
  EXPECT_STREQ(sx_Alias(0), "TA");  // this thread's selection did not move
  EXPECT_EQ(std::string(sx_LastError()).find("NOSUCH"), std::string::npos);
  sx_CloseAll();
  sx_Select(areaB);
  sx_Close();
}

// A table stored in CP866 read with translation: seeks and scopes take the caller's Windows-1251
// text, in the case an UPPER() key folds it to.
TEST(Sde61, TranslatedSeeksOfACp866Table) {
  TempDir dir;
  std::string file = dir.path + "/dos.dbf";
  ASSERT_TRUE(createOneField(file, "CODE", "C", 4)) << sx_LastError();
  sx_Close();
  markCodePage(file, 0x65);  // CP866
  const int previous = sx_SetTranslate(1);
  ASSERT_GT(sx_UseEx(file.c_str(), "DOS", SX_EXCLUSIVE, SX_CDX, 1), 0) << sx_LastError();
  for (const char* code : {"\xDF\xF0" "2", "\xCF\xF0" "2", "\xFF\xF0" "3"}) {  // Яр2 Пр2 яр3
    ASSERT_EQ(sx_AppendBlank(), 1);
    sx_Replace("CODE", SX_R_CHAR, code);
  }
  sx_Commit();
  ASSERT_GT(sx_IndexTag("", "UCODE", "UPPER(CODE)", 0, 0, nullptr), 0) << sx_LastError();
  struct Case {
    const char* seek;  // Windows-1251, as UPPER() gives it
    int found;
  } cases[] = {{"\xDF\xD0" "2", 1}, {"\xCF\xD0", 2}, {"\xDF\xD0" "3", 3}, {"\xDF\xCF", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(sx_Seek(c.seek), c.found ? 1 : 0) << c.seek;
    if (c.found) {
      EXPECT_EQ(sx_RecNo(), c.found) << c.seek;
    }
  }
  sx_SetScope("\xDF\xD0", "\xDF\xD0");  // ЯР
  std::string seen;
  for (sx_GoTop(); !sx_Eof(); sx_Skip(1)) seen += std::to_string(sx_RecNo());
  EXPECT_EQ(seen, "13");
  sx_Close();
  sx_SetTranslate(previous);
}

// Queries, evaluations and index expressions of a translating caller are Windows-1251 text: on a
// CP866 table their literals meet the stored letters, and what comes back is Windows-1251 again.
// A Windows-1251 table read without translation answers the same.
TEST(Sde61, TranslatedExpressionsOfACp866Table) {
  using zorv::base::utf8ToCp1251;
  TempDir dir;
  const int previousTranslate = sx_SetTranslate(0);
  for (const bool dos : {true, false}) {
    SCOPED_TRACE(dos ? "CP866, translated" : "Windows-1251");
    const std::string file = dir.path + (dos ? "/dos.dbf" : "/win.dbf");
    ASSERT_TRUE(createOneField(file, "NAME", "C", 10)) << sx_LastError();
    sx_Close();
    markCodePage(file, dos ? 0x65 : 0xC9);
    sx_SetTranslate(dos ? 1 : 0);
    ASSERT_GT(sx_UseEx(file.c_str(), "T", SX_EXCLUSIVE, SX_CDX, 1), 0) << sx_LastError();
    for (const char* name : {"Петров", "ёжик", "Сидоров"}) {
      ASSERT_EQ(sx_AppendBlank(), 1);
      sx_Replace("NAME", SX_R_CHAR, utf8ToCp1251(name).c_str());
    }
    sx_Commit();

    struct Query {
      const char* expr;
      int first, count;
    } queries[] = {
        {"UPPER(NAME) = \"ПЕТРОВ\"", 1, 1},
        {"\"ЁЖ\" $ UPPER(NAME)", 2, 1},
        {"NAME = \"Сид\"", 3, 1},
        {"NAME = \"Петров\" .OR. LOWER(NAME) = \"сидоров\"", 1, 2},
        {"\"ё\" $ NAME .AND. \"Ё\" $ NAME", 0, 0},
    };
    for (const Query& q : queries) {
      const std::string expr = utf8ToCp1251(q.expr);
      EXPECT_EQ(sx_QueryTest(expr.c_str()), 1) << q.expr;
      EXPECT_EQ(sx_Query(expr.c_str()), q.first ? 1 : 0) << q.expr;
      EXPECT_EQ(sx_Eof() ? 0 : sx_RecNo(), q.first) << q.expr;
      EXPECT_EQ(sx_QueryRecCount(), q.count) << q.expr;
      EXPECT_EQ(std::string(sx_DBFilter()), expr) << q.expr;
      sx_Query("");
    }

    sx_Go(2);
    EXPECT_EQ(sx_EvalTest(utf8ToCp1251("UPPER(NAME) + \"я\"").c_str()), SX_EVAL_CHAR);
    EXPECT_EQ(std::string(sx_EvalString(utf8ToCp1251("UPPER(TRIM(NAME)) + \"-я\"").c_str())), utf8ToCp1251("ЁЖИК-я"));
    EXPECT_EQ(sx_EvalLogical(utf8ToCp1251("\"ёж\" $ NAME").c_str()), 1);
    EXPECT_DOUBLE_EQ(sx_EvalNumeric(utf8ToCp1251("AT(\"ж\", NAME)").c_str()), 2);

    // A key and a FOR condition with letters in their literals.
    const std::string key = utf8ToCp1251("IIF(\"ё\" $ NAME, \"А\", \"Б\") + UPPER(NAME)");
    const std::string cond = utf8ToCp1251("NAME <> \"С\"");
    ASSERT_GT(sx_IndexTag("", "MARKED", key.c_str(), 0, 0, cond.c_str()), 0) << sx_LastError();
    EXPECT_EQ(std::string(sx_IndexKey()), key);
    EXPECT_EQ(std::string(sx_IndexCondition()), cond);
    struct Seek {
      const char* key;
      int found;
    } seeks[] = {{"АЁЖИК", 2}, {"БПЕТРОВ", 1}, {"БСИД", 0}, {"АПЕТРОВ", 0}};
    for (const Seek& k : seeks) {
      EXPECT_EQ(sx_Seek(utf8ToCp1251(k.key).c_str()), k.found ? 1 : 0) << k.key;
      if (k.found) {
        EXPECT_EQ(sx_RecNo(), k.found) << k.key;
      }
    }
    ASSERT_GT(sx_Index((dir.path + (dos ? "/dosname" : "/winname")).c_str(), "UPPER(NAME)", 0, 0, cond.c_str()), 0)
        << sx_LastError();
    EXPECT_EQ(sx_KeyCount(), 2);
    sx_SetScope(utf8ToCp1251("ПЕТ").c_str(), utf8ToCp1251("ПЕТ").c_str());
    EXPECT_EQ(std::string(sx_GetScope(0)), utf8ToCp1251("ПЕТ"));
    sx_Close();
  }
  sx_SetTranslate(previousTranslate);
}

// Whole records of a CP866 table read with translation carry Windows-1251 text in their character
// fields; a record handed back keeps the stored bytes of the fields it did not change, also of
// letters that Windows-1251 lacks.
TEST(Sde61, TranslatedWholeRecordsOfACp866Table) {
  using zorv::base::utf8ToCp1251;
  using zorv::base::utf8ToCp866;
  TempDir dir;
  const std::string file = dir.path + "/rec.dbf";
  ASSERT_GT(sx_CreateNew(file.c_str(), nullptr, SX_CDX, 3), 0) << sx_LastError();
  sx_CreateField("NAME", "C", 8, 0);
  sx_CreateField("BOX", "C", 5, 0);
  sx_CreateField("QTY", "N", 4, 0);
  ASSERT_EQ(sx_CreateExec(), 1) << sx_LastError();
  sx_Close();
  markCodePage(file, 0x65);
  const int previous = sx_SetTranslate(0);
  ASSERT_GT(sx_UseEx(file.c_str(), "REC", SX_EXCLUSIVE, SX_CDX, 1), 0) << sx_LastError();
  const std::string box = utf8ToCp866("│Итог");  // as a program working in CP866 wrote it
  ASSERT_EQ(sx_AppendBlank(), 1);
  sx_Replace("NAME", SX_R_CHAR, utf8ToCp866("Петров").c_str());
  sx_Replace("BOX", SX_R_CHAR, box.c_str());
  sx_Replace("QTY", SX_R_CHAR, "12");
  sx_Commit();

  sx_SetTranslate(1);
  const int size = sx_RecSize();
  std::string rec(static_cast<size_t>(size), '\0');
  ASSERT_EQ(sx_GetRecord(rec.data()), size);
  EXPECT_EQ(rec, " " + utf8ToCp1251("Петров  ?Итог") + "  12");
  rec.replace(1, 8, utf8ToCp1251("Иванова "));
  ASSERT_EQ(sx_PutRecord(rec.data()), 1);
  sx_Commit();
  EXPECT_EQ(std::string(sx_GetTrimString("NAME")), utf8ToCp1251("Иванова"));
  sx_SetTranslate(0);
  EXPECT_EQ(std::string(sx_GetString("NAME")), utf8ToCp866("Иванова "));
  EXPECT_EQ(std::string(sx_GetString("BOX")), box);
  sx_Close();
  sx_SetTranslate(previous);
}

// No table encryption: asking for a password or opening a table marked encrypted fails by name;
// sx_IsEncrypted reports the header's mark.
TEST(Sde61, EncryptionIsRefusedByName) {
  TempDir dir;
  std::string file = dir.path + "/secret.dbf";
  ASSERT_TRUE(createOneField(file, "NAME", "C", 4)) << sx_LastError();
  const std::string encrypted = zorv::base::utf8ToCp1251("Зашифрованные таблицы не поддерживаются: ") + file;
  EXPECT_EQ(sx_IsEncrypted(0), 0);
  EXPECT_EQ(sx_SetPassword("x"), 0);
  EXPECT_EQ(std::string(sx_LastError()), encrypted) << sx_LastError();
  // Another program marks the file encrypted while we have it open.
  {
    FILE* f = std::fopen(file.c_str(), "r+b");
    std::fseek(f, 15, SEEK_SET);
    std::fputc(1, f);
    std::fclose(f);
  }
  EXPECT_EQ(sx_IsEncrypted(0), 1);
  sx_Close();
  EXPECT_EQ(sx_UseEx(file.c_str(), nullptr, SX_SHARED, SX_CDX, 1), 0);
  EXPECT_EQ(std::string(sx_LastError()), encrypted) << sx_LastError();
}

// The bounded blob read never writes past the buffer and tells the whole length.
TEST(Sde61, BoundedBlobReadStopsAtTheBuffer) {
  TempDir dir;
  std::string file = dir.path + "/blob.dbf";
  ASSERT_TRUE(createOneField(file, "DATA", "M", 10)) << sx_LastError();
  sx_AppendBlank();
  std::string data(1000, 'q');
  ASSERT_EQ(sx_PutBlob("DATA", data.data(), 1000), 1000);
  std::string buf(110, '#');
  EXPECT_EQ(sx_GetBlobEx("DATA", buf.data(), 100), 1000);
  EXPECT_EQ(buf, std::string(100, 'q') + std::string(10, '#'));
  EXPECT_EQ(sx_GetBlobEx("DATA", nullptr, 0), 1000);
  EXPECT_EQ(sx_GetBlobEx("DATA", buf.data(), -1), -1);
  sx_Close();
}
