#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "platform/base/inifile.h"
#include "platform/base/qttext.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/dialogs.h"
#include "program/price/fPrLCFG.h"
#include "program/price/fPrMain.h"
#include "program/price/tests/fixture.h"

namespace zorv::price::testing {
namespace {

using Ini = std::vector<std::pair<std::string, std::string>>;

struct Config {
  Working w;
  std::unique_ptr<TPR_MAIN> main;
  std::unique_ptr<TfrmPrLCFG> cfg;
  BoxRecorder boxes;
  explicit Config(const Ini& ini = {}) : w(ini) {
    w.dm->CloseAll();
    main = std::make_unique<TPR_MAIN>(w.fixture.folder, w.fixture.enterprise);
    main->show();
    cfg = std::make_unique<TfrmPrLCFG>(*main);
    cfg->FormShow();
  }
  std::string Read(const char* key) { return base::IniFile(w.fixture.folder + "/price_ini.ini").readString("MAIN", key, "?"); }
  std::string Raw() { return w.fixture.dir.read("price/price_ini.ini"); }
  std::string Cell(QTableWidget* g, int row, int col) {
    auto* item = g->item(row, col);
    return item ? base::fromQString(item->text()) : std::string();
  }
};

TEST(PriceConfig, ATwentyFirstFormOrFilterIsRefused) {
  Ini ini;
  for (int n = 1; n <= 20; ++n) {
    ini.push_back({"Name" + std::to_string(n), "F" + std::to_string(n)});
    ini.push_back({"FilterName" + std::to_string(n), "X" + std::to_string(n)});
  }
  Config c(ini);
  c.cfg->AddRow(TfrmPrLCFG::pgForms);
  c.cfg->AddRow(TfrmPrLCFG::pgFilters);
  EXPECT_EQ(c.boxes.texts, (std::vector<std::string>{
                               W("Программа поддерживает максимум 20 печатных форм.\n\nПопробуйте часть их объединить с помощью дизайнера форм."),
                               W("Программа поддерживает максимум 20 фильтров.")}));
  EXPECT_TRUE(c.cfg->sgr_Form->isEnabled());  // not in edit mode
}

TEST(PriceConfig, RowsAddSeparateDeleteAndSave) {
  Config c({{"Name1", "A"}, {"File1", "a.frf"}, {"Name2", "B"}, {"File2", "b.frf"}, {"Name3", "C"}});
  QTableWidget* g = c.cfg->sgr_Form;
  c.cfg->AddRow(TfrmPrLCFG::pgForms);
  EXPECT_EQ(g->currentRow(), 3);
  EXPECT_FALSE(g->isEnabled());
  EXPECT_EQ(g->height(), 223);
  c.cfg->edt_FormName->setText("D");
  c.cfg->edt_FormFile->setText("\"/x/d e.frf\"");
  c.cfg->StoreRow(TfrmPrLCFG::pgForms);
  EXPECT_EQ(c.Cell(g, 3, 1), "/x/d e.frf");
  EXPECT_EQ(g->height(), 343);
  g->setCurrentCell(1, 0);
  c.cfg->InsertSeparator(TfrmPrLCFG::pgForms);
  EXPECT_EQ(c.boxes.texts.back(), W("Вставить разделитель ПЕРЕД текущей формой ?"));
  g->setCurrentCell(1, 0);
  c.cfg->InsertSeparator(TfrmPrLCFG::pgForms);  // not before a separator
  EXPECT_EQ(c.boxes.texts.back(), W("Разделитель можно вставить только ПЕРЕД формой !!!"));
  g->setCurrentCell(0, 0);
  c.cfg->DeleteRow(TfrmPrLCFG::pgForms);
  EXPECT_EQ(c.boxes.texts.back(), W("Удалить текущую форму ?"));
  g->setCurrentCell(2, 0);
  c.cfg->MoveRow(TfrmPrLCFG::pgForms, 1);
  EXPECT_EQ(g->currentRow(), 3);
  std::vector<std::string> names;
  for (int r = 0; r < 5; ++r) names.push_back(c.Cell(g, r, 0));
  EXPECT_EQ(names, (std::vector<std::string>{"-", "B", "D", "C", ""}));
  ASSERT_TRUE(c.cfg->sbt_CloseClick());
  EXPECT_EQ(c.Read("Name1"), "-");
  EXPECT_EQ(c.Read("File3"), "/x/d e.frf");
  EXPECT_EQ(c.Read("Name5"), "");
  EXPECT_EQ(c.Read("Version"), "3.53");
  ASSERT_EQ(c.main->pmn_Print->actions().size(), 4);
  EXPECT_TRUE(c.main->pmn_Print->actions()[0]->isSeparator());
}

// How many times a file was put in place in its folder (each whole rewrite renames a new file over
// it), watched from construction until Count().
class RewriteCounter {
public:
  RewriteCounter(const std::string& folder, std::string name) : name_(std::move(name)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
  }
  ~RewriteCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Count() {
    alignas(inotify_event) char buffer[65536];
    int count = 0;
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->len && name_ == e->name) ++count;
        p += sizeof(inotify_event) + e->len;
      }
    return count;
  }
  bool Watching() const { return fd_ >= 0; }

private:
  std::string name_;
  int fd_ = -1;
};

