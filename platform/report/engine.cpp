/*
 * Gives report expressions and scripts their values and turns memo templates into printable text.
 * ExpandMemo takes an object's compiled plan, evaluates its expression parts with the engine as
 * the resolver, and passes each result through FormatValue; GetName, Call and Assign are what the
 * evaluator comes back to for names, functions and assignments. Lookups depend on the process-wide
 * current page and band, so these have to be set before evaluating. Compiled expressions, scripts
 * and memo plans are cached and found again by their source text.
 */
#include "platform/report/engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/text.h"
#include "platform/data/format.h"
#include "platform/report/dataset.h"
#include "platform/report/dialogs.h"
#include "platform/report/registry.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "platform/base/numbers.h"

namespace zorv::report {

// One record for the whole process, created on first use. The same name can resolve differently
// depending on the page and band that are current in it.
CurrentState& frCurrent() {
  static CurrentState state;
  return state;
}

// The number before the first semicolon is the code: "2;Orders;Price" gives 2. A text that does
// not start with a number there gives -1.
int FieldReference::Status() const { return int(data::ParseInteger(status.substr(0, status.find(';'))).value_or(-1)); }

// ---- Text metrics and display formats --------------------------------------------------------

int TextMetrics::LineHeight(const TfrMemoView& memo) const {
  // Points become pixels at 96 dpi, with 15% added for the gap between lines: 10 pt is 13.33
  // pixels, times 1.15 is 15.33, so 15 plus LineSpacing.
  return int(std::lround(memo.FontSize * 96.0 / 72.0 * 1.15)) + memo.LineSpacing;
}

int TextMetrics::TextWidth(const TfrMemoView& memo, std::string_view text) const {
  // An estimate that asks no font: half the font height for each byte. Six characters at 10 pt
  // give 6 * 13.33 * 0.5 = 40 pixels, plus six times CharSpacing.
  return int(std::lround(double(text.size()) * memo.FontSize * 96.0 / 72.0 * 0.5)) +
         int(text.size()) * memo.CharSpacing;
}

namespace {

std::shared_ptr<TextMetrics>& Metrics() {
  static std::shared_ptr<TextMetrics> metrics = std::make_shared<TextMetrics>();
  return metrics;
}

std::string Grouped(std::string fixed, char separator) {
  size_t point = fixed.find('.');
  if (point == std::string::npos) point = fixed.size();
  size_t start = fixed[0] == '-' ? 1 : 0;
  // Works from the decimal point leftwards, so an insertion never shifts a position still to be
  // visited. "-1234567.50" becomes "-1234 567.50", then "-1 234 567.50"; the bound start + 3 keeps
  // a blank from landing before the first digit or after the minus sign.
  for (size_t i = point; i > start + 3; i -= 3) fixed.insert(i - 3, 1, ' ');
  // The point is searched for again because the inserted blanks have moved it.
  if (separator != '.')
    if (size_t p = fixed.find('.'); p != std::string::npos) fixed[p] = separator;
  return fixed;
}

data::DateTime ToDateTime(const Value& v) {
  if (auto p = std::get_if<data::Date>(&v)) return {p->julian, 0};
  if (auto p = std::get_if<data::DateTime>(&v)) return *p;
  if (auto p = std::get_if<data::Time>(&v)) return {0, p->ms};
  return DateTimeOfNumber(ToDouble(v));
}

std::string JoinParts(const std::vector<std::string>& parts, size_t from) {
  std::string out;
  for (size_t i = from; i < parts.size(); ++i) out += (i > from ? "." : "") + parts[i];
  return out;
}

bool IsAggregate(const std::string& upper) {
  return upper == "SUM" || upper == "COUNT" || upper == "AVG" || upper == "MIN" || upper == "MAX";
}

}  // namespace

void SetTextMetrics(std::shared_ptr<TextMetrics> metrics) {
  // Null brings the default estimate back, so GetTextMetrics can dereference without a check.
  Metrics() = metrics ? std::move(metrics) : std::make_shared<TextMetrics>();
}

const TextMetrics& GetTextMetrics() { return *Metrics(); }

// Greedy wrapping: each word keeps its trailing blank and joins the current piece while the sum
// fits. With one unit per character and width 5, "ab cdefghij k" gives "ab", "cdefg", "hij k". The
// result holds at least one piece, even for an empty line.
std::vector<std::string> WrapLine(std::string_view line, double width,
                                  const std::function<double(std::string_view)>& measure) {
  // Measured without the blanks at either end, as they are not drawn at a break.
  auto fits = [&](std::string_view piece) {
    return measure(base::trimBlanks(piece)) <= width;
  };
  std::vector<std::string> out;
  // A line that fits, or a width with no room at all, returns the text untouched, trailing blanks
  // included.
  if (width <= 0 || measure(line) <= width) {
    out.emplace_back(line);
    return out;
  }
  std::string current;
  size_t i = 0;
  while (i < line.size()) {
    const size_t end = line.find(' ', i);
    std::string word(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i + 1));
    i = end == std::string_view::npos ? line.size() : end + 1;
    if (fits(current + word)) {
      current += word;
      continue;
    }
    if (!current.empty()) out.push_back(std::exchange(current, {}));
    // A word wider than the line is cut by measured width. Each cut takes at least one character,
    // so the loop ends even when a single character is too wide.
    while (word.size() > 1 && !fits(word)) {
      size_t n = 1;
      while (n < word.size() && measure(std::string_view(word).substr(0, n + 1)) <= width) ++n;
      out.push_back(word.substr(0, n));
      word.erase(0, n);
    }
    current = std::move(word);
  }
  if (!current.empty() || out.empty()) out.push_back(std::move(current));
  for (std::string& piece : out)
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
  return out;
}

