// The report data-access environment over the data server stand-in: which databases a set-up
// opens, in which calls, the category, the checks and the dump.
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/dataserver/calllog.h"
#include "platform/dataserver/tests/fixture.h"
#include "platform/report/text.h"
#include "shell/core/zalArraysFuncs.h"
#include "shell/reportstore/data/environment.h"

namespace zorv {
namespace {

using dataserver::Variant;
using dataserver::test::fd;

using report::W;

// ZDARoutine is a plain function pointer and can't carry captured state, so the counters are
// globals, zeroed in SetUp.
int proOpened = 0, dbOpened = 0;
void OnProOpened() { ++proOpened; }
void OnDBOpened() { ++dbOpened; }

struct Environment : ::testing::Test {
  dataserver::test::Installation inst;
  std::string ent2 = inst.dir / "ENT2";
  // Starting at -1 means that a later 0 was written by the set-up call.
  int32_t pro = -1, db = -1;

  void SetUp() override {
    std::filesystem::create_directories(ent2);
    sql::Container::create(ent2 + "/zorv5.dbc");
    // The key is the raw form of the GUID the category test looks up: the first three groups have
    // their bytes reversed, so 00112233 is stored as 33 22 11 00.
    inst.Table(inst.pro, "category", {fd("ID", 'N', 6), fd("GUID", 'C', 16)},
               {{"41", std::string("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16)}});
    // Follows the contract FindZDACategory relies on: 0 when there is no such row, otherwise 1
    // with the number written to the second parameter.
    inst.Procedure("pro_category_getid", "FUNCTION pro_category_getid(cGuid, nId)\n"
                                         "  LOCAL a := SQLEXEC(\"select id from category where guid == ?\", {cGuid})\n"
                                         "  IF Len(a) == 0\n    RETURN 0\n  ENDIF\n"
                                         "  nId := a[1][1]\n"
                                         "RETURN 1\n");
    proOpened = dbOpened = 0;
    InitZDAEnvironment();
    AddProOpenedHandler(OnProOpened);
    AddProOpenedHandler(OnProOpened);  // once only
    AddDBOpenedHandler(OnDBOpened);
  }
  void TearDown() override {
    dataserver::TheCallLog().Stop();
    DoneZDAEnvironment();
    // DoneZDAEnvironment leaves values such as the category and user code in place; assigning a
    // new environment keeps them from reaching the next test.
    ZDAEnvironment() = TzalEnvironment{};
  }
  // Everything but the two paths is constant, so a difference between two calls comes from the
  // paths.
  void SetUpWith(const std::string& proPath, const std::string& dbPath) {
    SetEnvironmentCallback(proPath.c_str(), dbPath.c_str(), "user1", "User", "hint", "T", "", "", "DBT", &pro, &db,
                           "{DB}", "role1");
  }
};

TEST_F(Environment, ANewEnterprisePathReopensOnlyTheEnterprise) {
  EXPECT_THROW(CheckZDAInitialized(), EzalZDAError);
  SetUpWith(inst.pro, inst.ent);
  EXPECT_EQ(pro, 0);
  EXPECT_EQ(db, 0);
  EXPECT_EQ(proOpened, 1);
  EXPECT_EQ(dbOpened, 1);
  // The enterprise database is opened after PRO, which makes it the current one.
  EXPECT_EQ(ZDAEnvironment().Session->CurrentDatabase(), inst.ent + "\\zorv5.dbc");

  dataserver::TheCallLog().Start();
  SetUpWith(inst.pro, ent2);
  // The four entries stand for the calls of ReopenEnterpriseDatabase in order: transaction check,
  // close, open, make current.
  EXPECT_EQ(dataserver::TheCallLog().TakeText(), "S11 S4 S3 S5");
  EXPECT_EQ(proOpened, 1) << "no PRO routine for an enterprise change";
  EXPECT_EQ(dbOpened, 2);
  EXPECT_EQ(ZDAEnvironment().DatabaseFileName, ent2 + "\\zorv5.dbc");

  SetUpWith(inst.pro, ent2);  // nothing changed: nothing is called
  EXPECT_EQ(dataserver::TheCallLog().TakeText(), "");

  SetUpWith(inst.pro, "");  // no enterprise any more: only the system database stays
  EXPECT_EQ(ZDAEnvironment().DatabaseFileName, "");
  EXPECT_EQ(ZDAEnvironment().Session->OpenDatabases().size(), 1u);
}

TEST_F(Environment, NoDatabaseChangesInsideATransaction) {
  SetUpWith(inst.pro, inst.ent);
  ZDAEnvironment().Session->BeginTransaction();
  try {
    SetUpWith(inst.pro, ent2);
    ADD_FAILURE() << "changed the database inside a transaction";
  } catch (const EzalZDAError& e) {
    EXPECT_EQ(std::string(e.what()), W("Ошибка ZDA. Попытка сменить базу данных во время транзакции. Будет выполнен "
                                       "откат текущей транзакции"));
  }
  // The refusal comes before the close, so the session still has the first enterprise database as
  // its current one.
  EXPECT_EQ(ZDAEnvironment().Session->CurrentDatabase(), inst.ent + "\\zorv5.dbc");
  // Ends the transaction the test began, so that none is open when the tear-down drops the
  // session.
  ZDAEnvironment().Session->Rollback();
}

TEST_F(Environment, CategoryIsLookedUpOnceAndUnknownOnesKeepThePrevious) {
  SetUpWith(inst.pro, inst.ent);
  auto known = *base::Guid::parse("{00112233-4455-6677-8899-AABBCCDDEEFF}");
  SetZDACategory(known);
  EXPECT_EQ(ZDAEnvironment().Category, 41);
  // Logging starts after the first lookup, so the log can show that the repeated call makes none.
  dataserver::TheCallLog().Start();
  SetZDACategory(known);
  EXPECT_EQ(dataserver::TheCallLog().TakeText(), "") << "the current category calls nothing";

  // Differs from the known GUID in its first digit and has no row in the table, so the procedure
  // returns 0.
  auto unknown = *base::Guid::parse("{10112233-4455-6677-8899-AABBCCDDEEFF}");
  try {
    SetZDACategory(unknown);
    ADD_FAILURE() << "took an unknown category";
  } catch (const EzalZDAError& e) {
    EXPECT_EQ(std::string(e.what()),
              W("Ошибка ZDA. Не найдена системная папка отчетов {10112233-4455-6677-8899-AABBCCDDEEFF}"));
  }
  EXPECT_EQ(ZDAEnvironment().Category, 41);
  EXPECT_EQ(ZDAEnvironment().CategoryGUID, known);
  // The all-zero GUID is handled before the session is used, so clearing needs no lookup.
  SetZDACategory(base::Guid());
  EXPECT_EQ(ZDAEnvironment().Category, 0);
}

TEST_F(Environment, PathsJoinWithOneBackslashAndTheDumpIsExact) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  // The second and third cases already bring a backslash, at the folder's end or the name's start,
  // and must not get another; the last one must not gain a leading one.
  for (const Case& c : std::vector<Case>{{"C:\\PRO", "zorv5pro.dbc", "C:\\PRO\\zorv5pro.dbc"},
                                         {"C:\\PRO\\", "zorv5pro.dbc", "C:\\PRO\\zorv5pro.dbc"},
                                         {"C:\\PRO", "\\x.dbc", "C:\\PRO\\x.dbc"},
                                         {"", "x.dbc", "x.dbc"}})
    EXPECT_EQ(ZDAJoinPath(c.folder, c.name), c.joined);

  // ProPath keeps the trailing backslash it was given, while the file name gets no second one.
  // With no enterprise folder both enterprise entries of the dump are empty.
  SetUpWith(inst.pro + "\\", "");
  EXPECT_EQ(ZDAEnvironment().ProFileName, inst.pro + "\\zorv5pro.dbc");
  EXPECT_EQ(GetZDAEnvironmentText(), "\r\nProPath=" + inst.pro + "\\" + "\r\nProFileName=" + inst.pro +
                                         "\\zorv5pro.dbc\r\nDatabasePath=\r\nDatabaseFileName=\r\nUserCode=user1"
                                         "\r\nCategory=0\r\nCategoryGUID={00000000-0000-0000-0000-000000000000}"
                                         "\r\nReservedProPath=\r\nReservedDBPath=\r\nZorvDBType=DBT\r\nDataBaseGUID={DB}");
}

TEST_F(Environment, StartAndStopRunTheHooksAndStopDropsTheRoutines) {
  int started = 0, stopped = 0;
  SetZDAEnvironmentHooks([&] { ++started; }, [&] { ++stopped; });
  InitZDAEnvironment();
  SetUpWith(inst.pro, inst.ent);
  DoneZDAEnvironment();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(ZDAEnvironment().Session, nullptr);
  EXPECT_EQ(ZDAEnvironment().ProPath, "");
  // The hooks refer to this function's local counters. TearDown calls DoneZDAEnvironment again
  // after they are gone, so the hooks must be removed before the test returns.
  SetZDAEnvironmentHooks(nullptr, nullptr);
  SetUpWith(inst.pro, inst.ent);
  // The second set-up did open PRO again, because the tear-down cleared ProPath; the count stays
  // at 1 because the routine list was dropped.
  EXPECT_EQ(proOpened, 1) << "routines registered before the tear-down run no more";
}

TEST_F(Environment, TheExternalLibraryReadsScriptArraysBounded) {
  TzalExternalLib lib;
  Variant value;
  lib.Zorv5ArrayGet(Variant::bytes(""), Variant::array({Variant(int64_t(1))}), value);
  EXPECT_TRUE(value.isNull());
  EXPECT_EQ(lib.Zorv5ArrayCount(Variant::bytes(""), Variant::null()), 0);
  lib.Zorv5ArrayGet(Variant::bytes("not an array"), Variant::array({Variant(int64_t(1))}), value);
  EXPECT_TRUE(value.isNull());
  EXPECT_EQ(lib.Zorv5ArrayCount(Variant::bytes("#52A\xFF\xFF"), Variant::null()), 0);

  // {"ab", {5, 6, 7}}: elements and counts at a path.
  ListArray top;
  // The first letter of an item gives its type, so "Cab" is the text "ab" and "N5" the number 5;
  // an "A" item carries its elements in the nested list.
  top.items.push_back({"Cab", nullptr});
  auto inner = std::make_unique<ListArray>();
  for (const char* n : {"N5", "N6", "N7"}) inner->items.push_back({n, nullptr});
  top.items.push_back({"A", std::move(inner)});
  Variant bytes = Variant::bytes(WriteArrayString(top));
  lib.Zorv5ArrayGet(bytes, Variant::array({Variant(int64_t(1))}), value);
  EXPECT_EQ(value.asText(), "ab");
  // Indexes count from 1: the second element is the inner array, and its third element is 7.
  lib.Zorv5ArrayGet(bytes, Variant::array({Variant(int64_t(2)), Variant(int64_t(3))}), value);
  EXPECT_EQ(value.asInteger(), 7);
  lib.Zorv5ArrayGet(bytes, Variant::array({Variant(int64_t(2)), Variant(int64_t(9))}), value);
  EXPECT_TRUE(value.isNull()) << "past the end";
  EXPECT_EQ(lib.Zorv5ArrayCount(bytes, Variant::null()), 2);
  EXPECT_EQ(lib.Zorv5ArrayCount(bytes, Variant::array({Variant(int64_t(2))})), 3);
}

}  // namespace
}  // namespace zorv
