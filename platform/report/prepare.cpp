// Preparation of a report into prepared pages: the dialog pages first, then every report page's
// bands over their data sets (master and detail, groups with headers and footers, stretch, page
// breaks, page headers and footers, summary), twice when a text asks for TotalPages.
#include <algorithm>
#include <functional>

#include "platform/base/codepage.h"
#include "platform/report/barcode.h"
#include "platform/report/dataset.h"
#include "platform/report/dialogs.h"
#include "platform/report/engine.h"
#include "platform/report/hooks.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"

namespace zorv::report {

namespace {

// A node is visited before its arguments, at any depth, so a call nested in another call's
// argument is found too.
void Walk(const ExprNode& node, const std::function<void(const ExprNode&)>& visit) {
  visit(node);
  for (const auto& arg : node.args) Walk(*arg, visit);
}

// The bands whose own aggregates Show resets once they have printed. Headers and the report
// summary are not among them, so aggregates printed there keep running.
bool IsFooterForAggregates(BandType t) {
  return t == BandType::GroupFooter || t == BandType::MasterFooter || t == BandType::DetailFooter ||
         t == BandType::PageFooter;
}

// The height a memo needs for its lines.
int TextHeight(const TfrMemoView& memo, size_t lines) {
  // The gap counts above and below the text: with a line height of 14 and a gap of 2, three lines
  // need 3 * 14 + 2 * 2 = 46.
  return int(lines) * GetTextMetrics().LineHeight(memo) + 2 * kMemoTextGap;
}

// Cuts a memo that grows with its text where a page ends: the lines that fit `space` stay in the
// memo, which then fills the space; the rest go to `tail` (none when every line fits). False for
// an object that cannot be cut there: any other kind of object, turned text, or no line fits.
bool CutMemo(TfrView& view, int space, std::unique_ptr<TfrView>& tail) {
  auto* memo = dynamic_cast<TfrMemoView*>(&view);
  // The class name is compared as well because the cast also accepts classes derived from
  // TfrMemoView; those count as objects that cannot be cut.
  if (!memo || memo->ClassName() != "TfrMemoView" || !(memo->Flags & flStretched) || memo->Rotation != 0 ||
      (memo->Flags & flVertical))
    return false;
  const int pitch = GetTextMetrics().LineHeight(*memo);
  // Past this test at least one line fits and the divisor below is positive, so a cut always moves
  // the text on by a line or more.
  if (pitch <= 0 || space < TextHeight(*memo, 1)) return false;
  std::vector<std::string> lines = WrappedMemoLines(*memo);
  // With a pitch of 14, a gap of 2 and a space of 50, (50 - 4) / 14 gives 3 whole lines.
  const size_t fit = size_t((space - 2 * kMemoTextGap) / pitch);
  // Kept before dy is overwritten, since the tail's height is worked out from it.
  const int height = memo->dy;
  memo->Alignment = uint8_t(memo->Alignment & ~0x0C);  // the parts read on from their tops
  memo->dy = space;
  if (fit >= lines.size()) return true;
  auto rest = memo->Clone();
  auto& restMemo = static_cast<TfrMemoView&>(*rest);
  restMemo.Memo.assign(lines.begin() + std::ptrdiff_t(fit), lines.end());
  // The tail takes what is left of the original box, or more when its lines need it: a box of 100
  // cut at 40 leaves 60, but lines needing 74 make it 74.
  restMemo.dy = std::max(TextHeight(restMemo, restMemo.Memo.size()), height - space);
  lines.resize(fit);
  memo->Memo = std::move(lines);
  tail = std::move(rest);
  return true;
}

}  // namespace

// One pass over the report's pages. FillPage and Body decide which band comes next, Show finds its
// place and breaks pages, and Emit makes printable copies of its objects. The copies gather in
// pageObjects_ until EndPage hands them to the prepared pages, which happens in the final pass
// alone; an earlier pass runs the same steps just to count pages. It relies on the band sets,
// sub-pages and aggregates that InitDesignPages has built.
class TfrEngine::Filler {
public:
  Filler(TfrEngine& engine, bool finalPass) : e_(engine), r_(engine.report_), final_(finalPass) {}

