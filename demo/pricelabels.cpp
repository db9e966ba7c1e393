#include "demo/pricelabels.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "demo/dbfwrite.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/report/barcode.h"
#include "platform/report/report.h"
#include "platform/ui/dialogs.h"
#include "program/price/PriceData.h"
#include "program/price/PriceProgress.h"
#include "program/price/PriceSettings.h"

namespace zorv::demo {

namespace {

using Row = std::vector<std::string>;

const std::vector<Row>& rowsOf(const TradeData& data, const char* table) {
  for (const TradeTable& t : data.tables)
    if (t.name == table) return t.rows;
  throw std::runtime_error(std::string("the trading data has no table ") + table);
}

// The keys as every exchange table keeps them: the label module seeks warehouse + group + number
// with their blanks, so the widths are the same in all of them.
const DbfField kGrup{"GRUP", 'C', 5}, kNnum{"NNUM", 'C', 13}, kPartia{"PARTIA", 'C', 5}, kName{"NAME", 'C', 50};
const DbfField kPrice{"SUMOUTR", 'N', 12, 2};

struct ExchangeTable {
  const char* path;  // under the enterprise's folder
  std::vector<DbfField> fields;
  std::vector<Row> rows;
  // The tags the update from a document seeks by; their keys end as that module expects.
  std::vector<DbfTag> tags = {};
};

// A warehouse document's key fields, in MDOC and in each of its lines in MDOCM.
const std::vector<DbfField> kDocKey = {{"SCLAD", 'C', 6},   {"VID", 'C', 1},     {"TYPE", 'C', 1},
                                       {"CODEDOC", 'C', 3}, {"NUMDOC", 'C', 10}, {"DATE", 'D', 8}};
const char* const kDocTag = "UPPER(SCLAD+VID+TYPE+CODEDOC+NUMDOC+DTOS(DATE))+\"999  \"";

std::vector<DbfField> DocFields(std::vector<DbfField> more) {
  std::vector<DbfField> f = kDocKey;
  f.insert(f.end(), more.begin(), more.end());
  return f;
}

}  // namespace

bool writePriceExchange(const std::string& enterprise, const TradeData& data, std::string* error) {
  try {
    // Positions of the trading company's tables (tradedata.cpp): units CODE NAME; grpgoods CODE
    // NAME; tovar CODE NAME GRP UNIT PRICE VAT; stores CODE NAME; pricenam CODE NAME; pricelst
    // LIST GOOD PRICE; stock STORE GOOD QTY.
    std::map<std::string, std::string> unitNames, groupOf, nameOf;
    for (const Row& u : rowsOf(data, "units")) unitNames[u[0]] = u[1];
    std::map<std::pair<std::string, std::string>, std::string> listPrice;  // (list, good) -> price
    for (const Row& p : rowsOf(data, "pricelst")) listPrice[{p[0], p[1]}] = p[2];
    const auto priceIn = [&](const std::string& list, const std::string& good) {
      auto it = listPrice.find({list, good});
      return it == listPrice.end() ? std::string("0") : it->second;
    };

    std::vector<ExchangeTable> tables = {
        {"SCLAD/MGRUP.DBF", {{"CODE", 'C', 5}, {"NAME", 'C', 40}, {"PRIM", 'C', 20}}, {}},
        {"SCLAD/MSCLAD.DBF", {{"CODE", 'C', 6}, {"SHORTNAME", 'C', 40}}, {}, {{"MSCLAD_C", "UPPER(CODE)+\"999  \""}}},
        // The retail list is the first price, the wholesale list the second.
        {"SCLAD/MLABEL.DBF",
         {kGrup, kNnum, kName, {"ED", 'C', 10}, {"MARKA", 'C', 10}, {"SORT", 'C', 10}, {"PROFIL", 'C', 10},
          {"RAZMER", 'C', 10}, {"OCENA1", 'N', 12, 2}, {"OCENA2", 'N', 12, 2}, {"OCENA3", 'N', 12, 2},
          {"OCENA4", 'N', 12, 2}, {"STATUS", 'C', 1}, {"PRICE", 'C', 1}, {"FORMS", 'M', 10}},
         {},
         {{"MLABEL", "UPPER(GRUP+NNUM)+\"999  \""}}},
        {"SCLAD/MKART.DBF",
         {{"SCLAD", 'C', 6}, kGrup, kNnum, {"NAME", 'C', 34}, {"KOLTEK", 'N', 12, 3}, {"STATUS", 'C', 1},
          {"PRICE", 'C', 1}, kPartia},
         {}},
        // No batches or kits in the demo: the tables are there, empty.
        {"SCLAD/SPR_PART.DBF",
         {kGrup, kNnum, {"CODE", 'C', 5}, kName, {"KOL_TEK", 'N', 12, 3}, {"NOTE", 'M', 10}},
         {},
         {{"TAG_CODE", "UPPER(CODE+GRUP+NNUM)+\"999  \""}}},
        {"SCLAD/MKIT.DBF", {{"CODE", 'C', 10}, kName}, {}},
        {"SCLAD/MKITM.DBF", {{"CODE", 'C', 10}, kGrup, kNnum, {"KOL", 'N', 10, 3}}, {}},
        // Each good's EAN-13 in the shop.
        {"SCLAD/MBARCODE.DBF", {{"SHOP", 'C', 5}, kGrup, kNnum, kPartia, {"BARCODE", 'C', 13}}, {}},
        // The shop is the store on Sadovaya, at retail prices.
        {"TZ/M_PRICE.DBF",
         {{"CODE", 'C', 5}, kGrup, kNnum, kPartia, kName, kPrice},
         {},
         {{"TAG_GRUP", "UPPER(CODE+GRUP+NNUM+PARTIA)+\"999 \""}}},
        {"TZ/MAG.DBF", {{"CODE", 'C', 5}, {"NAME", 'C', 40}, {"OPER", 'N', 7}}, {}, {{"TAG_OPER", "STR(OPER,7,0)+\"999  \""}}},
        // The shop's section is its warehouse.
        {"TZ/MAG_SEK.DBF", {{"SCLAD", 'C', 6}, {"OPER_MAG", 'N', 7}}, {}, {{"OPER_SEK", "UPPER(SCLAD)"}}},
        // The warehouse documents an update of the labels reads: the movement kinds (a heading
        // row has no type; "_" marks the kinds of a database with a container), the company's
        // posted invoices by warehouse and kind, and their lines.
        {"SCLAD/MOVES.DBF",
         {{"NUM", 'N', 2}, {"VID", 'C', 1}, {"TYPE", 'C', 1}, {"NAME", 'C', 30}, {"STATUS", 'C', 1}},
         {{"1", "P", "", cp("Приход"), "_"},
          {"2", "P", "1", cp("Приход от поставщика"), "_"},
          {"3", "R", "", cp("Расход"), "_"},
          {"4", "R", "1", cp("Расход покупателю"), "_"}},
         {{"MOVES", "UPPER(STR(NUM,2,0))+\"999  \""}, {"MOVES_V", "UPPER(VID+TYPE)+\"999  \""}}},
        {"SCLAD/MDOC.DBF",
         DocFields({{"AGENTNAME", 'C', 60}, {"KOLPOS", 'N', 5}, {"SUMOUTR", 'N', 14, 2}, {"SUMMA", 'N', 14, 2}}),
         {},
         {{"MDOC_D", kDocTag}}},
        {"SCLAD/MDOCM.DBF", DocFields({kGrup, kNnum, kPartia, {"KOL", 'N', 12, 3}}), {}, {{"MDOCM", kDocTag}}},
        // The additional price lists are the company's two lists.
        {"REAL/RPRICE.DBF", {{"CODE", 'C', 5}, {"NAME", 'C', 40}, {"NOTE", 'M', 10}}, {}},
        {"REAL/RPRICE_M.DBF", {{"CODE", 'C', 5}, kGrup, kNnum, kPartia, kName, kPrice}, {}},
    };
    auto rows = [&](const char* path) -> std::vector<Row>& {
      for (ExchangeTable& t : tables)
        if (std::string(t.path) == path) return t.rows;
      throw std::logic_error(path);
    };
    for (const Row& g : rowsOf(data, "grpgoods")) rows("SCLAD/MGRUP.DBF").push_back({g[0], g[1], ""});
    const std::string shop = "002";
    // 460 and nine digits of the good's code, then the check digit.
    const auto eanOf = [](const std::string& code) {
      std::string digits;
      for (char c : code)
        if (c >= '0' && c <= '9') digits += c;
      digits = "460" + std::string(9 - std::min<size_t>(9, digits.size()), '0') + digits.substr(0, 9);
      return digits + char('0' + report::EanCheckDigit(digits));
    };
    std::string shopName;
    for (const Row& s : rowsOf(data, "stores")) {
      rows("SCLAD/MSCLAD.DBF").push_back({s[0], s[1]});
      if (s[0] == shop) shopName = s[1];
    }
    rows("TZ/MAG.DBF").push_back({shop, shopName, "1"});
    rows("TZ/MAG_SEK.DBF").push_back({shop, "1"});
    for (const Row& l : rowsOf(data, "pricenam")) rows("REAL/RPRICE.DBF").push_back({l[0], l[1], ""});
    for (const Row& g : rowsOf(data, "tovar")) {
      const std::string &code = g[0], &name = g[1], &grp = g[2];
      groupOf[code] = grp;
      nameOf[code] = name;
      rows("SCLAD/MLABEL.DBF")
          .push_back({grp, code, name, unitNames[g[3]], "", "", "", "", priceIn("001", code), priceIn("002", code), "0",
                      "0", "", "", ""});
      rows("TZ/M_PRICE.DBF").push_back({shop, grp, code, "", name, priceIn("001", code)});
      rows("SCLAD/MBARCODE.DBF").push_back({shop, grp, code, "", eanOf(code)});
      for (const Row& l : rowsOf(data, "pricenam"))
        rows("REAL/RPRICE_M.DBF").push_back({l[0], grp, code, "", name, priceIn(l[0], code)});
    }
    for (const Row& s : rowsOf(data, "stock"))
      rows("SCLAD/MKART.DBF").push_back({s[0], groupOf[s[1]], s[1], nameOf[s[1]], s[2], "", "", ""});
    // invoice NUM DDATE KIND PARTNER STORE PRICELIST TOTAL POSTED; invline NUM LINE GOOD QTY PRICE
    // SUMMA; partners CODE NAME. A supplier's invoice (kind 2) is an incoming document.
    std::map<std::string, std::string> partnerName;
    for (const Row& p : rowsOf(data, "partners")) partnerName[p[0]] = p[1];
    std::map<std::string, std::vector<const Row*>> linesOf;
    for (const Row& l : rowsOf(data, "invline")) linesOf[l[0]].push_back(&l);
    for (const Row& d : rowsOf(data, "invoice")) {
      if (d[7] != "T") continue;
      const bool incoming = d[2] == "2";
      const Row key = {d[4], incoming ? "P" : "R", "1", incoming ? cp("ПН") : cp("РН"), d[0], d[1]};
      Row doc = key;
      doc.insert(doc.end(), {partnerName[d[3]], std::to_string(linesOf[d[0]].size()), d[6], d[6]});
      rows("SCLAD/MDOC.DBF").push_back(doc);
      for (const Row* l : linesOf[d[0]]) {
        Row line = key;
        line.insert(line.end(), {groupOf[(*l)[2]], (*l)[2], "", (*l)[3]});
        rows("SCLAD/MDOCM.DBF").push_back(line);
      }
    }

    for (const ExchangeTable& t : tables) {
      const std::string path = base::joinPath(enterprise, t.path);
      std::filesystem::create_directories(base::parentPath(path));
      if (!writeDbf(path, t.fields, t.rows, t.tags)) throw std::runtime_error("cannot write " + path);
    }
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool writePriceFolder(const std::string& folder, const std::string& enterprise, std::string* error) {
  // The refresh speaks to its user in boxes; here each one is a reason the installation failed.
  std::vector<std::string> boxes;
  struct Boxes {
    ui::MessageBoxHook before;
    ~Boxes() { ui::setMessageBoxHook(std::move(before)); }
  } restore{ui::setMessageBoxHook([&boxes](const ui::MessageBoxParams& p) -> std::optional<int> {
    boxes.push_back(p.text);
    return p.buttons.empty() ? ui::mrOk : p.buttons.front().result;
  })};
  try {
    for (const char* sub : {"DB", "FRF"}) std::filesystem::create_directories(base::joinPath(folder, sub));
    std::string formError;
    if (!base::writeFileAtomic(base::joinPath(folder, kPriceLabelForm), MakePriceLabelForm()->SaveToString(), &formError))
      throw std::runtime_error(formError);
    // "Новая форма" of the labels' configuration starts from the installation's blank form.
    if (!base::writeFileAtomic(base::joinPath(base::joinPath(base::folderAbove(folder), "bin"), kBlankLabelForm),
                               MakeBlankLabelForm()->SaveToString(), &formError))
      throw std::runtime_error(formError);
    price::TPriceSettings settings(folder, enterprise);
    {
      price::TSettingsChanges changes(settings);
      settings.WriteMainString("Block", "0");
      settings.WriteMainString("CenaNumber", "1");
      settings.WriteSclad(kPriceWarehouse, '"');
      settings.WriteMainString("ScladName", cp("Основной склад"));
      settings.WriteMainString("Name1", cp("Ценник"));
      settings.WriteMainString("File1", kPriceLabelForm);
      settings.WriteMainString("Version", price::kSettingsVersion);
      changes.Flush();
    }
    price::TNoProgress progress;
    price::TPriceData working(settings, progress);
    const bool refreshed = working.Refresh();
    if (!boxes.empty()) throw std::runtime_error("the price labels' refresh: " + base::cp1251ToUtf8(boxes.front()));
    if (!refreshed) throw std::runtime_error("the price labels' refresh failed");
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

std::unique_ptr<report::TfrReport> MakePriceLabelForm() {
  using namespace report;
  auto form = std::make_unique<TfrReport>();
  TfrPage& page = *form->AddPage();
  page.AddBand(BandType::MasterData, "Label", 40, 130, "BASE_MLABEL");
  TfrMemoView* frame = page.AddMemo("Frame", 38, 40, 600, 120, "");
  frame->FrameTyp = frLeft | frTop | frRight | frBottom;
  page.AddMemo("Seller", 46, 44, 384, 16, cp("ООО \"Демо-Торг\""))->FontSize = 8;
  TfrMemoView* name = page.AddMemo("Name", 46, 60, 384, 40, "[BASE_MLABEL.NAME]");
  name->FontSize = 12;
  name->FontStyle = 1;
  name->Flags |= flWordWrap;  // a full-length name takes two lines rather than running off the label
  // The price as the shop writes it: rubles, a comma, kopecks; CENA is the column the price window's
  // settings chose.
  TfrMemoView* price = page.AddMemo("Price", 46, 100, 250, 34, "[CENA]");
  price->Format = MakeFormat(fcNumber, 1, 2, ',');
  price->FontSize = 20;
  price->FontStyle = 1;
  price->Alignment = alRight | alMiddle;
  page.AddMemo("Unit", 300, 100, 130, 34, cp("руб. за [Trim([BASE_MLABEL.ED])]"))->Alignment = alLeft | alMiddle;
  page.AddMemo("Code", 46, 138, 200, 16, cp("Код [Trim([BASE_MLABEL.NNUM])]"))->FontSize = 8;
  TfrMemoView* date = page.AddMemo("Date", 250, 138, 180, 16, "[FormatDateTime('dd.mm.yyyy', [Date])]");
  date->FontSize = 8;
  date->Alignment = alRight;
  // The good's barcode in the shop, beside the text.
  page.AddBarCode("BarCode", BarcodeKind::Ean13, 446, 48, 184, 104, "[MB2B('002  ', 'BARCODE')]");
  form->Dictionary.BandDataSources = {"BASE_MLABEL"};
  return form;
}

std::unique_ptr<report::TfrReport> MakeBlankLabelForm() {
  auto form = std::make_unique<report::TfrReport>();
  form->AddPage();
  // The bands of a new form are offered the price window's data sets.
  form->Dictionary.BandDataSources = {"BASE_MLABEL", "BASE_SPR_PART", "BASE_TZ",      "BASE_RPRICE_M",
                                      "BASE_MKIT",   "BASE_MKITM",    "BASE_MBARCODE"};
  return form;
}

}  // namespace zorv::demo
