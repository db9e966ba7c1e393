// Enterprise archives round trip on a demo installation: an enterprise made from the reference
// archive is packed with comment, password and volumes, restored into itself (role tables kept)
// and as a new enterprise; a wrong password writes nothing. And removal from the register.
#include <algorithm>
#include "shell/admin/tests/adminfixture.h"
#include "server/tests/wireclient.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/wait.h>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "platform/base/guid.h"
#include "platform/base/process.h"
#include "platform/base/tests/tempdir.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"
#include "platform/archive/archive.h"
#include "shell/admin/fArcEnterprise.h"
#include "shell/admin/fArcReportTables.h"
#include "shell/admin/fDelEnterprise.h"
#include "shell/admin/fExtractEnterprise.h"
#include "shell/admin/restoreplace.h"
#include "shell/core/QtText.h"
#include "shell/scriptforms/callbacks/Services.h"

// A desktop killed while a restore puts its files in place: armed in the process to be killed only,
// the rename that brings the counted file from a staging folder into the folder named is its last act.
namespace {
std::string killFolder;
int killAfter = 0;
}  // namespace

// Exported, so that the renames of the archiver's library come here as well.
extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) noexcept {
  const int rc = ::renameat(AT_FDCWD, from, AT_FDCWD, to);
  const std::string_view source(from), place(to);
  if (rc == 0 && !killFolder.empty() && source.find(".is_tmp/") != std::string_view::npos &&
      place.substr(0, place.rfind('/')) == killFolder && --killAfter == 0)
    ::raise(SIGKILL);
  return rc;
}

namespace zorv {
namespace {

class Archives : public testing::AdminTest {};

// A restore into an enterprise whose desktop is killed while it puts the archive's files in place
// leaves no mix of old and new files once the enterprise is opened next: every file of the archive
// is the restored one, the role table kept is the enterprise's own, no staging folder is left, and
// the killed desktop's hold of the enterprise went with it.
TEST_F(Archives, ARestoreKilledWhilePuttingFilesInPlaceIsFinishedAtTheNextOpening) {
  const std::string shop = inst / "data/SHOP/", folder = inst / "data/SHOP";
  ASSERT_TRUE(base::isGuidText(CreateEnterprise(W("Магазин"), shop))) << U(ErrorLog());
  const std::vector<std::string> notes = {"a.txt", "b.txt", "c.txt", "d.txt"};
  for (const std::string& name : notes) ASSERT_TRUE(base::writeFileAtomic(shop + name, "packed"));
  std::filesystem::create_directories(inst / "backup");
  const std::string archive = inst / "backup/shop.ace";
  {
    TfrmArcEnterprise form;
    ASSERT_TRUE(form.Prepare());
    form.cbEnterprise->setCurrentIndex(form.cbEnterprise->findText(Q(W("Магазин"))));
    form.edFileName->setText(Q(archive));
    form.btnRunArchivateClick();
    ASSERT_TRUE(base::fileExists(archive)) << U(ErrorLog());
  }
  for (const std::string& name : notes) ASSERT_TRUE(base::writeFileAtomic(shop + name, "written since"));
  ASSERT_TRUE(base::writeFileAtomic(shop + "roles.dbf", "kept roles"));
  // Each file the restore replaces comes as a new one: the files as they are now, by their inodes.
  std::map<std::string, ino_t> before;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    struct stat st {};
    static const std::set<std::string> kept = {"labelinfo.dat", "roles.cdx",      "roles.dbf",     "roleslink.cdx",
                                               "roleslink.dbf", "rolesright.cdx", "rolesright.dbf"};
    if (entry.is_regular_file() && !kept.count(base::lower1251(name)) && ::stat(entry.path().c_str(), &st) == 0)
      before[name] = st.st_ino;
  }
  ASSERT_GT(before.size(), 3u);

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DM = nullptr;  // the parent's session stays the parent's; the child logs in on its own
    AttachDesktop(server->port(), adminPassword);
    killFolder = folder;
    killAfter = 2;
    TfrmExtractEnterprise form;
    if (form.Prepare(archive)) {
      form.rb1->click();
      form.le1->setCurrentIndex(form.le1->findText(Q(W("Магазин"))));
      form.Button1Click();
    }
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the restore ran to its end: " << status;

