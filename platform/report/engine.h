// The engine's run-time side: the current report, page, band and object; the value lookup of
// names (dictionary -> built-in -> report variable -> data set -> object property); calls
// (aggregates, standard functions, function libraries, object methods, MessageBox); scripts; and
// the preparation of a report into prepared pages.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/data/field.h"
#include "platform/report/report.h"
#include "platform/report/script.h"

namespace zorv::report {

class TfrEngine;
class TfrDataSet;

// What the engine works on now. One report is prepared at a time (UI thread).
struct CurrentState {
  TfrReport* report = nullptr;
  TfrPage* page = nullptr;
  TfrBandView* band = nullptr;
  TfrView* view = nullptr;
  TfrEngine* engine = nullptr;
  bool preparing = false;
};
CurrentState& frCurrent();

// The result of the data-set-and-field splitter: the data set, the field, and the status text
// "2;<data set>" (no such data set on the form), "2;<data set>;<field>" (no such field) or "-1".
struct FieldReference {
  TfrDataSet* dataSet = nullptr;
  data::Field* field = nullptr;
  std::string status = "-1";
  int Status() const;  // the first item as an integer
};

// Measures memo text for stretching. The default is a fixed metric (no fonts are needed headless);
// the rendering side installs one that measures with real fonts.
class TextMetrics {
public:
  virtual ~TextMetrics() = default;
  virtual int LineHeight(const TfrMemoView& memo) const;
  virtual int TextWidth(const TfrMemoView& memo, std::string_view text) const;
};
void SetTextMetrics(std::shared_ptr<TextMetrics> metrics);
const TextMetrics& GetTextMetrics();

// The blank between a memo's edges and its text, on every side (report units).
inline constexpr int kMemoTextGap = 2;

// A line broken at blanks into pieces no wider than `width` by `measure` (a word wider than that
// is broken by characters); blanks at the pieces' ends are dropped. The preparation and the
// drawing both wrap with it, so a stretched object is as tall as the text it prints.
std::vector<std::string> WrapLine(std::string_view line, double width,
                                  const std::function<double(std::string_view)>& measure);
// A memo's lines as they print under the installed text metrics: every line of its text, wrapped
// into its width when the memo wraps words.
std::vector<std::string> WrappedMemoLines(const TfrMemoView& memo);

// The text of a value under an object's display format.
std::string FormatValue(const TfrView& view, const Value& value);
// The format text an object's date, time or logical display format prints with (date and time:
// d m y h n s fields; logical: "false;true").
std::string DisplayFormatText(const TfrView& view);
// Type 5 ("Переменная"): the format text is the text of the variable FormatStr names (a report
// variable, a dictionary variable, a library's global variable); empty when there is none.
std::string VariableFormatText(const TfrView& view);

class TfrEngine : public ScriptHost, public ArgEvaluator {
public:
  explicit TfrEngine(TfrReport& report);
  ~TfrEngine() override;

  TfrReport& Report() const { return report_; }

  // ---- Expressions and scripts ----
  // Evaluates an expression text (compiled once per text). Errors come as ExprError.
  Value EvaluateText(std::string_view text) override;
  Value GetName(const ExprNode& name) override;
  Value Call(const ExprNode& call) override;
  void Assign(const ExprNode& target, const Value& value) override;
  // Runs a script with `view` as the current object (compiled once per object and text). A
  // syntax error raises ExprError naming the object, the line and the column.
  void RunObjectScript(const std::vector<std::string>& script, const std::string& ownerName);
  // The lines a memo prints: [expressions] expanded and formatted; broken references print empty
  // and are reported once (the error and warning list).
  std::vector<std::string> ExpandMemo(TfrView& view);

  FieldReference SplitFieldReference(const std::vector<std::string>& parts);
  // The data set a band walks: a band data source "DialogForm._X", a data set's name, or a count.
  TfrDataSet* BandDataSet(const TfrBandView& band);

  // ---- Preparation ----
  // Dialog pages, then design pages into the report's PreparedPages. False when a dialog was
  // cancelled.
  bool Prepare();

  // Built-in values of the run.
  int PageNo() const { return pageNo_; }
  int TotalPages() const { return totalPages_; }

private:
  // An aggregate call of a printed text: it counts the rows of a data band and is reset after the
  // footer that prints it.
  struct Aggregate {
    std::string function;  // SUM, COUNT, AVG, MIN, MAX
    ExprPtr argument;
    std::string argumentText;
    const TfrBandView* dataBand = nullptr;
    const TfrBandView* owner = nullptr;
    double sum = 0;
    int64_t count = 0;
    Value min, max;
    void Reset() {
      sum = 0;
      count = 0;
      min = max = Value{};
    }
  };
  // The bands of a report page by role, and the objects each band holds.
  struct BandSet {
    TfrPage* page = nullptr;
    std::map<BandType, TfrBandView*> single;  // the first band of each kind
    std::vector<TfrBandView*> groupHeaders;   // outermost first
    std::vector<TfrBandView*> groupFooters;   // groupFooters[i] closes groupHeaders[i]
    std::unordered_map<const TfrBandView*, std::vector<TfrView*>> objects;
    TfrBandView* Get(BandType type) const {
      auto it = single.find(type);
      return it == single.end() ? nullptr : it->second;
    }
  };
  struct MemoPlan {
    std::vector<std::string> source;
    std::vector<std::vector<TextPart>> lines;
  };
  class Filler;

  const MemoPlan& PlanOf(const TfrView& view);
  bool RunDialogPages();
  void CloseDialogPages();
  void InitDesignPages();
  void CollectWarnings(TfrPage& page);
  void ConfirmBrokenReference(const ExprNode& name);
  TfrView* FindObjectForScript(std::string_view name) const;
  TfrDataSet* FindBandDataSet(std::string name);

  TfrReport& report_;
  std::unordered_map<std::string, ExprPtr> expressions_;
  std::unordered_map<const TfrView*, std::unique_ptr<MemoPlan>> plans_;
  std::map<std::pair<const void*, std::string>, StatementPtr> scripts_;
  std::vector<std::unique_ptr<TfrDataSet>> counters_;  // bands over a number of records
  std::unordered_map<const TfrBandView*, std::pair<std::string, TfrDataSet*>> bandDataSets_;
  std::vector<std::string> dictionaryStack_;           // dictionary variables being evaluated
  std::unordered_map<const ExprNode*, std::unique_ptr<Aggregate>> aggregates_;
  std::unordered_map<const TfrBandView*, std::vector<Aggregate*>> byDataBand_, byOwner_;
  std::unordered_map<const TfrPage*, BandSet> bandSets_;
  std::unordered_set<const TfrPage*> subPages_;
  std::unordered_map<const TfrBandView*, int> lineNo_;
  const TfrBandView* lastDataBand_ = nullptr;
  bool usesTotalPages_ = false;
  int pageNo_ = 0;
  int totalPages_ = 0;
  data::DateTime started_{};
};

}  // namespace zorv::report
