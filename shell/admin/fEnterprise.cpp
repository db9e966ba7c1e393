/*
 * Runs the card that creates an enterprise, connects an existing database or edits the card of the
 * enterprise in use. Prepare loads types and industry settings into work_ and demo_, and the combo
 * boxes show entries by index from shown_ and tunes_. Button1Click checks the paths, makes missing
 * folders, decides from the folder and the register what is to be done, takes the registration
 * turn, decides again, and then completes, connects or unpacks. The archive library and the server
 * report progress through the current card, which the constructor registers and the destructor
 * withdraws.
 */
#include "shell/admin/fEnterprise.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

#include "platform/archive/acecalls.h"
#include "platform/archive/archive.h"
#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/sql/literal.h"
#include "shell/admin/adminutil.h"
#include "shell/admin/registerfolder.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/enterpriserules.h"
#include "shell/database/labelinfo.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/Services.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

const std::string kBothQuotesText = W("Название предприятия не может содержать одновременно двойные и одинарные кавычки.");

// Holds the card that ProgressCallback works for, since that callback gets only numbers and no
// pointer to a window. There is one slot: a second card would take it over from the first.
TfrmEnterprise*& CurrentCard() {
  static TfrmEnterprise* card = nullptr;
  return card;
}

// The result ends with a separator, which Button1Click relies on when it appends a file name
// straight to dbFolder_.
std::string Folder(const std::string& text) { return base::withTrailingSeparator(base::trimmed(text)); }
bool Exists(const std::string& path) { return base::findExisting(base::toLinuxPath(path)).has_value(); }
// Reads the number at the start of the text: " 40 %" gives 40, and an empty or non-numeric text
// gives 0.
int LeadingInt(const std::string& s) { return int(std::strtol(base::trimmed(s).c_str(), nullptr, 10)); }

std::string SuccessText(const std::string& name) {
  return W("Создано предприятие``") + name +
         W("!````Для перехода в данное предприятие выполните``пункт меню \"Файл\"-\"Выбрать предприятие\".````"
           "Для назначения различных прав доступа к данному предприятию``следует воспользоваться \"Менеджером "
           "пользователей\"``сервера приложений.");
}

// The tab-separated values of one line: leading blanks skipped, a quoted value kept whole.
std::vector<std::string> SplitTabs(const std::string& line) {
  // Two tabs in a row give an empty value between them, but a tab at the very end adds none: "a",
  // tab, tab, "b" gives three values, while "a", tab gives one. An unclosed quote takes the rest
  // of the line, and text between a closing quote and the next tab is dropped.
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      size_t end = line.find('"', i + 1);
      value = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? line.size() : end + 1;
      while (i < line.size() && line[i] != '\t') ++i;
    } else {
      size_t end = line.find('\t', i);
      value = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? line.size() : end;
    }
    out.push_back(value);
    if (i < line.size() && line[i] == '\t') ++i;
  }
  return out;
}

}  // namespace

// Cuts the text at each CR or LF; the empty piece between the two characters of a CRLF is skipped
// along with blank lines. Rows are brought to exactly seven values, so a short line gets empty
// texts and zeros instead of reading past the end, and surplus values are dropped.
std::vector<BranchTuneRow> ParseBranchTune(const std::string& text) {
  std::vector<BranchTuneRow> rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    std::vector<std::string> v = SplitTabs(line);
    if (v.empty() || (v.size() == 1 && base::trimmed(v[0]).empty())) continue;
    v.resize(7);
    rows.push_back({v[0], v[1], LeadingInt(v[2]), v[3], v[4], LeadingInt(v[5]), LeadingInt(v[6])});
  }
  return rows;
}

TfrmEnterprise* TfrmEnterprise::Current() { return CurrentCard(); }

