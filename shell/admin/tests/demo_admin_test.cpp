// The administration on the demo installation's own enterprises, as the demo is made: the card
// edits and saves the demo company, the company goes into an archive and comes back as a new
// enterprise with the same data, archives of another kind are refused naming why, and the report
// database's restore refuses an enterprise archive before anything reaches the server folder.
#include <sodium.h>

#include "shell/admin/tests/adminfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <functional>
#include <set>

#include "platform/base/guid.h"
#include "shell/admin/fArcEnterprise.h"
#include "shell/admin/fArcReportTables.h"
#include "shell/admin/fDelEnterprise.h"
#include "shell/admin/fEnterprise.h"
#include "shell/admin/fExtractEnterprise.h"
#include "shell/admin/fReindexBases.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/QtText.h"
#include "shell/database/labelinfo.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

// SHA-256 over every file below the folder: its path relative to the folder and its bytes.
std::string FolderDigest(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).string());
  std::sort(files.begin(), files.end());
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  for (const std::string& f : files) {
    const std::string bytes = base::readFile(base::joinPath(folder, f)).value_or("<unreadable>");
    const std::string head = f + '\0' + std::to_string(bytes.size()) + '\0';
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(head.data()), head.size());
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[2 * sizeof digest + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

class DemoAdministration : public testing::AdminTest {
protected:
  // The demo company as the enterprise in use.
  void UseDemoCompany() {
    TActiveConfig& c = ActiveConfig;
    const auto row = RegisterRow(W("Демо-Торг"));
    c.DB_WORK_GUID = row.at("LBL_GUID");
    c.DB_WORK_PATH = row.at("LBL_PATH");
    c.DB_WORK_SRVPTH = row.at("LBL_SRVPTH");
    c.DB_WORK_NAME = row.at("LBL_NAME");
    c.DB_WORK_TUNE = row.at("LBL_TUNE");
    c.DB_WORK_TYPE = row.at("LBL_TYPE");
    c.LocalServer = true;
  }
  // Packs a registered enterprise with the archive window; the archive's path.
  std::string Archive(const std::string& name, const std::string& file) {
    fs::create_directories(inst / "backup");
    const std::string archive = inst / ("backup/" + file);
    TfrmArcEnterprise form;
    EXPECT_TRUE(form.Prepare());
    form.cbEnterprise->setCurrentIndex(form.cbEnterprise->findText(Q(name)));
    form.edFileName->setText(Q(archive));
    form.btnRunArchivateClick();
    EXPECT_EQ(form.result(), QDialog::Accepted) << U(ErrorLog());
    return archive;
  }
  // A folder's files and their bytes, LabelInfo.dat aside.
  static std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file() && e.path().filename() != "LabelInfo.dat")
        out[fs::relative(e.path(), folder).string()] = base::readFile(e.path().string()).value_or("");
    return out;
  }
};

TEST_F(DemoAdministration, EveryEnterpriseFolderHoldsTheCopyOfItsRegisterRow) {
  for (const auto& row : Rows(ServerPart() + "label.dbf")) {
    const std::string file = row.at("LBL_PATH") + "LabelInfo.dat";
    ASSERT_TRUE(base::fileExists(file)) << U(row.at("LBL_NAME"));
    for (const char* field : {"LBL_GUID", "PARENT_ID", "LBL_NAME", "LBL_TUNE", "LBL_TYPE", "LBL_PATH", "LBL_SRVPTH"})
      EXPECT_EQ(ReadLabelInfoDat(field, file), row.at(field)) << field;
    EXPECT_EQ(ReadLabelInfoDat("LBL_ACTIVE", file), "1");
  }
}