  FinishCutOffRestore(folder);
  for (const std::string& name : notes) EXPECT_EQ(base::readFile(shop + name), "packed") << name;
  EXPECT_EQ(base::readFile(shop + "roles.dbf"), "kept roles");
  for (const auto& [name, inode] : before) {
    struct stat st {};
    ASSERT_EQ(::stat((shop + name).c_str(), &st), 0) << name;
    EXPECT_NE(st.st_ino, inode) << name << " is still the old file";
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().extension(), ".is_tmp") << entry.path();

  boxes.clear();
  TfrmExtractEnterprise again;
  ASSERT_TRUE(again.Prepare(archive));
  again.rb1->click();
  again.le1->setCurrentIndex(again.le1->findText(Q(W("Магазин"))));
  again.Button1Click();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, W("Восстановление из архива базы успешно завершено.")) << U(ErrorLog());
}

TEST_F(Archives, PackWithPasswordAndVolumesThenRestoreIntoItselfAndAsANewEnterprise) {
  const std::string shop = inst / "data/SHOP/";
  const std::string guid = CreateEnterprise(W("Магазин"), shop);
  ASSERT_TRUE(base::isGuidText(guid)) << U(ErrorLog());
  // Enough data that does not compress for two volumes of one megabyte.
  std::string noise(1500000, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = char(random());
  ASSERT_TRUE(base::writeFileAtomic(shop + "notes.bin", noise));

  std::filesystem::create_directories(inst / "backup");
  const std::string archive = inst / "backup/shop.ace";
  {
    TfrmArcEnterprise form;
    ASSERT_TRUE(form.Prepare());
    form.cbEnterprise->setCurrentIndex(form.cbEnterprise->findText(Q(W("Магазин"))));
    form.edComment->setText("monthly");
    form.edPassword->setText("s3cret");
    form.chkSetVoumeSize->setChecked(true);
    form.edVolumeSize->setText("1");
    form.edFileName->setText(Q(inst / "backup/shop"));
    form.btnRunArchivateClick();
    ASSERT_EQ(boxes.size(), 1u) << U(ErrorLog());
    EXPECT_EQ(boxes[0].text, W("Создан архив '") + archive + "'.");
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  EXPECT_TRUE(base::fileExists(archive));
  EXPECT_TRUE(base::fileExists(inst / "backup/shop.c00"));

  // The enterprise changes after the archive; its role table is its own.
  ASSERT_TRUE(base::writeFileAtomic(shop + "notes.bin", "changed"));
  ASSERT_TRUE(base::writeFileAtomic(shop + "roles.dbf", "kept roles"));
  const auto label = base::readFile(shop + "LabelInfo.dat");

  TfrmExtractEnterprise restore;
  std::string typed = "wrong";
  restore.AskPassword = [&](std::string& password) {
    password = typed;
    return true;
  };
  boxes.clear();
  ASSERT_TRUE(restore.Prepare(archive)) << U(ErrorLog());
  EXPECT_EQ(FromQ(restore.laa1->text()), W("Магазин"));
  EXPECT_EQ(FromQ(restore.laa2->text()), "monthly");
  restore.rb1->click();
  restore.le1->setCurrentIndex(restore.le1->findText(Q(W("Магазин"))));
  restore.Button1Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(base::readFile(shop + "notes.bin"), "changed") << "a wrong password writes nothing";

  boxes.clear();
  typed = "s3cret";
  restore.Button1Click();
  ASSERT_EQ(boxes.size(), 1u) << U(ErrorLog());
  EXPECT_EQ(boxes[0].text, W("Восстановление из архива базы успешно завершено."));
  EXPECT_EQ(base::readFile(shop + "notes.bin"), noise);
  EXPECT_EQ(base::readFile(shop + "roles.dbf"), "kept roles");
  EXPECT_EQ(base::readFile(shop + "LabelInfo.dat"), label);

  // As a new enterprise: unpacked into new folders and registered through the card.
  const std::string copy = inst / "data/COPY/";
  TfrmExtractEnterprise asNew;
  asNew.AskPassword = restore.AskPassword;
  asNew.ConnectRestored = ConnectByCard;
  boxes.clear();
  ASSERT_TRUE(asNew.Prepare(archive));
  asNew.rb2->click();
  asNew.les2->setText(Q(copy));
  asNew.le2->setText(Q(copy));
  asNew.Button1Click();
  EXPECT_EQ(base::readFile(copy + "notes.bin"), noise);
  auto row = RegisterRow(W("Магазин (1)"));
  ASSERT_FALSE(row.empty()) << U(ErrorLog());
  EXPECT_NE(row["LBL_GUID"], guid);
  EXPECT_EQ(row["LBL_PATH"], copy);
  EXPECT_EQ(RegisterRow(W("Магазин"))["LBL_GUID"], guid) << "the original stays registered";
}

// The application server keeps a table it read open for a few idle seconds: a file another
// handle holds just now, given back a moment later, does not refuse the archive.
TEST_F(Archives, AFileHeldOpenForAMomentIsWaitedFor) {
  const std::string table = inst / "held.dbf";
  ASSERT_TRUE(base::writeFileAtomic(table, "table"));
  const int fd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(dbf::ofdLock(fd, dbf::kOpenLockOff, 1, false));  // as an open table holds its file
  ASSERT_EQ(dbf::exclusiveOpenCheck(table), EWOULDBLOCK);
  std::thread server([fd] {
    base::sleepMs(1500);
    ::close(fd);
  });
  TfrmArcEnterprise form;
  const bool free = form.CheckAccessForFiles({table});
  server.join();
  EXPECT_TRUE(free);
}

TEST_F(Archives, FilesThatAreNoEnterpriseArchiveAreRefusedBeforeTheWindowOpens) {
  std::filesystem::create_directories(inst / "plain");
  ASSERT_TRUE(base::writeFileAtomic(inst / "plain/a.txt", "a"));
  const std::string plain = inst / "plain.ace";
  ASSERT_EQ(::CallACEAdd(0, 0, plain.c_str(), "", "just a comment", (inst / "plain").c_str(), "*.*", -1, -1, nullptr,
                         nullptr, 2),
            0);
  TfrmExtractEnterprise restore;
  EXPECT_FALSE(restore.Prepare(plain));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, W("Файл '") + plain + W("' не является архивом базы ЗОРВ-5."));
}

// Restoring the enterprise in use enters the exclusive mode from the open restore window: that
// window, like the tree, is not one window too many; any other is.
TEST_F(Archives, TheRestoreWindowLeavesRoomForTheExclusiveMode) {
  TfrmExtractEnterprise restore;
  EXPECT_TRUE(hostcb::SetModal(true, 0));
  hostcb::SetModal(false, 0);
  TfrmDelEnterprise other;
  EXPECT_FALSE(hostcb::SetModal(true, 0));
}

// A new enterprise's folders that its registration would refuse are refused before anything is
// unpacked: no folder made, no file left, nothing registered.
TEST_F(Archives, RestoreAsNewRefusesFoldersTheRegistrationWouldRefuseBeforeUnpacking) {
  const std::string archive = inst / "new.ace";
  ASSERT_EQ(::CallACEAdd(0, 0, archive.c_str(), "", W("копия###Новое предприятие").c_str(), (inst / "data/NEW").c_str(),
                         "*.*", -1, -1, nullptr, nullptr, 2),
            0);
  const std::string dataFolder = base::withTrailingSeparator(inst / "data");
  const size_t registered = Rows(ServerPart() + "label.dbf").size();
  struct Case {
    std::string folder, shown;
  } cases[] = {
      {inst / "outside/COPY/", W("Предприятие не будет создано.``Локальный путь '") + inst.path() +
                                   W("/outside/COPY/' недоступен серверу: база должна располагаться в папке '") +
                                   dataFolder + "'."},
      {inst / "data/../outside/COPY/", W("Предприятие не будет создано.``Локальный путь '") + inst.path() +
                                           W("/data/../outside/COPY/' недоступен серверу: база должна располагаться в "
                                             "папке '") +
                                           dataFolder + "'."},
      {inst / W("data/Копия/"), W("В локальном пути используються русские буквы.``В данной версии не поддерживается.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    boxes.clear();
    bool connected = false;
    TfrmExtractEnterprise asNew;
    asNew.ConnectRestored = [&](const std::string&, const std::string&, auto) { return connected = true; };
    ASSERT_TRUE(asNew.Prepare(archive)) << U(ErrorLog());
    asNew.rb2->click();
    asNew.les2->setText(Q(c.folder));
    asNew.le2->setText(Q(c.folder));
    asNew.Button1Click();
    ASSERT_EQ(boxes.size(), 1u) << U(ErrorLog());
    EXPECT_EQ(boxes[0].text, Shown(c.shown));
    EXPECT_FALSE(connected);
    EXPECT_FALSE(std::filesystem::exists(inst / "outside"));
    EXPECT_FALSE(base::findExisting(c.folder));
    EXPECT_EQ(Rows(ServerPart() + "label.dbf").size(), registered);
  }
}

TEST_F(Archives, RemovalTakesCheckedEnterprisesOutOfTheRegisterOnly) {
  const std::string shop = inst / "data/SHOP/";
  ASSERT_TRUE(base::isGuidText(CreateEnterprise(W("Магазин"), shop)));
  ActiveConfig.DB_WORK_GUID = demo::kDemoDatabaseGuid;  // the enterprise in use is never offered
  TfrmDelEnterprise form;
  ASSERT_TRUE(form.RefreshEntList());
  // The demo's second enterprise is offered too.
  ASSERT_EQ(form.LW1->topLevelItemCount(), 2);
  std::vector<std::string> offered;
  for (int i = 0; i < form.LW1->topLevelItemCount(); ++i) offered.push_back(FromQ(form.LW1->topLevelItem(i)->text(1)));
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::string>{W("Магазин"), W("Новое предприятие")}));

  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrYes; };
  form.Button1Click();  // nothing checked: nothing removed, nothing counted
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(RegisterRow(W("Магазин")).empty());

  boxes.clear();
  TfrmDelEnterprise again;
  ASSERT_TRUE(again.RefreshEntList());
  // Each row ticked by the keyboard after a click on its name: Space turns the row's check over.
  again.show();
  for (int i = 0; i < again.LW1->topLevelItemCount(); ++i) {
    QTest::mouseClick(again.LW1->viewport(), Qt::LeftButton, {}, again.LW1->visualRect(again.LW1->model()->index(i, 1)).center());
    for (Qt::CheckState expected : {Qt::Checked, Qt::Unchecked, Qt::Checked}) {
      QTest::keyClick(again.LW1, Qt::Key_Space);
      EXPECT_EQ(again.LW1->topLevelItem(i)->checkState(0), expected) << i;
    }
  }
  again.Button1Click();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, W("Удалено 2 предприятий!"));
  EXPECT_TRUE(RegisterRow(W("Магазин")).empty());
  EXPECT_TRUE(RegisterRow(W("Новое предприятие")).empty());
  EXPECT_FALSE(RegisterRow(W("Демо-Торг")).empty());
  EXPECT_TRUE(base::fileExists(shop + "zorv5.dbc")) << "the database stays on disk";

  boxes.clear();
  TfrmDelEnterprise none;
  EXPECT_FALSE(none.StartDelEnt());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, W("Нет предприятий для удаления."));
}