  void Run() {
    for (const auto& page : r_.Pages) {
      // Sub-report pages print from inside the bands that hold them, through SubReport, so they
      // are not printed again on their own.
      if (page->IsDialog() || e_.subPages_.count(page.get())) continue;
      FillPage(e_.bandSets_.at(page.get()));
    }
  }

private:
  // The copies of one band's objects, already in page coordinates, with the height the band really
  // takes.
  struct Emitted {
    std::vector<std::unique_ptr<TfrView>> objects;
    int height = 0;
  };

  void FillPage(const BandSet& bands) {
    top_ = &bands;
    // Started without its header, because on the first page the report title stands above the page
    // header.
    StartPage(false);
    Show(bands, bands.Get(BandType::ReportTitle));
    // If the title itself ran on to another page, StartPage has already printed the header there
    // and this step is passed over.
    if (e_.pageNo_ == firstPageNo_ && !pageHeaderDone_) {
      TfrBandView* header = bands.Get(BandType::PageHeader);
      if (header && (header->BandFlags & bfPrintOnFirstPage)) Show(bands, header);
      pageHeaderDone_ = true;
    }
    Body(bands);
    Show(bands, bands.Get(BandType::ReportSummary));
    EndPage(true);
  }

  // Everything between the title and the summary.
  void Body(const BandSet& bands) {
    // Without a master band, or with no records, nothing prints here: no headers and no footers
    // either.
    TfrBandView* master = bands.Get(BandType::MasterData);
    if (!master) return;
    TfrDataSet* ds = e_.BandDataSet(*master);
    if (!ds) return;
    ds->Init();
    if (ds->Eof()) return;
    e_.lineNo_[master] = 0;
    Show(bands, bands.Get(BandType::MasterHeader));
    const size_t groups = bands.groupHeaders.size();
    std::vector<Value> last(groups);
    bool first = true;
    while (!ds->Eof()) {
      std::vector<Value> values(groups);
      for (size_t g = 0; g < groups; ++g) values[g] = GroupValue(*bands.groupHeaders[g]);
      // The outermost group whose value changed; the levels inside it restart with it, even if
      // their own values are equal. With three groups going from A,1,x to A,2,x, changed is 1:
      // footers 2 and 1 print, then headers 1 and 2. A value equal to groups means no change, and
      // the first record opens all levels.
      size_t changed = groups;
      for (size_t g = 0; g < groups && changed == groups; ++g)
        if (first || CompareReportValues(values[g], last[g]) != 0) changed = g;
      if (!first && changed < groups) {
        // The footers show the last record of their group.
        ds->Prior();
        for (size_t g = groups; g-- > changed;) Show(bands, Footer(bands, g));
        // Back on the record whose group values were read above, before the new headers print.
        ds->Next();
      }
      for (size_t g = changed; g < groups; ++g) Show(bands, bands.groupHeaders[g]);
      first = false;
      last = std::move(values);
      // Raised before the band is shown, so its script and texts meet 1 on the first row.
      ++e_.lineNo_[master];
      Show(bands, master);
      Details(bands);
      ds->Next();
    }
    // The last record closes all the groups, innermost first.
    for (size_t g = groups; g-- > 0;) Show(bands, Footer(bands, g));
    Show(bands, bands.Get(BandType::MasterFooter));
  }

  // Runs once for each master record: the detail data set is initialised anew and its line numbers
  // start again from 1. A master record without details gets neither detail header nor footer.
  void Details(const BandSet& bands) {
    TfrBandView* detail = bands.Get(BandType::DetailData);
    if (!detail) return;
    TfrDataSet* ds = e_.BandDataSet(*detail);
    if (!ds) return;
    ds->Init();
    if (ds->Eof()) return;
    e_.lineNo_[detail] = 0;
    Show(bands, bands.Get(BandType::DetailHeader));
    while (!ds->Eof()) {
      ++e_.lineNo_[detail];
      Show(bands, detail);
      ds->Next();
    }
    Show(bands, bands.Get(BandType::DetailFooter));
  }

