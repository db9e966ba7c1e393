// Filters and searches of the run-time form's grids (the script does them; the form says which
// grid, data set and column), choice mode, page moves and the currency-rate tool.
#include <QMenu>
#include <QPushButton>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/qttext.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbPageControl.h"
#include "shell/controls/xbReferCaller.h"
#include "shell/core/NewDataset.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/RunFormHost.h"
#include "shell/scriptforms/fUnit.h"
#include "shell/scriptforms/fUnitMethods.h"

#define ZORV_FORMS_EXPORT extern "C" __attribute__((visibility("default")))

namespace zorv {
namespace {

// The grid in question: the form's active control, when it is a grid, or the grid whose pop-up
// menu was used.
struct GridContext {
  xbGrid* grid = nullptr;
  std::string gridName, dataSetName, idGrid, field;
  int32_t container = 0;
};

GridContext ContextOf(xbGrid& grid) {
  GridContext g;
  g.grid = &grid;
  g.gridName = grid.name();
  g.idGrid = grid.IdGrid;
  g.field = grid.SelectedFieldName();
  if (TApolloTable* ds = grid.DataSet()) {
    g.dataSetName = ds->name();
    g.container = ds->xbsContainerPointer;
  }
  return g;
}

std::optional<GridContext> ActiveGrid(TfrmUnit& f) {
  auto* grid = dynamic_cast<xbGrid*>(f.ActiveControl());
  if (!grid) return std::nullopt;
  return ContextOf(*grid);
}

void ContextFilter(TfrmUnit& f, const GridContext& g, const char* mode) {
  intptr_t r = 0;
  if (!mode)
    f.CallFormMethod("StartFrmContextFilter", {XbsArg::Text(g.gridName), XbsArg::Text(g.dataSetName), XbsArg::Text(g.field)},
                     {}, "%s%s%s", r);
  else
    f.CallFormMethod("StartFrmContextFilter",
                     {XbsArg::Text(g.gridName), XbsArg::Text(g.dataSetName), XbsArg::Text(g.field), XbsArg::Text(mode)},
                     {}, "%s%s%s%s", r);
}

void RestoreFilter(TfrmUnit& f, const GridContext& g) {
  intptr_t r = 0;
  f.CallFormMethod("RestoreBeforeFilter", {XbsArg::Text(g.idGrid), XbsArg::Int(g.container)}, {}, "%s%p", r);
}

void RunFilter(TfrmUnit& f, const GridContext& g, int32_t tag) {
  intptr_t r = 0;
  const std::string& user = ActiveConfig.UserId;
  switch (tag) {
    case 19:
      f.CallFormMethod("StartFrmFilter",
                       {XbsArg::Text(user), XbsArg::Text(g.idGrid), XbsArg::Int(g.container), XbsArg::Text(g.field)}, {},
                       "%s%s%p%s", r);
      break;
    case 16:
      f.CallFormMethod("StartFrmFilterDef",
                       {XbsArg::Text(user), XbsArg::Text(g.idGrid), XbsArg::Int(g.container), XbsArg::Text({}),
                        XbsArg::Text(g.field)},
                       {}, "%s%s%p%s%s", r);
      break;
    case 17: ContextFilter(f, g, nullptr); break;
    case 103: ContextFilter(f, g, "1"); break;
    case 171: ContextFilter(f, g, "2"); break;
    case 172: ContextFilter(f, g, "3"); break;
    case 173: ContextFilter(f, g, "4"); break;
    case 18: RestoreFilter(f, g); break;
    default: break;
  }
}

// The grid whose filter menu opened last: the items of that menu call the exports, which take no
// arguments.
QPointer<xbGrid>& MenuGrid() {
  static QPointer<xbGrid> grid;
  return grid;
}

}  // namespace

void TfrmUnit::FilterCommand(int32_t tag) {
  if (auto g = ActiveGrid(*this)) RunFilter(*this, *g, tag);
}

void TfrmUnit::GridFilterCommand(xbGrid& grid, int32_t command) { RunFilter(*this, ContextOf(grid), command); }

void AddGridFilterMenuOf(xbGrid& grid) {
  grid.BindGridFilterExports();
  grid.AddGridFilterMenu();
  QMenu* menu = grid.PopupMenu();
  if (!menu || menu->property("zorvFilterMenuWatched").toBool()) return;
  menu->setProperty("zorvFilterMenuWatched", true);
  QObject::connect(menu, &QMenu::aboutToShow, &grid, [g = &grid] { MenuGrid() = g; });
}

void RunGridFilterCommand(int32_t command) {
  // Called from a menu item: nothing may leave towards the event loop.
  try {
    xbGrid* grid = MenuGrid();
    if (!grid) return;
    for (QWidget* w = grid->parentWidget(); w; w = w->parentWidget())
      if (auto* window = dynamic_cast<TGridFilterWindow*>(w)) return window->GridFilterCommand(*grid, command);
  } catch (...) {
    ReportException("RunGridFilterCommand");
  }
}

std::string TfrmUnit::GetUserFilters() {
  try {
    auto g = ActiveGrid(*this);
    if (!g) return {};
    // Made on the object directly: the main window asks even while events are off. The answer is
    // a text, so the objects travel as the session's items themselves.
    return xbsCallText(HBForm, "GetFilters",
                       {XbsArg::Item(xbsObjectItem(HBForm)), XbsArg::Text(ActiveConfig.UserId),
                        XbsArg::Text(g->idGrid), XbsArg::Item(xbsObjectItem(g->container))});
  } catch (...) {
    ReportException("TfrmUnit.GetUserFilters");
    return {};
  }
}

void TfrmUnit::OnUserFilterClick(const std::string& filterKey) {
  try {
    auto g = ActiveGrid(*this);
    if (!g) return;
    xbsCall(HBForm, "StartFrmFilterDef",
            {XbsArg::Int(HBForm), XbsArg::Text(ActiveConfig.UserId), XbsArg::Text(g->idGrid), XbsArg::Int(g->container),
             XbsArg::Text(filterKey), XbsArg::Text(g->field)},
            "%p%s%s%p%s%s");
  } catch (...) {
    ReportException("TfrmUnit.OnUserFilterClick");
  }
}

// ---- choice mode ------------------------------------------------------------------------------

void TfrmUnit::TuneForRefer() {
  try {
    int top = -1, buttonHeight = 0;
    for (ui::Component* c : childComponents()) {
      auto* b = dynamic_cast<xbButton*>(c);
      if (!b || b->y() <= 0 || b->x() <= 0 || b->y() >= height() || b->x() >= width() || b->y() <= top) continue;
      top = b->y();
      buttonHeight = b->height();
    }
    if (top < 0) {
      buttonHeight = 24;
      top = height() - 56;
    }
    auto* select = new QPushButton(Q(W("Выбрать")), this);
    select->setObjectName(QStringLiteral("ReferSelect"));
    select->setGeometry(8, top, 75, buttonHeight);
    auto* cancel = new QPushButton(Q(W("Отменить")), this);
    cancel->setObjectName(QStringLiteral("ReferCancel"));
    cancel->setGeometry(select->x() + select->width() + 8, top, 75, buttonHeight);
    AnchorBottom(select);
    AnchorBottom(cancel);
    QObject::connect(select, &QPushButton::clicked, this, [this] { OnSelectButtonClick(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancelButtonClick(); });
    ReferCaller = PendingReferCaller;
    // The caller lives on its own form: a choice form shown beside it may outlive it.
    if (auto* callerForm = ReferCaller ? dynamic_cast<QObject*>(ReferCaller->owner()) : nullptr)
      QObject::connect(callerForm, &QObject::destroyed, this, [this] { ReferCaller = nullptr; });
  } catch (const std::exception& e) {
    LogError("TfrmUnit.TuneForRefer: " + std::string(e.what()));
  }
}

namespace {

// A choice button: the caller hears its event, then the form closes.
void ReferButtonClick(TfrmUnit& f, ui::EventHandler xbReferCaller::*event, const char* context) {
  if (!f.Shown) return;
  // The caller's script may close this form from inside its event (a modal box up meanwhile).
  TfrmUnit::TCallHold hold(f);
  try {
    if (f.ReferCaller && (f.ReferCaller->*event).assigned()) {
      ui::EventArgs a;
      a.sender = f.ReferCaller;
      ui::fireEvent(f.ReferCaller->*event, a);
    }
    f.Close();
  } catch (const std::exception& e) {
    LogError(std::string(context) + ": " + e.what());
  }
}

}  // namespace

void TfrmUnit::OnSelectButtonClick() {
  ReferButtonClick(*this, &xbReferCaller::OnSelect, "TfrmUnit.OnSelectButtonClick");
}

void TfrmUnit::OnCancelButtonClick() {
  ReferButtonClick(*this, &xbReferCaller::OnCancel, "TfrmUnit.OnCancelButtonClick");
}

// ---- tools ------------------------------------------------------------------------------------

void TfrmUnit::MovePage(bool forward) {
  for (ui::Component* c : components())
    if (auto* pages = dynamic_cast<xbPageControl*>(c)) return pages->MovePage(forward);
}

void TfrmUnit::RunVCurs() {
  auto* edit = dynamic_cast<xbEdit*>(ActiveControl());
  data::Field* field = edit ? edit->Field() : nullptr;
  bool numeric = false;
  if (field) {
    using T = data::FieldType;
    T t = field->DataType();
    numeric = t == T::SmallInt || t == T::Integer || t == T::Float || t == T::Currency || t == T::LargeInt;
  }
  intptr_t answer = 0;
  xbsCallMethod(0, "RunForm",
                {XbsArg::Text("sys\\frmVCurs_bsys"), XbsArg::Bool(true), XbsArg::Text(numeric ? ".T." : ".F."),
                 XbsArg::Byte(0), XbsArg::Bool(true)},
                {}, {}, answer);
  // The rate comes back as a fixed-point number with five decimals.
  int64_t rate = int32_t(answer);
  if (numeric && rate > 0) edit->setText(QString::fromStdString(base::generalText(double(rate) / 100000.0, 15)));
}

bool TfrmUnit::VCursEnabled() const { return base::upper1251(name()) != "XFRMVCURS_BSYS"; }

void PublishFilterMethods(ui::ClassBuilder<TfrmUnit>& b) {
  using Args = ui::EventArgs;
  b.method("OnCallRefer",
           [](TfrmUnit&, Args& a) {
             auto* caller = dynamic_cast<xbReferCaller*>(a.sender);
             if (!caller) return;
             struct Off {
               ~Off() {
                 ReferMode = false;
                 PendingReferCaller = nullptr;
               }
             } off;
             ReferMode = true;
             PendingReferCaller = caller;
             xbsCall(0, "RunForm", {XbsArg::Text(caller->FormName)});
           })
      .method("TuneForRefer", [](TfrmUnit& f, Args&) { f.TuneForRefer(); })
      .method("OnSelectButtonClick", [](TfrmUnit& f, Args&) { f.OnSelectButtonClick(); })
      .method("OnCancelButtonClick", [](TfrmUnit& f, Args&) { f.OnCancelButtonClick(); })
      .method("BindFilterMenuOnGrider", [](TfrmUnit& f, Args&) { f.BindFilterMenuOnGrider(); })
      .method("actRightPageMoveExecute", [](TfrmUnit& f, Args&) { f.MovePage(true); })
      .method("actLeftPageMoveExecute", [](TfrmUnit& f, Args&) { f.MovePage(false); })
      // The platform cannot tell whether PgDn is held at this moment: always the next page.
      .method("actMoveByPageSheetExecute", [](TfrmUnit& f, Args&) { f.MovePage(true); })
      .method("actRunCalculatorExecute",
              [](TfrmUnit& f, Args&) {
                ui::Component* active = f.ActiveControl();
                RunFormHost().RunCalculator(f, active ? active->widget() : nullptr);
              })
      .method("actRunVCursExecute", [](TfrmUnit& f, Args&) { f.RunVCurs(); })
      .method("actRunVCursUpdate", [](TfrmUnit& f, Args& a) {
        if (auto* action = dynamic_cast<TRunAction*>(a.sender)) action->Enabled = f.VCursEnabled();
      });
}

}  // namespace zorv

// The grids' filter menu items reach the window of their own grid through these.
ZORV_FORMS_EXPORT void BuildHBContextFilterMDI() { zorv::RunGridFilterCommand(17); }

ZORV_FORMS_EXPORT void BuildHBContextFilterByCurrValueMDI() { zorv::RunGridFilterCommand(171); }

ZORV_FORMS_EXPORT void RestoreHBFilterMDI() { zorv::RunGridFilterCommand(18); }
