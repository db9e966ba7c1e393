/*
 * Builds the demo company's tables as rows of text and writes them as DBF files entered in a
 * database container. One list of table definitions drives both halves: makeTradeData fills rows
 * whose values stand in that list's field order, and writeTradeData pairs rows with definitions by
 * table name. Random choices come from a single Dice, so the order of draws is part of the result:
 * a draw added or moved changes what is drawn after it. Reference rows come first because invoices
 * take their goods, prices and partners from the same lists, and stock and postings then follow
 * from the invoices.
 */
#include "tradedata.h"

#include <cstdio>
#include <map>

#include "dbfwrite.h"
#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/sql/dbc.h"

namespace zorv::demo {

namespace {

using Row = std::vector<std::string>;

// A fixed-seed generator: the same company on every machine and every run.
class Dice {
public:
  // Gives 0 to n - 1; n must be above zero, since it is the divisor. The unsigned state wraps
  // around by definition, and the shift keeps its upper 31 bits, which fit an int on any platform.
  int below(int n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state_ >> 33) % static_cast<uint64_t>(n));
  }
  // Both ends are included: between(3, 7) is 3 + below(5), so 3 to 7.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }

private:
  uint64_t state_ = 20240101;
};

// Money is counted in kopecks and written as "rubles.kopecks".
std::string money(int64_t kopecks) {
  char b[32];
  // The sign is written apart because the division drops it for amounts under a ruble: -5 kopecks
  // gives 0 rubles and 05, and must read "-0.05".
  std::snprintf(b, sizeof b, "%s%lld.%02lld", kopecks < 0 ? "-" : "", static_cast<long long>(std::llabs(kopecks) / 100),
                static_cast<long long>(std::llabs(kopecks) % 100));
  return b;
}

// Zeros on the left up to `width`: padded(7, 4) is "0007". A longer number is kept whole, and the
// comparison in int keeps the unsigned subtraction from going below zero.
std::string padded(int n, int width) {
  std::string s = std::to_string(n);
  return std::string(width > int(s.size()) ? width - s.size() : 0, '0') + s;
}

// Share of a price in per cent, rounded half away from zero to the kopeck.
int64_t percentOf(int64_t kopecks, int percent) { return (kopecks * percent + 50) / 100; }

// One table: `name` is both the key of its rows and the file name without extension. A change in
// the order of `fields` needs the same change where the rows are built, as values are matched by
// position.
struct TableDef {
  const char* name;
  std::vector<DbfField> fields;
  std::vector<DbfTag> tags;
};

const std::vector<TableDef>& tableDefs() {
  static const std::vector<TableDef> defs = {
      {"units", {{"CODE", 'C', 3}, {"NAME", 'C', 10}}, {{"CODE", "CODE"}}},
      {"grpgoods", {{"CODE", 'C', 4}, {"NAME", 'C', 40}}, {{"CODE", "CODE"}}},
      {"tovar",
       {{"CODE", 'C', 10}, {"NAME", 'C', 50}, {"GRP", 'C', 4}, {"UNIT", 'C', 3}, {"PRICE", 'N', 12, 2}, {"VAT", 'N', 5, 2}},
       {{"CODE", "CODE"}, {"NAME", "UPPER(NAME)"}, {"GRP", "GRP+CODE"}}},
      {"partners",
       {{"CODE", 'C', 8}, {"NAME", 'C', 60}, {"INN", 'C', 12}, {"CITY", 'C', 30}, {"KIND", 'N', 1}, {"PRICELIST", 'C', 3}},
       {{"CODE", "CODE"}, {"NAME", "UPPER(NAME)"}}},
      {"stores", {{"CODE", 'C', 3}, {"NAME", 'C', 40}}, {{"CODE", "CODE"}}},
      {"pricenam", {{"CODE", 'C', 3}, {"NAME", 'C', 40}}, {{"CODE", "CODE"}}},
      {"pricelst", {{"LIST", 'C', 3}, {"GOOD", 'C', 10}, {"PRICE", 'N', 12, 2}}, {{"LISTGOOD", "LIST+GOOD"}}},
      {"invoice",
       {{"NUM", 'C', 10}, {"DDATE", 'D', 8}, {"KIND", 'N', 1}, {"PARTNER", 'C', 8}, {"STORE", 'C', 3},
        {"PRICELIST", 'C', 3}, {"TOTAL", 'N', 14, 2}, {"POSTED", 'L', 1}},
       {{"NUM", "NUM"}, {"DDATE", "DTOS(DDATE)+NUM"}, {"PARTNER", "PARTNER+DTOS(DDATE)"}}},
      {"invline",
       {{"NUM", 'C', 10}, {"LINE", 'N', 4}, {"GOOD", 'C', 10}, {"QTY", 'N', 10, 3}, {"PRICE", 'N', 12, 2},
        {"SUMMA", 'N', 14, 2}},
       {{"NUMLINE", "NUM+STR(LINE,4)"}, {"GOOD", "GOOD+NUM"}}},
      {"stock", {{"STORE", 'C', 3}, {"GOOD", 'C', 10}, {"QTY", 'N', 12, 3}}, {{"STOREGOOD", "STORE+GOOD"}, {"GOOD", "GOOD+STORE"}}},
      {"accounts", {{"CODE", 'C', 5}, {"NAME", 'C', 60}}, {{"CODE", "CODE"}}},
      {"postings",
       {{"DDATE", 'D', 8}, {"DEBIT", 'C', 5}, {"CREDIT", 'C', 5}, {"SUMMA", 'N', 14, 2}, {"DOC", 'C', 10}},
       {{"DOC", "DOC"}, {"DDATE", "DTOS(DDATE)"}}},
  };
  return defs;
}