std::vector<std::string> WrappedMemoLines(const TfrMemoView& memo) {
  const TextMetrics& metrics = GetTextMetrics();
  // The text gap is taken off at both sides. An object narrower than the two gaps gives a width of
  // zero or less, for which WrapLine does not split.
  const int width = memo.dx - 2 * kMemoTextGap;
  std::vector<std::string> out;
  for (const std::string& line : memo.Memo) {
    if (!(memo.Flags & flWordWrap)) {
      out.push_back(line);
      continue;
    }
    for (std::string& piece :
         WrapLine(line, width, [&](std::string_view text) { return double(metrics.TextWidth(memo, text)); }))
      out.push_back(std::move(piece));
  }
  return out;
}

// Looks in the report's variables, then the dictionary, then the global variables, and gives an
// empty text when none has the name. A dictionary entry yields its expression text as written, not
// evaluated.
std::string VariableFormatText(const TfrView& view) {
  const std::string name = base::upper1251(view.FormatStr);
  if (const TfrReport* report = view.Report()) {
    if (auto it = report->Variables.find(name); it != report->Variables.end()) return ToText(it->second);
    if (const std::string* expression = report->Dictionary.FindVariable(view.FormatStr)) return *expression;
  }
  if (const Value* global = frFindGlobalVariable(name)) return ToText(*global);
  return {};
}

std::string DisplayFormatText(const TfrView& view) {
  const int cls = (view.Format >> 24) & 0xF;
  const int index = (view.Format >> 16) & 0xFF;
  // Types 4 and 5 carry their own text, so they are settled before the category is looked at.
  if (index == 4) return view.FormatStr;
  if (index == 5) return VariableFormatText(view);
  // A type number beyond the tables falls back to the first format instead of reading past the
  // array.
  const int at = index < 4 ? index : 0;
  switch (cls) {
    case fcDate: {
      static const char* const kFormats[] = {"dd.mm.yyyy", "dd.mm.yy", "dd/mm/yyyy", "yyyy-mm-dd"};
      return kFormats[at];
    }
    case fcTime: {
      static const char* const kFormats[] = {"hh:nn:ss", "h:nn:ss", "hh:nn", "h:nn"};
      return kFormats[at];
    }
    case fcBoolean: {
      static const char* const kFormats[] = {"0;1", "False;True", "_;x", "False;True"};
      return at == 1 ? W("Нет;Да") : kFormats[at];
    }
    default: return {};
  }
}

