// The enterprise card against the real server of a demo installation: a new enterprise from the
// server part's reference archive, registered with its label copy; the rules of the register; a
// registration cut off part way, completed by the next card.
#include "shell/admin/tests/adminfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "platform/archive/acecalls.h"
#include "platform/base/guid.h"
#include "shell/admin/fEnterprise.h"
#include "shell/core/ExternalDlls.h"
#include "shell/admin/adminutil.h"
#include "shell/core/QtText.h"
#include "shell/core/StoredProc.h"
#include "shell/database/ZrvServerDLL.h"
#include "shell/database/labelinfo.h"


namespace zorv {
namespace {

class EnterpriseCard : public testing::AdminTest {
protected:
  // Fills both paths with a new folder below the installation's data and the name, clicks
  // "Создать" and answers the single message it must give; nothing may be unpacked there.
  void ExpectRefusal(TfrmEnterprise& card, const std::string& subFolder, const std::string& name,
                     const std::string& message) {
    boxes.clear();
    const std::string folder = inst / ("data/" + subFolder + "/");
    std::filesystem::create_directories(folder);
    card.les1->setText(Q(folder));
    card.le1->setText(Q(folder));
    card.le3->setText(Q(name));
    QTest::mouseClick(card.Button1, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u) << U(message);
    EXPECT_EQ(boxes[0].text, Shown(message));
    EXPECT_FALSE(base::fileExists(folder + "zorv5.dbc"));
  }
};

TEST_F(EnterpriseCard, CreatesAWorkingEnterpriseFromTheReferenceArchive) {
  TfrmEnterprise card("");
  ASSERT_TRUE(card.Prepare(0)) << U(ErrorLog());
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
  // The type list of the working bases: the type with its industry setting.
  ASSERT_EQ(card.ShownEntries().size(), 1u);
  EXPECT_EQ(card.ShownEntries()[0].text, W("Торговое предприятие (Торговля)"));
  EXPECT_EQ(card.ShownEntries()[0].record.Items[10], demo::kWorkArchive);

  const std::string folder = inst / "data/SHOP/";
  card.les1->setText(Q(folder));
  card.le1->setText(Q(folder));
  card.le3->setText(Q(W("Магазин")));
  card.le4->setText("first shop");
  QTest::mouseClick(card.Button1, Qt::LeftButton);

  // Asked to create the folder, asked to go on, told it is done.
  ASSERT_EQ(boxes.size(), 3u) << U(ErrorLog());
  EXPECT_NE(boxes[0].text.find(W("Создать папку?")), std::string::npos);
  EXPECT_EQ(boxes[1].text.rfind(Shown(W("Все готово для создания предприятия``Магазин!")), 0), 0u);
  EXPECT_EQ(boxes[2].text.rfind(Shown(W("Создано предприятие``Магазин!")), 0), 0u) << U(boxes[2].text);
  EXPECT_EQ(card.result(), QDialog::Accepted);

  // Unpacked, marked for the first start, registered with the next code and a free number.
  for (const char* f : {"zorv5.dbc", "goods.dbf", "ver.ver", "New.New", "First.First", "Two.Two"})
    EXPECT_TRUE(base::fileExists(folder + f)) << f;
  EXPECT_FALSE(base::fileExists(folder + TfrmEnterprise::kUnfinishedMark)) << "finished";
  auto row = RegisterRow(W("Магазин"));
  ASSERT_FALSE(row.empty());
  EXPECT_TRUE(base::isGuidText(row["LBL_GUID"]));
  EXPECT_EQ(row["PARENT_ID"], "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(row["LBL_CODE"], "000001");
  EXPECT_EQ(row["LBL_ID"], "0");
  EXPECT_EQ(row["LBL_PATH"], folder);
  EXPECT_EQ(row["LBL_ACTIVE"], "T");
  EXPECT_EQ(row["LBL_TYPE"], "N");
  EXPECT_EQ(row["LBL_ETYPE"], "1");
  EXPECT_EQ(row["LBL_REM"], "first shop");

  // The label copy holds the register row, field by field.
  const std::string guid = row["LBL_GUID"];
  LabelInfoPairs expected{{"LBL_GUID", guid},          {"PARENT_ID", row["PARENT_ID"]}, {"LBL_CODE", "000001"},
                          {"LBL_ID", "0"},             {"LBL_PATH", folder},            {"LBL_SRVPTH", folder},
                          {"LBL_ACTIVE", "1"},         {"LBL_ETYPE", "1"},              {"LBL_TYPE", "N"},
                          {"CARD_ID", "1"},            {"LBL_NAME", W("Магазин")},      {"LBL_TUNE", row["LBL_TUNE"]},
                          {"LBL_REM", "first shop"}};
  EXPECT_EQ(base::readFile(folder + "LabelInfo.dat"), BuildLabelInfo(expected));

  // The server made the enterprise's administrator role.
  bool role = false;
  for (auto& r : Rows(ServerPart() + "roles.dbf")) role = role || r["ID_LABEL"] == guid;
  EXPECT_TRUE(role);

  // A second card refuses the same name and a folder that holds a database already.
  boxes.clear();
  TfrmEnterprise again("");
  ASSERT_TRUE(again.Prepare(0));
  again.les1->setText(Q(folder));
  again.le1->setText(Q(folder));
  again.le3->setText(Q(W("Магазин2")));
  QTest::mouseClick(again.Button1, Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(W("уже содержит базу данных")), std::string::npos) << U(boxes[0].text);
}

TEST_F(EnterpriseCard, PathAndNameChecksStopTheClickWithTheirMessage) {
  TfrmEnterprise card("");
  ASSERT_TRUE(card.Prepare(0));
  const std::string good = inst / "data/X/";
  struct Case {
    std::string local, network, name, message;
  } cases[] = {
      {"", good, "A", W("Не указан локальный путь.")},
      {good, " \\/. ", "A", W("Не указан сетевой путь.")},
      {good, "relative/x", "A", W("В сетевом пути указан относительный путь, нужно указывать полный.")},
      {"C:name", good, "A", W("В локальном пути указан относительный путь, нужно указывать полный.")},
      {good + W("Склад/"), good, "A", W("В локальном пути используються русские буквы.``В данной версии не поддерживается.")},
      {inst / "data/DEMO/", inst / "data/DEMO/", W("Демо-Торг"),
       W("Предприятие не будет создано.``Каталог '") + inst / "data/DEMO/" + W("' уже содержит базу данных ЗОРВ-5.")},
      // A folder the server would not open: refused before it is made or registered.
      {inst / "outside/X/", inst / "outside/X/", "A",
       W("Предприятие не будет создано.``Локальный путь '") + inst / "outside/X/" +
           W("' недоступен серверу: база должна располагаться в папке '") + base::withTrailingSeparator(inst / "data") +
           "'."},
  };
  for (const Case& c : cases) {
    boxes.clear();
    card.les1->setText(Q(c.local));
    card.le1->setText(Q(c.network));
    card.le3->setText(Q(c.name));
    QTest::mouseClick(card.Button1, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u) << U(c.message);
    EXPECT_EQ(boxes[0].text, Shown(c.message));
  }
  EXPECT_FALSE(base::folderExists(inst / "outside"));
  // A name already registered is refused before anything is unpacked, and before a missing folder
  // is offered or made for it.
  const std::string taken =
      W("Предприятие не будет создано.``База c именем 'Демо-Торг' уже заведена в картотеке предприятий.");
  ExpectRefusal(card, "FRESH", W("Демо-Торг"), taken);
  boxes.clear();
  card.les1->setText(Q(inst / "data/UNMADE/"));
  card.le1->setText(Q(inst / "data/UNMADE/"));
  card.le3->setText(Q(W("Демо-Торг")));
  QTest::mouseClick(card.Button1, Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Shown(taken));
  EXPECT_FALSE(base::folderExists(inst / "data/UNMADE"));
}

// The desktop program's card: the types alone, each type's industry settings in their own list.
class ProgramEnterpriseCard : public EnterpriseCard {
protected:
  void SetUp() override {
    EnterpriseCard::SetUp();
    TfrmEnterprise::SeparateSetupList = true;
    // Three types: one with working and demo settings, one with a working setting only, one without.
    ASSERT_TRUE(demo::writeDbf(ServerPart() + "enttype.dbf", {{"ID", 'C', 10}, {"LBL_TYPE", 'C', 1}, {"NAME", 'C', 60}},
                               {{"1", "N", W("Торговое предприятие")}, {"2", "1", W("Опт")}, {"3", "X", W("Цех")}}));
  }
  void TearDown() override {
    TfrmEnterprise::SeparateSetupList = false;
    EnterpriseCard::TearDown();
  }
  static std::vector<std::string> Items(const QComboBox* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(FromQ(list->itemText(i)));
    return items;
  }
};

TEST_F(ProgramEnterpriseCard, TheSetupListFollowsTheTypeAndTheDemoChoice) {
  TfrmEnterprise card("");
  ASSERT_TRUE(card.Prepare(0)) << U(ErrorLog());
  ASSERT_NE(card.cbBranchTune, nullptr);
  EXPECT_EQ(Items(card.le2), (std::vector<std::string>{W("Торговое предприятие"), W("Опт"), W("Цех")}));
  struct Case {
    QRadioButton* radio;
    int type;
    std::vector<std::string> shown;
    const char* file;  // of the selected entry; null for an empty list
  } cases[] = {
      {card.rb1, 0, {W("Торговля")}, demo::kWorkArchive},
      {card.rb2, 0, {W("Торговля")}, demo::kDemoArchive},
      {card.rb2, 1, {}, nullptr},
      {card.rb1, 1, {W("Торговля")}, "Оптовая и розничная"},
      {card.rb1, 2, {}, nullptr},
  };
  for (const Case& c : cases) {
    QTest::mouseClick(c.radio, Qt::LeftButton);
    card.le2->setCurrentIndex(c.type);
    EXPECT_EQ(Items(card.cbBranchTune), c.shown) << c.type;
    EXPECT_EQ(card.cbBranchTune->isEnabled(), c.file != nullptr) << "disabled when empty";
    ASSERT_EQ(card.SetupEntries().size(), c.shown.size());
    if (!c.file) continue;
    EXPECT_EQ(card.cbBranchTune->currentIndex(), 0);
    EXPECT_EQ(card.SetupEntries()[0].File, W(c.file));
    EXPECT_EQ(card.SetupEntries()[0].GUIDTUNE.size(), 38u);
  }

  // A type without a setting cannot be created.
  ExpectRefusal(card, "WORKSHOP", W("Цех"),
                W("Не установлено соответствие между типом предприятия и отраслевой настройкой.``"
                  "Данное предприятие подключено не будет."));
}

TEST_F(ProgramEnterpriseCard, ADemoEnterpriseUnpacksTheSetupChosenInItsList) {
  TfrmEnterprise card("");
  ASSERT_TRUE(card.Prepare(0)) << U(ErrorLog());
  QTest::mouseClick(card.rb2, Qt::LeftButton);
  const std::string folder = inst / "data/DEMO2/";
  card.les1->setText(Q(folder));
  card.le1->setText(Q(folder));
  QTest::mouseClick(card.Button1, Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 3u) << U(ErrorLog());
  EXPECT_EQ(card.result(), QDialog::Accepted);
  // The demo archive holds goods; the working one none.
  auto goods = Rows(folder + "goods.dbf");
  EXPECT_EQ(goods.size(), 2u);
  auto row = RegisterRow(FromQ(card.le3->text()));
  EXPECT_EQ(row["LBL_TUNE"], card.SetupEntries()[0].GUIDTUNE);
}

// A desktop that ends part way through a registration: the next card at the same paths completes
// it, through the server's own procedures; a completed one is refused as before. The cut is made by
// hiding the server part's procedures for the first card, which leaves what a killed desktop leaves.
class CutOffRegistration : public EnterpriseCard {
protected:
  // Hides procedures of the server part (their calls then fail) until `Bring` puts them back.
  void Hide(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const std::string file = ServerPart() + "procedures/" + name + ".prg";
      std::filesystem::rename(file, file + ".away");
      hidden_.push_back(file);
    }
  }
  void Bring() {
    for (const std::string& file : hidden_) std::filesystem::rename(file + ".away", file);
    hidden_.clear();
  }
  void TearDown() override {
    Bring();
    EnterpriseCard::TearDown();
  }
  // The card as the login opens it for ADMIN (or, without a user, the workplace tree): one run of
  // "Создать" on the folder by the radio; the messages it gave.
  std::vector<std::string> RunCard(const std::string& folder, const std::string& name, int radio,
                                   const std::string& user = "ADMIN") {
    boxes.clear();
    TfrmEnterprise card(user);
    EXPECT_TRUE(card.Prepare(0)) << U(ErrorLog());
    if (radio == 3) card.rb3->click();
    card.les1->setText(Q(folder));
    card.le1->setText(Q(folder));
    if (radio != 3) card.le3->setText(Q(name));
    card.Button1Click();
    std::vector<std::string> shown;
    for (const auto& b : boxes) shown.push_back(b.text);
    boxes.clear();
    return shown;
  }
  std::vector<std::string> RowsAt(const std::string& folder) {
    std::vector<std::string> guids;
    for (auto& row : Rows(ServerPart() + "label.dbf"))
      if (row["LBL_PATH"] == folder) guids.push_back(row["LBL_GUID"]);
    return guids;
  }
  std::vector<std::string> RolesOf(const std::string& guid) {
    std::vector<std::string> ids;
    for (auto& r : Rows(ServerPart() + "roles.dbf"))
      if (r["ID_LABEL"] == guid) ids.push_back(r["ID"]);
    return ids;
  }
  size_t LinksOf(const std::string& user, const std::string& role) {
    size_t n = 0;
    for (auto& r : Rows(ServerPart() + "userroles.dbf")) n += r["ID_USER"] == user && r["ID_ROLE"] == role;
    return n;
  }
  // The enterprises the login offers the logged-in administrator (sp\getuserroles on the server).
  std::vector<std::string> OfferedAtLogin() {
    TZorvServerDLL sp;
    sp.SetZorvConnection(&DM->ZrvCnnPro);
    sp.SetProcName("sp\\getuserroles");
    sp.ProcParams = {
        {"cUser", TParamType::ptInput, data::FieldType::String, data::Value(DM->ZrvCnnPro.UserGuid)},
        {"cRetVal", TParamType::ptInputOutput, data::FieldType::String, data::Value(std::string("x"))}};
    TZorvTable* table = nullptr;
    EXPECT_TRUE(sp.ExecuteSPR(table)) << U(sp.ErrorText);
    std::unique_ptr<TZorvTable> roles(table);
    std::vector<std::string> enterprises;
    for (roles && (roles->First(), true); roles && !roles->Eof(); roles->Next())
      if (base::trimmed(roles->FieldByName("ID_PARENT").AsString()) == "0")
        enterprises.push_back(base::trimmed(roles->FieldByName("ID").AsString()));
    return enterprises;
  }
  bool Offered(const std::string& guid) {
    auto all = OfferedAtLogin();
    return std::find(all.begin(), all.end(), guid) != all.end();
  }
  std::string Mark(const std::string& folder) const { return folder + TfrmEnterprise::kUnfinishedMark; }
  // The rows of a role in an enterprise's rights.
  size_t RightsOf(const std::string& folder, const std::string& role) {
    size_t n = 0;
    for (auto& r : Rows(folder + "rolesright.dbf")) n += r["ID_ROLES"] == role;
    return n;
  }

  std::vector<std::string> hidden_;
};

TEST_F(CutOffRegistration, ARowLeftWithoutItsRolesIsCompletedByTheNextCard) {
  const std::string admin = DM->ZrvCnnPro.UserGuid;
  ASSERT_FALSE(admin.empty());
  // The next card creates a working base again, or connects the folder.
  for (int radio : {1, 3}) {
    SCOPED_TRACE(radio);
    const std::string folder = inst / ("data/CUT" + std::to_string(radio) + "/");
    const std::string name = W("Прерванное ") + std::to_string(radio);
    // Registered, then cut off before SP\crnewent (its undo could not run either).
    Hide({"crnewent", "deleteent"});
    auto shown = RunCard(folder, name, 1);
    Bring();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), Shown(W("Создание предприятия завершено с ошибками.")));
    auto guids = RowsAt(folder);
    ASSERT_EQ(guids.size(), 1u);
    const std::string guid = guids[0];
    EXPECT_TRUE(RolesOf(guid).empty());
    EXPECT_TRUE(base::fileExists(Mark(folder)));
    EXPECT_FALSE(Offered(guid));

