// The enterprise card against the real server of a demo installation: a new enterprise from the
// server part's reference archive, registered with its label copy; the rules of the register; a
// registration cut off part way, completed by the next card.
#include "shell/admin/tests/adminfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <fcntl.h>
#include <csignal>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <functional>
#include <latch>
#include <thread>
#include <utility>

#include "platform/archive/acecalls.h"
#include "platform/base/guid.h"
#include "shell/admin/fEnterprise.h"
#include "shell/admin/fExtractEnterprise.h"
#include "shell/admin/registerfolder.h"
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
      {good, good, "A \"B\" 'C'",
       W("Предприятие не будет создано.``Название предприятия не может содержать одновременно двойные и одинарные "
         "кавычки.")},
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
// An installation in a folder with Russian letters, as users have them: the card makes an
// enterprise in its data folder; only the enterprise's own folders may not hold them.
class CyrillicInstallation : public EnterpriseCard {
protected:
  std::string InstallationFolder() const override { return inst / "Демо"; }
};

TEST_F(CyrillicInstallation, TheCardMakesAnEnterpriseInsideItsDataFolder) {
  TfrmEnterprise card("");
  ASSERT_TRUE(card.Prepare(0)) << U(ErrorLog());
  const std::string russian = W(inst / "Демо/data/Склад/");
  card.les1->setText(Q(russian));
  card.le1->setText(Q(russian));
  card.le3->setText(Q(W("Склад")));
  QTest::mouseClick(card.Button1, Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Shown(W("В локальном пути используються русские буквы.``В данной версии не поддерживается.")));

  boxes.clear();
  const std::string folder = W(inst / "Демо/data/SHOP/");
  card.les1->setText(Q(folder));
  card.le1->setText(Q(folder));
  card.le3->setText(Q(W("Магазин")));
  QTest::mouseClick(card.Button1, Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 3u) << U(ErrorLog());
  EXPECT_EQ(boxes[2].text.rfind(Shown(W("Создано предприятие``Магазин!")), 0), 0u) << U(boxes[2].text);
  EXPECT_TRUE(base::fileExists(inst / "Демо/data/SHOP/zorv5.dbc"));
  EXPECT_EQ(RegisterRow(W("Магазин"))["LBL_PATH"], folder);
}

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
  // A registration cut off before SP\crnewent (its undo could not run either); its GUID, empty
  // when it did not leave one row.
  std::string LeaveCutOff(const std::string& folder, const std::string& name) {
    Hide({"crnewent", "deleteent"});
    RunCard(folder, name, 1);
    Bring();
    const auto guids = RowsAt(folder);
    return guids.size() == 1 ? guids[0] : std::string();
  }
  static std::string AlreadyHolds(const std::string& folder) {
    return Shown(W("Предприятие не будет создано.``Каталог '") + folder + W("' уже содержит базу данных ЗОРВ-5."));
  }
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

// What a desktop killed in the unpacking leaves: the archive's staging folder beside the files and
// the folder's mark. The next card clears the staging folder, and only that, and goes on.
class KilledUnpack : public CutOffRegistration {
protected:
  // What a killed unpacking leaves in `folder`: the mark and a staging folder holding half a
  // database; its path.
  std::string LeaveKilledUnpack(const std::string& folder) {
    const std::string staging = folder + base::Guid::create().text() + ".is_tmp/";
    std::filesystem::create_directories(staging + "new/procedures");
    std::filesystem::create_directories(staging + "old");
    EXPECT_TRUE(base::writeFileAtomic(staging + "new/zorv5.dbc", "half"));
    EXPECT_TRUE(base::writeFileAtomic(Mark(folder), ""));
    return staging;
  }
  // Keeps `dir`'s entries from being removed (root may remove anything a mode forbids, but not what
  // is immutable); false when this file system allows neither.
  static bool Pin(const std::string& dir, bool on) {
    if (::geteuid() != 0) return ::chmod(dir.c_str(), on ? 0500 : 0700) == 0;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }
};

