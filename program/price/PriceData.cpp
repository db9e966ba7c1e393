/*
 * Keeps a working copy of the enterprise's tables for price labels. Refresh copies them through a
 * staging folder, marks unwanted rows as deleted in clean-up passes and ends in Reindex, which
 * packs the tables and builds the tags that the look-ups seek in. Calculated fields join a row to
 * other tables by moving those tables' engine cursors, so CalcFieldsOn is switched off while
 * passes and reindex use the cursors themselves. Both jobs run under a work lock that may be taken
 * again while held, begin by closing the tables and leave them closed. Mark files in the working
 * folder tell a later start what was left undone.
 */
#include "program/price/PriceData.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "program/price/PriceText.h"

namespace zorv::price {

namespace {
using FT = data::FieldType;
// The condition of the tags built here: deleted rows are not in them, so a seek does not find them
// before the pack.
constexpr const char* kNotDeleted = ".not. deleted()";

CalcFieldDef C(const char* name, int size) { return {name, FT::String, size}; }
CalcFieldDef N(const char* name) { return {name, FT::Float, 0}; }

std::vector<CalcFieldDef> GoodsDetails() { return {C("MARKA", 20), C("SORT", 20), C("PROFIL", 20), C("RAZMER", 20)}; }

// The order of the joined list is the order in which the fields follow the file's own columns.
std::vector<CalcFieldDef> With(std::vector<CalcFieldDef> head, std::vector<CalcFieldDef> tail) {
  for (auto& d : tail) head.push_back(d);
  return head;
}
std::vector<CalcFieldDef> PartCalc() {
  return With(With({C("NAME_TOVAR", 60), C("ED", 10)}, GoodsDetails()), {C("NAME_GRUP", 34)});
}
// The stock is there twice: KOLTEK as a number, KOL_SHOW as a text that can stay blank where the
// number would show 0.
std::vector<CalcFieldDef> PriceCalc() {
  return With(With({N("KOLTEK"), C("KOL_SHOW", 15)}, GoodsDetails()), {C("NAME_GRUP", 34)});
}
std::vector<CalcFieldDef> KitCalc() {
  return With({C("NAME_GRUP", 34), C("NAME", 60), N("OCENA1"), N("OCENA2"), N("OCENA3"), N("OCENA4")}, GoodsDetails());
}
}  // namespace

// The first argument of a table becomes its Name, and Reindex finds the table of a tag by it: the
// names here and in ReindexTags have to agree.
TPriceData::TPriceData(TPriceSettings& settings, TPriceProgress& progress)
    : BASES("BASES", "MLABEL.DBF", {C("NAME_GRUP", 34), N("KOLTEK"), C("KOL_SHOW", 15), C("PRICE", 1)}),
      GRUP("GRUP", "MGRUP.DBF"),
      KART("KART", "MKART.DBF", {C("NAME_GRUP", 34)}),
      SCLAD("SCLAD", "MSCLAD.DBF"),
      M_PRICE("M_PRICE", "M_PRICE.DBF", PriceCalc()),
      MAG("MAG", "MAG.DBF"),
      SPR_PART("SPR_PART", "SPR_PART.DBF", PartCalc()),
      MBARCODE("MBARCODE", "MBARCODE.DBF"),
      RPRICE("RPRICE", "RPRICE.DBF"),
      RPRICE_M("RPRICE_M", "RPRICE_M.DBF", {C("NAME_GRUP", 34)}),
      MKIT("MKIT", "MKIT.DBF"),
      MKITM("MKITM", "MKITM.DBF", KitCalc()),
      settings_(settings),
      progress_(progress) {
  std::pair<data::DataSource*, TApTable*> sources[] = {
      {&DS_BASES, &BASES}, {&DS_Grup, &GRUP}, {&DS_KART, &KART}, {&DS_SCLAD, &SCLAD},
      {&DS_M_PRICE, &M_PRICE}, {&DS_MAG, &MAG}, {&DS_SPR_PART, &SPR_PART}, {&DS_MBARCODE, &MBARCODE},
      {&DS_RPRICE, &RPRICE}, {&DS_RPRICE_M, &RPRICE_M}, {&DS_MKIT, &MKIT}, {&DS_MKITM, &MKITM}};
  for (auto& [source, table] : sources) source->SetDataSet(table);
  InstallCalcHandlers();
}

TPriceData::~TPriceData() {
  // The tables are written and closed while the lock is still held; closing the descriptor
  // afterwards releases it.
  CloseAll();
  if (workLock_ >= 0) ::close(workLock_);
}

// The one list that closing, opening, the in-use check and the index check go through; a new table
// has to be added here.
std::vector<TApTable*> TPriceData::WorkTables() {
  return {&BASES, &GRUP, &KART, &SCLAD, &M_PRICE, &MAG, &SPR_PART, &MBARCODE, &RPRICE, &RPRICE_M, &MKIT, &MKITM};
}

bool TPriceData::IsWorkTable(const data::DataSet* table) const {
  // The cast is needed only because WorkTables() is not const; nothing is changed through it.
  for (TApTable* t : const_cast<TPriceData*>(this)->WorkTables())
    if (t == table) return true;
  return false;
}

std::string TPriceData::WorkPath(const TApTable& table) const {
  return base::joinPath(settings_.DbFolder(), table.FileName());
}

void TPriceData::SetSpeedModeAll(bool on) {
  for (TApTable* t : WorkTables()) t->SetSpeedMode(on);
}

bool TPriceData::CloseAll() {
  bool written = true;
  for (TApTable* t : WorkTables()) {
    try {
      t->CloseFile();
    } catch (const std::exception&) {
      // Goes on to the next table, so one failed write does not leave the others open. Refresh and
      // Reindex count a false result as a failure.
      written = false;
    }
  }
  return written;
}

bool TPriceData::WorkFilesExist() const {
  static const char* const kFiles[] = {"MLABEL.DBF", "MLABEL.FPT", "MAG.DBF", "M_PRICE.DBF", "MGRUP.DBF",
                                       "MKART.DBF", "SPR_PART.DBF", "RPRICE.DBF", "RPRICE_M.DBF", "MBARCODE.DBF",
                                       "MKIT.DBF", "MKITM.DBF", "MSCLAD.DBF"};
  // One missing file of the thirteen is enough for false.
  for (const char* f : kFiles)
    if (!base::findExisting(base::joinPath(settings_.DbFolder(), f))) return false;
  return true;
}

namespace {
// The code page mark in a DBF header (byte 29), 0 when it cannot be read.
uint8_t CodePageMark(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  char header[30] = {};
  // Counted from 0, byte 29 is the last of the 30 read; a shorter file fails the read and gives 0.
  return f.read(header, sizeof header) ? uint8_t(header[29]) : 0;
}
}  // namespace

std::string TPriceData::Cp866KeysMarkPath() const { return base::joinPath(settings_.DbFolder(), ".cp866keys"); }

// Reads the headers from the disk, so the tables need not be open.
bool TPriceData::AnyCp866Table() const {
  for (TApTable* t : const_cast<TPriceData*>(this)->WorkTables()) {
    const auto path = base::findExisting(WorkPath(*t));
    if (path && CodePageMark(*path) == dbf::kCp866) return true;
  }
  return false;
}

// True when a single .CDX is missing. With all of them there, it is still true when one table is
// marked CP866 and the keys mark is absent; without such a table the mark is not asked for.
bool TPriceData::IndexesMissing() const {
  for (TApTable* t : const_cast<TPriceData*>(this)->WorkTables())
    if (!base::findExisting(base::changeExtension(WorkPath(*t), ".CDX"))) return true;
  // Tags of CP866 tables built before their UPPER() folded CP866 letters disagree with today's
  // seek keys: without the mark a reindex writes, they are built again.
  return !std::filesystem::exists(Cp866KeysMarkPath()) && AnyCp866Table();
}

std::string TPriceData::RefreshMarkPath() const { return base::joinPath(settings_.DbFolder(), ".refreshing"); }

// The mark stands from the start of the copying until the passes are written, so a refresh that
// failed with an error leaves it as well.
bool TPriceData::RefreshCutShort() const { return std::filesystem::exists(RefreshMarkPath()); }

bool TPriceData::OpenWorkTable(const std::string& tag, TApTable& table, bool exclusive) {
  return OpenWorkTable(tag, table, WorkPath(table), exclusive);
}

// A failure is shown to the user and leaves the table closed. Refresh does not look at the result;
// it asks IsOpen() before each pass.
bool TPriceData::OpenWorkTable(const std::string& tag, TApTable& table, const std::string& path, bool exclusive) {
  try {
    // When nothing is found the path is tried as given, so that a missing file ends in the same
    // message as a damaged one.
    std::string found = base::findExisting(path).value_or(path);
    table.OpenFile(found, exclusive, !settings_.HasDatabaseContainer(), tag);
    return true;
  } catch (const std::exception&) {
    InfoBox(W("Ошибка открытия файла\n") + base::fileName(path) + "\n" + std::string(41, '-') + "\n" +
            W("Возможно сбой в БД"));
    return false;
  }
}

// ---- Calculated fields --------------------------------------------------------------------------

std::string TPriceData::CardKey(const TApTable& row) const {
  // Texts as stored, blanks kept: the card's key is UPPER(SCLAD+GRUP+NNUM).
  return settings_.Sclad() + row.FieldByName("GRUP").AsString() + row.FieldByName("NNUM").AsString();
}

void TPriceData::GroupName(TApTable& t) {
  // Without an open, indexed group table the name stays empty, as it does for an unknown group;
  // the question marks are for a look-up that failed with an error.
  if (!CalcFieldsOn || !GRUP.IsOpen() || !GRUP.HasIndex()) return;
  try {
    if (GRUP.Seek(t.FieldByName("GRUP").AsString()))
      t.SetCalcValue("NAME_GRUP", GRUP.Text("NAME"));
  } catch (const std::exception&) {
    t.SetCalcValue("NAME_GRUP", std::string("???"));
  }
}

void TPriceData::InstallCalcHandlers() {
  // A card with a stock of 12 gives KOLTEK 12 and KOL_SHOW "12"; a card with 0 gives 0 and a blank
  // text. Without a card, or after an error, the number is kNoCardStock and the text blank. It
  // needs KART on a tag over SCLAD+GRUP+NNUM, the parts of CardKey.
  auto stock = [this](TApTable& t) {
    bool found = false;
    try {
      if (KART.IsOpen() && KART.HasIndex() && KART.Seek(CardKey(t))) {
        double kol = KART.Number("KOLTEK");
        t.SetCalcValue("KOLTEK", kol);
        t.SetCalcValue("KOL_SHOW", kol != 0 ? base::trimmed(KART.Text("KOLTEK")) : std::string());
        t.SetCalcValue("PRICE", KART.Text("PRICE"));
        found = true;
      }
    } catch (const std::exception&) {
    }
    if (!found) {
      t.SetCalcValue("KOLTEK", kNoCardStock);
      t.SetCalcValue("KOL_SHOW", std::string());
    }
  };
  BASES.CalcHandler = [this, stock](TApTable& t) {
    if (!CalcFieldsOn) return;
    if (settings_.ReadBlock() == bkNomenclature && KART.IsOpen()) stock(t);
    GroupName(t);
  };
  SPR_PART.CalcHandler = [this](TApTable& t) {
    if (!CalcFieldsOn) return;
    if (settings_.ReadBlock() == bkBatches && BASES.IsOpen() && BASES.HasIndex()) {
      static const char* const kCopied[] = {"ED", "MARKA", "SORT", "PROFIL", "RAZMER"};
      // The key has the parts of the MAIN tag of BASES, UPPER(GRUP+NNUM), with the blanks of the
      // fields kept so that NNUM begins at its place.
      bool found = BASES.Seek(t.FieldByName("GRUP").AsString() + t.FieldByName("NNUM").AsString());
      t.SetCalcValue("NAME_TOVAR", found ? BASES.Text("NAME") : std::string("???"));
      for (const char* f : kCopied) t.SetCalcValue(f, found ? BASES.Text(f) : std::string("???"));
    }
    GroupName(t);
  };
  M_PRICE.CalcHandler = [this, stock](TApTable& t) {
    if (!CalcFieldsOn) return;
    if (settings_.ReadBlock() == bkHallPrice && KART.IsOpen()) {
      stock(t);
      static const char* const kCopied[] = {"MARKA", "SORT", "PROFIL", "RAZMER"};
      bool found = false;
      try {
        found = BASES.IsOpen() && BASES.HasIndex() &&
                BASES.Seek(t.FieldByName("GRUP").AsString() + t.FieldByName("NNUM").AsString());
      } catch (const std::exception&) {
      }
      // Goods that are not found leave blanks here, while the batches above show question marks.
      for (const char* f : kCopied) t.SetCalcValue(f, found ? base::trimmed(BASES.Text(f)) : std::string());
    }
    GroupName(t);
  };
  RPRICE_M.CalcHandler = [this](TApTable& t) {
    if (CalcFieldsOn) GroupName(t);
  };
  MKITM.CalcHandler = [this](TApTable& t) {
    if (!CalcFieldsOn) return;
    GroupName(t);
    if (!BASES.IsOpen() || !BASES.HasIndex()) return;
    static const char* const kTexts[] = {"NAME", "MARKA", "SORT", "PROFIL", "RAZMER"};
    static const char* const kPrices[] = {"OCENA1", "OCENA2", "OCENA3", "OCENA4"};
    try {
      // Goods that are not found leave the fields alone; only an error fills in the question marks
      // and -1.
      if (BASES.Seek(t.FieldByName("GRUP").AsString() + t.FieldByName("NNUM").AsString())) {
        for (const char* f : kTexts) t.SetCalcValue(f, BASES.Text(f));
        for (const char* f : kPrices) t.SetCalcValue(f, BASES.Number(f));
      }
    } catch (const std::exception&) {
      for (const char* f : kTexts) t.SetCalcValue(f, std::string("???"));
      for (const char* f : kPrices) t.SetCalcValue(f, -1.0);
    }
  };
  // The contents grid shows the current kit.
  MKIT.AfterScroll = [this](data::DataSet&) {
    // Opening or closing the tables can scroll the kits too, so both tables have to be open and a
    // kit has to be there before its code is read.
    if (settings_.ReadBlock() != bkKits || !MKIT.IsOpen() || !MKITM.IsOpen() || MKIT.IsEmpty()) return;
    // The key is made by MKITM, the table that is searched, as its stored bytes may be in another
    // code page than those of MKIT.
    std::string code = MKITM.IndexKey(MKIT.FieldByName("CODE").AsString());
    // The same key as lower and upper end leaves the rows of this one kit.
    MKITM.Engine().setScope(code, code);
    MKITM.Engine().goTop();
    MKITM.AfterEngineMove();
  };
}

// CardKey takes the same parts from the dataset's fields. The passes move only the engine's
// cursor, so the key has to come from the engine's row here.
std::string TPriceData::StockKey(const TApTable& row) const {
  // The engine row's texts as shown, blanks kept; KART folds them in its own code page.
  return settings_.Sclad() + row.Text("GRUP") + row.Text("NNUM");
}

// The caller chooses what a missing card is worth, and gets the same value when KART is closed or
// has no tag. KART's cursor is moved.
double TPriceData::MainStock(const TApTable& row, double missing) {
  if (KART.IsOpen() && KART.HasIndex() && KART.Seek(StockKey(row))) return KART.Number("KOLTEK");
  return missing;
}

// ---- Refresh ------------------------------------------------------------------------------------

namespace {
struct CopyStep {
  const char* source;
  const char* target;
  const char* text;
};
// One table per group: its files are swapped in together or not at all.
const std::vector<std::vector<CopyStep>>& CopyGroups() {
  // The table itself stands first in each group: CopyRefresh takes the name of the index, and the
  // check for an older copy, from the first target.
  static const std::vector<std::vector<CopyStep>> groups = {
      {{"SCLAD/MGRUP.DBF", "MGRUP.DBF", "справочник групп"}},
      {{"SCLAD/MSCLAD.DBF", "MSCLAD.DBF", "справочник складов"}},
      {{"SCLAD/MLABEL.DBF", "MLABEL.DBF", "номенклатура"}, {"SCLAD/MLABEL.FPT", "MLABEL.FPT", "номенклатура (формы)"}},
      {{"SCLAD/MKART.DBF", "MKART.DBF", "картотека"}},
      {{"SCLAD/SPR_PART.DBF", "SPR_PART.DBF", "справочник партий"},
       {"SCLAD/SPR_PART.FPT", "SPR_PART.FPT", "справочник партий"}},
      {{"SCLAD/MKIT.DBF", "MKIT.DBF", "справочник комплектов"}},
      {{"SCLAD/MKITM.DBF", "MKITM.DBF", "справочник комплектов"}},
      {{"TZ/M_PRICE.DBF", "M_PRICE.DBF", "прайс-лист (Торговый зал)"}},
      {{"TZ/MAG.DBF", "MAG.DBF", "справочник магазинов"}},
      {{"SCLAD/MBARCODE.DBF", "MBARCODE.DBF", "справочник штрих-кодов"}},
      {{"REAL/RPRICE.DBF", "RPRICE.DBF", "дополнительные прайс-листы"},
       {"REAL/RPRICE.FPT", "RPRICE.FPT", "дополнительные прайс-листы"}},
      {{"REAL/RPRICE_M.DBF", "RPRICE_M.DBF", "дополнительные прайс-листы"}},
  };
  return groups;
}

// What a failed refresh or reindex tells its user: where the working files are to be deleted.
std::string RefreshFailedText(const std::string& dbFolder) {
  return W("При обновлении БД возникли ошибки!!!\n\nПопробуйте удалить файлы в подкаталоге ") +
         base::withTrailingSeparator(dbFolder) + W(" и повторить данную операцию.");
}

// Said when another workstation has a working table open: the refresh and the reindex replace or
// rebuild files under it, and neither begins.
std::string TableInUseText(const std::string& file) {
  return W("Файл ") + file + W(" открыт на другой рабочей станции.\nЗакройте там печать ценников и повторите операцию.");
}

// A file that is not there is no error; one that cannot be removed throws.
void RemoveFile(const std::string& path) {
  if (auto found = base::findExisting(path)) std::filesystem::remove(*found);
}

// Puts the staged files of one table in place of the old ones, all of them or (when a rename
// fails) none: the old files wait aside in `aside` until every new one is in, and come back when
// one is not. False after a failure, the old files restored.
bool SwapInTogether(const std::vector<std::pair<std::string, std::string>>& staged, const std::string& aside) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An error here is not looked at: without the folder the first rename into it fails and is
  // undone.
  fs::create_directories(aside, ec);
  // A pair is added only after its rename worked, so undo takes back exactly what was moved.
  std::vector<std::pair<std::string, std::string>> movedAside, movedIn;  // (from, to)
  auto undo = [&] {
    std::error_code ignored;
    // The new files leave first, which frees the names the old ones return to. If SPR_PART.DBF
    // went in and SPR_PART.FPT did not, the new DBF goes back to staging and then both old files
    // come home.
    for (auto it = movedIn.rbegin(); it != movedIn.rend(); ++it) fs::rename(it->second, it->first, ignored);
    for (auto it = movedAside.rbegin(); it != movedAside.rend(); ++it) fs::rename(it->second, it->first, ignored);
    return false;
  };
  // All the old files are moved aside before the first new one comes in, so a new table never
  // stands beside an old memo file.
  for (const auto& [from, to] : staged) {
    if (auto old = base::findExisting(to)) {
      const std::string keep = base::joinPath(aside, base::fileName(*old));
      fs::rename(*old, keep, ec);
      if (ec) return undo();
      movedAside.push_back({*old, keep});
    }
  }
  for (const auto& [from, to] : staged) {
    fs::rename(from, to, ec);
    if (ec) return undo();
    movedIn.push_back({from, to});
  }
  return true;
}
}  // namespace