    shown = RunCard(folder, W("Другое имя"), radio);
    ASSERT_EQ(shown.size(), 1u) << U(ErrorLog());
    EXPECT_EQ(shown[0].rfind(Shown(W("Создано предприятие``") + name + "!"), 0), 0u) << U(shown[0]);
    EXPECT_EQ(RowsAt(folder), guids) << "the same row, no second one";
    auto roles = RolesOf(guid);
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_EQ(LinksOf(admin, roles[0]), 1u);
    EXPECT_TRUE(Offered(guid)) << "offered at log-in";
    EXPECT_FALSE(base::fileExists(Mark(folder)));
    EXPECT_EQ(ReadLabelInfoDat("LBL_GUID", folder + "LabelInfo.dat"), guid);

    // Completed: refused with the card's message, nothing added.
    shown = RunCard(folder, W("Третье"), radio);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Shown(radio == 3 ? W("Предприятие не будет создано.``Предприятие, расположенное по указанному "
                                             "пути уже заведено в картотеке предприятий.")
                                         : W("Предприятие не будет создано.``Каталог '") + folder +
                                               W("' уже содержит базу данных ЗОРВ-5.")));
    EXPECT_EQ(RowsAt(folder), guids);
    EXPECT_EQ(RolesOf(guid), roles);
  }
}