std::string FormatValue(const TfrView& view, const Value& value) {
  if (data::IsNull(value)) return {};
  if ((view.Flags & flHideZeros) && IsNumeric(value) && ToDouble(value) == 0) return {};
  // Format packs four fields: category in bits 24-27, type in 16-23, decimals in 8-15 and the
  // separator character in the low byte. For example 0x0002022C holds type 2, two decimals and a
  // comma (0x2C).
  int cls = (view.Format >> 24) & 0xF;
  int index = (view.Format >> 16) & 0xFF;
  int decimals = (view.Format >> 8) & 0xFF;
  char separator = char(view.Format & 0xFF);
  if (separator == 0) separator = '.';
  switch (cls) {
    case fcNumber: {
      // Text that parses as a number is formatted like one; other text leaves the switch and is
      // printed unchanged by ToText.
      bool number = IsNumeric(value) || (IsText(value) && data::ParseFloat(std::get<std::string>(value)));
      if (!number) break;
      double d = ToDouble(value);
      switch (index) {
        case 1: {
          std::string s = base::fixedText(d, decimals);
          if (separator != '.')
            if (size_t p = s.find('.'); p != std::string::npos) s[p] = separator;
          return s;
        }
        // With two decimals and a comma, 1234567.5 goes through "1234567.50" to "1 234 567,50".
        case 2: return Grouped(base::fixedText(d, decimals), separator);
        case 3: return Grouped(base::fixedText(d, 0), separator);
        case 4: return data::FormatFloat(view.FormatStr, d);
        case 5: return data::FormatFloat(VariableFormatText(view), d);
        default: break;
      }
      break;
    }
    case fcDate:
    case fcTime: return data::FormatDateTime(DisplayFormatText(view), ToDateTime(value));
    case fcBoolean: {
      std::string format = DisplayFormatText(view);
      // The false text stands before the semicolon and the true text after it. A format without a
      // semicolon is printed as it is for either value.
      size_t semi = format.find(';');
      if (semi == std::string::npos) return format;
      return ToBool(value) ? format.substr(semi + 1) : format.substr(0, semi);
    }
    default: break;
  }
  return ToText(value);
}

// ---- TfrEngine: values -----------------------------------------------------------------------

TfrEngine::TfrEngine(TfrReport& report) : report_(report) {
  // The time is taken once, so DATE and TIME keep the same value throughout the report however
  // long it runs.
  data::DateTime now{};
  if (report.Clock) {
    now = report.Clock();
  } else {
    base::DateTime n = base::now();
    now = {n.julian, n.msOfDay};
  }
  started_ = now;
}

TfrEngine::~TfrEngine() {
  // Only its own registration is withdrawn; if another engine has become current meanwhile, that
  // one stays.
  if (frCurrent().engine == this) frCurrent().engine = nullptr;
}

// Compiles a text once and reuses the tree under the exact text as key. A text of blanks or
// control characters alone is not compiled and gives the default Value.
Value TfrEngine::EvaluateText(std::string_view text) {
  std::string key(text);
  auto it = expressions_.find(key);
  if (it == expressions_.end()) {
    std::string_view trimmed = text;
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ') trimmed.remove_prefix(1);
    if (trimmed.empty()) return Value{};
    it = expressions_.emplace(key, CompileExpression(text)).first;
  }
  ExprPtr e = it->second;  // the cache may grow while it runs
  return Evaluate(*e, *this);
}

// The current page is asked first, so an object name used on several pages means the one on the
// page being worked on. A current page of another report is ignored.
TfrView* TfrEngine::FindObjectForScript(std::string_view name) const {
  if (TfrPage* page = frCurrent().page)
    if (page->Report == &report_)
      if (TfrView* v = page->FindObject(name)) return v;
  return report_.FindObject(name);
}