// A desktop at another workstation works in an enterprise: its removal is refused with the server's
// reason, not counted, and the row stays; once that desktop has left the enterprise it goes.
TEST_F(Archives, AnEnterpriseAnotherDesktopWorksInStaysInTheRegister) {
  const std::string shop = inst / "data/SHOP/";
  const std::string guid = CreateEnterprise(W("Магазин"), shop);
  ASSERT_TRUE(base::isGuidText(guid));
  ActiveConfig.DB_WORK_GUID = demo::kDemoDatabaseGuid;
  auto working = OtherWorkstation("WS2", "{22222222-3333-4444-5555-666666666666}", guid);
  testing::WireClient& other = *working;

  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrYes; };
  auto removeShop = [&] {
    boxes.clear();
    TfrmDelEnterprise form;
    EXPECT_TRUE(form.RefreshEntList());
    for (int i = 0; i < form.LW1->topLevelItemCount(); ++i)
      if (FromQ(form.LW1->topLevelItem(i)->text(1)) == W("Магазин")) form.LW1->topLevelItem(i)->setCheckState(0, Qt::Checked);
    form.Button1Click();
    std::vector<std::string> shown;
    for (size_t i = 1; i < boxes.size(); ++i) shown.push_back(boxes[i].text);  // after the question
    return shown;
  };
  EXPECT_EQ(removeShop(), (std::vector<std::string>{W("С предприятием сейчас работает пользователь ADMIN. Удалить "
                                                      "предприятие из картотеки можно, когда с ним никто не работает.")}));
  EXPECT_FALSE(RegisterRow(W("Магазин")).empty());

  ASSERT_TRUE(other.request(cmd::CloseDatabase, ""));
  EXPECT_EQ(removeShop(), (std::vector<std::string>{W("Удалено 1 предприятий!")}));
  EXPECT_TRUE(RegisterRow(W("Магазин")).empty());
}

