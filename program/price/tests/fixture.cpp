/*
 * Builds on disk the tables, the ini file and the open data object that the price tests run
 * against. Write turns rows of text into one DBF table, and WriteEnterprise calls it table by
 * table with rows mostly derived from one Item list, so that goods codes agree between tables.
 * Working chains it all in its constructor: tables, ini file, settings, Refresh, then the working
 * tables, each stage relying on the ones before. BoxRecorder stands apart and shares one
 * file-level pointer with the message box hook, so only one recorder can be live at a time.
 */
#include "program/price/tests/fixture.h"

#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/inifile.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/dialogs.h"

namespace zorv::price::testing {

// Literals here are UTF-8 while the tests compare CP1251 text, so a Russian literal passed without
// this conversion would not match.
std::string W(const char* utf8) { return base::utf8ToCp1251(utf8); }

namespace {
using Row = std::vector<std::string>;

// A CP866 table of the earlier generation with one tag of its own.
void Write(const std::string& path, const std::vector<dbf::FieldDef>& fields, const std::vector<Row>& rows,
           const std::string& tag = {}, const std::string& key = {}, bool translate = true) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  dbf::CreateOptions options;
  options.codePage = 0x65;
  auto t = dbf::Table::create(path, fields, options);
  t->setTranslate(translate);
  for (const Row& r : rows) {
    t->appendBlank();
    // A row shorter than `fields` leaves the remaining fields blank and surplus values are
    // dropped. Values go by position, so a field inserted in the middle of a list needs a value in
    // each row as well.
    for (size_t i = 0; i < r.size() && i < fields.size(); ++i) {
      const dbf::FieldDef& f = fields[i];
      // Values arrive as text whatever the field type. A date must have eight digits, "20240105"
      // being cut into 2024, 01 and 05; an empty number stays blank, but an empty date throws.
      if (f.type == 'C') t->setString(int(i), r[i]);
      else if (f.type == 'M') t->putMemo(int(i), r[i]);
      else if (f.type == 'D') t->setDate(int(i), base::julianFromYmd(std::stoi(r[i].substr(0, 4)), std::stoi(r[i].substr(4, 2)), std::stoi(r[i].substr(6, 2))));
      else if (!r[i].empty()) t->setNumber(int(i), std::stod(r[i]));
    }
  }
  t->commit();
  // The tag is created once the rows are committed; an empty `tag` leaves the table without one.
  if (!tag.empty()) t->createTag("", {tag, key, "", false, false});
  t->close();
}

std::string Num(double v) { return std::to_string(v); }
}  // namespace

Fixture::Fixture() : enterprise(dir / "ent"), folder(dir / "price") {
  std::filesystem::create_directories(enterprise);
  std::filesystem::create_directories(folder);
}

// Tests count on these rows: five items, two of them in group "002". Stock is above zero, at zero
// and below it, and "12" beside "120" tells a match on the whole number from one on its beginning.
std::vector<Item> Fixture::DefaultItems() {
  return {
      {"001", "12", W("Гвозди \"сотка\""), 15.5, 100, "", ""},
      {"001", "120", W("Шурупы"), 3, 0, "", ""},
      {"001", "7", W("Болты"), 0, -5000, "", "1"},  // no card
      {"002", "31", W("Краска белая"), 250, 4, "1", ""},
      {"002", "32", W("Краска синяя"), 260, -2, "", "1"},
  };
}