// Resolves form.source.field. "DialogForm" stands for any dialog page, and the source may be
// written with a leading underscore, so DialogForm._Orders.Price finds the control Orders. On
// failure the status tells what was missing: "2;_Orders" for the source, "2;_Orders;Price" for the
// field. A name without exactly three parts returns the reference as constructed.
FieldReference TfrEngine::SplitFieldReference(const std::vector<std::string>& parts) {
  FieldReference ref;
  if (parts.size() != 3) return ref;
  const std::string& form = parts[0];
  const std::string& dsName = parts[1];
  const std::string& fieldName = parts[2];
  TfrDataSetControl* control = nullptr;
  bool anyForm = base::equalNoCase1251(form, "DialogForm");
  for (const auto& page : report_.Pages) {
    if (!page->IsDialog() || !(anyForm || base::equalNoCase1251(page->Name, form))) continue;
    for (const auto& o : page->Objects) {
      auto* c = dynamic_cast<TfrDataSetControl*>(o.get());
      if (c && (base::equalNoCase1251(c->Name, dsName) || base::equalNoCase1251("_" + c->Name, dsName))) {
        control = c;
        break;
      }
    }
    if (control) break;
  }
  if (!control) {
    ref.status = "2;" + dsName;
    return ref;
  }
  ref.dataSet = &control->EngineDataSet();
  data::DataSet* ds = ref.dataSet->GetDataSet();
  ref.field = ds ? ds->FindField(fieldName) : nullptr;
  if (!ref.field) ref.status = "2;" + dsName + ";" + fieldName;
  return ref;
}

// The found source is kept per band. For a row count this matters: a fresh lookup would create a
// new counter, and the band would lose its position. The stored text is compared as well, so a
// script that changes DataSet gets a new lookup; a failed lookup throws and is tried again next
// time.
TfrDataSet* TfrEngine::BandDataSet(const TfrBandView& band) {
  std::string name = band.DataSet;
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return nullptr;
  auto& cached = bandDataSets_[&band];
  if (cached.second && cached.first == band.DataSet) return cached.second;
  cached = {band.DataSet, FindBandDataSet(name)};
  if (!cached.second) throw ExprError(W("Не найден источник данных ") + band.DataSet + W(" полосы ") + band.Name);
  return cached.second;
}

TfrDataSet* TfrEngine::FindBandDataSet(std::string name) {
  if (auto count = data::ParseInteger(name)) {
    // A number as source means that many empty rows: "5" gives a counter of 5, "-3" gives 0, and
    // the upper limit keeps the value within int. The counter is owned by counters_, and callers
    // get a plain pointer.
    counters_.push_back(std::make_unique<TfrUserDataset>(int(std::clamp<int64_t>(*count, 0, 1 << 30))));
    return counters_.back().get();
  }
  return FindNamedDataSet(report_, std::move(name));
}

// The prefix "DialogForm." is dropped regardless of case, then the controls of all pages are
// searched, and only after that the owner's data sets. Null means the name is unknown or the
// report has no owner lookup.
TfrDataSet* FindNamedDataSet(const TfrReport& report, std::string name) {
  static const std::string kPrefix = "DIALOGFORM.";
  std::string upper = base::upper1251(name);
  if (upper.compare(0, kPrefix.size(), kPrefix) == 0) name = name.substr(kPrefix.size());
  for (const auto& page : report.Pages)
    for (const auto& o : page->Objects)
      if (auto* c = dynamic_cast<TfrDataSetControl*>(o.get()))
        if (base::equalNoCase1251(c->Name, name) || base::equalNoCase1251("_" + c->Name, name))
          return &c->EngineDataSet();
  return report.OwnerDataSets ? report.OwnerDataSets(name) : nullptr;
}