  // A group level without a footer answers null, which Show ignores.
  static TfrBandView* Footer(const BandSet& bands, size_t level) {
    return level < bands.groupFooters.size() ? bands.groupFooters[level] : nullptr;
  }

  // The value whose change starts a new group. The header is made the current band and view first,
  // so the condition is evaluated in its context; an empty condition gives an empty value, so that
  // group never changes after the first record.
  Value GroupValue(TfrBandView& header) {
    CurrentState& cur = frCurrent();
    cur.band = &header;
    cur.view = &header;
    std::string condition = header.GroupCondition;
    if (condition.empty()) return Value{};
    try {
      // A condition that is one bracket, like "[City]", is evaluated as an expression.
      // "[City]-[Street]" also begins and ends with brackets, but the second '[' sends it to text
      // evaluation.
      if (condition.size() > 2 && condition.front() == '[' && condition.back() == ']' &&
          condition.find('[', 1) == std::string::npos)
        return Evaluate(*CompileBracket(condition.substr(1, condition.size() - 2)), e_);
      return e_.EvaluateText(condition);
    } catch (const std::exception& ex) {
      throw ExprError(EvaluationErrorText(condition, ex.what()));
    }
  }

  // Prints a band: its script, its objects (texts expanded), a page break when it does not fit.
  void Show(const BandSet& bands, TfrBandView* band) {
    if (!band) return;
    BandType type = band->Type;
    bool pageBand = type == BandType::PageHeader || type == BandType::PageFooter;
    // The break asked for by bfNewPageAfter waits until another body band comes, so a last band
    // leaves no empty page behind it. Page headers and footers leave it waiting, because they are
    // printed by the page change itself.
    if (pendingNewPage_ && !pageBand) {
      pendingNewPage_ = false;
      NewPage();
    }
    CurrentState& cur = frCurrent();
    cur.page = bands.page;
    cur.band = band;
    cur.view = band;
    e_.RunObjectScript(band->Script, band->Name);
    // Tested after the script, which may change it. A hidden band also leaves before Accumulate,
    // so its rows are not counted and its sub-reports do not print.
    if (!band->Visible) return;
    if (type == BandType::MasterData || type == BandType::DetailData) e_.lastDataBand_ = band;
    const std::vector<TfrView*>& objects = bands.objects.at(band);
    bool stretched = (band->BandFlags & bfStretched) != 0;
    int y = type == BandType::PageFooter ? PageFooterTop() : curY_;
    Emitted emitted;
    if (stretched) {
      // A stretched band's height is known only once its texts are expanded, so it is emitted
      // first and measured afterwards. If it has to move, the copies are thrown away and made
      // again, with the texts expanded on the page they print on.
      emitted = Emit(bands, band, objects, y);
      if (!pageBand && !atTop_ && y + emitted.height > bottom_) {
        NewPage();
        // NewPage showed the footer and header through this same method, which left one of them as
        // the current band.
        cur.band = band;
        y = curY_;
        emitted = Emit(bands, band, objects, y);
      }
      if (!pageBand && y + emitted.height > bottom_) y = ContinueOverPages(band, emitted, y);
    } else {
      // A fixed height is known beforehand, so the break comes before the objects are emitted. At
      // the top of a page the band stays put whatever its height, since a further page would give
      // it no more room.
      if (!pageBand && !atTop_ && y + band->dy > bottom_) {
        NewPage();
        cur.band = band;
        y = curY_;
      }
      emitted = Emit(bands, band, objects, y);
    }
    for (auto& o : emitted.objects) pageObjects_.push_back(std::move(o));
    if (type != BandType::PageFooter) {
      curY_ = y + emitted.height;
      // Below the page header the page still counts as fresh: a band moved from there would
      // meet the same header on the next page.
      if (!pageBand) atTop_ = false;
    }
    // Counted after any page break above, so a page footer printed by that break does not include
    // the row that moved to the new page.
    Accumulate(band);
    // The footer has shown its totals; the next group, page or run of details starts from nothing.
    if (IsFooterForAggregates(type))
      for (auto* a : e_.byOwner_[band]) a->Reset();
    if (band->BandFlags & bfNewPageAfter && !pageBand) pendingNewPage_ = true;
    // Sub-reports start below the whole band, where the cursor now stands, and not at their own
    // height inside it.
    for (TfrView* o : objects)
      if (auto* sub = dynamic_cast<TfrSubReportView*>(o); sub && sub->Visible) SubReport(*sub);
  }