TfrmEnterprise::TfrmEnterprise(const std::string& userName, QWidget* owner)
    : TZ5CustomSysForm(owner), userName_(userName) {
  setObjectName("frmEnterprise");
  setWindowTitle(Q(W("Создание предприятия")));
  resize(421, 319);
  auto* layout = new QVBoxLayout(this);
  pnlrb = new QWidget(this);
  auto* radios = new QVBoxLayout(pnlrb);
  rb1 = new QRadioButton(Q(W("Развернуть рабочую БД")), pnlrb);
  rb2 = new QRadioButton(Q(W("Развернуть демо БД")), pnlrb);
  rb3 = new QRadioButton(Q(W("Подключить существующую БД")), pnlrb);
  int tag = 1;
  for (QRadioButton* rb : {rb1, rb2, rb3}) {
    radios->addWidget(rb);
    // The tag is captured by value, so each button keeps its own 1, 2 or 3 for rbClick. The
    // clicked signal comes from the user only, so the setChecked below does not run rbClick while
    // the other fields are still missing.
    connect(rb, &QRadioButton::clicked, this, [this, tag] { rbClick(tag); });
    ++tag;
  }
  rb1->setChecked(true);
  layout->addWidget(pnlrb);

  auto* fields = new QGridLayout;
  les1 = new QLineEdit(this);
  le1 = new QLineEdit(this);
  le2 = new QComboBox(this);
  le3 = new QLineEdit(this);
  le3->setMaxLength(50);
  le4 = new QLineEdit(this);
  le4->setMaxLength(50);
  int row = 0;
  for (auto [caption, w] : {std::pair{"Локальный путь относительно сервера", static_cast<QWidget*>(les1)},
                            {"Сетевой путь", le1}, {"Тип базы данных", le2}}) {
    fields->addWidget(new QLabel(Q(W(caption)), this), row, 0);
    fields->addWidget(w, row++, 1);
  }
  // cbBranchTune exists only in this mode, and the other methods test the pointer to tell the two
  // ways of choosing apart: type and setting in two lists, or both joined in one entry of le2.
  if (SeparateSetupList) {
    cbBranchTune = new QComboBox(this);
    cbBranchTune->setObjectName("cbBranchTune");
    fields->addWidget(new QLabel(Q(W("Отраслевая настройка")), this), row, 0);
    fields->addWidget(cbBranchTune, row++, 1);
    connect(le2, &QComboBox::currentIndexChanged, this, [this] { FillSetupList(); });
  }
  for (auto [caption, w] : {std::pair{"Название предприятия", le3}, {"Комментарий", le4}}) {
    fields->addWidget(new QLabel(Q(W(caption)), this), row, 0);
    fields->addWidget(w, row++, 1);
  }
  fields->setColumnStretch(1, 1);
  for (auto [edit, tagNo] : {std::pair{les1, 1}, {le1, 2}}) {
    WidenPathEdit(edit);
    auto* button = NewBrowseButton(this);
    fields->addWidget(button, tagNo - 1, 2);
    // The edit is captured through an initializer because a structured binding cannot be captured
    // by its bare name before C++20. The buttons sit in rows 0 and 1, so the two path fields must
    // stay the first rows of the grid.
    connect(button, &QPushButton::clicked, this, [this, edit = edit] {
      std::string chosen = ShowBrowseFolder(FromQ(edit->text()));
      if (!chosen.empty()) edit->setText(Q(chosen));
    });
  }
  layout->addLayout(fields);
  // textChanged also fires when the program sets the text, so PathChanged runs for its own changes
  // and for those of Prepare and rbClick. It has to filter them itself.
  connect(les1, &QLineEdit::textChanged, this, [this] { PathChanged(true); });
  connect(le1, &QLineEdit::textChanged, this, [this] { PathChanged(false); });

  Panel4 = new QWidget(this);
  auto* progress = new QHBoxLayout(Panel4);
  lblStatus = new QLabel(Panel4);
  pb1 = new QProgressBar(Panel4);
  xbButton1 = new QPushButton(Q(W("Отмена")), Panel4);
  progress->addWidget(lblStatus);
  progress->addWidget(pb1);
  progress->addWidget(xbButton1);
  // Only raises the flag. ProgressCallback passes it on at its next call, and the unpacking stops
  // there.
  connect(xbButton1, &QPushButton::clicked, this, [this] { cancel_ = true; });
  Panel4->hide();
  layout->addWidget(Panel4);

  AddButtonRow(this, layout, Button1, W("Создать"), Button2);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  // The industry settings of the server.
  try {
    std::string text;
    if (!DM || !DM->ZrvCnnPro.GetBranchTune(text))
      throw Z5ShowWarning(W("Не удалось открыть таблицу отраслевых настроек [BranchTune]"));
    branchTune_ = ParseBranchTune(text);
  } catch (const std::exception& e) {
    ReportException(e, "TfrmEnterprise.FormCreate");
  }
  BT_.OEMTranslate = false;
  if (DM) BT_.SetZorvConnection(&DM->ZrvCnnPro);
  CurrentCard() = this;
}

TfrmEnterprise::~TfrmEnterprise() {
  // Withdraws only its own registration, so a card that goes after a newer one was made does not
  // cut the newer one off from its progress calls.
  if (CurrentCard() == this) CurrentCard() = nullptr;
}