TEST_F(KilledUnpack, TheStagingFolderIsClearedAndTheEnterpriseMade) {
  const std::string folder = inst / "data/KILLED/";
  std::filesystem::create_directories(folder);
  const std::string staging = LeaveKilledUnpack(folder);
  // The user's own things that only look like it stay: a file of that name, other names, a link.
  const std::string elsewhere = inst / "mine/";
  std::filesystem::create_directories(elsewhere);
  ASSERT_TRUE(base::writeFileAtomic(elsewhere + "keep.txt", "mine"));
  const std::string g = base::Guid::create().text();
  const std::vector<std::string> kept{g + ".is_tmp.bak/", "{NOT-A-GUID}.is_tmp/", "x" + g + ".is_tmp/", "notes.is_tmp/"};
  for (const auto& name : kept) std::filesystem::create_directories(folder + name);
  ASSERT_TRUE(base::writeFileAtomic(folder + base::Guid::create().text() + ".is_tmp", "a file"));
  const std::string link = folder + base::Guid::create().text() + ".is_tmp";
  std::filesystem::create_directory_symlink(elsewhere, link);

  auto shown = RunCard(folder, W("После сбоя"), 1);
  ASSERT_EQ(shown.size(), 2u) << U(ErrorLog());
  EXPECT_EQ(shown[1].rfind(Shown(W("Создано предприятие``После сбоя!")), 0), 0u) << U(shown[1]);
  EXPECT_FALSE(std::filesystem::exists(staging));
  for (const auto& name : kept) EXPECT_TRUE(base::folderExists(folder + name)) << name;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(base::readFile(elsewhere + "keep.txt"), "mine");
  const auto guids = RowsAt(folder);
  ASSERT_EQ(guids.size(), 1u);
  EXPECT_EQ(RolesOf(guids[0]).size(), 1u);
  EXPECT_FALSE(base::fileExists(Mark(folder)));
  EXPECT_EQ(base::readFile(folder + "zorv5.dbc")->substr(0, 4) == "half", false);
}

TEST_F(KilledUnpack, AStagingFolderThatCannotBeRemovedIsNamedAndNothingIsMade) {
  const std::string folder = inst / "data/PINNED/";
  std::filesystem::create_directories(folder);
  const std::string staging = LeaveKilledUnpack(folder);
  if (!Pin(staging + "new", true)) GTEST_SKIP() << "this file system keeps nothing from its owner";
  auto shown = RunCard(folder, W("Закреплённое"), 1);
  Pin(staging + "new", false);
  ASSERT_FALSE(shown.empty()) << U(ErrorLog());
  std::string leftover = staging;
  leftover.pop_back();
  EXPECT_EQ(shown.back(), Shown(W("Предприятие не будет создано.``Не удалось удалить папку '") + leftover +
                                W("', оставшуюся от прерванной распаковки базы.``Удалите её и повторите попытку.")));
  EXPECT_TRUE(RowsAt(folder).empty());
  EXPECT_FALSE(base::fileExists(folder + "zorv5.dbc"));
  EXPECT_TRUE(base::fileExists(Mark(folder))) << "still cut off";

  // Once it can go, the next card goes on.
  shown = RunCard(folder, W("Закреплённое"), 1);
  ASSERT_EQ(shown.size(), 2u) << U(ErrorLog());
  EXPECT_FALSE(std::filesystem::exists(staging));
  EXPECT_EQ(RowsAt(folder).size(), 1u);
}