void TPriceData::CopyRefresh() {
  namespace fs = std::filesystem;
  const std::string db = settings_.DbFolder();
  fs::create_directories(db);
  // Inside the working folder, so the renames that swap files in stay on one file system and need
  // no copying.
  const std::string staging = base::joinPath(db, ".refresh");
  fs::remove_all(staging);
  fs::create_directories(staging);
  // Gives each table its own folder for the old files: the third group uses .refresh/old3.
  int group = 0;
  for (const auto& steps : CopyGroups()) {
    ++group;
    // A table and its memo file come from the same refresh or not at all: a missing source of
    // either keeps the old pair and says which file was missing.
    std::vector<std::string> missing;
    std::vector<std::pair<std::string, std::string>> sources;  // found source, final file
    for (const CopyStep& step : steps) {
      const std::string source = base::joinPath(settings_.EnterpriseDb(), step.source);
      if (auto found = base::findExisting(source)) sources.push_back({*found, base::joinPath(db, step.target)});
      else missing.push_back(source);
    }
    if (!missing.empty()) {
      const bool keeps = base::findExisting(base::joinPath(db, steps.front().target)).has_value();
      std::string text = W("Не найден исходный файл...");
      for (size_t i = 0; i < missing.size(); ++i) text += (i ? "\n" : "") + missing[i];
      // Some file of the table was found, and the user is told why it is not updated either.
      if (sources.size() > 0) text += W("\nБез него не обновляются и остальные файлы таблицы.");
      ErrorBox(text + (keeps ? W("\nОставлена прежняя копия таблицы.") : std::string()));
      // Skipped files count as steps too, or the progress would end short of its total.
      for (size_t i = 0; i < steps.size(); ++i) progress_.NextStep();
      continue;
    }
    bool complete = true;
    std::vector<std::pair<std::string, std::string>> staged;  // staged file, final file
    // Nothing is missing at this point, so sources[i] is the file of steps[i]. After a failed copy
    // the loop only counts the remaining steps.
    for (size_t i = 0; i < steps.size(); ++i) {
      if (complete) {
        progress_.ShowProgress(W("Копируется ") + W(steps[i].text), false);
        const std::string stagedPath = base::joinPath(staging, steps[i].target);
        std::string error;
        if (base::copyFileAtomic(sources[i].first, stagedPath, &error)) {
          staged.push_back({stagedPath, sources[i].second});
        } else {
          ErrorBox(W("Произошла ошибка при копировании файла:\n") + base::diskNameTo1251(sources[i].second) + "\n" +
                   W("Возможно файл заблокирован другим приложением."));
          complete = false;
        }
      }
      progress_.NextStep();
    }
    // The old table and its index have not been touched yet; what was staged goes with the staging
    // folder.
    if (!complete) continue;
    // The copy is whole: it replaces the table, and the old index goes with the old table.
    RemoveFile(base::changeExtension(base::joinPath(db, steps.front().target), ".CDX"));
    if (!SwapInTogether(staged, base::joinPath(staging, "old" + std::to_string(group))))
      ErrorBox(W("Произошла ошибка при копировании файла:\n") + base::diskNameTo1251(staged.front().second) + "\n" +
               W("Возможно файл заблокирован другим приложением.") + W("\nОставлена прежняя копия таблицы."));
    base::syncFolder(db);
  }
  fs::remove_all(staging);
}