// Cut off after SP\crnewent, before the links: the folder's mark makes the next card run the
// procedure and the links again, which adds neither a second role nor a second link.
TEST_F(CutOffRegistration, TheStepsAfterTheProcedureRunAgainWithoutDuplicates) {
  const std::string folder = inst / "data/TWICE/";
  // From the workplace tree: no user for the card to link; the procedure links the administrator.
  RunCard(folder, W("Дважды"), 1, "");
  const auto guids = RowsAt(folder);
  ASSERT_EQ(guids.size(), 1u) << U(ErrorLog());
  const auto roles = RolesOf(guids[0]);
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(LinksOf(DM->ZrvCnnPro.UserGuid, roles[0]), 1u);
  EXPECT_TRUE(Offered(guids[0]));
  const size_t rights = RightsOf(folder, roles[0]);
  EXPECT_GT(rights, 0u);
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(base::writeFileAtomic(Mark(folder), ""));
    auto shown = RunCard(folder, W("Дважды"), 1);
    ASSERT_EQ(shown.size(), 1u) << U(ErrorLog());
    EXPECT_EQ(shown[0].rfind(Shown(W("Создано предприятие``Дважды!")), 0), 0u) << U(shown[0]);
    EXPECT_EQ(RolesOf(guids[0]), roles);
    EXPECT_EQ(LinksOf(DM->ZrvCnnPro.UserGuid, roles[0]), 1u);
    EXPECT_EQ(RightsOf(folder, roles[0]), rights);
    EXPECT_TRUE(Offered(guids[0]));
  }
  // The procedure itself, twice more: still the one role.
  for (int run = 0; run < 2; ++run) {
    std::vector<data::Value> v{data::Value(true),         data::Value(guids[0]),      data::Value(std::string()),
                               data::Value(true),         data::Value(false),         data::Value(int64_t(0)),
                               data::Value(int64_t(0)),   data::Value(std::string()), data::Value(int64_t(1)),
                               data::Value(std::string("x"))};
    ASSERT_TRUE(CallServerProc("SP\\crnewent", true, v, 9));
    EXPECT_EQ(OutInt(v[8]), 0);
  }
  EXPECT_EQ(RolesOf(guids[0]), roles);
  EXPECT_EQ(LinksOf(DM->ZrvCnnPro.UserGuid, roles[0]), 1u);
}