// Two desktops at one folder: the second card's click comes while the first holds its turn (from
// inside the first one's unpacking, or its completion after SP\crnewent); it is told, and the
// folder gets one row, one role, one link and one set of rights.
class TwoDesktops : public CutOffRegistration {
protected:
  static inline std::function<void()> inside;  // run once, from inside the first card's work
  static void RunInside() {
    if (auto f = std::exchange(inside, nullptr)) f();
  }
  static int32_t ExtractAfter(int32_t a, intptr_t owner, const char* archive, const char* password, const char* names,
                              const char* exclude, const char* target, archive::AceProgressFn progress,
                              archive::AceConfirmFn confirm, int32_t b) {
    RunInside();
    return ::CallACEExtract(a, owner, archive, password, names, exclude, target, progress, confirm, b);
  }
  static int32_t InitAfter(const char*, const char*, const char*, const char*, const char*, const char*, const char*,
                           const char*, const char*, const char*, const char*, const char*, ui::WindowId, int32_t) {
    RunInside();
    return 1;
  }
  void TearDown() override {
    inside = nullptr;
    Ext.InitDatabases = nullptr;
    CutOffRegistration::TearDown();
  }
  // The second desktop's card: one click at the folder; the messages it gave.
  std::vector<std::string> SecondCard(const std::string& folder, const std::string& name) {
    const size_t before = boxes.size();
    TfrmEnterprise card("ADMIN");
    EXPECT_TRUE(card.Prepare(0));
    card.les1->setText(Q(folder));
    card.le1->setText(Q(folder));
    card.le3->setText(Q(name));
    card.Button1Click();
    return ShownSince(before);
  }
  // The messages given since the `before`th.
  std::vector<std::string> ShownSince(size_t before) const {
    std::vector<std::string> shown;
    for (size_t i = before; i < boxes.size(); ++i) shown.push_back(boxes[i].text);
    return shown;
  }
  void ExpectOneOfEach(const std::string& folder) {
    const auto guids = RowsAt(folder);
    ASSERT_EQ(guids.size(), 1u);
    const auto roles = RolesOf(guids[0]);
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_EQ(LinksOf(DM->ZrvCnnPro.UserGuid, roles[0]), 1u);
    std::string own;  // the database's own administrator role, whose rights the new role gets
    for (auto& r : Rows(folder + "roles.dbf"))
      if (r["ROLENAME"] == "Admin") own = r["ID"];
    ASSERT_FALSE(own.empty());
    EXPECT_GT(RightsOf(folder, own), 0u);
    EXPECT_EQ(RightsOf(folder, roles[0]), RightsOf(folder, own));
    EXPECT_FALSE(base::fileExists(Mark(folder)));
  }
  std::string Busy(const std::string& folder) const {
    return Shown(W("Предприятие не будет создано.``Предприятие в папке '") + folder +
                 W("' сейчас создаётся с другого рабочего места.``Повторите попытку позже."));
  }
};

TEST_F(TwoDesktops, TheSecondCardIsToldWhileTheFirstUnpacks) {
  const std::string folder = inst / "data/BOTH/";
  std::filesystem::create_directories(folder);
  Ext.CallACEExtract = &ExtractAfter;
  std::vector<std::string> second;
  inside = [&] { second = SecondCard(folder, W("Второе")); };
  auto first = RunCard(folder, W("Первое"), 1);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.back(), Busy(folder));
  ASSERT_FALSE(first.empty()) << U(ErrorLog());
  EXPECT_EQ(first.back().rfind(Shown(W("Создано предприятие``Первое!")), 0), 0u) << U(first.back());
  ExpectOneOfEach(folder);
  // Its turn over, the folder is the first one's: the second card is refused as any card is.
  Ext.CallACEExtract = &::CallACEExtract;
  second = SecondCard(folder, W("Второе"));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0], AlreadyHolds(folder));
  ExpectOneOfEach(folder);
}