// Only EWOULDBLOCK counts as in use; a file that cannot be opened for another reason is not
// reported here.
std::string TPriceData::TableInUse() const {
  for (TApTable* t : const_cast<TPriceData*>(this)->WorkTables())
    if (auto found = base::findExisting(WorkPath(*t)); found && dbf::exclusiveOpenCheck(*found) == EWOULDBLOCK)
      return t->FileName();
  return {};
}

// Counts its holds, because Refresh still has the lock when it calls Reindex: the depth goes 1, 2,
// 1, 0, and the file is closed at 0 only. A single flag would let go of the lock at the end of the
// inner job.
bool TPriceData::LockWork() {
  if (workLockDepth_ > 0) {
    ++workLockDepth_;
    return true;
  }
  std::error_code ec;
  std::filesystem::create_directories(settings_.DbFolder(), ec);
  const std::string path = base::joinPath(settings_.DbFolder(), ".lock");
  // A folder this workplace cannot write in has no lock to take; its tables do not open for
  // writing either, and that is told where it happens.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return true;
  int rc;
  // LOCK_NB answers at once when another process has the lock; only a call interrupted by a signal
  // is repeated.
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    ::close(fd);
    InfoBox(W("Файлы баз данных печати ценников обновляет или индексирует другая рабочая станция.\n"
              "Повторите операцию, когда она закончит."));
    return false;
  }
  workLock_ = fd;
  workLockDepth_ = 1;
  return true;
}

