// The engine tools of enterprise administration as the store installs them at start: the console's
// report services reach them through the report procedure table, over the report environment's
// data session, and the system database is current around them.
#include "platform/base/paths.h"
#include "platform/dataserver/session.h"
#include "shell/core/Neighbours.h"
#include "shell/reportstore/data/zdfcalls.h"
#include "shell/reportstore/tests/fixture.h"

#include <algorithm>

namespace zorv::test {
namespace {

using EngineTools = StoreFixture;

intptr_t Service(int sub, const TTHVar& r, TTHVar& caller) {
  if (!Neighbours().SetReportEnvironment()) return 0;
  return Neighbours().Reports.Service(sub, r, caller);
}

TEST_F(EngineTools, NamesAndParentsOfTheCatalogueByGuid) {
  struct Case {
    const char* guid;
    bool category;
    intptr_t result;
    const char* name;
  };
  for (const Case& c : {Case{demo::kSystemTemplateGuid, false, 1, "Остатки товаров по группам"},
                        Case{demo::kGoodsCategoryGuid, true, 1, "Товары"},
                        Case{demo::kGoodsCategoryGuid, false, 0, "kept"},
                        Case{"{5D1A6C2E-0000-4000-8000-0000000FFFFF}", true, 0, "kept"}}) {
    TTHVar r, caller;
    r.Str1 = c.guid;
    r.Str2 = W("kept");
    r.Flag1 = c.category;
    EXPECT_EQ(Service(5, r, caller), c.result) << c.guid << " " << c.category;
    EXPECT_EQ(caller.Str2, W(c.name)) << c.guid << " " << c.category;
  }

  // The parent of "Товары" is "Склад", by GUID and by number; "Склад" has none; an unknown GUID
  // is not found. Neither of the last two changes the caller's values.
  struct Parent {
    bool byGuid;
    const char* guid;
    intptr_t number, result;
    const char* guidAfter;
  };
  dataserver::Variant goods = dataserver::Variant::array(
      {dataserver::Variant::guid(*base::Guid::parse(demo::kGoodsCategoryGuid)), dataserver::Variant::null(),
       dataserver::Variant::null(), dataserver::Variant::null(), dataserver::Variant::null()});
  ASSERT_EQ(ZDFExecuteProc("pro.pro_category_get", goods), 1);
  const intptr_t goodsNumber = goods.items()[0].asInteger();
  for (const Parent& c : {Parent{true, demo::kGoodsCategoryGuid, 77, 0, demo::kStoreCategoryGuid},
                          Parent{false, demo::kGoodsCategoryGuid, goodsNumber, 0, demo::kStoreCategoryGuid},
                          Parent{true, demo::kStoreCategoryGuid, 77, 1, demo::kStoreCategoryGuid},
                          Parent{true, "{5D1A6C2E-0000-4000-8000-0000000FFFFF}", 77, 2,
                                 "{5D1A6C2E-0000-4000-8000-0000000FFFFF}"}}) {
    TTHVar r, caller;
    r.Str1 = c.guid;
    r.Obj = c.number;
    r.Flag1 = c.byGuid;
    EXPECT_EQ(Service(6, r, caller), c.result) << c.guid << " " << c.byGuid;
    EXPECT_EQ(caller.Str1, c.guidAfter) << c.guid << " " << c.byGuid;
    if (c.result == 0) {
      EXPECT_NE(caller.Obj, c.number) << "the parent's number";
    }
    else EXPECT_EQ(caller.Obj, c.number);
  }
}

TEST_F(EngineTools, DatabaseToolsRunOnTheEnvironmentsSessionAndTheCurrentDatabaseComesBack) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  dataserver::Izdfoledatasession& session = *ZDAEnvironment().Session;
  const std::string before = session.CurrentDatabase();
  ASSERT_FALSE(before.empty());
  const std::string other = base::joinPath(dir / "inst/data/NEW", "zorv5.dbc");
  TTHVar r, caller;
  r.Str1 = other;
  EXPECT_EQ(Service(12, r, caller), 0) << "opened";
  auto open = session.OpenDatabases();
  EXPECT_NE(std::find(open.begin(), open.end(), other), open.end());
  EXPECT_EQ(Service(11, r, caller), 1);
  open = session.OpenDatabases();
  EXPECT_EQ(std::find(open.begin(), open.end(), other), open.end()) << "closed again";

  // The data server has no system-database creation here: the error passes out, and the database
  // that was current is current again.
  EXPECT_THROW(Service(13, TTHVar{}, caller), std::exception);
  EXPECT_EQ(session.CurrentDatabase(), before);
}

TEST_F(EngineTools, AToolTheProcedureTableLacksAnswersFailure) {
  ASSERT_TRUE(TFastReportComm::SetEnvironment());
  const ReportProcedures joined = ReportProcs();
  struct Restore {
    ReportProcedures procs;
    ~Restore() { ReportProcs() = procs; }
  } restore{joined};
  ReportProcs().AddTableProc = nullptr;
  ReportProcs().CloseDatabaseProc = nullptr;
  ReportProcs().CopyTableProc = nullptr;
  for (int sub : {10, 11, 14}) {
    TTHVar r, caller;
    r.Str1 = "t.dbf";
    EXPECT_EQ(Service(sub, r, caller), 0) << "sub-code " << sub << " ran nothing";
  }
}

TEST_F(EngineTools, WithoutTheEnvironmentTheToolsSayTheSubsystemIsNotReady) {
  ResetReportEnvironment();
  ASSERT_NE(ReportProcs().AddTableProc, nullptr) << "joined at start";
  try {
    ReportProcs().AddTableProc("t.dbf");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), W("Подсистема ZDA не инициализирована"));
  }
}

}  // namespace
}  // namespace zorv::test