// The desktops reach an enterprise through a share (its register row's network path is not the
// server's path, written by the card or, by another hand, without its closing separator). While a
// desktop at another workstation works in it, its archive and a restore into it are refused and
// write nothing; once that desktop has left, both go through, and neither keeps the enterprise from
// another workstation afterwards.
TEST_F(Archives, AnEnterpriseAnotherDesktopWorksInIsNeitherPackedNorRestored) {
  std::filesystem::create_directory_symlink(inst / "data", inst / "share");
  std::filesystem::create_directories(inst / "backup");
  const std::string busy = Shown(W("Не удалось получить монопольный доступ к базе.``Возможно с ней работают."));
  for (const bool bare : {false, true}) {
    SCOPED_TRACE(bare ? "without the closing separator" : "as the card writes it");
    const std::string name = bare ? W("Склад №2") : W("Магазин"), folder = bare ? "SHOP2/" : "SHOP/";
    const std::string shop = inst / ("data/" + folder), shared = inst / ("share/" + folder);
    const std::string guid = CreateEnterprise(name, shop, shared);
    ASSERT_TRUE(base::isGuidText(guid)) << U(ErrorLog());
    ASSERT_EQ(RegisterRow(name)["LBL_PATH"], shared);
    if (bare) {
      // The register's field changed where it lies, as the server reads it.
      std::fstream label(ServerPart() + "label.dbf", std::ios::in | std::ios::out | std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(label)), std::istreambuf_iterator<char>());
      const size_t at = bytes.find(shared);
      ASSERT_NE(at, std::string::npos);
      label.seekp(std::streamoff(at + shared.size() - 1));
      label.put(' ');
      label.close();
      ASSERT_EQ(RegisterRow(name)["LBL_PATH"], shared.substr(0, shared.size() - 1));
    }
    const std::string archive = inst / ("backup/" + folder.substr(0, folder.size() - 1) + ".ace");
    auto pack = [&] {
      boxes.clear();
      TfrmArcEnterprise form;
      EXPECT_TRUE(form.Prepare());
      form.cbEnterprise->setCurrentIndex(form.cbEnterprise->findText(Q(name)));
      form.edFileName->setText(Q(archive));
      form.btnRunArchivateClick();
      return boxes.empty() ? std::string() : boxes.back().text;
    };
    auto restore = [&] {
      boxes.clear();
      TfrmExtractEnterprise form;
      EXPECT_TRUE(form.Prepare(archive));
      form.rb1->click();
      form.le1->setCurrentIndex(form.le1->findText(Q(name)));
      form.Button1Click();
      return boxes.empty() ? std::string() : boxes.back().text;
    };
    const std::string made = W("Создан архив '") + archive + "'.";
    ASSERT_TRUE(base::writeFileAtomic(shop + "notes.txt", "packed"));
    ASSERT_EQ(pack(), made) << U(ErrorLog());
    ASSERT_TRUE(base::writeFileAtomic(shop + "notes.txt", "written since"));

    auto working = OtherWorkstation("WS2", "{22222222-3333-4444-5555-666666666666}", guid);
    testing::WireClient& other = *working;
    const auto packed = base::readFile(archive);
    std::filesystem::remove(archive);
    EXPECT_EQ(pack(), busy);
    EXPECT_FALSE(base::fileExists(archive));
    ASSERT_TRUE(packed && base::writeFileAtomic(archive, *packed));
    EXPECT_EQ(restore(), busy);
    EXPECT_EQ(base::readFile(shop + "notes.txt"), "written since");

    ASSERT_TRUE(other.request(cmd::CloseDatabase, ""));
    EXPECT_EQ(restore(), W("Восстановление из архива базы успешно завершено.")) << U(ErrorLog());
    EXPECT_EQ(base::readFile(shop + "notes.txt"), "packed");
    EXPECT_EQ(pack(), made);
    auto held = other.request(cmd::OpenDatabase, "N" + guid);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->data, "Y") << "the enterprise is left to whoever wants it next";
  }
}