void TPriceData::UnlockWork() {
  // Where no lock file could be opened, LockWork said true but left the depth at 0, and this call
  // then does nothing.
  if (workLockDepth_ > 0 && --workLockDepth_ == 0 && workLock_ >= 0) {
    ::close(workLock_);
    // Keeps the destructor from closing the same descriptor number again.
    workLock_ = -1;
  }
}

// The own tables are closed first, so that a table found busy afterwards is one held elsewhere.
bool TPriceData::CloseAllUnlessInUseElsewhere() {
  CloseAll();
  const std::string busy = TableInUse();
  if (!busy.empty()) InfoBox(TableInUseText(busy));
  return busy.empty();
}

void TPriceData::TellTablesUnavailable() const {
  const std::string busy = TableInUse();
  InfoBox(busy.empty() ? W("Не найдены файлы баз данных в ") + base::withTrailingSeparator(settings_.DbFolderText())
                       : TableInUseText(busy));
}

bool TPriceData::Refresh() {
  TWorkLock lock(*this);
  if (!lock.held()) return false;
  CalcFieldsOn = true;
  if (!CloseAllUnlessInUseElsewhere()) return false;
  // The mark goes once the copies and the clean-up passes are written: tables left by a refresh
  // cut short (some copied, some not, closed items or goods without stock kept) are told later.
  { std::ofstream mark(RefreshMarkPath()); }
  // The mark is in place before the first table is replaced, so no half-done copy is without it.
  base::syncFolder(settings_.DbFolder());
  // One step for each of the fifteen files in CopyGroups.
  progress_.StartSteps(15);
  bool ok = true;
  try {
    CopyRefresh();
    // Opened exclusively and in natural order; the fresh copies have no index yet.
    for (TApTable* t : WorkTables()) OpenWorkTable("", *t, true);
    // The passes move the cursors row by row, and no grid is to follow them.
    SetSpeedModeAll(true);
    const int block = settings_.ReadBlock();
    const bool notPrintZero = settings_.ReadBool("NotPrintZero");
    const bool noWarehouse = settings_.Sclad().empty();
    if (settings_.ReadBool("DelCloseKart") && KART.IsOpen())
      CleanupPass(KART, CleanupKind::ClosedCards, W("Удаление закрытых карточек..."));
    if (notPrintZero && block == bkBatches && SPR_PART.IsOpen())
      CleanupPass(SPR_PART, CleanupKind::BatchesWithoutStock, W("Удаление партий с текущим кол-вом <=0 ..."));
    if (settings_.ReadBool("DelHeads") && block == bkBatches && SPR_PART.IsOpen())
      CleanupPass(SPR_PART, CleanupKind::BatchHeaders, W("Удаление заголовков партий ..."));
    // Batches are left out because they carry their own stock in KOL_TEK and had their pass above.
    bool stockPasses = notPrintZero && block != bkBatches;
    // The card key begins with the warehouse. Without one no card would match, all goods would
    // look out of stock, and the passes would drop them.
    if (stockPasses && noWarehouse) {
      WarningBox(W("Не выбран основной склад: товары без остатка не удаляются."));
      stockPasses = false;
    }
    // The cards are indexed only when some option may ask for a card. The price option needs the
    // warehouse for its key; the closed-goods option does not look at cards but runs in the same
    // pass.
    if ((settings_.ReadBool("DelCloseNom") || stockPasses || (settings_.ReadBool("DelNotPrice") && !noWarehouse)) &&
        KART.IsOpen()) {
      progress_.ShowProgress(W("Индексация картотеки ..."), true);
      // A tag for the passes only: MainStock answers "missing" while KART has no order. Reindex
      // removes the index file and builds the tag again.
      KART.Engine().createTag("", {"MAIN", "UPPER(SCLAD+GRUP+NNUM)", kNotDeleted, true, false});
      KART.SelectTag("MAIN");
      if (block == bkHallPrice && stockPasses && M_PRICE.IsOpen())
        CleanupPass(M_PRICE, CleanupKind::PriceWithoutStock, W("Удаление товара из прайс-листа ТЗ..."));
      if (block == bkNomenclature && BASES.IsOpen())
        CleanupPass(BASES, CleanupKind::Nomenclature, W("Обработка номенклатуры..."));
    }
    SetSpeedModeAll(false);
  } catch (const std::exception&) {
    // Switched off after an error as well, or the controls of all the tables would stay disabled.
    SetSpeedModeAll(false);
    // Looked at only after CloseAll below, the left side of the condition, so the tables are
    // closed after an error too.
    ok = false;
  }
  // What the passes changed is written as the tables close; a write that fails there (a full
  // disk) fails the refresh too.
  if (!CloseAll() || !ok) {
    progress_.HideProgress();
    ErrorBox(RefreshFailedText(settings_.DbFolderText()));
    return false;
  }
  // The data is complete from here on. Should the reindex fail, IndexesMissing asks for it again,
  // and no new copy is needed.
  RemoveFile(RefreshMarkPath());
  return Reindex();
}