// Loads the lists before it selects in them, and fills the card from the enterprise in use when
// the mode is 1. Returns false after reporting any failure, and the window is then not shown.
bool TfrmEnterprise::Prepare(int mode, const std::string& localPath, const std::string& networkPath) {
  try {
    const TActiveConfig& c = ActiveConfig;
    // Set before the path fields are filled, because their change signals reach PathChanged, which
    // looks at the mode.
    mode_ = mode;
    setWindowTitle(Q(mode == 0 ? W("Создание базы данных") : W("Редактировать карточку БД")));
    pnlrb->setVisible(mode == 0);
    // The types from enttype, each with every industry setting of its letter.
    TZorvTable types;
    types.OEMTranslate = false;
    types.SetZorvConnection(&DM->ZrvCnnPro);
    OpenServerTable(types, "enttype", "", W("Создание предприятия невозможно.``Ошибка при открытии таблицы 'EntType.dbf'."));
    work_.clear();
    demo_.clear();
    for (types.First(); !types.Eof(); types.Next()) {
      const std::string letter = FieldText(types, "lbl_type");
      if (SeparateSetupList) {
        // One entry per type; its settings go to the set-up list.
        TypeEntry e;
        // Such an entry has no setting yet: Items 8 to 10 stay empty here and are filled by
        // ChosenEntry from the second list.
        e.record.Items[0] = FieldText(types, "id");
        e.record.Items[1] = letter;
        e.record.Items[2] = FieldText(types, "Name");
        e.text = e.record.Items[2];
        work_.push_back(e);
        continue;
      }
      // Makes one entry for each setting with the type's letter. A type with two working settings
      // and one demo setting gives two entries in work_ and one in demo_, and a type without
      // settings does not appear at all.
      for (const BranchTuneRow& tune : branchTune_) {
        if (base::trimmed(tune.TYPEBASE) != letter) continue;
        TypeEntry e;
        e.record.Items[0] = FieldText(types, "id");
        e.record.Items[1] = letter;
        e.record.Items[2] = FieldText(types, "Name");
        e.record.Items[8] = base::trimmed(tune.GUIDTUNE);
        e.record.Items[9] = base::trimmed(tune.TYPENAME);
        e.record.Items[10] = base::trimmed(tune.FILE);
        e.text = e.record.Items[2] + " (" + e.record.Items[9] + ")";
        (tune.ISDEMO ? demo_ : work_).push_back(e);
      }
    }
    types.Close();
    SetBranchTune(c.DB_WORK_TUNE, c.DB_WORK_TYPE);
    if (!OpenLabelGetIDs()) throw Z5ShowWarning(W("При открытии таблицы label.pro произошла ошибка."));
    if (mode == 1) {
      Button1->setText(Q(W("Сохранить")));
      le1->setText(Q(c.DB_WORK_PATH));
      les1->setText(Q(c.DB_WORK_SRVPTH));
      // The type of an existing database is not changed through the card. The disabled list also
      // keeps the set-up list disabled, since FillSetupList looks at le2.
      le2->setEnabled(false);
      if (cbBranchTune) cbBranchTune->setEnabled(false);
      le3->setText(Q(c.DB_WORK_NAME));
      le4->setText(Q(c.DB_WORK_REM));
    }
    // Comes after the values of the enterprise in use, so paths given by the caller win over them.
    if (!localPath.empty()) les1->setText(Q(localPath));
    if (!networkPath.empty()) le1->setText(Q(networkPath));
    return true;
  } catch (const std::exception& e) {
    ReportException(e, "TfrmEnterprise.StartEnt");
    return false;
  }
}

bool TfrmEnterprise::StartEnt(int mode, const std::string& localPath, const std::string& networkPath) {
  if (!Prepare(mode, localPath, networkPath)) return false;
  return exec() == QDialog::Accepted;
}

void TfrmEnterprise::FillTypes(const std::vector<TypeEntry>& entries) {
  // Must be set before the combo box is touched. Clearing it and adding the first item change its
  // current index, which runs FillSetupList, and that reads shown_ by the new index.
  shown_ = entries;
  le2->clear();
  for (const TypeEntry& e : shown_) le2->addItem(Q(e.text));
}

// Selects the given type and setting. In the two-list mode it picks the first type with the
// letter, or the first entry when none has it, and leaves the setting to FillSetupList through
// wantedTune_. In the one-list mode letter and GUID must both match; the working entries are
// searched before the demo ones, and the list holding the match is shown.
void TfrmEnterprise::SetBranchTune(const std::string& guid, const std::string& typeLetter) {
  if (SeparateSetupList) {
    wantedTune_ = guid;
    FillTypes(work_);
    int chosen = 0;
    for (size_t i = 0; i < work_.size(); ++i)
      if (work_[i].record.Items[1] == typeLetter) {
        chosen = int(i);
        break;
      }
    if (le2->count() > 0) le2->setCurrentIndex(chosen);
    // Called directly because setCurrentIndex sends no signal when the index is already the chosen
    // one.
    FillSetupList();
    return;
  }
  for (const std::vector<TypeEntry>* list : {&work_, &demo_}) {
    for (size_t i = 0; i < list->size(); ++i) {
      const TBaseType& r = (*list)[i].record;
      if (base::equalNoCase1251(r.Items[8], guid) && r.Items[1] == typeLetter) {
        FillTypes(*list);
        le2->setCurrentIndex(int(i));
        return;
      }
    }
  }
  // Without a match the list follows the radio button, with its first entry chosen.
  FillTypes(rb2->isChecked() ? demo_ : work_);
  if (le2->count() > 0) le2->setCurrentIndex(0);
}