// Cut off after unpacking, before the row: the folder holds a database and the mark, the register
// nothing; the next card unpacks again and registers it once.
TEST_F(CutOffRegistration, AnUnpackedFolderWithoutItsRowIsUnpackedAndRegisteredAgain) {
  const std::string folder = inst / "data/UNPACKED/";
  Hide({"crnewent"});
  auto shown = RunCard(folder, W("Распакованное"), 1);
  Bring();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), Shown(W("Создание предприятия завершено с ошибками.")));
  EXPECT_TRUE(RowsAt(folder).empty());
  EXPECT_TRUE(base::fileExists(folder + "zorv5.dbc"));
  EXPECT_TRUE(base::fileExists(Mark(folder)));

  shown = RunCard(folder, W("Распакованное"), 1);
  ASSERT_EQ(shown.size(), 2u) << U(ErrorLog());
  EXPECT_EQ(shown[1].rfind(Shown(W("Создано предприятие``Распакованное!")), 0), 0u) << U(shown[1]);
  const auto guids = RowsAt(folder);
  ASSERT_EQ(guids.size(), 1u);
  EXPECT_EQ(RolesOf(guids[0]).size(), 1u);
  EXPECT_TRUE(Offered(guids[0]));
  EXPECT_FALSE(base::fileExists(Mark(folder)));
}