  // A stretched band taller than the room a fresh page leaves: what fits stays above the page
  // footer, the rest goes on below the next page's header, over as many pages as it takes. A memo
  // that grows with its text is cut between lines; any other object that does not fit whole moves
  // on whole. An object taller than a whole page prints from a page's top and is listed in the
  // report's messages, so nothing is lost unsaid. Answers where the last part starts, with
  // `emitted` holding that part.
  int ContinueOverPages(TfrBandView* band, Emitted& emitted, int y) {
    std::vector<std::unique_ptr<TfrView>> rest = std::move(emitted.objects);
    for (auto& o : rest) o->y -= y;  // from the band's top
    int height = emitted.height;
    while (y + height > bottom_) {
      const int room = bottom_ - y;
      std::vector<std::unique_ptr<TfrView>> later;
      bool placed = false;
      for (auto& o : rest) {
        std::unique_ptr<TfrView> tail;
        // An object that fits whole stays; otherwise a memo starting above the edge may be cut.
        // With a room of 100, an object at 20 of height 60 stays, and a memo at 40 of height 100
        // is offered the 60 that are left.
        if (o->y + o->dy <= room || (o->y < room && CutMemo(*o, room - o->y, tail))) {
          o->y += y;
          pageObjects_.push_back(std::move(o));
          placed = true;
          if (tail) later.push_back(std::move(tail));  // from the next part's top
          continue;
        }
        // The position is counted from the next part's top: with a room of 100, an object at 120
        // moves to 20, and one at 80 that did not fit moves to 0.
        o->y = std::max(0, o->y - room);
        later.push_back(std::move(o));
      }
      if (!placed) {
        // Nothing fits on a page of its own: what stands at the top prints whole from here.
        for (auto& o : later) {
          if (!o || o->y > 0) continue;
          r_.MessageList.push_back(W("Объект ") + o->Name + W(" выше страницы и выходит за ее край"));
          o->y += y;
          pageObjects_.push_back(std::move(o));
        }
        // Objects printed just above were moved out and left null pointers, which the height loop
        // below would dereference.
        std::erase(later, nullptr);
      }
      rest = std::move(later);
      height = 0;
      for (const auto& o : rest) height = std::max(height, o->y + o->dy);
      if (rest.empty()) break;
      NewPage();
      // The page change made its own bands current, as in Show.
      frCurrent().band = band;
      y = curY_;
      if (bottom_ <= y) break;  // no room below the header at all: the rest prints as it is
    }
    // Back from band coordinates to page coordinates, which Show expects in emitted.
    for (auto& o : rest) o->y += y;
    emitted.objects = std::move(rest);
    emitted.height = height;
    return y;
  }

  // Works on clones, because the design objects serve again for the next row and the next pass. An
  // object's script runs before its visibility is tested and before it is cloned, so what the
  // script changes in the object reaches the copy.
  Emitted Emit(const BandSet&, TfrBandView* band, const std::vector<TfrView*>& objects, int y) {
    CurrentState& cur = frCurrent();
    Emitted out;
    out.height = band->dy;
    for (TfrView* o : objects) {
      // Sub-reports have no picture of their own here; Show prints them after the band.
      if (o->Typ == gtSubReport) continue;
      cur.view = o;
      e_.RunObjectScript(o->Script, o->Name);
      if (!o->Visible) continue;
      std::unique_ptr<TfrView> copy = o->Clone();
      copy->Parent = nullptr;
      copy->Script.clear();
      copy->x = o->x + xOffset_;
      // The distance from the band's top is kept: an object designed at 112 in a band at 100 lands
      // at 412 when the band prints at 400.
      copy->y = y + (o->y - band->y);
      copy->ParentBandType = int8_t(band->Type);
      copy->Memo = e_.ExpandMemo(*o);
      // Reported in the final pass alone, or a report prepared in two passes would list the same
      // error from both.
      if (auto* barcode = dynamic_cast<const TfrBarCodeView*>(copy.get()); barcode && final_)
        if (std::string error = barcode->PrintError(); !error.empty()) r_.MessageList.push_back(std::move(error));
      // Measured after the memo's text has been expanded. A memo can grow but not shrink below its
      // designed height, and the band grows to hold its lowest object.
      if (band->BandFlags & bfStretched) {
        if (auto* memo = dynamic_cast<TfrMemoView*>(copy.get()); memo && (memo->Flags & flStretched))
          memo->dy = std::max(memo->dy, TextHeight(*memo, WrappedMemoLines(*memo).size()));
        // A stretched band holds its objects whole.
        out.height = std::max(out.height, (o->y - band->y) + copy->dy);
      }
      out.objects.push_back(std::move(copy));
    }
    cur.view = band;
    return out;
  }