// Walks the table once and marks rows as deleted; they stay in the file until Reindex packs it.
void TPriceData::CleanupPass(TApTable& table, CleanupKind kind, const std::string& caption) {
  const bool delCloseNom = settings_.ReadBool("DelCloseNom"), notPrintZero = settings_.ReadBool("NotPrintZero"),
             delNotPrice = settings_.ReadBool("DelNotPrice"), delCloseKart = settings_.ReadBool("DelCloseKart");
  const bool haveWarehouse = !settings_.Sclad().empty();
  // The look-ups of the pass and those of the calculated fields would otherwise share KART's
  // cursor.
  CalcFieldsOn = false;
  dbf::Table& t = table.Engine();
  // The natural order reaches every record, and marking a row cannot change the order being
  // walked.
  t.setOrder(0);
  t.goTop();
  int maximum = int(t.recCount());
  progress_.SetGauge(maximum, 0);
  progress_.ShowProgress(caption, true);
  int seen = 0;
  auto cardPrice = [&] {
    // Goods without a card give an empty text, which is not "1", so the price option keeps them.
    return KART.Seek(StockKey(table)) ? KART.Text("PRICE") : std::string();
  };
  for (; !t.eof(); t.skip(1)) {
    bool drop = false;
    switch (kind) {
      case CleanupKind::ClosedCards: drop = delCloseKart && table.Text("STATUS") == "1"; break;
      // Written as a negation of "more than 0": a stock of 0 or -2 is dropped, 0.5 stays.
      case CleanupKind::BatchesWithoutStock: drop = !(table.Number("KOL_TEK") > 0); break;
      case CleanupKind::BatchHeaders: drop = base::trimmed(table.Text("CODE")) == "HEADS"; break;
      case CleanupKind::PriceWithoutStock: drop = !(MainStock(table, kNoCardPassStock) > 0); break;
      case CleanupKind::Nomenclature:
        // The reasons are tried in turn. With all three options on, goods with STATUS "0", a stock
        // of 3 and a card whose PRICE is "1" pass the first two and are dropped by the price
        // check.
        if (delCloseNom && table.Text("STATUS") == "1") drop = true;
        else if (notPrintZero && haveWarehouse) drop = !(MainStock(table, kNoCardPassStock) > 0);
        if (!drop && delNotPrice && haveWarehouse) drop = cardPrice() == "1";
        break;
    }
    if (drop) t.setDeleted(true);
    // Updating the gauge and handling messages for each row would slow the pass, so both wait for
    // a full batch.
    if (++seen % kPassBatch == 0) {
      progress_.SetGauge(maximum, seen);
      progress_.ProcessMessages();
    }
  }
  t.commit();
  CalcFieldsOn = true;
  progress_.SetGauge(100, 0);
}