// Rebuilds tunes_ and the combo box side by side, so an index in one is an index in the other.
// Rows must have the letter of the chosen type and the demo mark that fits the radio button. The
// first row equal to wantedTune_ is selected, otherwise the first of all: chosen stays -1 and max
// turns it into 0.
void TfrmEnterprise::FillSetupList() {
  if (!cbBranchTune) return;
  tunes_.clear();
  cbBranchTune->clear();
  const int type = le2->currentIndex();
  if (type >= 0 && type < int(shown_.size())) {
    const std::string& letter = shown_[size_t(type)].record.Items[1];
    const int demo = rb2->isChecked() ? 1 : 0;
    int chosen = -1;
    for (const BranchTuneRow& row : branchTune_) {
      if (base::trimmed(row.TYPEBASE) != letter || row.ISDEMO != demo) continue;
      TBranchTune entry{base::trimmed(row.GUIDTUNE).substr(0, 38), base::trimmed(row.FILE)};
      if (chosen < 0 && !wantedTune_.empty() && base::equalNoCase1251(entry.GUIDTUNE, wantedTune_))
        chosen = int(tunes_.size());
      tunes_.push_back(entry);
      cbBranchTune->addItem(Q(base::trimmed(row.TYPENAME)));
    }
    if (!tunes_.empty()) cbBranchTune->setCurrentIndex(std::max(chosen, 0));
  }
  // Follows le2, so the setting is locked together with the type when a database is connected or a
  // card is edited.
  cbBranchTune->setEnabled(!tunes_.empty() && le2->isEnabled());
}

// Joins the chosen type with the chosen setting in a copy, leaving shown_ as it was. An empty
// result means that no type is selected, or that the type has no setting for the current kind of
// database; Button1Click refuses both.
std::optional<TfrmEnterprise::TypeEntry> TfrmEnterprise::ChosenEntry() const {
  int i = le2->currentIndex();
  if (i < 0 || i >= int(shown_.size())) return std::nullopt;
  TypeEntry entry = shown_[size_t(i)];
  if (!cbBranchTune) return entry;
  const int t = cbBranchTune->currentIndex();
  if (t < 0 || t >= int(tunes_.size())) return std::nullopt;
  entry.record.Items[8] = tunes_[size_t(t)].GUIDTUNE;
  entry.record.Items[9] = FromQ(cbBranchTune->currentText());
  entry.record.Items[10] = tunes_[size_t(t)].File;
  return entry;
}

// Resets the fields for the chosen way of creating. Connecting (tag 3) locks type and name and
// clears both paths, as the database found at the path typed next is to supply the type. The edit
// mode keeps the type locked whatever the tag.
void TfrmEnterprise::rbClick(int tag) {
  le2->setEnabled(tag != 3 && mode_ != 1);
  le3->setEnabled(tag != 3);
  le4->setEnabled(tag == 1);
  if (tag == 1 || (tag == 2 && SeparateSetupList)) FillTypes(work_);
  else if (tag == 2) FillTypes(demo_);
  if (tag == 3) {
    les1->clear();
    le1->clear();
  }
  if (le2->count() > 0) le2->setCurrentIndex(0);
  le3->clear();
  if (tag == 2) {
    const std::string demoFolder =
        base::withTrailingSeparator(base::joinPath(base::folderAbove(ActiveConfig.DB_PRO_LOCAL_PATH), "DBF/Demo"));
    // The demo folder goes only into empty fields, so a path the user has already given survives
    // the change of radio button.
    if (base::trimmed(FromQ(le1->text())).empty()) le1->setText(Q(demoFolder));
    if (base::trimmed(FromQ(les1->text())).empty()) les1->setText(Q(demoFolder));
    std::string name = W("Демо");
    // names_ holds the names to avoid, and name is passed by reference so that GenerateName can
    // alter a taken one before it is shown.
    GenerateName(name, names_);
    le3->setText(Q(name));
  }
  // Needed even if the type's index has not changed: going from working to demo in the two-list
  // mode keeps the types but changes which settings fit.
  FillSetupList();
}

// While a database is being connected, takes its type and setting from the LabelInfo.dat in the
// typed folder. It runs at each keystroke, so an unfinished path or a folder without that file
// ends it silently.
void TfrmEnterprise::PathChanged(bool localChanged) {
  if (!rb3->isChecked() || mode_ != 0) return;
  try {
    const std::string folder = Folder(FromQ((localChanged ? les1 : le1)->text()));
    auto found = base::findExisting(base::toLinuxPath(folder));
    if (!found) return;
    const std::string file = base::joinPath(*found, "LabelInfo.dat");
    if (!base::fileExists(file)) return;
    SetBranchTune(ReadLabelInfoDat("LBL_TUNE", file), ReadLabelInfoDat("LBL_TYPE", file));
    QLineEdit* other = localChanged ? le1 : les1;
    // Setting the other field calls this method again for that field. The chain ends there,
    // because the field typed in is no longer empty.
    if (base::trimmed(FromQ(other->text())).empty())
      other->setText(Q(ReadLabelInfoDat(localChanged ? "LBL_PATH" : "LBL_SRVPTH", file)));
  } catch (const std::exception& e) {
    ReportException(e, localChanged ? "TfrmEnterprise.les1Change" : "TfrmEnterprise.le1Change");
  }
}

void TfrmEnterprise::EnaDisPnl(bool enable) {
  pnlrb->setEnabled(enable);
  for (QWidget* w : {static_cast<QWidget*>(les1), static_cast<QWidget*>(le1), static_cast<QWidget*>(le2),
                     static_cast<QWidget*>(le3), static_cast<QWidget*>(le4), static_cast<QWidget*>(Button1),
                     static_cast<QWidget*>(Button2)})
    w->setEnabled(enable);
  if (cbBranchTune) cbBranchTune->setEnabled(enable && !tunes_.empty());
  Panel4->setVisible(!enable);
  // Lets the new state be drawn now, as the unpacking that follows keeps this handler busy.
  QApplication::processEvents();
}