  // Adds the current row to the aggregates that count this band's rows. COUNT takes the row
  // without evaluating anything; the others skip null values, so their count holds just the values
  // that went into the sum.
  void Accumulate(const TfrBandView* band) {
    auto it = e_.byDataBand_.find(band);
    if (it == e_.byDataBand_.end()) return;
    for (Aggregate* a : it->second) {
      if (a->function == "COUNT") {
        ++a->count;
        continue;
      }
      Value v;
      try {
        v = Evaluate(*a->argument, e_);
      } catch (const std::exception& ex) {
        throw ExprError(EvaluationErrorText(a->argumentText, ex.what()));
      }
      if (data::IsNull(v)) continue;
      a->sum += ToDouble(v);
      ++a->count;
      // A null minimum or maximum means no value has been met yet, so the first one is taken as it
      // is.
      if (data::IsNull(a->min) || CompareReportValues(v, a->min) < 0) a->min = v;
      if (data::IsNull(a->max) || CompareReportValues(v, a->max) > 0) a->max = v;
    }
  }

  // Prints another page's title, body and summary inside the current page. That page's own header
  // and footer are not used: page breaks go on following top_.
  void SubReport(const TfrSubReportView& sub) {
    if (sub.SubPage < 0 || sub.SubPage >= int(r_.Pages.size())) return;
    TfrPage* page = r_.Pages[size_t(sub.SubPage)].get();
    // A page already being printed further up the stack is passed over, since it would call itself
    // without end; the depth is limited to 8 as well.
    if (page->IsDialog() || std::find(subStack_.begin(), subStack_.end(), page) != subStack_.end()) return;
    if (subStack_.size() >= 8) return;
    subStack_.push_back(page);
    int savedOffset = xOffset_;
    // Moves the sub-page's left margin to where the sub-report object stands: with the object at
    // 50 and a margin of 20 the shift is 30, so an object designed at 20 prints at 50. Nested
    // sub-reports add their shifts.
    xOffset_ += sub.x - page->MarginLeft;
    const BandSet& bands = e_.bandSets_.at(page);
    Show(bands, bands.Get(BandType::ReportTitle));
    Body(bands);
    Show(bands, bands.Get(BandType::ReportSummary));
    xOffset_ = savedOffset;
    subStack_.pop_back();
  }

  // Both the footer's position and the lower limit for body bands. A page 1000 high with a bottom
  // margin of 50 and a footer of 40 gives 910, and without a footer 950.
  int PageFooterTop() const {
    TfrBandView* footer = top_->Get(BandType::PageFooter);
    return top_->page->Height - top_->page->MarginBottom - (footer ? footer->dy : 0);
  }

  void StartPage(bool withHeader) {
    ++e_.pageNo_;
    // No page is open only when a design page begins, so this notes the number of its first
    // printed page, against which the first-page flags are tested.
    if (!pageOpen_) firstPageNo_ = e_.pageNo_, pageHeaderDone_ = false;
    pageOpen_ = true;
    pageObjects_.clear();
    curY_ = top_->page->MarginTop;
    bottom_ = PageFooterTop();
    atTop_ = true;
    if (withHeader) {
      TfrBandView* header = top_->Get(BandType::PageHeader);
      if (header && (e_.pageNo_ != firstPageNo_ || (header->BandFlags & bfPrintOnFirstPage))) Show(*top_, header);
      pageHeaderDone_ = true;
    }
  }