// A new enterprise as its users meet it: made by the card from the log-in (for ADMIN) or from the
// workplace tree (no user), working or demonstration, the log-in offers it to the administrator, and
// the server gives its role the workplace tree of the enterprise it opens, with the demo's tasks.
class NewEnterprise : public CutOffRegistration {
protected:
  // The captions of the role's workplace tree, as the log-in reads it over a work connection.
  std::vector<std::string> TreeOf(const std::string& guid, const std::string& folder, const std::string& role) {
    TZrvConnection work;
    work.DataBaseType = TDataBaseType::dbtWork;
    std::vector<std::string> captions;
    EXPECT_TRUE(Connect(work, "ADMIN", adminPassword)) << U(work.ErrMessage());
    EXPECT_TRUE(work.zs_OpenDataBase(guid, folder)) << U(work.ErrMessage());
    std::string path;
    if (work.zs_GetUserTree(role, path)) {
      TZorvTable tree;
      EXPECT_TRUE(tree.SaveAndOpenTmpFile(path, "treestct")) << path;
      for (tree.First(); tree.Active() && !tree.Eof(); tree.Next())
        captions.push_back(base::trimmed(tree.FieldByName("CAPTION").AsString()));
      tree.Close();
    }
    Disconnect(work);
    std::sort(captions.begin(), captions.end());
    return captions;
  }
};

