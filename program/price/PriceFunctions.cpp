/*
 * Gives label forms their lookup functions and data sets. The constructor publishes the function
 * names, and DoFunction carries out a call by its index. Most lookups build a key from the row
 * being printed, seek it in another working table and return one field as text. KeepPlace puts
 * that table back afterwards, because the same tables also drive the window and the print loop.
 * The data sets made at the end walk these tables for the report and compare the block on screen
 * with their own, sharing one set of names so that each warns once per run.
 */
#include "program/price/PriceFunctions.h"

#include <cmath>
#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/text.h"
#include "platform/data/format.h"
#include "program/price/PriceText.h"

namespace zorv::price {

namespace {
const char* const kCategory = "ЗОРВ-ПЕЧАТЬ";

struct FunctionSpec {
  const char* name;
  const char* description;
};
// A row's position is the function's index, so the order must match FunctionIndex: "P2B" is row 5
// and fP2B is 5. A function added to one list alone would shift the calls after it to the wrong
// case.
const FunctionSpec kFunctions[] = {
    {"PC_DATE", "PC_DATE()/Возвращает текущую дату."},
    {"SETQUERY", "SETQUERY(<Имя БД>,<Текст запроса>)/Выполняет запрос по указанной БД."},
    {"GETRECCOUNT", "GetRecCount(<Имя БД>)/Возвращает кол-во записей в указанной БД."},
    {"STR2INT", "Str2Int()/Конвертирует строку в целое число."},
    {"STR2FLOAT", "Str2Float()/Конвертирует строку в дробное число."},
    {"P2B", "P2B(<Имя поля>,<FIRST или LAST или Код>)/Возвращает поле из справочника партий при активном номенклатурном справочнике для первой/последней или конкретной партии"},
    {"P2MP", "P2MP(<Имя поля>,<FIRST или LAST или Код>)/Возвращает поле из справочника партий при активном прайс-листе ТЗ для первой/последней или конкретной партии"},
    {"P2RP", "P2RP(<Имя поля>,<FIRST или LAST или Код>)/Возвращает поле из справочника партий при активных доп. прайс-листах для первой/последней или конкретной партии"},
    {"K2B", "K2B(<Код_склада>,<Имя поля>)/Возвращает поле из картотеки при активном номенклатурном справочнике."},
    {"K2MP", "K2MP(<Код_склада>,<Имя поля>)/Возвращает поле из картотеки при активном прайс-листе ТЗ."},
    {"K2RP", "K2RP(<Код_склада>,<Имя поля>)/Возвращает поле из картотеки при активных доп. прайс-листах ТЗ."},
    {"B2P", "B2P(<Имя поля>)/Возвращает поле из номенклатурного справочника при активном справочнике партий."},
    {"B2MP", "B2MP(<Имя поля>)/Возвращает поле из номенклатурного справочника при активном прайс-листе ТЗ."},
    {"B2RP", "B2RP(<Имя поля>)/Возвращает поле из номенклатурного справочника при активных доп. прайс-листах."},
    {"B2MKM", "B2MKM(<Имя поля>)/Возвращает поле из номенклатурного справочника при активном спр. комплектов."},
    {"MP2B", "MP2B(<Код_магазина>,<Имя поля>)/Возвращает поле из прайс-листа ТЗ при активном номенклатурном справочнике."},
    {"MB2B", "MB2B(<Код_магазина>,<Имя поля>)/Возвращает поле из справочника штрих-кодов при активном номенклатурном справочнике."},
    {"MB2P", "MB2P(<Код_магазина>,<Имя поля>)/Возвращает поле из справочника штрих-кодов при активном справочнике партий."},
    {"MB2MP", "MB2MP(<Код_магазина>,<Имя поля>)/Возвращает поле из справочника штрих-кодов при активном прайс-листе ТЗ."},
    {"MB2RP", "MB2RP(<Код_магазина>,<Имя поля>)/Возвращает поле из справочника штрих-кодов при активных доп.прайс-листах."},
    {"H_RP2RP", "H_RP2RP(<Имя поля>)/Возвращает поле из заголовка доп.прайс-листа при активном доп.прайс-листе."},
};
enum FunctionIndex {
  fPC_DATE, fSETQUERY, fGETRECCOUNT, fSTR2INT, fSTR2FLOAT, fP2B, fP2MP, fP2RP, fK2B, fK2MP, fK2RP,
  fB2P, fB2MP, fB2RP, fB2MKM, fMP2B, fMB2B, fMB2P, fMB2MP, fMB2RP, fH_RP2RP
};

// An argument used as its text: blanks around it and one pair of quotes off (blanks inside kept).
std::string PlainArg(const report::MethodArgs& args, int i) {
  std::string text(base::trimBlanks(args.Text(i)));
  // The length test protects front() and back() on an empty text, and keeps a lone quote, which is
  // its own first and last character, from being taken for a pair.
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  return text;
}

// A double is written with up to ten decimals and no trailing zeros, so 12.0 becomes "12" and can
// serve as a code in a key. A value that is not text, double or integer gives an empty text.
std::string ValueText(const report::Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* d = std::get_if<double>(&v)) return base::trimmed(data::FormatFloat("0.##########", *d));
  if (auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
  return {};
}

// The printed row's field as stored (blanks kept), from the data set's current record.
std::string RowText(const TApTable& row, const std::string& field) {
  if (row.Active() && !row.IsEmpty()) {
    if (data::Field* f = row.FindField(field)) {
      std::string text = f->AsString();
      // Padding to the field's full size matters because callers join fields into one key: if GRUP
      // is 4 wide and holds "12", it must give "12" and two blanks, or NNUM would start at the
      // wrong position.
      if (f->Size() > 0 && int(text.size()) < f->Size()) text.resize(size_t(f->Size()), ' ');
      return text;
    }
  }
  // Reached when the data set is inactive or empty, or does not know the field; the text then
  // comes straight from the open file, or is empty when the file is closed.
  return row.IsOpen() ? row.Text(field) : std::string();
}

// Order, scope, filter position and record of a table, put back when a look-up is done.
class KeepPlace {
public:
  // Record number 0 stands for "was at end of file", a position that has no record to return to.
  explicit KeepPlace(dbf::Table& t)
      : t_(t), order_(t.order()), scoped_(t.scoped()), low_(t.scopeLow()), high_(t.scopeHigh()),
        recno_(t.eof() ? 0 : t.recNo()) {}
  // The order goes back first, since the scope bounds are keys of that order, and the record last,
  // so that the earlier steps cannot move it. Errors are swallowed because an exception leaving a
  // destructor would end the program.
  ~KeepPlace() {
    try {
      t_.setOrder(order_);
      if (scoped_) t_.setScope(low_, high_);
      else t_.clearScope();
      if (recno_) t_.goTo(recno_);
      else t_.goBottom(), t_.skip(1);
    } catch (...) {
    }
  }

private:
  dbf::Table& t_;
  int order_;
  bool scoped_;
  std::string low_, high_;
  uint32_t recno_;
};

// Character and memo fields keep their blanks, while other types lose the padding of their stored
// width. An unknown field name gives an empty text, not an error.
std::string FieldText(const TApTable& table, const std::string& field) {
  int i = table.Engine().fieldIndex(field);
  if (i < 0) return {};
  const dbf::FieldInfo& f = table.Engine().field(i);
  std::string text = table.Text(field);
  return f.type == 'C' || f.type == 'M' ? text : base::trimmed(text);
}
}  // namespace

TPriceFunctions::TPriceFunctions(TPriceData& dm) : dm_(dm) {
  for (const FunctionSpec& f : kFunctions) {
    List.push_back(f.name);
    AddFunctionDesc(f.name, W(kCategory), W(f.description));
  }
}

// The key must be joined from parts at their stored widths, in the order of the table's tag. A
// missing record gives an empty text, while a closed table gives a text that shows up in the
// printed result.
std::string TPriceFunctions::LookupField(TApTable& table, const std::string& key, const std::string& field) {
  if (!table.IsOpen() || !table.HasIndex()) return "Error (" + table.FileName() + ")";
  dbf::Table& t = table.Engine();
  KeepPlace keep(t);
  // A scope set by the window would otherwise hide records outside it from the seek.
  t.clearScope();
  if (!t.seek(table.IndexKey(key), false)) return {};
  // The text is built before `keep` is destroyed, so it comes from the found record and not from
  // the restored one.
  return FieldText(table, field);
}

// Finds a batch of the item in `row` by the second argument. The words FIRST and LAST are
// recognised from the argument's plain text, in any letter case; anything else is evaluated as an
// expression giving the batch code.
std::string TPriceFunctions::Batch(TApTable& row, const std::string& field, const report::MethodArgs& args) {
  TApTable& parts = dm_.SPR_PART;
  if (!dm_.BASES.IsOpen() || !dm_.BASES.HasIndex() || !parts.IsOpen() || !parts.HasIndex()) return "'Error (P2)'";
  const std::string which = base::upper1251(PlainArg(args, 1));
  // This is only the leading part of the batch key. Seeking it alone finds the item's first batch;
  // the code is appended below to reach a particular one.
  std::string key = parts.IndexKey(RowText(row, "GRUP") + RowText(row, "NNUM"));
  dbf::Table& t = parts.Engine();
  KeepPlace keep(t);
  t.clearScope();
  bool found = false;
  if (which == "FIRST") {
    found = t.seek(key, false);
  } else if (which == "LAST") {
    // With both bounds set to the item's key, the bottom of the scope is its last batch. An item
    // without batches leaves the table at end of file, so nothing is found. KeepPlace removes this
    // scope again.
    t.setScope(key, key);
    t.goBottom();
    found = !t.eof();
  } else {
    std::string code = ValueText(args.Eval(1));
    found = t.seek(key + parts.IndexKey(code), false);
  }
  return found ? FieldText(parts, field) : std::string();
}

// The names must agree with those given in MakeReportDataSets. Letter case is ignored, and an
// unknown name gives null, which callers have to test.
TApTable* TPriceFunctions::TableOfDataSet(const std::string& name) {
  const std::pair<const char*, TApTable*> names[] = {
      {"BASE_MLABEL", &dm_.BASES}, {"BASE_TZ", &dm_.M_PRICE},         {"BASE_RPRICE_M", &dm_.RPRICE_M},
      {"BASE_MKIT", &dm_.MKIT},    {"BASE_MKITM", &dm_.MKITM},        {"BASE_SPR_PART", &dm_.SPR_PART},
      {"BASE_MBARCODE", &dm_.MBARCODE}};
  for (auto& [n, t] : names)
    if (base::equalNoCase1251(n, name)) return t;
  return nullptr;
}

void TPriceFunctions::DoFunction(int index, const report::MethodArgs& args, report::Value& result) {
  auto item = [&](const TApTable& row) { return RowText(row, "GRUP") + RowText(row, "NNUM"); };
  auto setText = [&](std::string text) { result = std::move(text); };
  switch (index) {
    case fPC_DATE: {
      int32_t today = base::today();
      setText(data::FormatDateTime(data::DefaultFormatSettings().shortDateFormat, data::DateTime{today, 0}));
      break;
    }
    case fSETQUERY: {
      std::string name = ValueText(args.Eval(0)), text = ValueText(args.Eval(1));
      TApTable* table = TableOfDataSet(name);
      // An unknown name or a closed table is skipped silently, leaving the result unset.
      if (!table || !table->IsOpen()) break;
      try {
        table->SetQuery(text);
      } catch (const std::exception&) {
        // The failure is shown to the user and goes no further, so the exception does not reach
        // the report engine from here.
        ErrorBox(W("Ошибка при выполнении запроса:\n") + "'" + text + "'\n" + W("по базе данных") + "\n(" + name + ")");
      }
      break;
    }
    case fGETRECCOUNT: {
      TApTable* table = TableOfDataSet(PlainArg(args, 0));
      // -1 means the count is unavailable (unknown name, closed table or failed count), which
      // keeps it apart from 0 for an empty selection.
      int64_t count = -1;
      try {
        if (table && table->IsOpen()) count = table->QueryCount();
      } catch (const std::exception&) {
        count = -1;
      }
      result = count;
      break;
    }
    case fSTR2INT:
    case fSTR2FLOAT: {
      std::string text(base::trimBlanks(ValueText(args.Eval(0))));
      // Prices kept as text by Russian users carry a decimal comma.
      auto number = data::ParseTypedFloat(text);
      if (!number) throw std::runtime_error("'" + text + W("' не является числом"));
      // STR2FLOAT keeps the fraction and STR2INT goes on to cut it towards zero: "12,5" gives 12.5
      // and 12, "-12,5" gives -12.5 and -12.
      if (index == fSTR2FLOAT) {
        result = *number;
        break;
      }
      // Whole texts exactly (long barcodes lose digits in a double); a fraction is cut, and a
      // number out of the integer range is a conversion error, not a wrapped value.
      if (auto whole = data::ParseInteger(text)) result = *whole;
      else if (std::fabs(*number) < 9.2e18) result = int64_t(*number);
      else throw std::runtime_error("'" + text + W("' не является целым числом"));
      break;
    }
    // For the P2 group the first argument is the field and the second the batch choice, which
    // Batch reads itself; the three cases differ only in the table that supplies the item.
    case fP2B: setText(Batch(dm_.BASES, PlainArg(args, 0), args)); break;
    case fP2MP: setText(Batch(dm_.M_PRICE, PlainArg(args, 0), args)); break;
    case fP2RP: setText(Batch(dm_.RPRICE_M, PlainArg(args, 0), args)); break;
    // The warehouse code leads the key, before the item. It is taken as the argument's plain text,
    // not evaluated and not padded, so it must be written at the width the key expects.
    case fK2B: setText(LookupField(dm_.KART, PlainArg(args, 0) + item(dm_.BASES), PlainArg(args, 1))); break;
    case fK2MP: setText(LookupField(dm_.KART, PlainArg(args, 0) + item(dm_.M_PRICE), PlainArg(args, 1))); break;
    case fK2RP: setText(LookupField(dm_.KART, PlainArg(args, 0) + item(dm_.RPRICE_M), PlainArg(args, 1))); break;
    // BASES is keyed by the item alone, so the B2 functions take just a field name.
    case fB2P: setText(LookupField(dm_.BASES, item(dm_.SPR_PART), PlainArg(args, 0))); break;
    case fB2MP: setText(LookupField(dm_.BASES, item(dm_.M_PRICE), PlainArg(args, 0))); break;
    case fB2RP: setText(LookupField(dm_.BASES, item(dm_.RPRICE_M), PlainArg(args, 0))); break;
    case fB2MKM: setText(LookupField(dm_.BASES, item(dm_.MKITM), PlainArg(args, 0))); break;
    // Same key shape as the K2 group, with the shop code in front of the item.
    case fMP2B: setText(LookupField(dm_.M_PRICE, PlainArg(args, 0) + item(dm_.BASES), PlainArg(args, 1))); break;
    case fMB2B: setText(LookupField(dm_.MBARCODE, PlainArg(args, 0) + item(dm_.BASES), PlainArg(args, 1))); break;
    case fMB2P: setText(LookupField(dm_.MBARCODE, PlainArg(args, 0) + item(dm_.SPR_PART), PlainArg(args, 1))); break;
    case fMB2MP: setText(LookupField(dm_.MBARCODE, PlainArg(args, 0) + item(dm_.M_PRICE), PlainArg(args, 1))); break;
    case fMB2RP: setText(LookupField(dm_.MBARCODE, PlainArg(args, 0) + item(dm_.RPRICE_M), PlainArg(args, 1))); break;
    // The header is found by the CODE of the current price list row, with no item in the key.
    case fH_RP2RP: setText(LookupField(dm_.RPRICE, RowText(dm_.RPRICE_M, "CODE"), PlainArg(args, 0))); break;
    default: break;
  }
}

// ---- Data sets ------------------------------------------------------------------------------------

TPriceReportDataSet::TPriceReportDataSet(std::string name, data::DataSource& source, WarnOn warnOn, int block,
                                         std::string warningName, std::function<int()> shownBlock,
                                         std::set<std::string>* warned)
    : warnOn_(warnOn), block_(block), warningName_(std::move(warningName)), shownBlock_(std::move(shownBlock)),
      warned_(warned) {
  Name = std::move(name);
  Source = &source;
}

void TPriceReportDataSet::Check() {
  int shown = shownBlock_ ? shownBlock_() : block_;
  // The name is inserted last, so a matching block does not use up the set's single warning.
  // Without a `warned` set there is no warning at all.
  if (shown == block_ || !warned_ || !warned_->insert(Name).second) return;
  static const char* const kBlockNames[] = {"\"НОМЕНКЛАТУРНЫЙ СПРАВОЧНИК\"", "\"СПРАВОЧНИК ПАРТИЙ\"", "\"ПРАЙС-ЛИСТ ТЗ\"",
                                            "\"ДОПОЛНИТЕЛЬНЫЕ ПРАЙС-ЛИСТЫ\"", "\"КОМПЛЕКТЫ\""};
  // The block number indexes kBlockNames, so the names must stay in block order; a number outside
  // 0 to 4 leaves the name empty.
  std::string blockName = shown >= 0 && shown <= 4 ? W(kBlockNames[shown]) : std::string();
  ErrorBox(W("В настроенной печатной форме источник данных:\n\n") + warningName_ + "\n\n" +
           W("не совпадает с источником данных на экране:") + "\n\n" + blockName + "\n\n" +
           W("поэтому могут не совпадать  позиции  на экране") + "\n" + W("и в печатной форме !!!"));
}

void TPriceReportDataSet::Init() {
  data::DataSet* ds = GetDataSet();
  if (!ds || !ds->Active()) return;  // the window opens its tables; the report does not
  // Checked before the first row is read, so an Open set warns even when its table has no rows.
  if (warnOn_ == WarnOn::Open) Check();
  ds->First();
}

void TPriceReportDataSet::Next() {
  report::TfrDBDataSet::Next();
  // Runs after the move, so the warning needs a second row: a set with one row reaches its end on
  // the first Next and stays quiet.
  if (warnOn_ == WarnOn::Next && !Eof()) Check();
}

// Each set holds its own copy of `shownBlock` but the same `warned` pointer, which must outlive
// them all.
std::vector<std::unique_ptr<TPriceReportDataSet>> MakeReportDataSets(TPriceData& dm, std::function<int()> shownBlock,
                                                                     std::set<std::string>* warned) {
  using WarnOn = TPriceReportDataSet::WarnOn;
  std::vector<std::unique_ptr<TPriceReportDataSet>> sets;
  auto add = [&](const char* name, data::DataSource& source, WarnOn on, int block, const char* warningName) {
    sets.push_back(std::make_unique<TPriceReportDataSet>(name, source, on, block, W(warningName), shownBlock, warned));
  };
  add("BASE_MLABEL", dm.DS_BASES, WarnOn::Open, bkNomenclature, "BASE_MLABEL(\"НОМЕНКЛАТУРНЫЙ СПРАВОЧНИК\")");
  add("BASE_SPR_PART", dm.DS_SPR_PART, WarnOn::Next, bkBatches, "BASE_SPR_PART(\"СПРАВОЧНИК ПАРТИЙ\")");
  add("BASE_TZ", dm.DS_M_PRICE, WarnOn::Next, bkHallPrice, "BASE_TZ(\"ПРАЙС-ЛИСТ ТОРГОВОГО ЗАЛА\")");
  add("BASE_RPRICE_M", dm.DS_RPRICE_M, WarnOn::Next, bkExtraPrice, "BASE_RPRICE_M(\"ДОПОЛНИТЕЛЬНЫЕ ПРАЙС-ЛИСТЫ\")");
  // Both kit sets show the same warning text, yet they are remembered by their own names, so each
  // can warn once in a run.
  add("BASE_MKIT", dm.DS_MKIT, WarnOn::Next, bkKits, "BASE_MKIT или BASE_MKITM(\"КОМПЛЕКТЫ\")");
  add("BASE_MKITM", dm.DS_MKITM, WarnOn::Open, bkKits, "BASE_MKIT или BASE_MKITM(\"КОМПЛЕКТЫ\")");
  // Bar codes have no block of their own on screen; with WarnOn::None the check is not called, and
  // -1 is only a filler.
  add("BASE_MBARCODE", dm.DS_MBARCODE, WarnOn::None, -1, "");
  return sets;
}

}  // namespace zorv::price