TEST_F(TwoDesktops, TheSecondCardIsToldWhileTheFirstCompletesACutOffRegistration) {
  const std::string folder = inst / "data/CUTBOTH/";
  ASSERT_FALSE(LeaveCutOff(folder, W("Прерванное")).empty());
  Ext.InitDatabases = &InitAfter;
  std::vector<std::string> second;
  inside = [&] { second = SecondCard(folder, W("Прерванное")); };
  auto first = RunCard(folder, W("Прерванное"), 1);
  ASSERT_EQ(second.size(), 1u) << U(ErrorLog());
  EXPECT_EQ(second[0], Busy(folder));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back().rfind(Shown(W("Создано предприятие``Прерванное!")), 0), 0u) << U(first.back());
  ExpectOneOfEach(folder);
}

// The restore window and the card at one folder: whichever holds it, the other is told and changes
// nothing there; a restore killed part way is cleared and done again by the next one.
class RestoreBesideCard : public TwoDesktops {
protected:
  static constexpr const char* kOnlyInArchive = "restored.txt";  // tells the archive's files from the card's
  // An archive of an enterprise the card made, as the enterprise archive packs one; its path.
  std::string MakeArchive() {
    const std::string source = inst / "data/SOURCE";
    RunCard(source + "/", W("Источник"), 1);
    EXPECT_EQ(RowsAt(source + "/").size(), 1u) << U(ErrorLog());
    EXPECT_TRUE(base::writeFileAtomic(source + "/" + kOnlyInArchive, "restored"));
    const std::string archive = inst / "source.ace";
    EXPECT_EQ(::CallACEAdd(0, 0, archive.c_str(), "", W("копия###Источник").c_str(), source.c_str(), "*.*", -1, -1,
                           nullptr, nullptr, 2),
              0);
    return archive;
  }
  // One restore of `archive` as a new enterprise at `folder`, registered by the card; its messages.
  std::vector<std::string> Restore(const std::string& archive, const std::string& folder) {
    const size_t before = boxes.size();
    TfrmExtractEnterprise restore;
    restore.ConnectRestored = ConnectByCard;
    EXPECT_TRUE(restore.Prepare(archive)) << U(ErrorLog());
    restore.rb2->click();
    restore.les2->setText(Q(folder));
    restore.le2->setText(Q(folder));
    restore.Button1Click();
    return ShownSince(before);
  }
  static std::vector<std::string> StagingIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().extension() == ".is_tmp") found.push_back(e.path().string());
    return found;
  }
  // The unpacking's first progress report comes once its staging folder is made: `inside` runs then.
  static inline archive::AceProgressFn forwarded = nullptr;
  static int32_t ProgressInside(int64_t done, int64_t unused, int64_t total) {
    RunInside();
    return forwarded(done, unused, total);
  }
  static int32_t ExtractStaged(int32_t a, intptr_t owner, const char* archive, const char* password, const char* names,
                               const char* exclude, const char* target, archive::AceProgressFn progress,
                               archive::AceConfirmFn confirm, int32_t b) {
    if (progress) {
      forwarded = progress;
      progress = &ProgressInside;
    }
    return ::CallACEExtract(a, owner, archive, password, names, exclude, target, progress, confirm, b);
  }
  void TearDown() override {
    Ext.CallACEExtract = &::CallACEExtract;
    TwoDesktops::TearDown();
  }
  // One restore of `archive` into the registered enterprise `name`; its messages.
  std::vector<std::string> RestoreInto(const std::string& archive, const std::string& name) {
    const size_t before = boxes.size();
    TfrmExtractEnterprise restore;
    EXPECT_TRUE(restore.Prepare(archive)) << U(ErrorLog());
    restore.rb1->click();
    restore.le1->setCurrentIndex(restore.le1->findText(Q(name)));
    restore.Button1Click();
    return ShownSince(before);
  }
  // What a desktop killed in its turn at `folder` leaves there: a process takes the turn a restore
  // takes and is killed holding it.
  void KillInTurn(const std::string& folder) {
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegistrationTurn turn(Mark(folder));
      const char taken = turn.outcome() == RegistrationTurn::Outcome::Taken ? '1' : '0';
      if (::write(ready[1], &taken, 1) == 1) ::pause();
      ::_exit(1);
    }
    ::close(ready[1]);
    char taken = 0;
    EXPECT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(taken, '1');
  }
  void ExpectRegisteredOnce(const std::string& folder) {
    const auto guids = RowsAt(folder);
    ASSERT_EQ(guids.size(), 1u) << U(ErrorLog());
    EXPECT_EQ(RolesOf(guids[0]).size(), 1u);
    EXPECT_FALSE(base::fileExists(Mark(folder)));
    EXPECT_TRUE(StagingIn(folder).empty());
  }
};