  void EndPage(bool last) {
    TfrBandView* footer = top_->Get(BandType::PageFooter);
    // A page that is both first and last needs both flags for its footer to print.
    bool firstOk = e_.pageNo_ != firstPageNo_ || (footer && (footer->BandFlags & bfPrintOnFirstPage));
    bool lastOk = !last || (footer && (footer->BandFlags & bfPrintOnLastPage));
    // Shown in a counting pass too, so that its script runs and its aggregates are reset as in the
    // final pass.
    if (footer && firstOk && lastOk) Show(*top_, footer);
    if (final_) r_.PreparedPages.AddPage(top_->page->Width, top_->page->Height, top_->page->Orientation, pageObjects_);
    pageObjects_.clear();
    pageOpen_ = !last;
  }

  void NewPage() {
    EndPage(false);
    StartPage(true);
  }

  TfrEngine& e_;
  TfrReport& r_;
  bool final_;
  // The band set of the design page being filled; it stays the same while a sub-report prints.
  const BandSet* top_ = nullptr;
  std::vector<std::unique_ptr<TfrView>> pageObjects_;
  std::vector<const TfrPage*> subStack_;
  // In page coordinates: curY_ is where the next band starts and bottom_ the limit for body bands.
  // xOffset_ is added to the objects of a running sub-report.
  int curY_ = 0, bottom_ = 0, xOffset_ = 0, firstPageNo_ = 1;
  bool atTop_ = true, pageOpen_ = false, pendingNewPage_ = false, pageHeaderDone_ = false;
};

// ---- The phases ------------------------------------------------------------------------------

bool TfrEngine::RunDialogPages() {
  // Shows the dialog pages in their order and stops with false at the first one not closed with
  // OK. The forms stay attached to their pages afterwards; CloseDialogPages takes them off when
  // the run ends.
  CurrentState& cur = frCurrent();
  for (const auto& page : report_.Pages) {
    if (!page->IsDialog()) continue;
    cur.page = page.get();
    cur.band = nullptr;
    cur.view = nullptr;
    QWidget* parent = nullptr;
    if (base::equalNoCase1251(report_.OwnerClassName, "TzalFRDesigner") && report_.OwnerForm) parent = report_.OwnerForm;
    auto form = std::make_unique<TfrDialogForm>(*page, *this, parent);
    form->OnActivate = [this](TfrPage* sender) {
      if (sender) RunObjectScript(sender->Script, sender->Name);
    };
    page->SetForm(std::move(form));
    page->Shown = false;
    if (page->Form()->OnActivate) page->Form()->OnActivate(page.get());
    // A page with this caption gets its form and its activation script but is not shown, and Shown
    // stays false so that no OK event follows.
    if (page->Caption == "~") continue;
    page->Shown = true;
    FireDialogShow(report_.ReportData, page.get());
    if (page->Form()->ShowModal() != ui::mrOk) return false;
  }
  return true;
}

// Called by the guard in Prepare however the run ends, so it also meets pages that never got a
// form. The controls are read back before the OK event fires and before the form goes.
void TfrEngine::CloseDialogPages() {
  CurrentState& cur = frCurrent();
  for (const auto& page : report_.Pages) {
    TfrDialogForm* form = page->Form();
    if (!form) continue;
    cur.page = page.get();
    form->ReadControls();
    if (page->Shown && form->result() == ui::mrOk) FireDialogOk(report_.ReportData, page.get());
    page->SetForm(nullptr);
    page->Shown = false;
  }
}

// Turns the design into what Filler works from: the pages used as sub-reports, the bands of each
// page with their objects, and the aggregates found in the texts. It has to run after the dialogs
// and before the first pass.
void TfrEngine::InitDesignPages() {
  CurrentState& cur = frCurrent();
  // Data sets on dialog pages are open for the whole run, so references find their fields.
  for (const auto& page : report_.Pages)
    for (const auto& o : page->Objects)
      if (auto* c = dynamic_cast<TfrDataSetControl*>(o.get()))
        if (data::DataSet* ds = c->EngineDataSet().GetDataSet(); ds && !ds->Active()) ds->Open();
  for (const auto& page : report_.Pages)
    for (const auto& o : page->Objects)
      if (auto* sub = dynamic_cast<TfrSubReportView*>(o.get()); sub && sub->SubPage >= 0 &&
                                                                 sub->SubPage < int(report_.Pages.size()))
        subPages_.insert(report_.Pages[size_t(sub->SubPage)].get());
  usesTotalPages_ = false;
  for (const auto& page : report_.Pages) {
    if (page->IsDialog()) continue;
    cur.page = page.get();
    BandSet& bands = bandSets_[page.get()];
    bands.page = page.get();
    std::vector<TfrBandView*> all;
    for (const auto& o : page->Objects)
      if (auto* band = dynamic_cast<TfrBandView*>(o.get())) all.push_back(band);
    // The order down the page gives the nesting of groups: the topmost group header is the
    // outermost.
    std::stable_sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->y < b->y; });
    for (TfrBandView* band : all) {
      // Makes an entry even for a band without objects, because Show looks it up with at(), which
      // throws when there is none.
      bands.objects[band];
      // Footers lie the other way round, inner above outer, so putting each at the front makes
      // index 0 the outermost in both lists.
      if (band->Type == BandType::GroupHeader) bands.groupHeaders.push_back(band);
      else if (band->Type == BandType::GroupFooter) bands.groupFooters.insert(bands.groupFooters.begin(), band);
      else bands.single.emplace(band->Type, band);
      if (!band->DataSet.empty())
        if (TfrDataSet* ds = BandDataSet(*band)) ds->Init();
    }
    for (const auto& o : page->Objects) {
      if (o->Typ == gtBand || o->IsNonVisual()) continue;
      TfrBandView* owner = nullptr;
      // An object belongs to the band its top edge lies in: a band at 100 of height 40 takes 139
      // but not 140. Where bands overlap the later one wins, and an object outside all bands does
      // not print.
      for (TfrBandView* band : all)
        if (o->y >= band->y && o->y < band->y + band->dy) owner = band;
      if (owner) bands.objects[owner].push_back(o.get());
    }
    // Aggregates: each call belongs to the band it is printed in and counts the rows of a data band.
    for (TfrBandView* band : all) {
      for (TfrView* o : bands.objects[band]) {
        const MemoPlan& plan = PlanOf(*o);
        for (const auto& line : plan.lines) {
          for (const auto& part : line) {
            if (!part.expr) continue;
            // A plain search in the expression's text, so a longer name holding this word counts
            // too; that costs just a second pass.
            if (base::upper1251(part.exprText).find("TOTALPAGES") != std::string::npos) usesTotalPages_ = true;
            Walk(*part.expr, [&](const ExprNode& n) {
              if (n.kind != ExprNode::Kind::Call || n.parts.size() != 1) return;
              const std::string& f = n.upper;
              if (f != "SUM" && f != "COUNT" && f != "AVG" && f != "MIN" && f != "MAX") return;
              auto a = std::make_unique<Aggregate>();
              a->function = f;
              a->owner = band;
              // COUNT(Band) names its band first, while SUM(value, Band) and the others name it
              // second.
              size_t bandArg = f == "COUNT" ? 0 : 1;
              if (f != "COUNT") {
                if (n.args.empty()) throw ExprError(EvaluationErrorText(part.exprText, W("Нет аргумента функции ") + f));
                a->argument = n.args[0];
                a->argumentText = n.argTexts[0];
              }
              if (n.argTexts.size() > bandArg) {
                auto* named = dynamic_cast<TfrBandView*>(page->FindObject(n.argTexts[bandArg]));
                if (!named) throw ExprError(EvaluationErrorText(part.exprText, W("Не найдена полоса ") + n.argTexts[bandArg]));
                a->dataBand = named;
              } else {
                // With no band named, detail headers and footers count detail rows and all other
                // bands count master rows.
                bool detail = band->Type == BandType::DetailFooter || band->Type == BandType::DetailHeader;
                a->dataBand = bands.Get(detail ? BandType::DetailData : BandType::MasterData);
              }
              // aggregates_ owns the object, keyed by the address of its call in the compiled
              // plan; the two lists hold plain pointers, taken before the move. Accumulate uses
              // the first list, the reset in Show the second.
              byDataBand_[a->dataBand].push_back(a.get());
              byOwner_[band].push_back(a.get());
              aggregates_[&n] = std::move(a);
            });
          }
        }
      }
    }
    CollectWarnings(*page);
  }
}