void Fixture::WriteEnterprise(const std::vector<Item>& items) {
  const std::string sclad = enterprise + "/SCLAD", tz = enterprise + "/TZ", real = enterprise + "/REAL";
  // Shared definitions keep the goods key equally wide wherever it occurs: 5 characters of GRUP
  // and 13 of NNUM.
  const dbf::FieldDef grup{"GRUP", 'C', 5}, nnum{"NNUM", 'C', 13}, name{"NAME", 'C', 40}, partia{"PARTIA", 'C', 5};
  Write(sclad + "/MGRUP.DBF", {{"CODE", 'C', 5}, {"NAME", 'C', 30}, {"PRIM", 'C', 20}},
        {{"001", W("Крепёж"), ""}, {"002", W("Краски"), ""}});
  Write(sclad + "/MSCLAD.DBF", {{"CODE", 'C', 6}, {"SHORTNAME", 'C', 20}},
        {{"01", W("Основной")}, {"02", W("Запасной")}}, "MSCLAD_C", "UPPER(CODE)+\"999  \"");
  std::vector<Row> labels, cards, parts, prices, barcodes, extra;
  for (const Item& it : items) {
    labels.push_back({it.grup, it.nnum, it.name, W("шт"), "M", "S", "P", "R", Num(it.ocena1), Num(it.ocena1 + 1), "0", "0",
                      it.status, it.price, "dop-" + it.nnum, "memo"});
    // Item "7" with stock -5000 gets no card in "01", but the next line still gives it one in
    // "02".
    if (it.stock > -1000) cards.push_back({"01", it.grup, it.nnum, Num(it.stock), "", it.price, ""});
    cards.push_back({"02", it.grup, it.nnum, "9", it.status == "1" ? "1" : "", "", ""});
    prices.push_back({"M1", it.grup, it.nnum, "", it.name, Num(it.ocena1 * 2)});
    // Item "12" gets 4600012 under B1 and then 4700012 under B2; the order matters to tests that
    // expect the first.
    barcodes.push_back({"M1", it.grup, it.nnum, "B1", "46000" + it.nnum});
    barcodes.push_back({"M1", it.grup, it.nnum, "B2", "47000" + it.nnum});
    extra.push_back({"R1", it.grup, it.nnum, "", it.name, Num(it.ocena1 * 3)});
    // KOL_TEK becomes -1, 0 and 1 for b = 1, 2 and 3, one batch of each sign.
    if (it.grup == "001")
      for (int b = 1; b <= 3; ++b)
        parts.push_back({it.grup, it.nnum, "P" + std::to_string(b), W("Партия ") + std::to_string(b), Num(b - 2), "m"});
  }
  // Written whatever `items` holds, so a custom list without "120" still has this batch.
  parts.push_back({"001", "120", "HEADS", W("Заголовок"), "5", ""});
  Write(sclad + "/MLABEL.DBF",
        {grup, nnum, name, {"ED", 'C', 5}, {"MARKA", 'C', 10}, {"SORT", 'C', 10}, {"PROFIL", 'C', 10},
         {"RAZMER", 'C', 10}, {"OCENA1", 'N', 12, 2}, {"OCENA2", 'N', 12, 2}, {"OCENA3", 'N', 12, 2},
         {"OCENA4", 'N', 12, 2}, {"STATUS", 'C', 1}, {"PRICE", 'C', 1}, {"DOPF", 'C', 10}, {"FORMS", 'M', 10}},
        labels, "MLABEL", "UPPER(GRUP+NNUM)+\"999  \"");
  Write(sclad + "/MKART.DBF",
        {{"SCLAD", 'C', 6}, grup, nnum, {"KOLTEK", 'N', 12, 3}, {"STATUS", 'C', 1}, {"PRICE", 'C', 1}, partia}, cards);
  Write(sclad + "/SPR_PART.DBF", {grup, nnum, {"CODE", 'C', 5}, name, {"KOL_TEK", 'N', 12, 3}, {"NOTE", 'M', 10}}, parts,
        "TAG_CODE", "UPPER(CODE+GRUP+NNUM)+\"999  \"");
  Write(sclad + "/MKIT.DBF", {{"CODE", 'C', 10}, name}, {{"K1", W("Набор 1")}, {"K2", W("Набор 2")}});
  Write(sclad + "/MKITM.DBF", {{"CODE", 'C', 10}, grup, nnum, {"KOL", 'N', 10, 3}},
        {{"K1", "001", "12", "2"}, {"K1", "002", "31", "1"}, {"K2", "001", "120", "5"}});
  Write(sclad + "/MBARCODE.DBF", {{"SHOP", 'C', 5}, grup, nnum, partia, {"BARCODE", 'C', 13}}, barcodes);
  Write(tz + "/M_PRICE.DBF", {{"CODE", 'C', 5}, grup, nnum, partia, name, {"SUMOUTR", 'N', 12, 2}}, prices, "TAG_GRUP",
        "UPPER(CODE+GRUP+NNUM+PARTIA)+\"999 \"");
  // OPER 3 is also the OPER_MAG of the MAG_SEK row below, which links shop M1 to warehouse "01".
  Write(tz + "/MAG.DBF", {{"CODE", 'C', 5}, {"NAME", 'C', 30}, {"OPER", 'N', 7, 0}}, {{"M1", W("Магазин 1"), "3"}},
        "TAG_OPER", "STR(OPER,7,0)+\"999  \"");
  Write(tz + "/MAG_SEK.DBF", {{"SCLAD", 'C', 6}, {"OPER_MAG", 'N', 7, 0}}, {{"01", "3"}}, "OPER_SEK", "UPPER(SCLAD)");
  Write(real + "/RPRICE.DBF", {{"CODE", 'C', 5}, {"NAME", 'C', 30}, {"NOTE", 'M', 10}}, {{"R1", W("Опт"), "x"}});
  Write(real + "/RPRICE_M.DBF", {{"CODE", 'C', 5}, grup, nnum, partia, name, {"SUMOUTR", 'N', 12, 2}}, extra);
  // With translation off the bytes go in unchanged, so the names are converted to CP866 here; W
  // would put CP1251 bytes into the table.
  Write(sclad + "/MOVES.DBF",
        {{"NUM", 'N', 2, 0}, {"VID", 'C', 1}, {"TYPE", 'C', 1}, {"NAME", 'C', 30}, {"STATUS", 'C', 1}},
        {{"1", "P", "", base::utf8ToCp866("Приход"), "\xFB"}, {"2", "P", "1", base::utf8ToCp866("Приход от поставщика"), "\xFB"},
         {"3", "R", "1", base::utf8ToCp866("Расход"), "\xFB"}, {"4", "X", "1", "?", "_"}},
        "MOVES", "UPPER(STR(NUM,2,0))+\"999  \"", false);  // the status mark is stored as it is
  // Documents and their lines begin with the same six fields and are indexed by the same
  // expression, so a document's key also finds its lines.
  const std::vector<dbf::FieldDef> docKey = {{"SCLAD", 'C', 6}, {"VID", 'C', 1}, {"TYPE", 'C', 1},
                                             {"CODEDOC", 'C', 3}, {"NUMDOC", 'C', 10}, {"DATE", 'D', 8}};
  auto docFields = docKey;
  for (auto f : std::vector<dbf::FieldDef>{{"AGENTNAME", 'C', 40}, {"KOLPOS", 'N', 5, 0}, {"SUMOUTR", 'N', 12, 2}, {"SUMMA", 'N', 12, 2}})
    docFields.push_back(f);
  auto lineFields = docKey;
  for (auto f : std::vector<dbf::FieldDef>{grup, nnum, partia, {"KOL", 'N', 10, 3}}) lineFields.push_back(f);
  const char* key = "UPPER(SCLAD+VID+TYPE+CODEDOC+NUMDOC+DTOS(DATE))+\"999  \"";
  Write(sclad + "/MDOC.DBF", docFields,
        {{"01", "P", "1", "PN", "5", "20240105", W("ООО \"Ромашка\""), "3", "10", "10"},
         {"01", "P", "1", "PN", "6", "20240106", W("Лютик"), "1", "1", "1"}},
        "MDOC_D", key);
  // Three lines belong to document 5 and one to document 6, matching KOLPOS above. Number "99" is
  // not among the default items, which gives a line without a goods record.
  Write(sclad + "/MDOCM.DBF", lineFields,
        {{"01", "P", "1", "PN", "5", "20240105", "001", "12", "P2", "1"},
         {"01", "P", "1", "PN", "5", "20240105", "001", "120", "", "1"},
         {"01", "P", "1", "PN", "5", "20240105", "002", "99", "", "1"},
         {"01", "P", "1", "PN", "6", "20240106", "001", "7", "", "1"}},
        "MDOCM", key);
}

