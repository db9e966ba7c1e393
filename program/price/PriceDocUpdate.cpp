/*
 * Finds documents in the ZORV-4 enterprise tables and copies what their lines refer to into the
 * module's working tables. The tables are opened first; choosing a movement then builds the key
 * prefix that document filters reuse, and each change of document narrows the line table to that
 * document. Reading the items walks those lines and copies goods, batches or hall prices,
 * depending on the block being read. Copied records are reported through one mark callback, which
 * is emptied for a while when a record only accompanies the wanted one.
 */
#include "program/price/PriceDocUpdate.h"

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/literal.h"
#include "program/price/PriceText.h"

namespace zorv::price {

namespace {
// Ends the batch target key and the shop look-up key. It is five characters with two trailing
// blanks; the hall price's source key uses a separate four-character text, so the two are not
// interchangeable.
const char* const kNines = "999  ";
// Key texts are the stored bytes; each table folds them as UPPER() does in its tags (a CP866 table
// by that code page's case table).
bool SeekStored(TApTable& table, const std::string& stored, bool exact = false) {
  dbf::Table& e = table.Engine();
  return e.seek(e.upperKey(stored), false, exact);
}
}  // namespace

// The mark callback may be empty, since Copy tests it before calling.
TPriceDocUpdate::TPriceDocUpdate(TPriceData& dm, TPriceProgress& progress, std::function<void(TApTable&, uint32_t)> mark)
    : B_MOVES("B_MOVES", "MOVES.DBF"),
      B_MSCLAD("B_MSCLAD", "MSCLAD.DBF"),
      B_MDOC("B_MDOC", "MDOC.DBF"),
      B_MDOCM("B_MDOCM", "MDOCM.DBF"),
      B_MLABEL("B_MLABEL", "MLABEL.DBF"),
      B_SPR_PART("B_SPR_PART", "SPR_PART.DBF"),
      B_M_PRICE("B_M_PRICE", "M_PRICE.DBF"),
      B_MAG("B_MAG", "MAG.DBF"),
      B_MAG_SEK("B_MAG_SEK", "MAG_SEK.DBF"),
      dm_(dm),
      progress_(progress),
      mark_(std::move(mark)) {}

TPriceDocUpdate::~TPriceDocUpdate() { CloseEarlierTables(); }

// All or nothing: false means a file was missing or a table did not open, and no earlier table is
// left open. documentTag orders the document table, and its key must begin with warehouse, VID and
// TYPE for the scope in ChooseMovement to work.
bool TPriceDocUpdate::OpenEarlierTables(const std::string& documentTag) {
  progress_.ShowProgress(W("Проверка и открытие файлов..."), false);
  for (TApTable* t : {&dm_.BASES, &dm_.M_PRICE})
    if (t->IsOpen()) {
      // Copy later seeks these tables by key in their current order, so that order is set here.
      t->SelectTag("MAIN");
      t->Engine().goTop();
      t->AfterEngineMove();
    }
  const std::string db = dm_.Settings().EnterpriseDb();
  const char* const kNeeded[] = {"SCLAD/MOVES.DBF", "SCLAD/MDOC.DBF", "SCLAD/MDOCM.DBF", "SCLAD/MLABEL.DBF", "SCLAD/SPR_PART.DBF",
                                 "TZ/M_PRICE.DBF", "TZ/MAG.DBF", "TZ/MAG_SEK.DBF", "SCLAD/MSCLAD.DBF"};
  // Presence is checked before anything is opened, so a wrong folder gives one message instead of
  // a box for each table. An empty database path counts as missing.
  for (const char* f : kNeeded)
    if (db.empty() || !base::findExisting(base::joinPath(db, f))) {
      InfoBox(W("Не найдены БД программы ЗОРВ-4.\nОбновление данных невозможно.\n\nПроверьте настройки программы "
                "ЗОРВ-ПЕЧАТЬ\nи существование введенных путей к БД на диске.\nПосле этого повторите обновление БД."));
      progress_.HideProgress();
      return false;
    }
  // The null tag marks the table that takes documentTag.
  std::pair<TApTable*, const char*> tables[] = {
      {&B_MOVES, "MOVES"},     {&B_M_PRICE, "TAG_GRUP"}, {&B_MAG_SEK, "OPER_SEK"},
      {&B_MAG, "TAG_OPER"},    {&B_MSCLAD, "MSCLAD_C"},  {&B_MDOCM, "MDOCM"},
      {&B_MDOC, nullptr},      {&B_MLABEL, "MLABEL"},    {&B_SPR_PART, "TAG_CODE"}};
  bool ok = true;
  for (auto& [table, tag] : tables) {
    const char* folder = table == &B_M_PRICE || table == &B_MAG || table == &B_MAG_SEK ? "TZ" : "SCLAD";
    std::string path = base::joinPath(base::joinPath(db, folder), table->FileName());
    // The call stands left of && so that the remaining tables are still tried after one fails.
    ok = dm_.OpenWorkTable(tag ? tag : documentTag, *table, path, false) && ok;
    // Records deleted there (a good taken out of the goods list, a document or line removed) are
    // gone for the enterprise: no look-up finds them and no grid shows them.
    if (table->IsOpen()) {
      table->Engine().setHideDeleted(true);
      table->Engine().goTop();
      table->AfterEngineMove();
    }
  }
  progress_.HideProgress();
  if (!ok) CloseEarlierTables();
  return ok;
}

void TPriceDocUpdate::CloseEarlierTables() {
  for (TApTable* t : {&B_MSCLAD, &B_MOVES, &B_MDOC, &B_MDOCM, &B_MLABEL, &B_SPR_PART, &B_M_PRICE, &B_MAG, &B_MAG_SEK})
    t->CloseFile();
}

void TPriceDocUpdate::ShowMoves() {
  B_MOVES.SetQuery(dm_.Settings().HasDatabaseContainer() ? "STATUS=\"_\"" : "STATUS=CHR(251)");
}

void TPriceDocUpdate::ChooseMovement() {
  // The engine may stand on another record than the grid, and evaluate reads the engine's record.
  B_MSCLAD.EngineToCurrentRow();
  B_MOVES.EngineToCurrentRow();
  prefix_ = B_MSCLAD.Engine().evaluate("UPPER(CODE)").text + B_MOVES.Engine().evaluate("UPPER(VID)").text +
            B_MOVES.Engine().evaluate("UPPER(TYPE)").text;
  progress_.ShowProgress(W("Выбор документов ..."), false);
  dbf::Table& docs = B_MDOC.Engine();
  // The same prefix as both limits keeps every document whose key starts with it.
  docs.setScope(prefix_, prefix_);
  docs.goBottom();
  B_MDOC.AfterEngineMove();
  progress_.HideProgress();
  ScopeLines();
}

// Builds the key that ties a document to its lines; empty when no document is current. Field order
// and the DTOS form of the date must match the line table's tag.
std::string TPriceDocUpdate::DocumentKey() {
  B_MDOC.EngineToCurrentRow();
  return B_MDOC.Engine().eof() ? std::string() : B_MDOC.Engine().evaluate("UPPER(Sclad+Vid+Type+CodeDoc+NumDoc+DTOS(Date))").text;
}

// Has to run after every change of the current document, or the lines shown belong to the previous
// one.
void TPriceDocUpdate::ScopeLines() {
  std::string key = DocumentKey();
  dbf::Table& lines = B_MDOCM.Engine();
  if (key.empty()) key = std::string(1, '\xFF');  // no document: no lines
  lines.setScope(key, key);
  lines.goTop();
  B_MDOCM.AfterEngineMove();
}

// A zero date or an empty agent leaves that condition out; the agent matches on any part of the
// name, in any letter case. When nothing is found it returns false, with the whole movement shown
// again.
bool TPriceDocUpdate::SetDocumentFilter(const std::string& agent, int32_t julianDate) {
  progress_.ShowProgress(W("Установка фильтра..."), false);
  // Values enter as literals; the date is compared as DTOS text so no date format matters, and the
  // agent's name in C++ on the translated text (the engine's UPPER knows only Windows-1251 letters).
  std::string condition = "UPPER(SCLAD+VID+TYPE)=UPPER(" + xbase::stringLiteral(base::cp866ToCp1251(prefix_)) + ")";
  if (julianDate) condition += ".AND.(DTOS(DATE)=" + xbase::stringLiteral(base::dtos(julianDate)) + ")";
  dbf::Table& docs = B_MDOC.Engine();
  // The previous agent's record set must go first, or the walk below would search only among the
  // earlier matches.
  docs.clearRecordSet();
  B_MDOC.SetQuery(condition);
  const std::string part = base::upper1251(agent);
  if (!part.empty()) {
    std::vector<uint32_t> matching;
    for (docs.goTop(); !docs.eof(); docs.skip(1))
      if (base::upper1251(B_MDOC.Text("AGENTNAME")).find(part) != std::string::npos) matching.push_back(docs.recNo());
    // Applied after the walk, because narrowing the table inside the loop would hide records not
    // yet examined.
    docs.setRecordSet(matching);
  }
  docs.goBottom();
  B_MDOC.AfterEngineMove();
  progress_.HideProgress();
  bool any = B_MDOC.QueryCount() > 0;
  if (!any) {
    WarningBox(W("В БД не найдено ни одного документа,\n\nудовлетворяющего заданным условиям"), "");
    ResetDocumentFilter();
  }
  ScopeLines();
  return any;
}

void TPriceDocUpdate::ResetDocumentFilter() {
  progress_.ShowProgress(W("Сброс фильтра..."), false);
  B_MDOC.Engine().clearRecordSet();
  // prefix_ holds the table's stored CP866 bytes, while the condition is Windows-1251 text, hence
  // the translation.
  B_MDOC.SetQuery("UPPER(SCLAD+VID+TYPE)=UPPER(" + xbase::stringLiteral(base::cp866ToCp1251(prefix_)) + ")");
  B_MDOC.Engine().goBottom();
  B_MDOC.AfterEngineMove();
  ScopeLines();
  progress_.HideProgress();
}

std::string TPriceDocUpdate::NotFoundTail() const {
  return "\n" + W("Возможно разрушение БД или индексов.") + "\n\n" + W("Для устранения ошибки попробуйте провести индексацию в ЗОРВ-4") +
         "\n" + W("и повторить операцию");
}

// Overwrites the target record with this key or appends a new one. The source must already stand
// on its record. Fields are matched by name, so target fields the source lacks keep their values.
bool TPriceDocUpdate::Copy(TApTable& source, TApTable& target, const std::string& targetKey) {
  dbf::Table& from = source.Engine();
  dbf::Table& to = target.Engine();
  // The match is exact because a partial one could overwrite a different record: "AB" would also
  // find "ABC".
  if (!SeekStored(target, targetKey, true)) to.appendBlank();
  for (int i = 0; i < int(to.fields().size()); ++i) {
    const dbf::FieldInfo& f = to.field(i);
    if (target.IsCalcField(f.name)) continue;
    int j = from.fieldIndex(f.name);
    if (j < 0) continue;
    // A memo field's stored value refers to its own table's memo file, so the content is copied
    // instead.
    if (f.type == 'M' || f.type == 'G') to.putMemo(i, from.getMemo(j), f.type == 'G');
    else to.setValue(i, from.getValue(j));
  }
  to.commit();
  if (mark_) mark_(target, to.recNo());
  return true;
}

// Returns false after a box when the good is not found, but silently when its price rules it out.
// An empty priceField turns the price test off.
bool TPriceDocUpdate::CopyItemRecord(TApTable& source, TApTable& target, const std::string& place,
                                     const std::string& priceField, const std::string& targetKey,
                                     const std::string& sourceKey) {
  if (!SeekStored(source, sourceKey)) {
    ErrorBox(W("Товар с номенклатурным номером ") + B_MDOCM.Text("NNUM") + "\n" + W("из накладной № ") + B_MDOC.Text("NUMDOC") +
                 "\n" + W("в ") + place + W(" ЗОРВ-4 не найден.") + NotFoundTail(),
             W("Ошибка"));
    return false;
  }
  // With the setting on, prices of 0 and -1 are both skipped, while 0.01 is copied.
  if (!priceField.empty() && dm_.Settings().ReadBool("NotViewZeroPrice") && !(source.Number(priceField) > 0)) return false;
  return Copy(source, target, targetKey);
}

bool TPriceDocUpdate::CopyBatchRecord(const std::string& sourceKey, const std::string& targetKey) {
  if (!SeekStored(B_SPR_PART, sourceKey)) {
    ErrorBox(W("Партия № ") + B_MDOCM.Text("PARTIA") + W(" товара с номенклатурным номером ") + B_MDOCM.Text("NNUM") + "\n" +
                 W("из накладной № ") + B_MDOC.Text("NUMDOC") + "\n" + W("в справочнике партий ЗОРВ-4 не найдена.") +
                 NotFoundTail(),
             W("Ошибка"));
    return false;
  }
  return Copy(B_SPR_PART, dm_.SPR_PART, targetKey);
}

// Copy results are ignored, so a good that is not found shows its box and the walk goes on to the
// next line.
void TPriceDocUpdate::ReadDocumentItems() {
  progress_.ShowProgress(W("Выбор позиций из документа №") + B_MDOC.Text("NUMDOC"), false);
  const int block = dm_.Settings().ReadBlock();
  const std::string price = dm_.Settings().PriceColumn();
  ScopeLines();
  auto& markTarget = mark_;
  dbf::Table& lines = B_MDOCM.Engine();
  for (lines.goTop(); !lines.eof(); lines.skip(1)) {
    // Raw texts keep their padding, which the joined keys rely on for the position of each part.
    const std::string item = B_MDOCM.RawText("GRUP") + B_MDOCM.RawText("NNUM");
    const std::string batch = B_MDOCM.RawText("PARTIA");
    const bool hasBatch = !base::trimmed(batch).empty();
    // markTarget is a reference to mark_, but auto makes keep a copy, so the callback survives
    // being emptied and is put back afterwards.
    auto copyBatch = [&](bool markIt) {
      auto keep = markTarget;
      if (!markIt) mark_ = nullptr;
      // The target key starts with the batch, the source key with the good.
      bool copied = CopyBatchRecord(batch + item + kNines, item + batch);
      mark_ = keep;
      return copied;
    };
    if (block == bkNomenclature) {
      CopyItemRecord(B_MLABEL, dm_.BASES, W("номеклатуре"), price, item, item);
      if (hasBatch) copyBatch(false);
    } else if (block == bkBatches) {
      if (hasBatch) copyBatch(true);
    } else if (block == bkHallPrice) {
      std::string shop;
      // The shop is found in two steps: the line's warehouse gives an operation number, and that
      // gives the shop code. Number 12 becomes "     12" in seven places, so the key sought is "
      // 12999  ".
      if (SeekStored(B_MAG_SEK, B_MDOCM.RawText("SCLAD"))) {
        std::string oper = B_MAG_SEK.Engine().evaluate("STR(OPER_MAG,7,0)").text + kNines;
        if (B_MAG.Engine().seek(oper, false)) shop = B_MAG.RawText("CODE");
      }
      const bool noBatch = dm_.Settings().ReadBool("PriceTZfromNom") || dm_.Settings().HasRetailMarker();
      // Five blanks take the batch's place in both price keys when prices are kept without
      // batches.
      const std::string p = noBatch ? std::string(5, ' ') : batch;
      CopyItemRecord(B_M_PRICE, dm_.M_PRICE, W("прайс-листе торгового зала"), price, shop + item + p,
                     shop + item + p + "999 ");
      // The good and its batch come along unmarked and without a price test, so only the price
      // record is reported.
      auto keep = mark_;
      mark_ = nullptr;
      CopyItemRecord(B_MLABEL, dm_.BASES, W("номеклатуре"), "", item, item);
      if (hasBatch) CopyBatchRecord(batch + item + kNines, item + batch);
      mark_ = keep;
    }
  }
  // Seeks and appends moved these engines directly, so the open tables are told of their new
  // position.
  for (TApTable* t : {&dm_.BASES, &dm_.SPR_PART, &dm_.M_PRICE})
    if (t->IsOpen()) t->AfterEngineMove();
  progress_.HideProgress();
}

}  // namespace zorv::price