TEST_F(DemoAdministration, TheCardOfTheDemoCompanySavesItsEdits) {
  UseDemoCompany();
  TfrmEnterprise card("");
  ASSERT_TRUE(card.Prepare(1)) << U(ErrorLog());
  EXPECT_EQ(FromQ(card.Button1->text()), W("Сохранить"));
  // A name of blanks, or one the script session could not be handed (both kinds of quotes), is
  // refused and the register keeps the old one.
  const std::pair<std::string, std::string> refused[] = {
      {"   ", W("Не указано название предприятия.")},
      {W("ООО \"Ромашка\" 'X'"), W("Название предприятия не может содержать одновременно двойные и одинарные кавычки.")}};
  for (const auto& [name, message] : refused) {
    boxes.clear();
    card.le3->setText(Q(name));
    card.Button1Click();
    ASSERT_EQ(boxes.size(), 1u) << U(name);
    EXPECT_EQ(boxes[0].text, Shown(message));
    EXPECT_NE(card.result(), QDialog::Accepted);
    EXPECT_FALSE(RegisterRow(W("Демо-Торг")).empty());
  }
  EXPECT_EQ(ActiveConfig.DB_WORK_NAME, W("Демо-Торг"));
  EXPECT_TRUE(MainFunctionCommand()) << "the session's values still go to the scripts";
  boxes.clear();
  card.le3->setText(Q(W("Демо-Торг плюс")));
  card.le4->setText("edited");
  card.Button1Click();
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
  EXPECT_EQ(card.result(), QDialog::Accepted);
  const auto row = RegisterRow(W("Демо-Торг плюс"));
  ASSERT_FALSE(row.empty());
  EXPECT_EQ(row.at("LBL_GUID"), demo::kDemoDatabaseGuid);
  EXPECT_EQ(row.at("LBL_REM"), "edited");
  EXPECT_EQ(ReadLabelInfoDat("LBL_NAME", row.at("LBL_PATH") + "LabelInfo.dat"), W("Демо-Торг плюс"));
}

// An archive named in Cyrillic letters lies on the disk under its UTF-8 name, as a file manager shows
// it, and the restore window shows its name, comment and date.
TEST_F(DemoAdministration, AnArchiveWithACyrillicNameIsReadableOnDiskAndInTheRestoreWindow) {
  const std::string archive = Archive(W("Демо-Торг"), W("Архив демо.ace"));
  EXPECT_TRUE(fs::exists(inst / "backup/Архив демо.ace"));
  TfrmExtractEnterprise restore;
  ASSERT_TRUE(restore.Prepare(archive)) << U(ErrorLog());
  EXPECT_EQ(FromQ(restore.laa1->text()), W("Демо-Торг"));
  const QDate today = QDate::currentDate();
  EXPECT_TRUE(restore.laa3->text().startsWith(QString("%1.%2.%3   ").arg(today.day()).arg(today.month()).arg(today.year())))
      << restore.laa3->text().toStdString();
}

TEST_F(DemoAdministration, TheCardProposesTheDemoFolderBesideTheServerPart) {
  TfrmEnterprise card("");
  ASSERT_TRUE(card.Prepare(0)) << U(ErrorLog());
  card.rb2->click();
  // The server part is <installation>/data/PRO/: the folder above it holds DBF/Demo/.
  EXPECT_EQ(FromQ(card.le1->text()), inst / "data/DBF/Demo/");
  EXPECT_EQ(FromQ(card.les1->text()), inst / "data/DBF/Demo/");
}