TEST_F(RestoreBesideCard, ACardOrAnotherRestoreAtTheFolderARestoreUnpacksIsToldAndRemovesNothing) {
  const std::string archive = MakeArchive();
  const std::string folder = inst / "data/RESTORED/";
  Ext.CallACEExtract = &ExtractStaged;
  std::vector<std::string> staging, card, second;
  bool stagingSurvived = false;
  inside = [&] {
    staging = StagingIn(folder);
    card = SecondCard(folder, W("Второе"));
    second = Restore(archive, folder);
    stagingSurvived = !staging.empty() && std::filesystem::is_directory(staging[0]);
  };
  const auto first = Restore(archive, folder);
  ASSERT_EQ(staging.size(), 1u) << "the restore unpacks through a staging folder";
  EXPECT_TRUE(stagingSurvived);
  ASSERT_FALSE(card.empty());
  EXPECT_EQ(card.back(), Busy(folder));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0], Busy(folder));
  ASSERT_FALSE(first.empty()) << U(ErrorLog());
  EXPECT_EQ(first.back().rfind(Shown(W("Создано предприятие``Источник (1)!")), 0), 0u) << U(first.back());
  EXPECT_EQ(base::readFile(folder + kOnlyInArchive), "restored");
  ExpectRegisteredOnce(folder);
}

TEST_F(RestoreBesideCard, ARestoreAtTheFolderACardUnpacksIsTold) {
  const std::string archive = MakeArchive();
  const std::string folder = inst / "data/CARDS/";
  std::filesystem::create_directories(folder);
  Ext.CallACEExtract = &ExtractAfter;
  std::vector<std::string> restore;
  inside = [&] { restore = Restore(archive, folder); };
  const auto card = RunCard(folder, W("Карточка"), 1);
  ASSERT_EQ(restore.size(), 1u) << U(ErrorLog());
  EXPECT_EQ(restore[0], Busy(folder));
  EXPECT_FALSE(base::fileExists(folder + kOnlyInArchive)) << "the restore unpacked nothing there";
  ASSERT_FALSE(card.empty());
  EXPECT_EQ(card.back().rfind(Shown(W("Создано предприятие``Карточка!")), 0), 0u) << U(card.back());
  ExpectOneOfEach(folder);
}

// Into a registered enterprise: while another desktop holds its folder the restore is told and
// writes nothing; once the folder is free it goes on.
TEST_F(RestoreBesideCard, ARestoreIntoAnEnterpriseAnotherDesktopHoldsIsTold) {
  const std::string archive = MakeArchive();
  const std::string source = inst / "data/SOURCE/";
  ASSERT_TRUE(base::writeFileAtomic(source + kOnlyInArchive, "changed since"));
  auto restoreInto = [&] { return RestoreInto(archive, W("Источник")); };
  {
    RegistrationTurn other(Mark(source));  // another desktop's card or restore at the folder
    ASSERT_EQ(other.outcome(), RegistrationTurn::Outcome::Taken);
    const auto shown = restoreInto();
    ASSERT_EQ(shown.size(), 1u) << U(ErrorLog());
    EXPECT_EQ(shown[0], Shown(W("Операция отменена.``С предприятием в папке '") + source +
                              W("' сейчас работают с другого рабочего места.``Повторите попытку позже.")));
    EXPECT_EQ(base::readFile(source + kOnlyInArchive), "changed since");
  }
  const auto shown = restoreInto();
  ASSERT_EQ(shown.size(), 1u) << U(ErrorLog());
  EXPECT_EQ(shown[0], Shown(W("Восстановление из архива базы успешно завершено.")));
  EXPECT_EQ(base::readFile(source + kOnlyInArchive), "restored");
  EXPECT_FALSE(base::fileExists(Mark(source))) << "a registered enterprise keeps no mark";
}