TEST_F(NewEnterprise, IsOfferedAtLogInAndItsRoleHasTheWorkplaceTree) {
  const std::string admin = DM->ZrvCnnPro.UserGuid;
  const std::vector<std::string> demoTree = TreeOf(demo::kDemoDatabaseGuid, inst / "data/DEMO/", demo::kDemoRoleGuid);
  ASSERT_FALSE(demoTree.empty());
  struct Case {
    const char* folder;
    const char* user;
    int radio;
  } cases[] = {{"LOGIN", "ADMIN", 1}, {"TREE", "", 1}, {"DEMOCOPY", "ADMIN", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = inst / ("data/" + std::string(c.folder) + "/");
    boxes.clear();
    TfrmEnterprise card(c.user);
    ASSERT_TRUE(card.Prepare(0)) << U(ErrorLog());
    if (c.radio == 2) card.rb2->click();
    card.les1->setText(Q(folder));
    card.le1->setText(Q(folder));
    card.le3->setText(Q(c.folder));
    card.Button1Click();
    EXPECT_EQ(card.result(), QDialog::Accepted) << U(ErrorLog());
    const auto guids = RowsAt(folder);
    ASSERT_EQ(guids.size(), 1u);
    const auto roles = RolesOf(guids[0]);
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_TRUE(Offered(guids[0]));
    EXPECT_EQ(LinksOf(admin, roles[0]), 1u);
    // The administrator role of the new enterprise sees what the demo's administrator sees.
    EXPECT_EQ(TreeOf(guids[0], folder, roles[0]), demoTree);
    // The company's tables its tasks open, and its own procedures.
    for (const char* f : {"units.dbf", "stores.dbf", "stock.dbf", "procedures/postinvoice.prg"})
      EXPECT_TRUE(base::fileExists(folder + f)) << f;
  }
}

TEST(IndustrySettings, LinesSplitAtTabsWithQuotedValuesKept) {
  auto rows = ParseBranchTune("{G1}\tN\t0\tTrade\twork.ace\t0\t1\r\n\r\n  {G2}\tN\t1\t\"A\tB\"\tdemo.ace\r\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].GUIDTUNE, "{G1}");
  EXPECT_EQ(rows[0].FILE, "work.ace");
  EXPECT_EQ(rows[0].ISBUY, 1);
  EXPECT_EQ(rows[1].GUIDTUNE, "{G2}");
  EXPECT_EQ(rows[1].ISDEMO, 1);
  EXPECT_EQ(rows[1].TYPENAME, "A\tB");
  EXPECT_EQ(rows[1].FILE, "demo.ace");
}

}  // namespace
}  // namespace zorv