TEST_F(DemoAdministration, TheDemoCompanyComesBackFromItsArchiveAsANewEnterprise) {
  const std::string demoFolder = inst / "data/DEMO/";
  const std::string archive = Archive(W("Демо-Торг"), "demo-torg.ace");
  ASSERT_EQ(boxes.size(), 1u) << U(ErrorLog());

  TfrmExtractEnterprise restore;
  ASSERT_TRUE(restore.Prepare(archive)) << U(ErrorLog());
  EXPECT_EQ(FromQ(restore.laa1->text()), W("Демо-Торг"));
  EXPECT_EQ(FromQ(restore.laa2->text()), W("Демо-Торг 3.4 [SP0]")) << "the name and the version of ver.ver";
  restore.ConnectRestored = ConnectByCard;
  const std::string copy = inst / "data/DEMOCOPY/";
  boxes.clear();
  restore.rb2->click();
  restore.les2->setText(Q(copy));
  restore.le2->setText(Q(copy));
  restore.Button1Click();
  // The card's two reports: the name made unique, and the new enterprise.
  ASSERT_EQ(boxes.size(), 2u) << U(ErrorLog());
  EXPECT_EQ(boxes[0].text, Shown(W("Название подключаемого предприятия, уже встречается в картотеке предприятий.``"
                                   "Название будет заменено с 'Демо-Торг' на 'Демо-Торг (1)'")));
  EXPECT_EQ(boxes[1].text.rfind(Shown(W("Создано предприятие``Демо-Торг (1)!")), 0), 0u) << U(boxes[1].text);
  const auto row = RegisterRow(W("Демо-Торг (1)"));
  ASSERT_FALSE(row.empty());
  EXPECT_NE(row.at("LBL_GUID"), demo::kDemoDatabaseGuid);
  EXPECT_EQ(row.at("LBL_PATH"), copy);
  // The data read back equal: every file but the label copy, which now names the new enterprise,
  // and the rights, which now also give the new enterprise's role the storekeeper's.
  auto copied = Files(copy), original = Files(demoFolder);
  copied.erase("rolesright.dbf");
  original.erase("rolesright.dbf");
  EXPECT_EQ(copied, original);
  EXPECT_EQ(ReadLabelInfoDat("LBL_GUID", copy + "LabelInfo.dat"), row.at("LBL_GUID"));
  std::string role;
  for (auto& r : Rows(ServerPart() + "roles.dbf"))
    if (r["ID_LABEL"] == row.at("LBL_GUID")) role = r["ID"];
  ASSERT_FALSE(role.empty());
  std::multiset<std::string> before, storekeeper, after, granted;
  for (auto& r : Rows(demoFolder + "rolesright.dbf")) {
    before.insert(r["ID"]);
    if (r["ID_ROLES"] == demo::kDemoRoleGuid) storekeeper.insert(r["IDTREENODE"] + r["ALLOWED"]);
  }
  for (auto& r : Rows(copy + "rolesright.dbf")) {
    if (r["ID_ROLES"] == role) granted.insert(r["IDTREENODE"] + r["ALLOWED"]);
    else after.insert(r["ID"]);
  }
  EXPECT_EQ(after, before) << "the rights of before stay";
  EXPECT_EQ(granted, storekeeper);
}

TEST_F(DemoAdministration, AnArchiveWithoutTheLabelCopyIsRefusedNamingIt) {
  const std::string folder = inst / "bare/";
  fs::create_directories(folder);
  ASSERT_TRUE(base::writeFileAtomic(folder + "ver.ver", "  3.4 [SP0]  "));
  ASSERT_TRUE(base::writeFileAtomic(folder + "goods.dbf", "x"));
  const std::string archive = inst / "bare.ace";
  ASSERT_EQ(::CallACEAdd(0, 0, archive.c_str(), "", (W("старый###Склад")).c_str(), folder.c_str(), "*.*", -1, -1,
                         nullptr, nullptr, 2),
            0);
  TfrmExtractEnterprise restore;
  ASSERT_TRUE(restore.Prepare(archive));
  restore.rb2->click();
  const std::string target = inst / "data/BARE/";
  restore.les2->setText(Q(target));
  restore.le2->setText(Q(target));
  restore.Button1Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Shown(MissingInArchiveText("LabelInfo.dat")));
  EXPECT_NE(boxes[0].text.find("'LabelInfo.dat'"), std::string::npos);
  EXPECT_FALSE(fs::exists(target + "goods.dbf")) << "nothing unpacked";
}