// A restore into a registered enterprise killed in its turn leaves the mark it locked; the folder's
// registration is finished all the same: a card there is refused as at any registered enterprise
// (its registration is not run again), and the next restore goes on and leaves no mark.
TEST_F(RestoreBesideCard, ARestoreKilledInARegisteredEnterpriseLeavesItFinished) {
  const std::string archive = MakeArchive();
  const std::string source = inst / "data/SOURCE/";
  const auto guids = RowsAt(source);
  ASSERT_EQ(guids.size(), 1u);
  const auto roles = RolesOf(guids[0]);
  const struct {
    int radio;
    std::string refusal;
  } cases[] = {{1, AlreadyHolds(source)},
               {3, Shown(W("Предприятие не будет создано.``Предприятие, расположенное по указанному пути уже заведено "
                           "в картотеке предприятий."))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radio);
    KillInTurn(source);
    ASSERT_TRUE(base::fileExists(Mark(source)));
    const auto shown = RunCard(source, W("Ещё раз"), c.radio);
    ASSERT_EQ(shown.size(), 1u) << U(ErrorLog());
    EXPECT_EQ(shown[0], c.refusal);
    EXPECT_EQ(RowsAt(source), guids);
    EXPECT_EQ(RolesOf(guids[0]), roles);
  }
  KillInTurn(source);
  const auto shown = RestoreInto(archive, W("Источник"));
  ASSERT_EQ(shown.size(), 1u) << U(ErrorLog());
  EXPECT_EQ(shown[0], Shown(W("Восстановление из архива базы успешно завершено.")));
  EXPECT_FALSE(base::fileExists(Mark(source)));
}

// What a restore killed in its unpacking leaves: the mark, a staging folder and part of the files
// moved in. The next restore clears the staging folder and restores the folder again; the same files
// without the mark are another database and are refused.
TEST_F(RestoreBesideCard, ARestoreKilledInItsUnpackingIsDoneAgainByTheNext) {
  const std::string archive = MakeArchive();
  struct Case {
    const char* folder;
    bool marked;
  } cases[] = {{"data/KILLED/", true}, {"data/OTHER/", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = inst / c.folder;
    const std::string staging = folder + base::Guid::create().text() + ".is_tmp/";
    std::filesystem::create_directories(staging + "new");
    ASSERT_TRUE(base::writeFileAtomic(staging + "new/goods.dbf", "half"));
    ASSERT_TRUE(base::writeFileAtomic(folder + "zorv5.dbc", "half"));
    if (c.marked) {
      ASSERT_TRUE(base::writeFileAtomic(Mark(folder), ""));
    }
    const auto shown = Restore(archive, folder);
    ASSERT_FALSE(shown.empty()) << U(ErrorLog());
    if (c.marked) {
      EXPECT_EQ(shown.back().rfind(Shown(W("Создано предприятие``Источник (")), 0), 0u) << U(shown.back());
      EXPECT_NE(base::readFile(folder + "zorv5.dbc"), "half");
      ExpectRegisteredOnce(folder);
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], Shown(W("Предприятие не будет создано.``По указанному пути уже находится другая база.")));
      EXPECT_EQ(base::readFile(folder + "zorv5.dbc"), "half");
      EXPECT_TRUE(RowsAt(folder).empty());
      EXPECT_FALSE(base::fileExists(Mark(folder)));
      EXPECT_FALSE(std::filesystem::exists(staging)) << "cleared under the restore's turn all the same";
    }
  }
}