// Sources are tried in a fixed order and the first hit wins, so a dictionary entry or variable
// hides a data field of the same name. Changing the order changes what existing templates print.
Value TfrEngine::GetName(const ExprNode& node) {
  const std::string& u = node.upper;
  // The data dictionary.
  if (const std::string* expression = report_.Dictionary.FindVariable(node.name)) {
    bool looping = false;
    // An entry already being evaluated is skipped, which stops endless recursion. If Total is
    // defined as Total * 2, the inner Total falls through to the variables and fields below.
    for (const auto& n : dictionaryStack_) looping = looping || n == u;
    if (!looping) {
      dictionaryStack_.push_back(u);
      // The destructor removes the name even when the evaluation throws; a name left on the stack
      // would be passed over in later lookups.
      struct Pop {
        std::vector<std::string>& stack;
        ~Pop() { stack.pop_back(); }
      } pop{dictionaryStack_};
      return EvaluateText(*expression);
    }
  }
  // Built-in variables.
  if (node.parts.size() == 1) {
    if (u == "PAGE#") return int64_t(pageNo_);
    if (u == "TOTALPAGES") return int64_t(totalPages_);
    if (u == "LINE#") {
      const TfrBandView* band = frCurrent().band;
      // A band without a line counter of its own, such as a footer, shows the number of the last
      // data band; with no counter there either the result is 0.
      auto it = lineNo_.find(band && lineNo_.count(band) ? band : lastDataBand_);
      return int64_t(it == lineNo_.end() ? 0 : it->second);
    }
    if (u == "DATE") return data::Date{started_.julian};
    if (u == "TIME") return data::Time{started_.ms};
  }
  // Report variables, then the variables of the function libraries and the script constants.
  if (auto it = report_.Variables.find(u); it != report_.Variables.end()) return it->second;
  if (const Value* v = frFindGlobalVariable(u)) return *v;
  if (const Value* v = FindScriptConstant(u)) return *v;
  // The data sets.
  data::Field* field = nullptr;
  if (node.parts.size() == 3) {
    field = SplitFieldReference(node.parts).field;
  } else if (node.parts.size() == 2) {
    for (const auto& page : report_.Pages) {
      for (const auto& o : page->Objects) {
        auto* c = dynamic_cast<TfrDataSetControl*>(o.get());
        if (c && (base::equalNoCase1251(c->Name, node.parts[0]) || base::equalNoCase1251("_" + c->Name, node.parts[0]))) {
          if (data::DataSet* ds = c->EngineDataSet().GetDataSet()) field = ds->FindField(node.parts[1]);
          // Leaves only the loop over this page's objects. When the source found here lacks the
          // field, the next page is still tried, and the owner's data sets last.
          break;
        }
      }
      if (field) break;
    }
    if (!field && report_.OwnerDataSets)
      if (TfrDataSet* ds = report_.OwnerDataSets(node.parts[0]))
        if (data::DataSet* d = ds->GetDataSet()) field = d->FindField(node.parts[1]);
  } else if (const TfrBandView* band = frCurrent().band; band && !band->DataSet.empty()) {
    if (TfrDataSet* ds = BandDataSet(*band))
      if (data::DataSet* d = ds->GetDataSet()) field = d->FindField(node.parts[0]);
  }
  if (field) return field->AsVariant();
  // A function of a library called without arguments (ISAUTHORIZATION).
  if (node.parts.size() == 1)
    for (const auto& library : frFunctionLibraries())
      if (int index = library->IndexOf(u); index >= 0) {
        Value out;
        library->DoFunction(index, MethodArgs{{}, this}, out);
        return out;
      }
  // Properties of objects and pages.
  if (node.parts.size() >= 2) {
    std::string property = JoinParts(node.parts, 1);
    if (TfrView* object = FindObjectForScript(node.parts[0])) {
      if (auto v = object->GetProp(property)) return *v;
    } else if (TfrPage* page = report_.FindPage(node.parts[0])) {
      if (auto v = page->GetProp(property)) return *v;
    }
  }
  // An unresolved name gives an empty text instead of an error; during memo expansion a broken
  // field reference is also recorded for the message list.
  ConfirmBrokenReference(node);
  return std::string();
}