// The window's save writes its hundred and more keys as one change: the file is rewritten once.
TEST(PriceConfig, SavingTheWindowRewritesTheSettingsFileOnce) {
  Config c({{"Name1", "A"}, {"File1", "a.frf"}});
  RewriteCounter rewrites(c.w.fixture.folder, "price_ini.ini");
  ASSERT_TRUE(rewrites.Watching());
  c.cfg->cbx_Autonom->setChecked(true);
  ASSERT_TRUE(c.cfg->sbt_CloseClick());
  EXPECT_EQ(rewrites.Count(), 1);
  EXPECT_EQ(c.Read("Autonom"), "1");
  EXPECT_EQ(c.Read("Name1"), "A");
  EXPECT_EQ(c.Read("FilterAdd20"), "");
  EXPECT_EQ(c.Read("Version"), "3.53");
}

TEST(PriceConfig, WarehouseWithBlanksAndTheMissingWarehouseBox) {
  Config c(Ini{{"Sclad", ""}});
  c.cfg->cbx_NotPrintZero->setChecked(true);
  EXPECT_FALSE(c.cfg->sbt_CloseClick());
  EXPECT_EQ(c.boxes.texts, std::vector<std::string>{W("Необходимо указать основной склад")});
  EXPECT_EQ(c.Read("NotPrintZero"), "?");  // nothing written
  c.cfg->lcb_Sclad->setCurrentIndex(0);
  c.cfg->lcb_Sclad->activated(0);
  EXPECT_EQ(c.cfg->lbl_ScladName->text(), base::toQString(W("Основной")));
  ASSERT_TRUE(c.cfg->sbt_CloseClick());
  EXPECT_NE(c.Raw().find("Sclad='01    '"), std::string::npos);
  EXPECT_EQ(c.main->Settings().Sclad(), "01    ");
  EXPECT_EQ(c.Read("NotPrintZero"), "1");
  EXPECT_EQ(c.Read("ScladName"), W("Основной"));
}

TEST(PriceConfig, FilterCarriesTheBlockItWasSavedIn) {
  Config c(Ini{{"Block", "3"}});
  c.cfg->AddRow(TfrmPrLCFG::pgFilters);
  c.cfg->edt_FilterName->setText("Mine");
  c.cfg->edt_Filter->setText("grup=\"001\"");
  c.cfg->chb_AddFilter->setChecked(true);
  c.cfg->StoreRow(TfrmPrLCFG::pgFilters);
  EXPECT_EQ(c.Cell(c.cfg->sgr_Filter, 0, 0), "3");
  EXPECT_EQ(c.Cell(c.cfg->sgr_Filter, 0, 2), "GRUP=\"001\"");
  EXPECT_EQ(c.Cell(c.cfg->sgr_Filter, 0, 3), "1");
  ASSERT_TRUE(c.cfg->sbt_CloseClick());
  EXPECT_EQ(c.Read("FilterBlock1"), "3");
  EXPECT_EQ(c.main->pmn_Filter->actions().size(), 1);
  EXPECT_FALSE(c.cfg->chb_DelCloseNom->isEnabled());
  EXPECT_FALSE(c.cfg->chk_PriceTZ->isEnabled());
  c.cfg->rgr_Block->button(2)->click();
  EXPECT_EQ(c.Read("Block"), "2");  // at once
  EXPECT_TRUE(c.cfg->chk_PriceTZ->isEnabled());
}