// ---- Pack and reindex ---------------------------------------------------------------------------

const std::vector<std::pair<std::string, TagSpec>>& TPriceData::ReindexTags() {
  // Each entry joins a table's Name to one tag. The MAIN expressions fix the parts and order of
  // the seek keys: a change to KART's has to be made in CardKey, StockKey and the tag Refresh
  // builds as well.
  static const std::vector<std::pair<std::string, TagSpec>> tags = {
      {"BASES", {"MAIN", "UPPER(GRUP+NNUM)", true, "Индексация номенклатуры (NNUM)..."}},
      {"BASES", {"NAME", "UPPER(GRUP+NAME)", false, "Индексация номенклатуры (NAME)..."}},
      {"GRUP", {"MAIN", "UPPER(CODE)", true, "Индексация справочника групп ..."}},
      {"SCLAD", {"MAIN", "UPPER(CODE)", true, "Индексация справочника складов ..."}},
      {"MAG", {"MAIN", "UPPER(CODE)", true, "Индексация справочника магазинов ..."}},
      {"KART", {"MAIN", "UPPER(SCLAD+GRUP+NNUM)", true, "Индексация картотеки ..."}},
      {"M_PRICE", {"MAIN", "UPPER(CODE+GRUP+NNUM+PARTIA)", true, "Индексация прайс-листа (CODE)..."}},
      {"M_PRICE", {"NAME", "UPPER(CODE+GRUP+NAME)", false, "Индексация прайс-листа (NAME)..."}},
      {"SPR_PART", {"MAIN", "UPPER(GRUP+NNUM+CODE)", false, "Индексация справочника партий (NNUM)..."}},
      {"SPR_PART", {"NAME", "UPPER(GRUP+AllTrim(NAME))", false, "Индексация справочника партий (NAME)..."}},
      {"MBARCODE", {"MAIN", "UPPER(SHOP+GRUP+NNUM+PARTIA)", false, "Индексация справочника штрих-кодов ..."}},
      {"RPRICE", {"MAIN", "UPPER(CODE)", true, "Индексация дополнительных прайс-листов (CODE)..."}},
      {"RPRICE_M", {"MAIN", "UPPER(CODE+GRUP+NNUM+PARTIA)", true, "Индексация дополнительных прайс-листов (NNUM)..."}},
      {"RPRICE_M", {"NAME", "UPPER(CODE+GRUP+NAME)", false, "Индексация дополнительных прайс-листов (NAME)..."}},
      {"MKIT", {"MAIN", "UPPER(CODE)", true, "Индексация справочника комплектов (CODE) ..."}},
      {"MKIT", {"NAME", "UPPER(NAME)", false, "Индексация справочника комплектов (NAME) ..."}},
      {"MKITM", {"MAIN", "UPPER(CODE)", false, "Индексация справочника комплектов (СОСТАВ)..."}},
  };
  return tags;
}