namespace {
std::vector<std::string>* g_boxes = nullptr;
}

BoxRecorder::BoxRecorder() {
  g_boxes = &texts;
  // The answer is the result of the box's first button, and mrOk only when it lists none, so the
  // order of buttons decides what the tested code is told.
  ui::setMessageBoxHook([](const ui::MessageBoxParams& p) -> std::optional<int> {
    if (g_boxes) g_boxes->push_back(p.text);
    return p.buttons.empty() ? ui::mrOk : p.buttons.front().result;
  });
}

BoxRecorder::~BoxRecorder() {
  // The hook goes before the pointer, and both before `texts` is destroyed, so no later box can
  // write into a dead vector.
  ui::setMessageBoxHook(nullptr);
  g_boxes = nullptr;
}

Working::Working(const std::vector<std::pair<std::string, std::string>>& ini, const std::vector<Item>& items) {
  fixture.WriteEnterprise(items);
  {
    // The block destroys the IniFile before the settings are built over the same folder. Sclad is
    // quoted to show its six characters, the width of the SCLAD field, and is written before the
    // pairs of `ini`.
    base::IniFile file(fixture.folder + "/price_ini.ini");
    file.writeString("MAIN", "Sclad", "\"01    \"");
    for (auto& [key, value] : ini) file.writeString("MAIN", key, value);
  }
  settings = std::make_unique<TPriceSettings>(fixture.folder, fixture.enterprise);
  dm = std::make_unique<TPriceData>(*settings, progress);
  // A failed refresh or open ends the whole test process, so no test goes on with a half-built
  // fixture.
  if (!dm->Refresh()) std::abort();
  for (TApTable* t : dm->WorkTables())
    if (!dm->OpenWorkTable("MAIN", *t, true)) std::abort();
  dm->CalcFieldsOn = true;
}

// Walks the table's own cursor and leaves it at the end, so a caller that needs a current row must
// position it again. Values come back trimmed.
std::vector<std::string> Column(TApTable& table, const std::string& field) {
  std::vector<std::string> out;
  dbf::Table& t = table.Engine();
  for (t.goTop(); !t.eof(); t.skip(1)) out.push_back(std::string(base::trimmed(table.Text(field))));
  return out;
}

}  // namespace zorv::price::testing