struct Good {
  std::string code;
  int64_t price;  // retail, kopecks
};

struct Partner {
  std::string code;
  int kind;  // 1 buyer, 2 supplier
  // Code from "pricenam". Sales are priced by it; purchases ignore it.
  std::string list;
};

}  // namespace

std::vector<std::string> tradeTableNames() {
  std::vector<std::string> names;
  for (const TableDef& d : tableDefs()) names.push_back(d.name);
  return names;
}

TradeData makeTradeData(bool withRows) {
  TradeData out;
  std::map<std::string, std::vector<Row>> t;
  for (const TableDef& d : tableDefs()) t[d.name];
  if (withRows) {
    Dice dice;
    t["units"] = {{"796", cp("шт")}, {"166", cp("кг")}, {"006", cp("м")}, {"112", cp("л")}, {"778", cp("упак")}};

    // Groups, each with the kinds of goods it sells and their variants: 8 x 5 x 8 goods.
    struct Group {
      const char* name;
      const char* unit;
      std::vector<const char*> kinds;
      std::vector<const char*> variants;
    };
    const std::vector<Group> groups = {
        {"Крепёж", "778", {"Гвозди", "Шурупы", "Саморезы", "Болты", "Дюбели"},
         {"3x30", "3x40", "4x40", "4x50", "5x60", "5x70", "6x80", "8x100"}},
        {"Краски и лаки", "112", {"Краска белая", "Краска синяя", "Эмаль серая", "Лак паркетный", "Грунтовка"},
         {"0.5 л", "0.9 л", "1 л", "2.5 л", "3 л", "5 л", "10 л", "20 л"}},
        {"Инструмент", "796", {"Молоток", "Отвёртка", "Ножовка", "Рулетка", "Уровень"},
         {"малый", "средний", "большой", "профи", "эконом", "с магнитом", "складной", "набор"}},
        {"Электрика", "796", {"Кабель ВВГ", "Розетка", "Выключатель", "Лампа LED", "Удлинитель"},
         {"1 шт", "2 шт", "тип A", "тип B", "белый", "чёрный", "3 м", "5 м"}},
        {"Сантехника", "796", {"Смеситель", "Кран шаровый", "Труба ПП", "Сифон", "Шланг"},
         {"1/2", "3/4", "1 дюйм", "20 мм", "25 мм", "32 мм", "1.5 м", "2 м"}},
        {"Пиломатериалы", "006", {"Брус", "Доска обрезная", "Рейка", "Вагонка", "Фанера"},
         {"20x100", "25x150", "40x100", "50x50", "50x150", "100x100", "сорт 1", "сорт 2"}},
        {"Хозтовары", "796", {"Ведро", "Швабра", "Перчатки", "Мешки для мусора", "Щётка"},
         {"5 л", "10 л", "12 л", "малые", "большие", "x10", "x20", "x50"}},
        {"Сад и огород", "166", {"Грунт", "Удобрение", "Семена газона", "Мульча", "Песок"},
         {"1 кг", "2 кг", "5 кг", "10 кг", "20 кг", "25 кг", "40 кг", "50 кг"}},
    };
    // Invoice lines hold pointers to these elements, so nothing may be added once the invoices
    // begin.
    std::vector<Good> goods;
    for (size_t g = 0; g < groups.size(); ++g) {
      const std::string grp = padded(int(g + 1), 4);
      t["grpgoods"].push_back({grp, cp(groups[g].name)});
      for (size_t k = 0; k < groups[g].kinds.size(); ++k)
        for (size_t v = 0; v < groups[g].variants.size(); ++v) {
          // The size is read before the push, so codes run without gaps from T00001 to T00320.
          // Prices are multiples of 2.50 rubles, from 5.00 to 5000.00.
          Good good{"T" + padded(int(goods.size() + 1), 5), int64_t(dice.between(2, 2000)) * 250};
          goods.push_back(good);
          t["tovar"].push_back({good.code, cp(groups[g].kinds[k]) + " " + cp(groups[g].variants[v]), grp, groups[g].unit,
                                money(good.price), "20"});
        }
    }

    t["stores"] = {{"001", cp("Основной склад")}, {"002", cp("Магазин на Садовой")}, {"003", cp("Склад у вокзала")}};
    t["pricenam"] = {{"001", cp("Розничный")}, {"002", cp("Оптовый")}};
    for (const Good& g : goods) {
      t["pricelst"].push_back({"001", g.code, money(g.price)});
      // Wholesale is 90 per cent of retail: 1250 kopecks gives 1125, written "11.25". The invoices
      // below work out the same share themselves, so the two places must change together.
      t["pricelst"].push_back({"002", g.code, money(percentOf(g.price, 90))});
    }

    const char* names[] = {"Альфа",  "Вектор", "Гранит",  "Дельта", "Зенит",   "Импульс", "Кристалл", "Лидер",
                           "Магистраль", "Нева", "Орион", "Прогресс", "Радуга", "Спектр",  "Тайга",    "Уют",
                           "Фортуна", "Холдинг Север", "Цитадель", "Эталон"};
    const char* cities[] = {"Москва", "Тверь", "Казань", "Самара", "Пермь", "Омск", "Тула", "Рязань"};
    std::vector<Partner> partners;
    for (int i = 0; i < 40; ++i) {
      // Every fourth partner is a supplier, which gives 10 suppliers and 30 buyers; every third,
      // from the first, is on the wholesale list. For i = 3 this gives P0004, a supplier on "002".
      Partner p{"P" + padded(i + 1, 4), i % 4 == 3 ? 2 : 1, i % 3 == 0 ? "002" : "001"};
      partners.push_back(p);
      // Names repeat after 20 partners, and so does the odd or even prefix, so the second twenty
      // need the suffix to differ from the first.
      std::string name = (i % 2 ? cp("ИП ") : cp("ООО ")) + cp(names[i % 20]) + (i >= 20 ? cp("-2") : "");
      std::string inn = std::to_string(7700000000LL + 7919LL * (i + 1));
      t["partners"].push_back({p.code, name, inn, cp(cities[i % 8]), std::to_string(p.kind), p.list});
    }
    // Pointers into `partners`, which must not grow from here on.
    std::vector<const Partner*> buyers, suppliers;
    for (const Partner& p : partners) (p.kind == 1 ? buyers : suppliers).push_back(&p);

    t["accounts"] = {{"41", cp("Товары")},
                     {"50", cp("Касса")},
                     {"51", cp("Расчётные счета")},
                     {"60", cp("Расчёты с поставщиками и подрядчиками")},
                     {"62", cp("Расчёты с покупателями и заказчиками")},
                     {"90", cp("Продажи")}};

    // Invoices in date order: opening purchases for every good on every store, then a working
    // day's stream of sales (never more than the store holds) and restocking purchases. The last
    // invoices wait unposted; balances and postings follow the posted ones only.
    std::map<std::pair<std::string, std::string>, int64_t> stock;  // (store, good) -> quantity
    // The same codes as in the "stores" rows above.
    const std::vector<std::string> stores = {"001", "002", "003"};
    int number = 0;
    // Writes one invoice with its lines and, when posted, its effect on stock and accounts. Kind 2
    // is a purchase, which adds to stock; kind 1 is a sale, which takes from it.
    auto invoice = [&](int32_t day, int kind, const Partner& partner, const std::string& store,
                       const std::vector<std::pair<const Good*, int64_t>>& lines, bool posted) {
      // A sale may find nothing left to sell. Leaving before the number is taken keeps the
      // numbering without gaps.
      if (lines.empty()) return;
      const std::string num = padded(++number, 6);
      int64_t total = 0;
      int lineNo = 0;
      for (const auto& [good, qty] : lines) {
        // Purchases cost 70 per cent of retail whoever the supplier is. For a retail price of 1000
        // kopecks a purchase line has 700, a wholesale sale 900 and a retail sale 1000.
        int64_t price = kind == 2 ? percentOf(good->price, 70) : partner.list == "002" ? percentOf(good->price, 90) : good->price;
        int64_t sum = price * qty;
        total += sum;
        t["invline"].push_back({num, std::to_string(++lineNo), good->code, std::to_string(qty), money(price), money(sum)});
        if (posted) stock[{store, good->code}] += kind == 2 ? qty : -qty;
      }
      const std::string date = base::dtos(day);
      t["invoice"].push_back({num, date, std::to_string(kind), partner.code, store, kind == 2 ? "" : partner.list,
                              money(total), posted ? "T" : "F"});
      // Both figures take in each invoice written, posted or not.
      out.lines += lineNo;
      ++out.invoices;
      if (!posted) return;
      if (kind == 2) {
        t["postings"].push_back({date, "41", "60", money(total), num});
      } else {
        t["postings"].push_back({date, "62", "90", money(total), num});
        // The buyer's payment is dated the next calendar day, even when that is not a working day.
        t["postings"].push_back({base::dtos(day + 1), "51", "62", money(total), num});
      }
    };
    const int32_t first = base::julianFromYmd(2024, 1, 9), last = base::julianFromYmd(2025, 12, 30);
    // Four invoices of 80 goods for each store, 12 in all. Every store and good pair gets a
    // balance here, so the sales below start from real quantities.
    for (size_t s = 0; s < stores.size(); ++s)
      for (size_t from = 0; from < goods.size(); from += 80) {
        std::vector<std::pair<const Good*, int64_t>> lines;
        for (size_t i = from; i < goods.size() && i < from + 80; ++i) lines.push_back({&goods[i], dice.between(40, 120)});
        invoice(first, 2, *suppliers[(s + from / 80) % suppliers.size()], stores[s], lines, true);
      }
    for (int32_t day = first + 1; day <= last; ++day) {
      const int dow = base::dayOfWeek(day);
      // Skipped before any draw, so days off use up nothing from the generator.
      if (dow == 1 || dow == 7) continue;
      // The last four calendar days, from last - 3 to last, stay unposted.
      const bool posted = day < last - 3;
      const std::string& store = stores[size_t(dice.below(3))];
      if (dice.below(5) == 0) {
        std::vector<std::pair<const Good*, int64_t>> lines;
        // Two draws in one expression: the braces fix their order, good first and quantity second.
        // As plain function arguments their order would be left to the compiler, and the data
        // could differ between builds.
        for (int n = dice.between(4, 8); n > 0; --n) lines.push_back({&goods[size_t(dice.below(int(goods.size())))], dice.between(20, 100)});
        invoice(day, 2, *suppliers[size_t(dice.below(int(suppliers.size())))], store, lines, posted);
        continue;
      }
      std::vector<std::pair<const Good*, int64_t>> lines;
      // What this invoice has already taken of each good, as `stock` changes only once the invoice
      // is written. With 12 in the store and 8 taken by an earlier line, a second draw of 7 is cut
      // to 4.
      std::map<std::string, int64_t> taken;
      for (int n = dice.between(3, 7); n > 0; --n) {
        const Good& g = goods[size_t(dice.below(int(goods.size())))];
        int64_t left = stock[{store, g.code}] - taken[g.code];
        int64_t qty = std::min<int64_t>(dice.between(1, 10), left);
        // The quantity is drawn even when the good has run out, and the line is then dropped, so
        // an invoice can have fewer lines than were drawn.
        if (qty <= 0) continue;
        taken[g.code] += qty;
        lines.push_back({&g, qty});
      }
      invoice(day, 1, *buyers[size_t(dice.below(int(buyers.size())))], store, lines, posted);
    }
    // The map is sorted, so rows come out by store and then by good; a balance that has reached
    // zero keeps its row.
    for (const auto& [key, qty] : stock) t["stock"].push_back({key.first, key.second, std::to_string(qty)});
  }
  for (const TableDef& d : tableDefs()) out.tables.push_back({d.name, std::move(t[d.name])});
  return out;
}

bool writeTradeData(const std::string& folder, const std::string& dbc, const TradeData& data, std::string* error) {
  for (const TableDef& d : tableDefs()) {
    // Stays null when `data` has no such table; the file is then written with its structure and no
    // rows.
    const std::vector<Row>* rows = nullptr;
    for (const TradeTable& table : data.tables)
      if (table.name == d.name) rows = &table.rows;
    static const std::vector<Row> none;
    const std::string path = folder + d.name + ".dbf";
    if (!writeDbf(path, d.fields, rows ? *rows : none, d.tags)) {
      if (error) *error = "cannot write " + path;
      return false;
    }
    // The container reports failure by exception, turned here into the false and `error` of this
    // function. The file is written before its entry is added, and tables finished before a
    // failure stay in place.
    try {
      sql::Container::addTable(dbc, d.name, std::string(d.name) + ".dbf");
    } catch (const std::exception& e) {
      if (error) *error = e.what();
      return false;
    }
  }
  return true;
}

}  // namespace zorv::demo