void TPriceData::BuildTag(TApTable& table, const TagSpec& tag) {
  progress_.ShowProgress(W(tag.caption), true);
  dbf::Table& t = table.Engine();
  // The callback holds this object and is taken off on both ways out, so a later index build of
  // the table does not report into a finished step.
  t.setTagProgress([this](uint32_t done, uint32_t total) {
    progress_.SetGauge(int(total), int(done));
    progress_.ProcessMessages();
  });
  try {
    t.createTag("", {tag.name, tag.expression, kNotDeleted, tag.unique, false});
  } catch (...) {
    t.setTagProgress(nullptr);
    throw;
  }
  t.setTagProgress(nullptr);
  progress_.NextStep();
}

bool TPriceData::Reindex() {
  static const char* const kPackParts[] = {"(Номенклатура)", "(Группы)", "(Картотека)", "(Склады)", "(Магазины)",
                                           "(Прайс-лист ТЗ)", "(Партии)", "(Справочник штрих-кодов)",
                                           "(Заголовки доп.прайс-листов)", "(Дополнительные прайс-листы)",
                                           "(Заголовки комплектов)", "(Комплекты)"};
  // Runs in step with kPackParts, so entry i is the caption of table i. The order differs from
  // WorkTables(), where M_PRICE comes before MAG.
  std::vector<TApTable*> packOrder = {&BASES, &GRUP, &KART, &SCLAD, &MAG, &M_PRICE,
                                      &SPR_PART, &MBARCODE, &RPRICE, &RPRICE_M, &MKIT, &MKITM};
  TWorkLock lock(*this);
  // Without the lock the tables are not even closed, and the user goes on as before.
  if (!lock.held() || !CloseAllUnlessInUseElsewhere()) return false;
  // One step for opening, twelve for packing and seventeen for the tags.
  progress_.StartSteps(30);
  CalcFieldsOn = false;
  bool ok = true;
  try {
    // Every table is held before an index file goes: one that another workstation opened in the
    // meantime stops the reindex with the indexes as they were.
    progress_.ShowProgress(W("Открытие баз данных..."), false);
    for (TApTable* t : WorkTables()) {
      std::string path = base::findExisting(WorkPath(*t)).value_or(WorkPath(*t));
      // The last argument leaves the index file unopened, as it is removed in the next loop.
      t->OpenFile(path, true, !settings_.HasDatabaseContainer(), "", false);
    }
    for (TApTable* t : WorkTables()) RemoveFile(base::changeExtension(WorkPath(*t), ".CDX"));
    progress_.NextStep();
    for (size_t i = 0; i < packOrder.size(); ++i) {
      progress_.ShowProgress(W("Упаковка баз данных ") + W(kPackParts[i]) + "...", false);
      // Closes the dataset only. The engine under it stays open with its exclusive hold and does
      // the packing.
      packOrder[i]->Close();
      // A pack rewrites the whole table: only where there are deleted records to drop.
      dbf::Table& t = packOrder[i]->Engine();
      bool anyDeleted = false;
      // Stops at the first deleted record; an empty table has none and is not packed.
      for (t.goTop(); !t.eof() && !anyDeleted; t.skip(1)) anyDeleted = t.deleted();
      if (anyDeleted) t.pack();
      progress_.NextStep();
    }
    // An entry whose name fits no table builds nothing and raises no error.
    for (const auto& [component, tag] : ReindexTags())
      for (TApTable* t : WorkTables())
        if (t->Name == component) BuildTag(*t, tag);
    progress_.EndSteps();
  } catch (const std::exception&) {
    ok = false;
  }
  if (!CloseAll()) ok = false;  // the new tags are written as the tables close
  // Reached after success and failure alike, since the errors above were caught.
  CalcFieldsOn = true;
  // Written only when the tags are complete and on the disk; a failed run leaves no new mark that
  // would vouch for them in IndexesMissing.
  if (ok && AnyCp866Table()) std::ofstream mark(Cp866KeysMarkPath());
  if (!ok) {
    progress_.HideProgress();
    InfoBox(RefreshFailedText(settings_.DbFolderText()));
  }
  return ok;
}

}  // namespace zorv::price