// Left by Escape, the window changes nothing: a block clicked meanwhile goes back (the price
// window still shows the old one, and its price column with it), and a row left in edit mode is
// not edited when the window opens again.
TEST(PriceConfig, LeftByEscapeTheWindowKeepsTheSettingsAsTheyWere) {
  Config c(Ini{{"CenaNumber", "3"}});
  std::vector<std::function<void(TfrmPrLCFG&)>> steps = {
      [](TfrmPrLCFG& cfg) { cfg.rgr_Block->button(2)->click(); },
      [](TfrmPrLCFG& cfg) { cfg.AddRow(TfrmPrLCFG::pgForms); },
      [](TfrmPrLCFG&) {},
  };
  bool saveEnabled = false, gridEnabled = false;
  for (auto& step : steps) {
    ui::setModalHook([&](QDialog& d) -> std::optional<int> {
      auto& cfg = static_cast<TfrmPrLCFG&>(d);
      saveEnabled = cfg.sbt_Close->isEnabled();
      gridEnabled = cfg.sgr_Form->isEnabled();
      step(cfg);
      QTest::keyClick(&d, Qt::Key_Escape);
      return d.result();
    });
    c.main->bt_Setup->click();
    ui::setModalHook(nullptr);
  }
  EXPECT_EQ(c.main->Settings().ReadBlock(), 0);
  EXPECT_EQ(c.Read("CenaNumber"), "3");
  EXPECT_EQ(c.main->txt_Cena->text(), "OCENA3");
  EXPECT_TRUE(saveEnabled);
  EXPECT_TRUE(gridEnabled);
}

// Another workstation holds the warehouses table: the window cannot list the warehouses, and a
// save keeps the main warehouse as it was stored.
TEST(PriceConfig, WithoutTheWarehousesTableASaveKeepsTheMainWarehouse) {
  Working w({{"ScladName", W("Основной")}});
  w.dm->CloseAll();
  auto other = dbf::Table::open(w.fixture.folder + "/DB/MSCLAD.DBF", dbf::OpenOptions{});
  BoxRecorder boxes;
  TPR_MAIN main(w.fixture.folder, w.fixture.enterprise);
  main.show();
  ASSERT_FALSE(main.DM().SCLAD.IsOpen());
  TfrmPrLCFG cfg(main);
  cfg.FormShow();
  cfg.chb_DelCloseKart->setChecked(true);
  ASSERT_TRUE(cfg.sbt_CloseClick());
  EXPECT_EQ(main.Settings().Sclad(), "01    ");
  EXPECT_EQ(main.Settings().ReadString("ScladName"), W("Основной"));
  EXPECT_EQ(main.Settings().ReadString("DelCloseKart"), "1");
}

// Text pasted with line breaks into the window's edits is saved on one line, as the edits show it,
// with every other setting.
TEST(PriceConfig, PastedLineBreaksAreSavedAsBlanks) {
  Config c;
  c.cfg->edt_DopName->setText(base::toQString(W("Доп.\nполе")));
  c.cfg->AddRow(TfrmPrLCFG::pgFilters);
  c.cfg->edt_FilterName->setText("One\r\nfilter");
  c.cfg->edt_Filter->setText("GRUP=\"001\"\n");
  c.cfg->StoreRow(TfrmPrLCFG::pgFilters);
  c.cfg->cbx_Autonom->setChecked(true);
  ASSERT_TRUE(c.cfg->sbt_CloseClick());
  EXPECT_EQ(c.Read("DopName"), W("Доп. поле"));
  EXPECT_EQ(c.Read("FilterName1"), "One  filter");
  EXPECT_EQ(c.Read("Filter1"), "GRUP=\"001\"");
  EXPECT_EQ(c.Read("Autonom"), "1");
  EXPECT_EQ(c.Read("Version"), "3.53");
  EXPECT_EQ(c.boxes.texts, std::vector<std::string>{});
}