TEST_F(Archives, ReportDatabaseGoesIntoAnArchiveAndComesBackAfterTheQuestion) {
  const std::string pro = ServerPart();
  const auto files = TfrmArcReportTables::ListReportFiles(pro);
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(base::fileName(files.back()), "ver.ver");
  for (const std::string& f : files) EXPECT_NE(base::fileName(f), "users.dbf");
  const auto templates = base::readFile(pro + "reptempl.dbf");
  ASSERT_TRUE(templates);

  std::filesystem::create_directories(inst / "backup");
  const std::string archive = inst / "backup/reports.ace";
  {
    TfrmArcReportTables form(0);
    form.edFileName->setText(Q(archive));
    form.btnRunArchivateClick();
    ASSERT_EQ(boxes.size(), 1u) << U(ErrorLog());
    EXPECT_EQ(boxes[0].text, W("Создан архив '") + archive + "'.");
  }
  ASSERT_TRUE(base::writeFileAtomic(pro + "reptempl.dbf", "spoiled"));

  // Answering no leaves the report database as it is; yes puts the archive's files back.
  for (int answer : {ui::mrNo, ui::mrYes}) {
    boxes.clear();
    answerBox = [answer](const ui::MessageBoxParams&) -> std::optional<int> { return answer; };
    TfrmArcReportTables form(1);
    form.edFileName->setText(Q(archive));
    form.btnRunArchivateClick();
    ASSERT_GE(boxes.size(), 1u) << U(ErrorLog());
    EXPECT_EQ(boxes[0].text, Shown(W("Все изменения в текущей базе отчётов будут заменены данными разворачиваемой "
                                     "БД.``Вы уверены, что желаете развернуть архив?")));
    if (answer == ui::mrNo) {
      EXPECT_EQ(base::readFile(pro + "reptempl.dbf"), "spoiled");
    }
  }
  EXPECT_EQ(boxes.back().text, W("Восстановление базы данных отчётов успешно завершено."));
  EXPECT_EQ(base::readFile(pro + "reptempl.dbf"), templates);
  // The scratch folders are gone.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}

// A packing that cannot write says so in packing words, not in the unpacking words of the
// archiver's code table: the real archiver over a file-size limit (no room left), and a refused
// write reported by it.
TEST_F(Archives, APackingThatCannotWriteSaysSoInPackingWords) {
  std::filesystem::create_directories(inst / "backup");
  const std::string archive = inst / "backup/reports.ace";
  const auto real = Ext.CallACEAdd;
  struct Case {
    const char* what;
    decltype(Ext.CallACEAdd) add;
    const char* says;
  } cases[] = {
      {"a file-size limit", real, "Недостаточно места на диске для создания архива."},
      {"a refused write",
       [](int32_t, intptr_t, const char*, const char*, const char*, const char*, const char*, int64_t, int32_t,
          archive::AceProgressFn, archive::AceConfirmFn, int32_t) -> int32_t { return archive::AccessDenied; },
       "Ошибка записи архива. Проверьте путь к архиву и права на запись в его папку."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    Ext.CallACEAdd = c.add;
    TfrmArcReportTables form(0);
    form.edFileName->setText(Q(archive));
    {
      base::testing::FileSizeLimit limit(512);
      form.btnRunArchivateClick();
    }
    Ext.CallACEAdd = real;
    ASSERT_EQ(boxes.size(), 1u) << U(ErrorLog());
    EXPECT_EQ(boxes[0].text, W(c.says));
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_FALSE(base::fileExists(archive));
    for (const auto& e : std::filesystem::directory_iterator(inst / "backup"))
      ADD_FAILURE() << "left beside the archive: " << e.path();
  }
}

// A folder with Cyrillic letters and blanks, as a file manager makes it (its name in UTF-8), takes
// the archive; a second archive of the same name asks before it replaces the first.
TEST_F(Archives, ArchiveGoesIntoAFolderWithCyrillicLettersAndBlanks) {
  const std::string folder = inst / W("Мои архивы");
  std::filesystem::create_directories(base::cp1251ToUtf8(folder));
  const std::string archive = folder + W("/отчёты.ace");
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrYes; };
  for (size_t run = 0; run < 2; ++run) {
    boxes.clear();
    TfrmArcReportTables form(0);
    form.edFileName->setText(Q(archive));
    form.btnRunArchivateClick();
    ASSERT_EQ(boxes.size(), 1 + run) << U(ErrorLog());
    if (run == 1) {
      EXPECT_EQ(boxes[0].text, W("Внимание! Указанный Вами файл ") + archive +
                                   W(" уже существует. При создании архива он будет заменен новым файлом. Продолжить "
                                     "выполнение архивации?"));
    }
    EXPECT_EQ(boxes.back().text, W("Создан архив '") + archive + "'.");
  }
  EXPECT_TRUE(base::fileExists(base::cp1251ToUtf8(archive)));
}

// An archive made again over an older one of the same name in a Cyrillic folder (its name in UTF-8
// on the disk, read-only as a copied file may be): the old file is deleted before the packing
// starts, and the new archive takes its place.
TEST_F(Archives, AnArchiveOverAnOldOneInACyrillicFolderDeletesTheOldOneFirst) {
  static std::string watched;
  static bool oldAtPacking = false;
  static decltype(Ext.CallACEAdd) real = nullptr;
  real = Ext.CallACEAdd;
  ASSERT_TRUE(real);
  const std::string folder = inst / W("Старые архивы");
  std::filesystem::create_directories(base::cp1251ToUtf8(folder));
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrYes; };
  struct Case {
    const char* window;
    std::function<void(const std::string& archive)> run;
  } cases[] = {
      {"enterprise",
       [](const std::string& archive) {
         TfrmArcEnterprise form;
         ASSERT_TRUE(form.Prepare());
         form.edFileName->setText(Q(archive));
         form.btnRunArchivateClick();
       }},
      {"report database",
       [](const std::string& archive) {
         TfrmArcReportTables form(0);
         form.edFileName->setText(Q(archive));
         form.btnRunArchivateClick();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    const std::string file = folder + W("/копия.ace");
    watched = base::cp1251ToUtf8(file);
    ASSERT_TRUE(base::writeFileAtomic(watched, "old archive"));
    ::chmod(watched.c_str(), 0444);
    oldAtPacking = true;
    Ext.CallACEAdd = [](int32_t a, intptr_t b, const char* name, const char* password, const char* comment,
                        const char* source, const char* files, int64_t volume, int32_t d, archive::AceProgressFn progress,
                        archive::AceConfirmFn confirm, int32_t e) -> int32_t {
      oldAtPacking = std::filesystem::exists(watched);
      return real(a, b, name, password, comment, source, files, volume, d, progress, confirm, e);
    };
    boxes.clear();
    c.run(file);
    Ext.CallACEAdd = real;
    EXPECT_FALSE(oldAtPacking);
    ASSERT_FALSE(boxes.empty()) << U(ErrorLog());
    EXPECT_EQ(boxes.back().text, W("Создан архив '") + file + "'.");
    EXPECT_NE(base::readFile(watched).value_or("old archive"), "old archive");
  }
}

// The click lets the window's events run while it archives or restores (the tables released, the
// files being written): Esc and the window's close wait until the click is over.
TEST_F(Archives, EscAndTheWindowsCloseDoNotEndARunHalfWay) {
  const std::string archive = inst / "reports.ace";
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrYes; };
  for (uint8_t mode : {0, 1}) {
    TfrmArcReportTables form(mode);
    form.edFileName->setText(Q(archive));
    int rejected = 0;
    QObject::connect(&form, &QDialog::rejected, [&] { ++rejected; });
    form.show();
    QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(&form, new QCloseEvent);
    boxes.clear();
    form.btnRunArchivateClick();
    ASSERT_FALSE(boxes.empty()) << int(mode);
    EXPECT_EQ(boxes.back().text, mode == 0 ? W("Создан архив '") + archive + "'."
                                           : W("Восстановление базы данных отчётов успешно завершено."));
    EXPECT_EQ(rejected, 0) << int(mode);
    // After the click the window's Esc closes it again.
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(rejected, 1) << int(mode);
  }
}

// The scratch folder of a restore may lie on another file system than the server folder (a
// temporary folder in memory): the files still reach the server folder.
TEST_F(Archives, ReportDatabaseComesBackThroughATemporaryFolderOnAnotherFileSystem) {
  struct stat shm, here;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(inst.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system for the temporary folder";
  const std::string pro = ServerPart();
  const auto templates = base::readFile(pro + "reptempl.dbf");
  const std::string archive = inst / "reports.ace";
  {
    TfrmArcReportTables form(0);
    form.edFileName->setText(Q(archive));
    form.btnRunArchivateClick();
    ASSERT_EQ(boxes.size(), 1u) << U(ErrorLog());
  }
  ASSERT_TRUE(base::writeFileAtomic(pro + "reptempl.dbf", "spoiled"));
  const std::string scratch = "/dev/shm/zorv-test-" + base::Guid::create().text() + "/";
  std::filesystem::create_directories(scratch);
  ActiveConfig.TempPath = scratch;
  boxes.clear();
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrYes; };
  TfrmArcReportTables form(1);
  form.edFileName->setText(Q(archive));
  form.btnRunArchivateClick();
  ASSERT_FALSE(boxes.empty()) << U(ErrorLog());
  EXPECT_EQ(boxes.back().text, W("Восстановление базы данных отчётов успешно завершено."));
  EXPECT_EQ(base::readFile(pro + "reptempl.dbf"), templates);
  EXPECT_TRUE(std::filesystem::is_empty(scratch));
  std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace zorv
