#include "shell/reportstore/zalArchiveSave.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/data/format.h"
#include "platform/report/objects.h"
#include "shell/core/zalArraysFuncs.h"
#include "shell/database/texts.h"
#include "shell/reports/frExternalView.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/data/zdfdataset.h"
#include "shell/reportstore/zalReportUtils.h"

namespace zorv {

using dataserver::Variant;

namespace {

std::string Key5(int64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%05lld", static_cast<long long>(n));
  return text;
}

std::string WithoutChar1(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\x01'), text.end());
  return text;
}

// ---- Building arrays by index paths --------------------------------------------------------------

ListArray& Level(ListArray& top, const std::vector<int32_t>& prefix) {
  ListArray* level = &top;
  for (int32_t k : prefix) {
    if (level->items.size() < size_t(k)) level->items.resize(size_t(k));
    ListElement& e = level->items[size_t(k - 1)];
    if (!e.nested) {
      e.text = "A";
      e.nested = std::make_unique<ListArray>();
    }
    level = e.nested.get();
  }
  return *level;
}

// "A" n at a path ending in 0 declares the array there with n elements; any other letter puts the
// value at the path (arrays on the way are made, and grown where a path goes past them).
void SetArrayElement(ListArray& top, std::vector<int32_t> path, char letter, const std::string& value) {
  if (letter == 'A' && !path.empty() && path.back() == 0) {
    path.pop_back();
    ListArray& a = Level(top, path);
    a.items.resize(size_t(std::stoll(value)));
    for (ListElement& e : a.items)
      if (e.text.empty() && !e.nested) e.text = "U";
    return;
  }
  const int32_t last = path.back();
  path.pop_back();
  ListArray& a = Level(top, path);
  if (a.items.size() < size_t(last)) {
    a.items.resize(size_t(last));
    for (ListElement& e : a.items)
      if (e.text.empty() && !e.nested) e.text = "U";
  }
  // A number inside an array always has a comma as its decimal mark.
  std::string text = value;
  if (letter == 'N') std::replace(text.begin(), text.end(), '.', ',');
  a.items[size_t(last - 1)].text = std::string(1, letter) + text;
}

struct Cell {
  const TfrExternalView* view;
  int page;
  std::string key;
};

struct ArrayGroup {
  std::string num;
  bool vertical = false;
  std::vector<std::vector<Cell>> lines;       // rows (vertical) or columns (horizontal)
  std::vector<std::string> lineKeys;          // columns' keys (horizontal): the five-digit Left
};

// flock on the archive table, apart from the table engine's record locks: it holds back only the
// other archive saves.
std::unique_ptr<base::FileLock> ArchiveSaveTurn() {
  const std::string folder = base::parentPath(base::toLinuxPath(ZDAEnvironment().ProFileName));
  const auto table = base::findExisting(base::joinPath(folder, "arcvalue.dbf"));
  return table ? std::make_unique<base::FileLock>(*table, false) : nullptr;
}

class ServerCaller : public ArchiveCaller {
public:
  ~ServerCaller() override { Close(); }
  void Prepare(const std::vector<Variant>& head) override {
    CheckZDAInitialized();
    head_ = head;
    update_.ProcedureName = "pro.SaveReportToVar";
    update_.Prepare(Variant::array(head));
    turn_ = ArchiveSaveTurn();
    auto session = ZDAEnvironment().Session;
    session->BeginTransaction();
    session_ = std::move(session);  // only a transaction of its own is rolled back by Close
  }
  void Commit() override {
    update_.Close();
    auto session = std::move(session_);
    if (session) session->Commit();
    turn_.reset();
  }
  void Execute(const std::vector<Variant>& row) override {
    std::vector<Variant> all = head_;
    all.insert(all.end(), row.begin(), row.end());
    Variant args = Variant::array(std::move(all));
    update_.Execute(args);
  }
  void Close() override {
    update_.Close();
    // Reached without a commit only on a failure, whose error is the one to show; a rollback that
    // fails here leaves its copies to the next journal of the folder.
    if (auto session = std::move(session_)) try {
        session->Rollback();
      } catch (...) {
      }
    turn_.reset();
  }

private:
  std::vector<Variant> head_;
  TzalZDFShortUpdate update_;
  std::unique_ptr<base::FileLock> turn_;
  std::shared_ptr<dataserver::Izdfoledatasession> session_;
};

}  // namespace

std::unique_ptr<ArchiveCaller> ServerArchiveCaller() { return std::make_unique<ServerCaller>(); }

ArchiveValue GetViewValue(const TfrExternalView& view, bool oem, char decimal, char thousands) {
  ArchiveValue v;
  const std::string first = view.Memo.empty() ? std::string() : view.Memo[0];
  switch ((view.Format >> 24) & 0x0F) {
    case report::fcNumber: {
      v.letter = 'N';
      // Read with the separators the engine printed it with, whatever the desktop's locale: a
      // fixed or grouped format names its decimal separator and groups with blanks, a format text
      // takes the engine's settings.
      const int index = (view.Format >> 16) & 0xFF;
      if (index >= 1 && index <= 3) {
        decimal = char(view.Format & 0xFF) ? char(view.Format & 0xFF) : '.';
        thousands = ' ';
      } else if (index == 4 || index == 5) {
        decimal = data::DefaultFormatSettings().decimalSeparator;
        thousands = data::DefaultFormatSettings().thousandSeparator;
      }
      std::string s;
      for (char c : base::trimBlanks(first))
        if (c != ' ' && c != '\xA0' && c != thousands) s += c;
      if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = "-" + s.substr(1, s.size() - 2);
      std::replace(s.begin(), s.end(), decimal, '.');
      std::optional<double> n = s.empty() ? std::optional<double>(0.0) : base::parseNumber(s);
      // A value that is no number is not archived as 0: the save stops and names the object.
      if (!n) throw std::runtime_error(W("Значение объекта ") + view.Name + W(" не является числом: ") + first);
      v.number = *n;
      v.text = base::generalText(*n);
      break;
    }
    case report::fcDate:
    case report::fcTime: {
      v.letter = 'D';
      if (base::trimBlanks(first).empty()) {
        v.text = "        ";
      } else if (auto julian = DayMonthYearDate(first)) {
        v.text = base::dtos(*julian);
      } else {
        throw std::runtime_error(W("Значение объекта ") + view.Name + W(" не является датой: ") + first);
      }
      break;
    }
    case report::fcBoolean: {
      v.letter = 'L';
      std::string t = base::upper1251(base::trimBlanks(first));
      if (!t.empty()) v.text = (t == "T" || t == ".T." || t == "TRUE" || t == "Y" || t == "1") ? "T" : "F";
      break;
    }
    default: {
      v.letter = 'C';
      // The final line break goes; prepared pages keep the printed text without one, and their
      // last two characters are the value's own. A template's object has printed nothing: its
      // text is the one the template keeps.
      std::string t = view.PrintedText.empty() ? report::JoinLines(view.Memo) : view.PrintedText;
      if (t.ends_with("\r\n")) t.resize(t.size() - 2);
      v.text = oem ? base::cp1251ToCp866(t) : t;
    }
  }
  v.text = WithoutChar1(v.text);
  return v;
}

void SaveArchive(const std::vector<std::vector<const report::TfrView*>>& pages, const ArchiveOptions& o,
                 ArchiveCaller& caller) {
  const std::string dbType = o.consoleDatabase ? "C" : "N";
  std::vector<Variant> head;
  if (o.fromPages)
    head = {Variant(o.variant.text()), Variant::bytes(o.preparedBytes), Variant(dbType),
            Variant(int64_t(o.runMode == 1 ? -1 : 1)), Variant(o.variantCode), Variant(o.sourceFileName)};
  else  // the store's procedure reads six head values before the row: an empty source file here
    head = {Variant(o.variant.text()), Variant(), Variant(dbType), Variant(int64_t(-1)), Variant(std::string()),
            Variant(std::string())};
  try {
    caller.Prepare(head);
    std::vector<ArrayGroup> arrays;
    for (size_t p = 0; p < pages.size(); ++p) {
      for (const report::TfrView* object : pages[p]) {
        const auto* view = dynamic_cast<const TfrExternalView*>(object);
        if (!view || !view->SaveInArxiv) continue;
        // A template's object whose text is an expression holds no value before a run: storing its
        // text (or 0) would overwrite the value the archive keeps for it.
        if (!o.fromPages && report::JoinLines(view->Memo).find('[') != std::string::npos) continue;
        if (view->ArrayNum.empty()) {
          ArchiveValue v = GetViewValue(*view, true, o.decimal, o.thousands);
          if (v.letter == 'N') caller.Execute({Variant(view->Name), Variant(*v.number), Variant("N")});
          else caller.Execute({Variant(view->Name), Variant(v.text), Variant(std::string(1, v.letter))});
          continue;
        }
        auto it = std::find_if(arrays.begin(), arrays.end(), [&](const ArrayGroup& g) { return g.num == view->ArrayNum; });
        if (it == arrays.end()) {
          arrays.push_back({view->ArrayNum, view->ArrayType == 1, {}, {}});
          it = arrays.end() - 1;
        }
        Cell cell{view, int(p), {}};
        if (it->vertical) {
          cell.key = Key5(int64_t(p)) + Key5(view->y) + Key5(view->ArrayOrder);
          auto row = std::find_if(it->lines.begin(), it->lines.end(), [&](const std::vector<Cell>& r) {
            return std::none_of(r.begin(), r.end(),
                                [&](const Cell& c) { return base::equalNoCase1251(c.view->Name, view->Name); });
          });
          if (row == it->lines.end()) it->lines.push_back({cell});
          else row->push_back(cell);
        } else {
          cell.key = Key5(int64_t(p)) + Key5(view->y);
          const std::string column = Key5(view->x);
          auto k = std::find(it->lineKeys.begin(), it->lineKeys.end(), column);
          if (k == it->lineKeys.end()) {
            it->lineKeys.push_back(column);
            it->lines.push_back({cell});
          } else {
            it->lines[size_t(k - it->lineKeys.begin())].push_back(cell);
          }
        }
      }
    }
    for (ArrayGroup& g : arrays) {
      for (auto& line : g.lines)
        std::stable_sort(line.begin(), line.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
      if (!g.vertical) {
        std::vector<size_t> order(g.lines.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return g.lineKeys[a] < g.lineKeys[b]; });
        std::vector<std::vector<Cell>> lines;
        for (size_t i : order) lines.push_back(g.lines[i]);
        g.lines = std::move(lines);
      }
      ListArray array;
      auto put = [&](std::vector<int32_t> path, const Cell& c) {
        ArchiveValue v = GetViewValue(*c.view, false, o.decimal, o.thousands);
        SetArrayElement(array, std::move(path), v.letter, v.text);
      };
      const int32_t lines = int32_t(g.lines.size());
      if (g.vertical) {
        // Every row is declared as long as the longest one, so no cell lies past its row.
        int32_t c = 0;
        for (const auto& line : g.lines) c = std::max(c, int32_t(line.size()));
        SetArrayElement(array, {0}, 'A', std::to_string(lines + 1));
        for (int32_t k = 1; k <= lines + 1; ++k) SetArrayElement(array, {k, 0}, 'A', std::to_string(c));
        for (int32_t j = 1; j <= int32_t(g.lines[0].size()); ++j)
          SetArrayElement(array, {1, j}, 'C', g.lines[0][size_t(j - 1)].view->Name);
        for (int32_t k = 1; k <= lines; ++k)
          for (int32_t j = 1; j <= int32_t(g.lines[size_t(k - 1)].size()); ++j) put({k + 1, j}, g.lines[size_t(k - 1)][size_t(j - 1)]);
      } else {
        const int32_t m = lines, r = int32_t(g.lines[0].size());
        std::vector<std::string> keys;
        for (const auto& line : g.lines) keys.push_back(Key5(line[0].view->x));
        for (size_t j = 1; j < g.lines.size(); ++j)
          if (int32_t(g.lines[j].size()) != r && keys[j].substr(0, 5) == keys[0].substr(0, 5))
            throw std::runtime_error(W("Массив ") + g.num + W(" описан некорректно"));
        if (o.fromPages && o.consoleDatabase && o.runMode != 1) {
          SetArrayElement(array, {0}, 'A', "3");
          SetArrayElement(array, {1}, 'C', g.num);
          SetArrayElement(array, {2, 0}, 'A', std::to_string(m));
          for (int32_t j = 1; j <= m; ++j) {
            const Cell& first = g.lines[size_t(j - 1)][0];
            SetArrayElement(array, {2, j, 0}, 'A', "2");
            SetArrayElement(array, {2, j, 1}, 'C', first.view->Name);
            SetArrayElement(array, {2, j, 2}, 'C', std::string(1, GetViewValue(*first.view, false, o.decimal, o.thousands).letter));
          }
          SetArrayElement(array, {3, 0}, 'A', std::to_string(r));
          for (int32_t i = 1; i <= r; ++i) {
            const Cell& cell = g.lines[0][size_t(i - 1)];
            std::string label;
            for (const report::TfrView* other : pages[size_t(cell.page)])
              if (other->y == cell.view->y && base::equalNoCase1251(other->Name, cell.view->ExportTxtRow)) {
                for (char ch : report::JoinLines(other->Memo))
                  if (ch != '\x01' && ch != '\n' && ch != '\r') label += ch;
                break;
              }
            SetArrayElement(array, {3, i, 0}, 'A', "2");
            SetArrayElement(array, {3, i, 1}, 'C', label);
            SetArrayElement(array, {3, i, 2, 0}, 'A', std::to_string(m));
          }
          for (int32_t j = 1; j <= m; ++j)
            for (int32_t i = 1; i <= int32_t(g.lines[size_t(j - 1)].size()); ++i)
              put({3, i, 2, j}, g.lines[size_t(j - 1)][size_t(i - 1)]);
        } else {
          SetArrayElement(array, {0}, 'A', std::to_string(r + 1));
          for (int32_t k = 1; k <= r + 1; ++k) SetArrayElement(array, {k, 0}, 'A', std::to_string(m));
          for (int32_t j = 1; j <= m; ++j) SetArrayElement(array, {1, j}, 'C', g.lines[size_t(j - 1)][0].view->Name);
          for (int32_t j = 1; j <= m; ++j) {
            const auto& column = g.lines[size_t(j - 1)];
            const int32_t count = o.fromPages ? int32_t(column.size()) : std::min(r, int32_t(column.size()));
            for (int32_t i = 1; i <= count; ++i) put({i + 1, j}, column[size_t(i - 1)]);
          }
        }
      }
      caller.Execute({Variant(g.num), Variant(WriteArrayString(array)), Variant("A")});
    }
    caller.Commit();
  } catch (...) {
    caller.Close();
    throw;
  }
  caller.Close();
}

}  // namespace zorv