// Lists objects whose text is a single bracketed name that leads to no known data set field.
// Dictionary variables, longer expressions and texts the lexer rejects are passed over.
void TfrEngine::CollectWarnings(TfrPage& page) {
  for (const auto& o : page.Objects) {
    if (o->Typ == gtBand || o->IsNonVisual()) continue;
    if (dynamic_cast<TfrMemoView*>(o.get()) && (o->Flags & flTextOnly)) continue;
    std::string text = JoinLines(o->Memo);
    if (text.size() <= 2 || text[0] != '[') continue;
    size_t close = text.rfind(']');
    if (close == std::string::npos || close < 1) continue;
    // Taken between the first '[' and the last ']': "[Orders.Total]" gives "Orders.Total".
    std::string name = text.substr(1, close - 1);
    if (report_.Dictionary.FindVariable(name)) continue;
    Lexer lexer(name);
    std::vector<std::string> parts;
    try {
      Token t = lexer.Next();
      if (t.kind != Token::Name || lexer.Peek().kind != Token::End) continue;
      parts = t.parts;
    } catch (const ExprError&) {
      continue;
    }
    FieldReference ref = SplitFieldReference(parts);
    if ((!ref.dataSet || !ref.field) && ref.Status() > 0) report_.ErrorList.push_back({o->Name, text, 0});
  }
}

