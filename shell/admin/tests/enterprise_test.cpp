// The enterprise card against the real server of a demo installation: a new enterprise from the
// server part's reference archive, registered with its label copy; the rules of the register.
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
#include "shell/core/QtText.h"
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