// A second desktop program for the race below: this test program run again, which logs in to the
// first one's server and clicks its card when told. Lines on its input: the password once, then per
// round "<folder>\t<name>", answered on descriptor 3 by "ready", then "go", answered by the
// messages the click gave (separated by \x01, line ends as \x02).
class OtherDesktopProgram : public testing::AdminTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    const char* port = std::getenv("ZORV_OTHER_DESKTOP_PORT");
    if (!port) GTEST_SKIP() << "run by TwoDesktops.TwoProgramsAtOneFolderAtOnceLeaveOneOfEach";
    std::string password;
    std::getline(std::cin, password);
    AttachDesktop(uint16_t(std::atoi(port)), password);
  }
  static void Answer(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(::write(3, text.data(), text.size()), ssize_t(text.size()));
  }
};

TEST_F(OtherDesktopProgram, ClicksTheCardWhenTold) {
  for (std::string round; std::getline(std::cin, round);) {
    const size_t tab = round.find('\t');
    boxes.clear();
    TfrmEnterprise card("ADMIN");
    EXPECT_TRUE(card.Prepare(0));
    card.les1->setText(Q(round.substr(0, tab)));
    card.le1->setText(Q(round.substr(0, tab)));
    card.le3->setText(Q(round.substr(tab + 1)));
    Answer("ready");
    std::string go;
    if (!std::getline(std::cin, go)) break;
    card.Button1Click();
    std::string shown;
    for (const auto& b : boxes) shown += (shown.empty() ? "" : "\x01") + b.text;
    std::replace(shown.begin(), shown.end(), '\n', '\x02');
    Answer(shown);
  }
}