void TfrEngine::ConfirmBrokenReference(const ExprNode& node) {
  // CurrentLabel is filled only while ExpandMemo evaluates a part, so elsewhere an unknown name
  // passes without a record.
  if (report_.CurrentLabel.empty()) return;
  FieldReference ref = SplitFieldReference(node.parts);
  report_.LabelStatus = ref.Status();
  if (report_.LabelStatus <= 0) return;
  std::vector<std::string> items;
  // Splits the status at its semicolons. Three items, as in "2;Orders;Price", mean a missing
  // field; two mean that the source itself was not found.
  for (size_t start = 0;;) {
    size_t semi = ref.status.find(';', start);
    items.push_back(ref.status.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  if (items.size() >= 3)
    report_.LabelMessage = W("В метке ") + report_.CurrentLabel + W(" используется поле ") + items[2] +
                           W(", которое не найдено в источнике ") + items[1];
  else
    report_.LabelMessage = W("В метке ") + report_.CurrentLabel + W(" используется источник ") + items[1] +
                           W(", который не существует на форме");
  for (auto& info : report_.ErrorList)
    if (info.ObjectName == report_.CurrentLabel) info.IsError = 1;
}

Value TfrEngine::Call(const ExprNode& call) {
  const std::string& u = call.upper;
  if (call.parts.size() == 1) {
    if (IsAggregate(u)) {
      // Totals are kept by the address of the call node, so two SUM calls in one report accumulate
      // separately. A call that has collected nothing yet gives 0.
      auto it = aggregates_.find(&call);
      if (it == aggregates_.end()) return int64_t(0);
      const Aggregate& a = *it->second;
      if (u == "COUNT") return a.count;
      // A whole sum is returned as an integer: 12.0 becomes 12, while 12.5 stays a double. The
      // limit 9e15 lies just under 2^53, up to which a double holds every integer exactly.
      if (u == "SUM") return std::trunc(a.sum) == a.sum && std::fabs(a.sum) < 9e15 ? Value(int64_t(a.sum)) : Value(a.sum);
      if (u == "AVG") return a.count ? Value(a.sum / double(a.count)) : Value(int64_t(0));
      const Value& v = u == "MIN" ? a.min : a.max;
      return data::IsNull(v) ? Value(int64_t(0)) : v;
    }
    Value result;
    if (CallStandardFunction(call, *this, result)) return result;
    if (u == "MESSAGEBOX") {
      ui::MessageBoxParams box;
      box.text = call.args.size() > 0 ? ToText(Evaluate(*call.args[0], *this)) : std::string();
      box.caption = call.args.size() > 1 ? ToText(Evaluate(*call.args[1], *this)) : std::string();
      int64_t flags = call.args.size() > 2 ? ToInt64(Evaluate(*call.args[2], *this)) : 0;
      // The flags follow the Windows MessageBox layout: buttons in the low four bits, icon in the
      // next four. 0x24 shows Yes and No with the question icon.
      switch (flags & 0xF) {
        case 1: box.buttons = {ui::okButton(), ui::cancelButton()}; break;
        case 3: box.buttons = {ui::yesButton(), ui::noButton(), ui::cancelButton()}; break;
        case 4: box.buttons = {ui::yesButton(), ui::noButton()}; break;
        default: box.buttons = {ui::okButton()}; break;
      }
      switch (flags & 0xF0) {
        case 0x10: box.icon = ui::MessageIcon::Error; break;
        case 0x20: box.icon = ui::MessageIcon::Question; break;
        case 0x30: box.icon = ui::MessageIcon::Warning; break;
        case 0x40: box.icon = ui::MessageIcon::Information; break;
        default: break;
      }
      return int64_t(ui::messageBox(box));
    }
    for (const auto& library : frFunctionLibraries()) {
      int index = library->IndexOf(u);
      if (index < 0) continue;
      // Arguments are handed over as source texts together with the engine, so the library
      // function itself decides whether and when to evaluate them.
      MethodArgs args{call.argTexts, this};
      Value out;
      library->DoFunction(index, args, out);
      return out;
    }
  } else {
    std::string method = JoinParts(call.parts, 1);
    if (TfrView* object = FindObjectForScript(call.parts[0])) {
      MethodArgs args{call.argTexts, this};
      if (auto v = object->CallMethod(method, args)) return *v;
      throw ExprError(W("Объект ") + object->Name + W(" не знает метода ") + method);
    }
  }
  throw ExprError(W("Неизвестная функция ") + call.name);
}

// A dotted target has to name an existing object, or failing that a page, and a property it
// accepts; otherwise the script stops with an error. A plain name needs no declaration: it is
// created as a report variable under its upper-case spelling, the one GetName looks up.
void TfrEngine::Assign(const ExprNode& target, const Value& value) {
  if (target.parts.size() >= 2) {
    std::string property = JoinParts(target.parts, 1);
    if (TfrView* object = FindObjectForScript(target.parts[0])) {
      if (!object->SetProp(property, value))
        throw ExprError(W("У объекта ") + object->Name + W(" нет свойства ") + property);
      return;
    }
    if (TfrPage* page = report_.FindPage(target.parts[0])) {
      if (!page->SetProp(property, value)) throw ExprError(W("У страницы ") + page->Name + W(" нет свойства ") + property);
      return;
    }
    throw ExprError(W("Объект ") + target.parts[0] + W(" не найден"));
  }
  if (target.upper == "MODALRESULT") {
    TfrPage* page = frCurrent().page;
    if (page && page->IsDialog() && page->Form()) {
      // ShowModal checks this value first, so a script that runs before the window opens can
      // answer in place of the user.
      page->Form()->ScriptModalResult = int(ToInt64(value));
      return;
    }
  }
  report_.Variables[target.upper] = value;
}

void TfrEngine::RunObjectScript(const std::vector<std::string>& script, const std::string& ownerName) {
  if (script.empty()) return;
  std::string text = JoinLines(script);
  // The address tells scripts apart and the text catches edits: a changed script, or another one
  // placed at the same address, is compiled afresh.
  auto key = std::make_pair(static_cast<const void*>(&script), text);
  auto it = scripts_.find(key);
  auto where = [&](const ExprError& e) {
    return W("Ошибка в скрипте ") + ownerName + W(" (строка ") + std::to_string(e.Line()) + W(", позиция ") +
           std::to_string(e.Column()) + "): " + e.what();
  };
  if (it == scripts_.end()) {
    try {
      it = scripts_.emplace(key, CompileScript(script)).first;
    } catch (const ExprError& e) {
      // Rethrown with the owner's name in the text while line and column stay in the exception, so
      // a caller can still locate the error.
      throw ExprError(where(e), e.Line(), e.Column());
    }
  }
  StatementPtr program = it->second;
  try {
    RunScript(*program, *this);
  } catch (const ExprError& e) {
    throw ExprError(where(e), e.Line(), e.Column());
  }
}

const TfrEngine::MemoPlan& TfrEngine::PlanOf(const TfrView& view) {
  auto& plan = plans_[&view];
  // A script may rewrite Memo between prints, so the plan holds only while its copy of the text
  // matches. The new plan is built aside and stored once complete; a text that fails to compile
  // leaves the old entry in place.
  if (plan && plan->source == view.Memo) return *plan;
  auto made = std::make_unique<MemoPlan>();
  made->source = view.Memo;
  for (const auto& line : view.Memo) {
    if (view.Flags & flTextOnly) {
      made->lines.push_back({TextPart{line, {}, nullptr}});
      continue;
    }
    try {
      made->lines.push_back(SplitBrackets(line));
    } catch (const ExprError& e) {
      // The object is named: a text that does not compile is refused before anything prints.
      throw ExprError(W("Объект ") + view.Name + ": " + EvaluationErrorText(line, e.what()));
    }
  }
  plan = std::move(made);
  return *plan;
}

std::vector<std::string> TfrEngine::ExpandMemo(TfrView& view) {
  // An object with a confirmed error prints as many empty lines as its memo has, without
  // evaluating anything again.
  if (HasConfirmedError(report_.ErrorList, view.Name)) return std::vector<std::string>(view.Memo.size());
  const MemoPlan& plan = PlanOf(view);
  std::vector<std::string> out;
  out.reserve(plan.lines.size());
  // Clears the label on each way out, exceptions included; otherwise lookups made later, outside a
  // memo, would be reported against this object.
  struct ClearLabel {
    std::string& label;
    ~ClearLabel() { label.clear(); }
  } clear{report_.CurrentLabel};
  for (const auto& parts : plan.lines) {
    std::string text;
    for (const auto& part : parts) {
      if (!part.expr) {
        text += part.literal;
        continue;
      }
      report_.CurrentLabel = view.Name;
      // Reset before each part, so that a status above zero afterwards can only come from this
      // evaluation.
      report_.LabelStatus = -1;
      Value v;
      try {
        v = Evaluate(*part.expr, *this);
      } catch (const std::exception& e) {
        throw ExprError(EvaluationErrorText(part.exprText, e.what()));
      }
      // A broken reference does not stop the report: its message is collected, this part prints as
      // empty and the rest of the line goes on.
      if (report_.LabelStatus > 0) {
        report_.MessageList.push_back(report_.LabelMessage);
        report_.LabelStatus = -1;
        v = std::string();
      }
      text += FormatValue(view, v);
    }
    // A value with line breaks (a memo field, a script's text) prints as lines of their own.
    if (text.find_first_of("\r\n") == std::string::npos) {
      out.push_back(std::move(text));
      continue;
    }
    for (std::string& line : SplitLines(text)) out.push_back(std::move(line));
  }
  return out;
}

}  // namespace zorv::report