// Compares the version taken from the first line of ver.ver in dbFolder_ with the running one, and
// they must be equal. A missing or unreadable file also gives false, after a message of its own.
// dbFolder_ must be set before the call.
bool TfrmEnterprise::CheckBaseVersion() const {
  try {
    auto file = base::findExisting(base::joinPath(base::toLinuxPath(dbFolder_), "ver.ver"));
    if (!file) {
      ShowMessage(W("Не удалось установить версию базы."), diInformation);
      return false;
    }
    auto content = base::readFile(*file);
    if (!content) throw std::runtime_error(W("Не удалось прочитать ") + *file);
    std::string line = content->substr(0, content->find_first_of("\r\n"));
    return BaseVersionOf(line) == ActiveConfig.CurrentVersion;
  } catch (const std::exception& e) {
    ReportException(e, "TfrmEnterprise.CheckBaseVersion");
    return false;
  }
}

// The archive library calls this during unpacking. The first call compares the free room with the
// total, later ones pass on the cancel flag: with 500 MB free and 800 MB to unpack the first call
// asks for a stop. Exceptions are turned into -1 here, so none passes through the library's code.
int32_t TfrmEnterprise::ProgressCallback(int64_t processed, int64_t, int64_t total) {
  TfrmEnterprise* card = CurrentCard();
  if (!card) return 0;
  try {
    // The first call tells the total: a disk with less room stops the extraction.
    const bool first = !card->firstProgress_;
    card->firstProgress_ = true;
    return ArchiveProgress(card->pb1, first ? card->freeBytes_ < total : card->cancel_, processed, total);
  } catch (const std::exception& e) {
    ReportException(e, "ProgressCallback");
    return -1;
  }
}

// Takes messages such as "CreateEnterprise:Copying;40": the label gets "Copying" and the bar 40.
// Texts without the tag or without a semicolon are ignored. The tag is found in any letter case,
// and its position fits the original text because upper case in code page 1251 keeps one byte per
// letter.
void TfrmEnterprise::ShowServerProgress(const std::string& message) {
  std::string t = base::trimmed(message);
  const std::string tag = "CreateEnterprise:";
  if (t.empty() || t.find(';') == std::string::npos) return;
  size_t at = base::upper1251(t).find(base::upper1251(tag));
  if (at == std::string::npos) return;
  t.erase(at, tag.size());
  size_t semi = t.find(';');
  lblStatus->setText(Q(t.substr(0, semi)));
  // Draws the label at once, without waiting for the event loop to get its turn.
  lblStatus->repaint();
  pb1->setValue(LeadingInt(t.substr(semi + 1)));
}