// The other desktop program, started from this test program.
class OtherDesktop {
public:
  bool Start(uint16_t port, const std::string& password) {
    int input[2], answers[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, answers[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env{"ZORV_OTHER_DESKTOP_PORT=" + std::to_string(port)};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=OtherDesktopProgram.ClicksTheCardWhenTold";
    char* argv[] = {program.data(), filter.data(), nullptr};
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(answers[1]);
    to_ = input[1];
    from_ = ::fdopen(answers[0], "r");
    return rc == 0 && from_ && Send(password);
  }
  bool Send(const std::string& line) {
    const std::string text = line + "\n";
    return ::write(to_, text.data(), text.size()) == ssize_t(text.size());
  }
  std::string Line() {
    std::string line;
    for (int c; from_ && (c = std::fgetc(from_)) != EOF && c != '\n';) line += char(c);
    return line;
  }
  ~OtherDesktop() {
    if (to_ >= 0) ::close(to_);  // its loop ends
    if (from_) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

// Two desktop programs click "Создать" of the card at one folder at the same moment, round after
// round: a new enterprise unpacked there, or a registration a killed desktop left, completed. One
// of them makes it, the other is told; one row, one role, one link, one set of rights.
TEST_F(TwoDesktops, TwoProgramsAtOneFolderAtOnceLeaveOneOfEach) {
  OtherDesktop other;
  ASSERT_TRUE(other.Start(server->port(), adminPassword));
  const std::string made = Shown(W("Создано предприятие``"));
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const std::string folder = inst / ("data/AT" + std::to_string(round) + "/");
    const std::string name = W("Одновременно ") + std::to_string(round);
    const bool cutOff = round % 2 == 1;
    if (cutOff) ASSERT_FALSE(LeaveCutOff(folder, name).empty());
    else std::filesystem::create_directories(folder);
    ASSERT_TRUE(other.Send(folder + "\t" + name));
    ASSERT_EQ(other.Line(), "ready");
    boxes.clear();
    TfrmEnterprise card("ADMIN");
    ASSERT_TRUE(card.Prepare(0));
    card.les1->setText(Q(folder));
    card.le1->setText(Q(folder));
    card.le3->setText(Q(name));
    ASSERT_TRUE(other.Send("go"));
    card.Button1Click();
    std::vector<std::string> mine, theirs;
    for (const auto& b : boxes) mine.push_back(b.text);
    std::string answer = other.Line();
    std::replace(answer.begin(), answer.end(), '\x02', '\n');
    for (size_t at = 0; at <= answer.size();) {
      size_t end = std::min(answer.find('\x01', at), answer.size());
      theirs.push_back(answer.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_FALSE(mine.empty());
    ASSERT_FALSE(theirs.empty());
    const bool mineMade = mine.back().rfind(made, 0) == 0, theirsMade = theirs.back().rfind(made, 0) == 0;
    EXPECT_NE(mineMade, theirsMade) << U(mine.back()) << " / " << U(theirs.back());
    const std::string& told = mineMade ? theirs.back() : mine.back();
    EXPECT_TRUE(told == Busy(folder) || told == AlreadyHolds(folder)) << U(told);
    ExpectOneOfEach(folder);
  }
}

// SP\crnewent run by two connections at once, as two desktops' calls run on the server: round
// after round, the enterprise gets one role and the administrator one link to it.
TEST_F(CutOffRegistration, TwoConnectionsRunningTheProcedureAtOnceMakeOneRoleAndOneLink) {
  const std::string guid = LeaveCutOff(inst / "data/RACE/", W("Гонка")), admin = DM->ZrvCnnPro.UserGuid;
  ASSERT_FALSE(guid.empty());
  TZrvConnection one, two;
  ASSERT_TRUE(Connect(one, "ADMIN", adminPassword));
  ASSERT_TRUE(Connect(two, "ADMIN", adminPassword));
  auto run = [&](TZrvConnection& cnn, std::latch& start, std::string& failure) {
    TZorvServerDLL proc;
    proc.SetZorvConnection(&cnn);
    proc.DatabaseName = "DATA";
    proc.SetProcName("SP\\crnewent");
    const data::Value values[]{data::Value(true),       data::Value(guid),          data::Value(std::string()),
                               data::Value(true),       data::Value(false),         data::Value(int64_t(0)),
                               data::Value(int64_t(0)), data::Value(std::string()), data::Value(int64_t(1)),
                               data::Value(std::string("x"))};
    for (size_t i = 0; i < std::size(values); ++i)
      proc.ProcParams.push_back({"x" + std::to_string(i), TParamType::ptInputOutput, data::FieldType::Unknown, values[i]});
    start.arrive_and_wait();
    if (!proc.ExecuteSP()) failure = proc.ErrorText.empty() ? "failed" : proc.ErrorText;
    else if (proc.ProcParams.size() < 10 || OutInt(proc.ProcParams[8].Value) != 0) failure = "x8 not 0";
  };
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    std::latch start(2);
    std::string failedOne, failedTwo;
    std::thread a([&] { run(one, start, failedOne); });
    std::thread b([&] { run(two, start, failedTwo); });
    a.join();
    b.join();
    EXPECT_EQ(failedOne, "");
    EXPECT_EQ(failedTwo, "");
    const auto roles = RolesOf(guid);
    ASSERT_EQ(roles.size(), 1u);
    ASSERT_EQ(LinksOf(admin, roles[0]), 1u);
    // The next round starts from a registration without its role again.
    for (auto [table, where] : {std::pair{"userroles", "id_role == '" + roles[0] + "'"},
                                {"roles", "id_label == '" + guid + "'"}}) {
      std::vector<data::Value> v{data::Value(std::string(table)), data::Value(where), data::Value(false)};
      ASSERT_TRUE(CallServerProc("SP\\deletefromtable", true, v, 2));
    }
    ASSERT_TRUE(RolesOf(guid).empty());
  }
  Disconnect(one);
  Disconnect(two);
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