TEST_F(DemoAdministration, TheReportDatabaseRefusesAnotherKindOfArchiveLeavingTheServerFolderAlone) {
  const std::string enterpriseArchive = Archive(W("Демо-Торг"), "demo-torg.ace");
  // An archive without the enterprise mark whose files are not the report database's.
  const std::string foreign = inst / "backup/foreign.ace";
  ASSERT_EQ(::CallACEAdd(0, 0, foreign.c_str(), "", (W("База данных отчётов 3.4 [SP0]")).c_str(),
                         (inst / "data/DEMO").c_str(), "*.*", -1, -1, nullptr, nullptr, 2),
            0);
  const std::string pro = ServerPart();
  const std::string before = FolderDigest(pro);
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrYes; };
  struct Case {
    std::string archive, why;
  } cases[] = {{enterpriseArchive, W("это архив предприятия.")}, {foreign, W("в нём есть чужие файлы (")}};
  for (const Case& c : cases) {
    boxes.clear();
    TfrmArcReportTables form(1);
    form.edFileName->setText(Q(c.archive));
    form.btnRunArchivateClick();
    ASSERT_FALSE(boxes.empty()) << U(c.archive);
    const std::string refusal = boxes.back().text;
    EXPECT_EQ(refusal.rfind(W("Файл '") + c.archive + W("' не является архивом базы отчётов: ") + c.why, 0), 0u)
        << U(refusal);
    EXPECT_NE(refusal.find(W("база отчётов не изменена")), std::string::npos);
    EXPECT_EQ(FolderDigest(pro), before) << "the server folder is as it was";
  }
  // The foreign files by name in byte order, the enterprise's label copy first.
  EXPECT_NE(boxes.back().text.find("(LabelInfo.dat, "), std::string::npos) << U(boxes.back().text);
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "no scratch folder left";
}

TEST(ReportDatabaseFiles, OnlyTheMasksOfTheReportDatabaseCount) {
  struct Case {
    const char* path;
    bool report;
  } cases[] = {{"reptempl.dbf", true},        {"REPTEMPL.CDX", true},       {"DataSource\\sales.prg", true},
               {"datasource/Sales.PRG", true}, {"ver.ver", true},            {"userparamrep.fpt", true},
               {"rolesright.dbf", false},      {"treestct.dbf", false},      {"procedures/crnewent.prg", false},
               {"DataSource/sub/x.prg", false}, {"category", false},         {"label.dbf", false}};
  for (const Case& c : cases) EXPECT_EQ(TfrmArcReportTables::IsReportFile(c.path), c.report) << c.path;
}

// The server refuses the tables the windows read (its disk takes no more: a file-size limit stands
// in for a full disk). Each window says the server's reason once, through the data module's error
// road as in the program, or itself on a connection without one, and goes no further: nothing
// guessed after the reason, nothing logged, no "nothing to remove".
TEST_F(DemoAdministration, AListTheServerRefusesShowsTheServersReasonAlone) {
  UseDemoCompany();
  struct Read {
    const char* window;
    std::function<bool()> open;  // true when the window would go on
  };
  const std::string archive = inst / "backup.ace";
  const Read reads[] = {
      {"archive", [] { return TfrmArcEnterprise().Prepare(); }},
      {"restore", [&] { return TfrmExtractEnterprise().Prepare(archive); }},
      {"removal", [] { return TfrmDelEnterprise().StartDelEnt(); }},
      {"card", [] { return TfrmEnterprise("").Prepare(0, "", ""); }},
      {"reindex",
       [] {
         TfrmReindexBases form;
         return !form.databases.empty() || !form.applications.empty();
       }},
  };
  const auto road = DM->ZrvCnnPro.OnError;
  for (bool dataModule : {true, false}) {
    for (const Read& read : reads) {
      SCOPED_TRACE(std::string(read.window) + (dataModule ? ", the data module's road" : ", no road"));
      DM->ZrvCnnPro.OnError = dataModule ? road : nullptr;
      boxes.clear();
      DeleteErrorLog();
      bool goesOn = true;
      {
        base::testing::FileSizeLimit full(400);  // a result table's header alone is more
        goesOn = read.open();
      }
      DM->ZrvCnnPro.OnError = road;
      EXPECT_FALSE(goesOn);
      std::string all;
      for (const auto& b : boxes) all += "[" + U(b.text) + "] ";
      EXPECT_EQ(boxes.size(), 1u) << all;
      if (boxes.empty()) continue;
      const std::string said = Shown(boxes[0].text);
      EXPECT_TRUE(said.starts_with(W("Не удалось сохранить файл ")) && said.ends_with(W(": недостаточно места на диске")))
          << U(said);
      EXPECT_EQ(U(ErrorLog()), "");
    }
  }
}

}  // namespace
}  // namespace zorv