// Refusals are thrown as warnings and reported at the end, which leaves the card open for
// correction. Nothing is created on disk before the paths, the type and, for a new base, its name
// have passed their checks.
void TfrmEnterprise::Button1Click() {
  const TActiveConfig& c = ActiveConfig;
  HoldWindowOpen hold(this);
  try {
    netFolderFailed_ = false;
    std::string local = FromQ(les1->text()), network = FromQ(le1->text());
    // Both paths come back trimmed and ended by a separator, and are written to the fields so that
    // the user sees what will be registered.
    CheckEnterpriseFolders(local, network);
    les1->setText(Q(local));
    le1->setText(Q(network));
    // A new register row for a folder the server will not open would name an enterprise nobody
    // can enter; the folder would be made for nothing.
    if (mode_ == 0) CheckServerMayHold(DM->ZrvCnnPro, local);
    const std::optional<TypeEntry> entry = ChosenEntry();
    if (!entry)
      throw Z5ShowWarning(W("Не установлено соответствие между типом предприятия и отраслевой настройкой.``"
                            "Данное предприятие подключено не будет."));
    const TBaseType record = entry->record;
    std::string archive;
    if (mode_ == 0 && !rb3->isChecked()) {
      archive = c.DB_PRO_PATH + record.Items[10];
      // An empty archive name is tested separately, since the path would then be the server folder
      // itself, which exists.
      if (record.Items[10].empty() || !Exists(archive))
        throw Z5ShowWarning(rb1->isChecked() ? W("Программа не содержит рабочей БД указанного типа.")
                                             : W("Программа не содержит демонстрационной БД указанного типа."));
    }

    // A new base's name: checked again before any folder is made for it, so a refused name leaves
    // no empty folder behind.
    auto checkNewName = [&] {
      // entName_ set here is what the question and the success text show later. GenerateName works
      // on a copy, because it may alter its argument, and returns true for a name already taken.
      entName_ = base::trimmed(FromQ(le3->text()));
      if (base::trimmed(network).empty())
        throw Z5ShowWarning(W("Предприятие не будет создано.``Не указан путь к базе данных."));
      if (entName_.empty()) throw Z5ShowWarning(W("Предприятие не будет создано.``Не указано название предприятия."));
      if (HasBothQuotes(entName_)) throw Z5ShowWarning(W("Предприятие не будет создано.``") + kBothQuotesText);
      if (std::string probe = entName_; GenerateName(probe, names_))
        throw Z5ShowWarning(W("Предприятие не будет создано.``База c именем ") + Quoted(FromQ(le3->text())) +
                            W(" уже заведена в картотеке предприятий."));
    };

    // Missing places.
    std::string problems;
    // Bit 1 marks a missing network path and bit 2 a missing local path, so 3 means both.
    int bits = 0;
    if (!Exists(network)) {
      bits |= 1;
      problems = W("Сетевой путь ") + Quoted(network) + W(" не существует.``");
    }
    // The server answers for the local path, which has meaning on its own machine, while the
    // network path is tested from this one.
    char state = DM->ZrvCnnPro.CheckPath(local);
    if (state == 'N') {
      bits |= 2;
      problems += W("Локальный путь ") + Quoted(local) + W(" не существует.");
    } else if (state == 'R') {
      throw Z5ShowWarning(W("Локальный путь ") + Quoted(local) + W(" открыт только для чтения."));
    }
    // The folder this program itself works in: the local path when the server runs on this
    // machine, otherwise the network path. CheckBaseVersion, the disk check and the unpacking all
    // use it.
    dbFolder_ = c.LocalServer ? local : network;
    if (bits) {
      // Editing and connecting never create folders. The one gap they tolerate is a missing
      // network path on a local server, where the database can still be reached by its local path.
      if (mode_ == 1 || rb3->isChecked()) {
        if (bits == 1 && c.LocalServer)
          ShowMessage(W("База данных ЗОРВ-5 располагается в папке:``") + local + W("``Сетевой путь недоступен."),
                      diInformation);
        else
          throw Z5ShowWarning(problems);
      } else {
        checkNewName();
        if (ShowDialog({dbYes, dbNo}, dbYes, diQuestion, std::nullopt, problems + W("``Создать папку?")) != kResultYes)
          return;
        bool madeNetwork = false;
        if (bits & 1) {
          std::error_code ec;
          // create_directories returns true only if it made something, so madeNetwork marks a
          // folder that belongs to this click and may be removed again.
          madeNetwork = fs::create_directories(base::resolveForCreate(network), ec) && !ec;
          netFolderFailed_ = !madeNetwork;
        }
        if (c.LocalServer) {
          if (bits & 2) {
            std::error_code ec;
            if (fs::create_directories(base::resolveForCreate(local), ec) && !ec) {
              // Only the network folder this click has just made goes again.
              if (madeNetwork) fs::remove(base::resolveForCreate(network), ec);
            } else {
              // Also reached when the local folder already exists, as when both paths lead to the
              // one folder just made through the network path. The network folder is then used,
              // and only its own failure refuses the creation.
              dbFolder_ = network;
              if (netFolderFailed_)
                throw Z5ShowWarning(W("Предприятие не будет создано.``Не удалось создать папку по сетевому пути - ") +
                                    Quoted(network) + W(".``А так же по локальному - ") + Quoted(local) +
                                    W(".`Проверьте есть ли доступ по этим двум путям."));
            }
          }
        } else if (netFolderFailed_) {
          throw Z5ShowWarning(W("Предприятие не будет создано.\r\nНевозможно создать папку ") + Quoted(dbFolder_) +
                              W(".\r\nПроверьте есть ли доступ по сетевому пути."));
        }
      }
    }
    if (rb3->isChecked() && mode_ == 0 && HasReadOnlyFiles(dbFolder_, {"*.*"}, false))
      throw Z5ShowWarning(W("Предприятие не будет создано.``Некоторые файлы предприятия доступны только для чтения."));

    if (mode_ == 1) {
      // A register entry without a name could not be told from another in any list.
      if (base::trimmed(FromQ(le3->text())).empty()) throw Z5ShowWarning(W("Не указано название предприятия."));
      if (HasBothQuotes(FromQ(le3->text()))) throw Z5ShowWarning(kBothQuotesText);
      const std::string file = base::joinPath(base::toLinuxPath(dbFolder_), "LabelInfo.dat");
      // The folder must hold the database of the enterprise in use, recognised by its GUID, so an
      // edited path can follow a moved database but cannot point the card at another one.
      if (!base::equalNoCase1251(ReadLabelInfoDat("LBL_GUID", file), c.DB_WORK_GUID))
        throw Z5ShowWarning(W("По указанному пути находится другая база. Изменения пути невозможно."));
      MakeEnterPrise(record, true);
      if (auto* main = MainConsole()) main->UpdateStatusBar();
      accept();
      return;
    }

    // Reset before each run so that the first progress call compares the room again.
    firstProgress_ = false;
    struct statvfs disk {};
    if (::statvfs(base::resolveForCreate(dbFolder_).c_str(), &disk) == 0) {
      // Counts the blocks open to ordinary users, not those reserved for root: 1000 blocks of 4096
      // bytes make 4096000 free bytes.
      freeBytes_ = int64_t(disk.f_bavail) * int64_t(disk.f_frsize);
      totalBytes_ = int64_t(disk.f_blocks) * int64_t(disk.f_frsize);
    }
    // What the click does at the folder, from what the folder and the register hold: a registration
    // of these paths that a desktop left part way is completed, not refused (a folder that no longer
    // holds the database is not); a database unpacked here by a card that ended before registering
    // it is unpacked again.
    enum class Act { Complete, Connect, Unpack };
    std::string registeredGuid;
    bool cutOffUnpack = false;
    // Called twice, before the question and again once the turn is held, so it must only look and
    // not change the folder. It sets registeredGuid and cutOffUnpack for the steps below, and the
    // second call's values are the ones that count.
    auto decide = [&]() -> Act {
      const bool hasDbc = Exists(dbFolder_ + "zorv5.dbc");
      const Registered registered = RegisteredAt(local, network, registeredGuid);
      // Comes before the test for connecting or unpacking, so a half-finished registration is
      // completed whichever radio button is chosen.
      if (registered == Registered::Unfinished && hasDbc) return Act::Complete;
      if (rb3->isChecked()) {
        if (!hasDbc)
          throw Z5ShowWarning(W("Предприятие не будет создано.``Каталог ") + Quoted(network) +
                              W(" не содержит базу данных ") + c.Title + ".");
        if (!CheckBaseVersion())
          throw Z5ShowWarning(W("Предприятие не будет создано.\r\nВерсия базы данных не соответствует версии системы."));
        return Act::Connect;
      }
      // A database that is already in the folder is accepted only when no registration names these
      // paths and the unfinished mark is there; otherwise it is somebody's database and is
      // refused.
      cutOffUnpack = registered == Registered::None && UnfinishedMarked();
      if (hasDbc && !cutOffUnpack)
        throw Z5ShowWarning(W("Предприятие не будет создано.``Каталог ") + Quoted(network) +
                            W(" уже содержит базу данных ") + c.Title + ".");
      return Act::Unpack;
    };
    const Act asked = decide();
    if (asked == Act::Unpack) {
      // The name is checked here even if it was checked before a folder was made, because with
      // both folders present the earlier check did not run.
      checkNewName();
      const std::string question =
          W("Все готово для создания предприятия") + (entName_.empty() ? std::string("!") : "``" + entName_ + "!") +
          W("\r\n\r\nБаза данных ЗОРВ-5 будет располагаться в папке:\r\n") + local + "\r\n" + network +
          W("\r\n\r\nСоздание предприятия включает в себя:\r\n- восстановление из архива эталонной БД в указанную папку;"
            "\r\n- запись сведений о предприятии в картотеку предприятий.");
      if (ShowDialog({dbOk, dbCancel}, dbOk, diQuestion, std::nullopt, question) != kResultOk) return;
    }
    // From here one desktop at a time registers at the folder; what it found is read again, as
    // another may have finished or cut off a registration here meanwhile.
    TakeTurn();
    // Gives the turn back on each way out of the block, whether by return, by exception or at the
    // end.
    struct TurnEnd {
      std::shared_ptr<RegistrationTurn>& turn;
      ~TurnEnd() { turn.reset(); }
    } turnEnd{turn_};
    const Act act = decide();
    // An unpacking that becomes due only at the second look has had neither its name check nor the
    // user's consent, so it is refused. The opposite change, from unpacking to completing, goes
    // on.
    if (act == Act::Unpack && asked != Act::Unpack)
      throw Z5ShowWarning(W("Предприятие не будет создано.``Папку ") + Quoted(network) +
                          W(" изменили с другого рабочего места.``Повторите попытку."));
    if (act == Act::Complete) {
      int r = CompleteRegistration(registeredGuid, !rb3->isChecked());
      ShowMessage(r == 0 ? SuccessText(entName_) : W("Создание предприятия завершено с ошибками."), diInformation);
      accept();
      return;
    }
    if (act == Act::Connect) {
      // 0 is success and 1 a creation with errors; any other result gets no message here. The card
      // closes in each case.
      int r = MakeEnterPrise(record, false);
      if (r == 0) ShowMessage(SuccessText(FromQ(le3->text())), diInformation);
      else if (r == 1) ShowMessage(W("Создание предприятия завершено с ошибками."), diInformation);
      accept();
      return;
    }
    // Set before the first file is written, so that an unpacking cut off midway is recognised by
    // decide next time. After a failure the mark is dropped only if this click began the
    // unpacking. A folder that was already half unpacked keeps it, or its database would be taken
    // for a complete one and refused.
    MarkUnfinished();
    lblStatus->setText(Q(W("Идёт распаковка базы...")));
    pb1->setValue(0);
    EnaDisPnl(false);
    cancel_ = false;
    // Remains the result when the library offers no CallACEExtract, so the missing library is
    // reported like any other failure.
    int r = archive::NotAvailable;
    if (auto extract = Ext.CallACEExtract)
      r = extract(0, intptr_t(c.AppHandle), archive.c_str(), "", "*.*", "", base::toLinuxPath(dbFolder_).c_str(),
                  ProgressCallback, nullptr, 2);
    // A stop that the user did not ask for comes from the room check in ProgressCallback, so it is
    // reported as a full disk.
    if (r == archive::Stopped && !cancel_) r = archive::NoDiskSpace;
    if (hostcb::DecodeError(r)) {
      int r2 = MakeEnterPrise(record, true);
      ShowMessage(r2 == 0 ? SuccessText(entName_) : W("Создание предприятия завершено с ошибками."), diInformation);
    } else if (!cutOffUnpack) {
      // A failed unpacking leaves the folder as it was.
      DropUnfinishedMark();
    }
    if (netFolderFailed_)
      ShowMessage(W("Для работы с базой данных пользователям с других рабочих станций необходимо установить для них "
                    "права на модификацию на папку ") +
                      Quoted(base::withTrailingSeparator(base::folderAbove(network))) + ".",
                  diInformation);
    EnaDisPnl(true);
    accept();
  } catch (const std::exception& e) {
    ReportException(e, "TfrmEnterprise.Button1Click");
  }
}