bool TfrEngine::Prepare() {
  CurrentState& cur = frCurrent();
  cur.report = &report_;
  cur.engine = this;
  report_.PassVMHandle();
  // Stands before the dialogs run, so their forms are taken down after a cancel or an exception as
  // well.
  struct Close {
    TfrEngine& e;
    ~Close() { e.CloseDialogPages(); }
  } close{*this};
  // A run that ends without its report (a dialog cancelled, a failure on the way) leaves no pages:
  // neither the last run's, which would pass for this one's, nor half of this one.
  struct Drop {
    TfrPreparedPages& pages;
    bool done = false;
    ~Drop() {
      if (!done) pages.Clear();
    }
  } drop{report_.PreparedPages};
  if (!RunDialogPages()) return false;
  // Emptied before InitDesignPages, which puts its warnings in ErrorList.
  report_.MessageList.clear();
  report_.ErrorList.clear();
  {
    WaitWindowGuard wait;
    InitDesignPages();
  }
  report_.PreparedPages.Clear();
  // The total is known only after all pages have been laid out, so a first pass counts them and
  // stores nothing.
  if (report_.DoublePass || usesTotalPages_) {
    Filler(*this, false).Run();
    totalPages_ = pageNo_;
    pageNo_ = 0;
    // Without these resets the final pass would go on from the first one's sums, page numbers and
    // line numbers.
    for (auto& [node, a] : aggregates_) a->Reset();
    lineNo_.clear();
  }
  Filler(*this, true).Run();
  drop.done = true;
  if (!report_.DoublePass && !usesTotalPages_) totalPages_ = pageNo_;
  cur.band = nullptr;
  cur.view = nullptr;
  return true;
}

// Refuses to start inside a running preparation. Otherwise the shared current state is saved,
// replaced by a fresh one and put back on every way out, so it keeps no pointer to the local
// engine.
bool TfrReport::RunPreparation() {
  CurrentState& cur = frCurrent();
  if (cur.preparing) return false;
  CurrentState saved = cur;
  struct Restore {
    CurrentState& cur;
    CurrentState saved;
    ~Restore() { cur = saved; }
  } restore{cur, saved};
  cur = CurrentState{};
  cur.preparing = true;
  cur.report = this;
  TfrEngine engine(*this);
  cur.engine = &engine;
  RunDataRefresh();
  return engine.Prepare();
}

}  // namespace zorv::report