// The extra field set in the window shows as the grid's last column as soon as it is saved, and
// goes when it is cleared.
TEST(PriceConfig, TheExtraColumnFollowsTheSavedSetting) {
  Config c;
  struct Case {
    const char* field;
    const char* caption;
    bool shown;
  } cases[] = {{"NAME", "Доп. поле", true}, {"", "", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    c.cfg->FormShow();
    c.cfg->edt_DopField->setEditText(k.field);
    c.cfg->edt_DopName->setText(base::toQString(W(k.caption)));
    ASSERT_TRUE(c.cfg->sbt_CloseClick());
    EXPECT_EQ(!c.main->DBGrid->isColumnHidden(9), k.shown);
    if (k.shown) {
      EXPECT_EQ(c.main->gridModel->headerData(9, Qt::Horizontal, Qt::DisplayRole).toString(), base::toQString(W(k.caption)));
    }
  }
}

// An extra field typed by name that the shown table lacks: "Открыть БД" and the save both name it
// in one box and store nothing; a field of the table in any letter case is taken.
TEST(PriceConfig, AnExtraFieldTheTableLacksIsNamedAndNotStored) {
  Config c(Ini{{"DopField", "NAME"}});
  c.cfg->show();
  auto* openDb = c.cfg->findChild<QPushButton*>("bt_OpenDB");
  ASSERT_NE(openDb, nullptr);
  auto typeField = [&](const char* text) {
    QLineEdit* edit = c.cfg->edt_DopField->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  };
  for (QPushButton* button : {openDb, c.cfg->sbt_Close}) {
    SCOPED_TRACE(button->objectName().toStdString());
    c.boxes.texts.clear();
    typeField("NOSUCH");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(c.boxes.texts, std::vector<std::string>{W("Поле NOSUCH не найдено в таблице MLABEL.DBF.")});
    EXPECT_EQ(c.Read("DopField"), "NAME");
    EXPECT_TRUE(c.cfg->isVisible());
  }
  c.boxes.texts.clear();
  typeField("marka");
  QTest::mouseClick(c.cfg->sbt_Close, Qt::LeftButton);
  EXPECT_EQ(c.boxes.texts, std::vector<std::string>{});
  EXPECT_EQ(c.Read("DopField"), "marka");
  EXPECT_FALSE(c.main->DBGrid->isColumnHidden(9));
}

// A settings file that cannot be written (here a folder stands in its place): every way of saving
// says so in Russian, naming the file, and the configuration window stays open with what was typed.
TEST(PriceConfig, SettingsThatCannotBeWrittenAreToldAndTheWindowStaysOpen) {
  Config c;
  c.cfg->show();
  const std::string ini = c.w.fixture.folder + "/price_ini.ini";
  std::filesystem::remove(ini);
  std::filesystem::create_directory(ini);
  c.cfg->FormShow();
  TfrmSELECT_SCLAD choice(*c.main);
  choice.grid->setCurrentIndex(choice.grid->model()->index(0, 1));
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"save", [&] { EXPECT_FALSE(c.cfg->sbt_CloseClick()); }},
      {"open tables", [&] { c.cfg->OpenTables(); }},
      {"block", [&] { c.cfg->rgr_Block->button(2)->click(); }},
      {"warehouse", [&] { choice.OkClick(); }},
  };
  for (const auto& [what, save] : ways) {
    c.boxes.texts.clear();
    save();
    EXPECT_EQ(c.boxes.texts, std::vector<std::string>{W("Настройки не сохранены:\nне удалось записать файл ") + ini}) << what;
  }
  EXPECT_TRUE(c.cfg->isVisible());
  EXPECT_NE(choice.result(), QDialog::Accepted);
}

// Another workplace saves the settings while this configuration window is open: the window's save
// writes every key, so it asks first. "Отмена" keeps the other's save and the window open, OK
// writes over it. The window's own writes meanwhile (a block chosen) are no reason to ask.
TEST(PriceConfig, ASaveAsksBeforeWritingOverAnotherWorkplacesSave) {
  Config c;
  c.cfg->show();
  c.cfg->rgr_Block->button(1)->click();
  {
    TPriceSettings other(c.w.fixture.folder, c.w.fixture.enterprise);
    other.WriteMainString("Name2", "Theirs");
  }
  std::vector<std::string> asked;
  ui::setMessageBoxHook([&](const ui::MessageBoxParams& p) -> std::optional<int> {
    asked.push_back(p.text);
    return ui::mrCancel;
  });
  EXPECT_FALSE(c.cfg->sbt_CloseClick());
  EXPECT_EQ(c.Read("Name2"), "Theirs");
  BoxRecorder answeredOk;
  ASSERT_TRUE(c.cfg->sbt_CloseClick());
  EXPECT_EQ(c.Read("Name2"), "");
  EXPECT_EQ(c.Read("Block"), "1");
  const std::vector<std::string> question{W("Пока было открыто это окно, настройки сохранила другая рабочая станция.\n"
                                            "Записать поверх них настройки этого окна?")};
  EXPECT_EQ(asked, question);
  EXPECT_EQ(answeredOk.texts, question);
}

}  // namespace
}  // namespace zorv::price::testing