// Throws a warning at the first rule broken: a path not given, relative, malformed or with Russian
// letters. Both arguments are changed in place to the trimmed form with a trailing separator, but
// only after the tests for an empty and a malformed path.
void CheckEnterpriseFolders(std::string& local, std::string& network) {
  if (CheckValidPath(local)) throw Z5ShowWarning(W("Не указан локальный путь."));
  if (CheckValidPath(network)) throw Z5ShowWarning(W("Не указан сетевой путь."));
  if (int v = IsValidPath(base::trimmed(network)); v == 1)
    throw Z5ShowWarning(W("В сетевом пути указан относительный путь, нужно указывать полный."));
  else if (v == 2)
    throw Z5ShowWarning(W("Указан неправильный сетевой путь."));
  if (int v = IsValidPath(base::trimmed(local)); v == 1)
    throw Z5ShowWarning(W("В локальном пути указан относительный путь, нужно указывать полный."));
  else if (v == 2)
    throw Z5ShowWarning(W("Указан неверный локальный путь."));
  local = Folder(local);
  network = Folder(network);
  // The rule is about the enterprise's own folders: the server keeps them inside its data folder,
  // whose name the installation chose and which may hold Russian letters itself.
  auto own = [](const std::string& path, const std::string& systemFolder) {
    if (systemFolder.empty()) return path;
    const std::string data = base::withTrailingSeparator(base::folderAbove(systemFolder));
    // With the data folder "/srv/Данные/", the path "/srv/Данные/firm/" is judged by "firm/" and
    // passes. A path outside the data folder, or equal to it, is judged whole.
    const bool inside = path.size() > data.size() && path.compare(0, data.size(), data) == 0;
    return inside ? path.substr(data.size()) : path;
  };
  if (IsRus(own(local, ActiveConfig.DB_PRO_LOCAL_PATH)))
    throw Z5ShowWarning(W("В локальном пути используються русские буквы.``В данной версии не поддерживается."));
  if (IsRus(own(network, ActiveConfig.DB_PRO_PATH)))
    throw Z5ShowWarning(W("В сетевом пути используются русские буквы.``В данной версии не поддерживается."));
}

