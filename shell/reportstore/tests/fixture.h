// A demo installation and a session record pointing at it, the report store installed, and fakes
// for what the store reaches of its neighbours (preview, print, designer, dialogs, scripts, boxes).
#pragma once
#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "demo/installation.h"
#include "demo/reportcatalog.h"
#include "platform/base/codepage.h"
#include "platform/data/dataset.h"
#include "platform/dbf/dbf.h"
#include "platform/report/hooks.h"
#include "platform/report/report.h"
#include "platform/sql/tests/fixtures.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/reportstore/FastReportComm.h"
#include "shell/reportstore/ReportStoreHost.h"
#include "shell/reportstore/UserDefaultRep.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/zalReportEntries.h"
#include "shell/reportstore/zalReportTemplateDialog.h"
#include "shell/reportstore/zalReportUtils.h"

namespace zorv::test {

// The sources are UTF-8 while the program's texts are Windows-1251, so expected Cyrillic text goes
// through here before it is compared. Plain ASCII comes out unchanged.
inline std::string W(const char* utf8) { return base::utf8ToCp1251(utf8); }

// The index of the catalog's template of that name; -1 when there is none.
inline int TemplateNamed(const TzalOpenSaveReportTemplateDialog& d, const char* utf8) {
  for (size_t i = 0; i < d.Templates.size(); ++i)
    if (d.Templates[i].name == W(utf8)) return int(i);
  return -1;
}

// The GUID's raw bytes as a string, with its length given so that zero bytes inside do not cut it
// short. The text must be a valid GUID, as the parse result is used unchecked.
inline std::string GuidBytes(const char* text) {
  auto b = base::Guid::parse(text)->bytes();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Money as the goods templates print it: "# ##0,00".
inline std::string PrintedMoney(int64_t kopecks) {
  std::string whole = std::to_string(kopecks / 100), grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A space goes in wherever the digits left are a multiple of three: for 1234567 kopecks the
    // whole part is "12345", the space falls before its third digit, and the result is "12
    // 345,67". The amount must not be negative.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  char cents[4];
  std::snprintf(cents, sizeof cents, "%02lld", static_cast<long long>(kopecks % 100));
  return grouped + "," + cents;
}

// The goods report's figures counted from the enterprise's tables themselves: every good with its
// group's name, its balance over the warehouses (in thousandths) and its price and amount (in
// kopecks); the groups' and the whole's amounts.
struct GoodsFigures {
  struct Good {
    std::string name, group;
    int64_t milli = 0, price = 0, amount = 0;
  };
  std::map<std::string, Good> goods;                // by code
  std::map<std::string, std::string> groupNames;    // by group code
  std::map<std::string, int64_t> groupAmounts;      // by group code
  int64_t milli = 0, amount = 0;
};

// Reads groups, then goods, then stock, and works out the amounts last. The order matters: stock
// rows look up their good with at(), which throws for a code not read yet. The folder must end
// with a slash, since the table name is appended directly.
inline GoodsFigures CountGoods(const std::string& enterprise) {
  GoodsFigures f;
  auto read = [&](const char* table, const std::function<void(dbf::Table&)>& row) {
    auto t = dbf::Table::open(enterprise + table + ".dbf");
    for (t->goTop(); !t->eof(); t->skip(1))
      if (!t->deleted()) row(*t);
  };
  read("grpgoods", [&](dbf::Table& t) { f.groupNames[t.getTrim(0)] = t.getTrim(1); });
  read("tovar", [&](dbf::Table& t) {
    GoodsFigures::Good& g = f.goods[t.getTrim(t.fieldIndex("CODE"))];
    g.name = t.getTrim(t.fieldIndex("NAME"));
    g.group = t.getTrim(t.fieldIndex("GRP"));
    // Rounded, not truncated, because a decimal price may fall just short in binary: 0.29 * 100
    // gives 28.999999999999996, which a plain cast would turn into 28 kopecks.
    g.price = std::llround(t.getNumber(t.fieldIndex("PRICE")) * 100);
  });
  read("stock", [&](dbf::Table& t) {
    f.goods.at(t.getTrim(t.fieldIndex("GOOD"))).milli += std::llround(t.getNumber(t.fieldIndex("QTY")) * 1000);
  });
  for (auto& [code, g] : f.goods) {
    // Thousandths times kopecks, brought back to kopecks with halves rounded up: 1500 * 333 =
    // 499500, plus 500 is 500000, which gives 500. Each good is rounded before it is added, so the
    // totals are sums of the rounded lines.
    g.amount = (g.milli * g.price + 500) / 1000;
    f.groupAmounts[g.group] += g.amount;
    f.milli += g.milli;
    f.amount += g.amount;
  }
  return f;
}

// UserDefaultRep.dbf in memory, with the conditions it was opened with.
struct FakeDefaultRep {
  struct Row {
    int64_t recNo;
    DefaultRepValues values;
  };
  bool exists = true;
  std::vector<Row> rows;
  std::vector<std::string> conditions;
  int64_t nextRecNo = 1;
  // One instance for the whole process, so rows appended through one table object are seen by the
  // next one the factory makes. SetUp replaces it to keep tests apart.
  static FakeDefaultRep& Get() {
    static FakeDefaultRep fake;
    return fake;
  }
};

class FakeDefaultRepTable : public UserDefaultRepTable {
public:
  bool Exists() override { return FakeDefaultRep::Get().exists; }
  // The condition is not parsed. For each row the condition that would select it is built with
  // DefaultRepCondition and compared as text, so a row is found only if the caller's condition is
  // spelled exactly the same way.
  bool Open(const std::string& condition) override {
    auto& f = FakeDefaultRep::Get();
    f.conditions.push_back(condition);
    selected_.clear();
    for (auto& r : f.rows) {
      std::string db = r.values.databaseGuid;
      std::string expected = DefaultRepCondition(r.values.userCode, r.values.categoryGuid, db);
      if (expected == condition) selected_.push_back(r.recNo);
    }
    pos_ = 0;
    return true;
  }
  bool Eof() override { return pos_ >= selected_.size(); }
  void Next() override { ++pos_; }
  int64_t RecNo() override { return selected_.at(pos_); }
  std::string TemplateGuid() override { return Current().values.templateGuid; }
  bool Preview() override { return Current().values.preview; }
  // The row joins the shared rows but not the current selection, so it can be reached only after
  // another Open.
  void Append(const DefaultRepValues& row) override {
    auto& f = FakeDefaultRep::Get();
    f.rows.push_back({f.nextRecNo++, row});
  }
  void Edit(const std::string& templ, bool preview) override {
    Current().values.templateGuid = templ;
    Current().values.preview = preview;
  }
  void Delete() override {
    auto& rows = FakeDefaultRep::Get().rows;
    int64_t id = selected_.at(pos_);
    for (auto it = rows.begin(); it != rows.end(); ++it)
      if (it->recNo == id) {
        rows.erase(it);
        break;
      }
    // The position stays where it was and now points at the following row: deleting the first of
    // {1, 2, 3} leaves {2, 3} with 2 current. A loop that deletes must not call Next as well, or
    // it skips a row.
    selected_.erase(selected_.begin() + long(pos_));
  }
  void Close() override {}

private:
  // Looks the row up by record number every time, because an append may move the rows in memory
  // and a delete may take the row away.
  FakeDefaultRep::Row& Current() {
    for (auto& r : FakeDefaultRep::Get().rows)
      if (r.recNo == selected_.at(pos_)) return r;
    throw std::runtime_error("no current row");
  }
  std::vector<int64_t> selected_;
  size_t pos_ = 0;
};

// Host exports the entry points bind by name.
// (The real exports answer in the program: shell/reportstore/tests/hostexports_test.cpp.)
extern "C" inline int32_t FakeShowMessage(const char*, const char*) { return 6; }
extern "C" inline int32_t FakeOpenDialog(char*, uint32_t, const char*, const char*, const char*) { return 0; }
extern "C" inline void FakeWait() {}

struct StoreFixture : ::testing::Test {
  sql::test::TempDir dir;
  // Borrowed pointers, to be followed only while the reports they point to are alive.
  std::vector<report::TfrReport*> previewed, printed, designed;
  std::vector<std::string> scriptCalls, warnings, informations;
  std::vector<std::pair<std::string, int64_t>> numberCalls;
  std::vector<TemplateChoice> templateDialogs;
  std::map<std::string, intptr_t> scriptAnswers;
  bool modalPreview = false;
  // What the template dialog answers: the template chosen and whether OK was pressed.
  std::string dialogTemplate = demo::kUserTemplateGuid;
  bool dialogOk = true, dialogMakeDefault = true, dialogPreview = true;
  // The pick lists: their captions as shown, and the row chosen (-1: cancelled).
  std::vector<std::string> picks;
  int pickRow = -1;
  // Code blocks run in the shell and what they answer; barcode files placed on pages.
  std::vector<std::string> shellCalls, placedBarcodes;
  std::string shellAnswer;
  // The designer's template dialogs: what they were given, and what they answer.
  std::vector<DesignerTemplate> opened, saved;
  bool templateDialogOk = false;
  DesignerTemplate templateAnswer;

  // The XDG folders are moved into the temporary folder first, so that state and settings kept
  // there stay out of the user's own. The installation must exist before the session record points
  // at it, and the host functions are replaced once the store is installed.
  void SetUp() override {
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    demo::InstallOptions o;
    o.folder = dir / "inst";
    o.port = 7791;
    ASSERT_TRUE(demo::makeInstallation(o).ok);
    TActiveConfig& c = ActiveConfig;
    // Starts from defaults, so no field set by an earlier test carries over.
    c = TActiveConfig{};
    c.DB_PRO_PATH = dir / "inst/data/PRO/";
    c.DbFolder = dir / "inst/data/DEMO/";
    c.UserCode = "admin_long_code";
    c.SERVER_USER = "ADMIN";
    c.DB_WORK_GUID = demo::kDemoDatabaseGuid;
    c.DB_WORK_TYPE = "N";
    c.ROLE_GUID = demo::kDemoRoleGuid;
    c.ReportEnvDirty = true;
    InstallReportStore();
    InitReportCallbacks();
    SetUserDefaultRepFactory([]() -> std::unique_ptr<UserDefaultRepTable> { return std::make_unique<FakeDefaultRepTable>(); });
    FakeDefaultRep::Get() = FakeDefaultRep{};
    report::SetHostResolver([](std::string_view name) -> void* {
      using namespace report;
      if (name == "FR_Z5ShowMessage") return HostExportAddress<hostexport::FR_Z5ShowMessage>(&FakeShowMessage);
      if (name == "ShowOpenDialog") return HostExportAddress<hostexport::ShowOpenDialog>(&FakeOpenDialog);
      if (name == "StartWaitFRForm") return HostExportAddress<hostexport::StartWaitFRForm>(&FakeWait);
      if (name == "StopWaitFRForm") return HostExportAddress<hostexport::StopWaitFRForm>(&FakeWait);
      return nullptr;
    });
    ReportStoreHost& h = StoreHost();
    h.ShowPreview = [this](report::TfrReport& r) -> QWidget* {
      previewed.push_back(&r);
      return new QWidget;
    };
    h.Print = [this](report::TfrReport& r) { printed.push_back(&r); };
    h.Design = [this](report::TfrReport& r) { designed.push_back(&r); };
    h.SelectReportTemplate = [this](TemplateChoice& c) {
      // Recorded before the answer is written, so tests see what the dialog was given. The
      // template changes only on OK, while the two flags are written on cancel as well.
      templateDialogs.push_back(c);
      if (dialogOk) c.templateGuid = *base::Guid::parse(dialogTemplate);
      c.makeDefault = dialogMakeDefault;
      c.preview = dialogPreview;
      return dialogOk;
    };
    h.CallScript = [this](const std::string& name) {
      scriptCalls.push_back(name);
      auto it = scriptAnswers.find(name);
      return it == scriptAnswers.end() ? intptr_t(0) : it->second;
    };
    h.CallScriptWithNumber = [this](const std::string& name, int64_t n) {
      numberCalls.emplace_back(name, n);
      return intptr_t(0);
    };
    h.Warning = [this](const std::string&, const std::string& text) { warnings.push_back(text); };
    h.Information = [this](const std::string&, const std::string& text) { informations.push_back(text); };
    h.ModalPreviewShown = [this] { return modalPreview; };
    h.PickRow = [this](data::DataSet& rows, const PickList& list) {
      picks.push_back(list.caption);
      if (pickRow < 0) return false;
      rows.First();
      rows.MoveBy(pickRow);
      return true;
    };
    h.RunShellFunction = [this](const std::string& block) {
      shellCalls.push_back(block);
      return shellAnswer;
    };
    h.PlaceBarcodes = [this](const std::string& file, report::TfrPreparedPages&) { placedBarcodes.push_back(file); };
    h.OpenTemplate = [this](DesignerTemplate& t) {
      opened.push_back(t);
      if (templateDialogOk) t = templateAnswer;
      return templateDialogOk;
    };
    h.SaveTemplate = [this](DesignerTemplate& t) {
      saved.push_back(t);
      // The comma keeps both assignments under the if. Unlike OpenTemplate, which replaces the
      // whole record, only the id and name are taken over and the rest stays as the caller passed
      // it.
      if (templateDialogOk) t.id = templateAnswer.id, t.name = templateAnswer.name;
      return templateDialogOk;
    };
  }
  // The host functions capture this fixture, so they have to be dropped before it is destroyed.
  // The environment, the resolver, the factory and the session record are global and are reset for
  // the next test.
  void TearDown() override {
    DoneReportCallbacks();
    ResetReportEnvironment();
    ZDAEnvironment() = TzalEnvironment{};
    UnbindHostServices();
    report::SetHostResolver(nullptr);
    SetUserDefaultRepFactory(nullptr);
    ResetStoreHost();
    ActiveConfig = TActiveConfig{};
  }
};

}  // namespace zorv::test