namespace {
// The server keeps enterprises only inside its data folder and answers a path outside it as a
// missing one: a folder still to be made counts as its nearest existing folder on the way up.
bool ServerMayHold(TZrvConnection& pro, const std::string& local) {
  // Walked up without its "..": a name above it must not lead back into the data folder.
  std::string path = base::withTrailingSeparator(fs::path(base::toLinuxPath(local)).lexically_normal().string());
  // Climbs one folder at a time: "/data/firm/new/" and "/data/firm/" answer N, "/data/" answers Y,
  // and the path is accepted. Any answer but N or Y refuses at once. The climb ends at the root,
  // where the folder above is the path itself, and the depth limit bounds it in any case.
  for (int depth = 0; depth < 64 && !path.empty(); ++depth) {
    const char state = pro.CheckPath(path);
    if (state == 'Y') return true;
    if (state != 'N') return false;
    std::string above = base::withTrailingSeparator(base::folderAbove(path));
    if (above == path) return false;
    path = above;
  }
  return false;
}
}  // namespace

// Turns the answer into a warning that names the folder where the server accepts databases, so the
// user can correct the path.
void CheckServerMayHold(TZrvConnection& pro, const std::string& local) {
  if (!ServerMayHold(pro, local))
    throw Z5ShowWarning(W("Предприятие не будет создано.``Локальный путь ") + Quoted(local) +
                        W(" недоступен серверу: база должна располагаться в папке ") +
                        Quoted(base::withTrailingSeparator(base::folderAbove(ActiveConfig.DB_PRO_LOCAL_PATH))) + ".");
}

// Exceptions from building the card end here as a report and false, the same answer as a cancelled
// card.
bool StartEnt(int mode, const std::string& userName) {
  try {
    TfrmEnterprise card(userName, QApplication::activeWindow());
    return card.StartEnt(mode);
  } catch (const std::exception& e) {
    ReportException(e, "fEnterprise:StartEnt");
    return false;
  }
}

}  // namespace zorv
