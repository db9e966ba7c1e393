#include "shell/scriptforms/xbStandIns.h"

#include <QHeaderView>
#include <QTabBar>

#include "platform/base/codepage.h"
#include "shell/controls/Registration.h"
#include "shell/core/NewDataset.h"

namespace zorv {
namespace {

template <class T>
ui::ClassInfo& MakeClass(const char* name, const ui::ClassInfo& parent) {
  auto* ci = new ui::ClassInfo(name, &parent);
  ui::ClassBuilder<T>(*ci).creatable();
  return *ci;
}

// A control class whose Caption is its widget's text.
template <class T>
ui::ClassInfo& CaptionClass(const char* name, const ui::ClassInfo& parent) {
  ui::ClassInfo& ci = MakeClass<T>(name, parent);
  ui::ClassBuilder<T>(ci).text("Caption", [](const T& c) { return TextOf(c.text()); },
                               [](T& c, std::string v) { c.setText(QtText(v)); });
  return ci;
}

}  // namespace

// ---- buttons ----------------------------------------------------------------------------------

const ui::ClassInfo& xbPopupButton::staticClassInfo() {
  static ui::ClassInfo* info = &MakeClass<xbPopupButton>("xbPopupButton", xbButton::staticClassInfo());
  return *info;
}

// ---- grid -------------------------------------------------------------------------------------

const ui::ClassInfo& xbGridColumn::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbGridColumn", nullptr);
    ui::ClassBuilder<xbGridColumn>(*ci).item().text("FieldName", &xbGridColumn::FieldName).text("Title", &xbGridColumn::Title);
    return ci;
  }();
  return *info;
}

xbGrid::xbGrid(ui::Component* owner) : xbWidget<QTableView>(owner), Columns(xbGridColumn::staticClassInfo()) {
  QObject::connect(this, &QTableView::clicked, [this](const QModelIndex& index) {
    SelectedIndex = index.column();
    if (!OnCellClick.assigned() || index.column() >= Columns.count()) return;
    ui::EventArgs a;
    a.sender = this;
    a.item = &Columns.item(index.column());
    ui::fireEvent(OnCellClick, a);
  });
}

xbGrid::~xbGrid() {
  setModel(nullptr);
  model_.reset();
}

void xbGrid::SetDataSource(TDataSource* ds) {
  DataSource = ds;
  setModel(nullptr);
  model_.reset();
  if (ds) {
    model_ = std::make_unique<data::DataSetModel>(&ds->Source);
    setModel(model_.get());
  }
}

TApolloTable* xbGrid::DataSet() const { return DataSource ? DataSource->DataSet() : nullptr; }

std::string xbGrid::SelectedFieldName() const {
  if (SelectedIndex >= 0 && SelectedIndex < Columns.count())
    return static_cast<xbGridColumn&>(Columns.item(SelectedIndex)).FieldName;
  if (TApolloTable* ds = DataSet(); ds && SelectedIndex >= 0 && SelectedIndex < ds->FieldCount())
    return ds->Fields(SelectedIndex).FieldName();
  return {};
}

void xbGrid::BindGridFilterExports() { filterExportsBound = true; }
void xbGrid::AddGridFilterMenu() { ++filterMenus; }
void xbGrid::ShowSort() { ++sortDialogs; }
void xbGrid::GridFind(int, int32_t) { ++searches; }

const ui::ClassInfo& xbGrid::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &MakeClass<xbGrid>("xbGrid", xbControl::staticClassInfo());
    ui::ClassBuilder<xbGrid> b(*ci);
    ui::PropertyInfo p;
    p.name = "DataSource";
    p.kind = ui::PropKind::ComponentRef;
    p.objectClass = &TDataSource::staticClassInfo();
    p.getRef = [](const ui::Persistent& o) -> ui::Component* { return static_cast<const xbGrid&>(o).DataSource; };
    p.setRef = [](ui::Persistent& o, ui::Component* c) {
      auto* ds = dynamic_cast<TDataSource*>(c);
      if (c && !ds) throw ui::PropertyError("component " + c->name() + " is no data source");
      static_cast<xbGrid&>(o).SetDataSource(ds);
    };
    ci->addProperty(std::move(p));
    b.collection("Columns", &xbGrid::Columns, xbGridColumn::staticClassInfo())
        .boolean("ReadOnly", &xbGrid::ReadOnly)
        .boolean("Flat", &xbGrid::Flat)
        .boolean("Ctl3D", &xbGrid::Ctl3D)
        .boolean("ParentCtl3D", &xbGrid::ParentCtl3D)
        .set("Options", {"dgEditing", "dgAlwaysShowSelection", "dgIndicator", "dgConfirmDelete"}, &xbGrid::Options)
        .set("OptionsEh", {"dghFixed3D", "dghEnterAsTab", "dghIncSearch", "dghPreferIncSearch"}, &xbGrid::OptionsEh)
        .set("AllowedOperations", {"alopInsertEh", "alopUpdateEh", "alopDeleteEh", "alopAppendEh"},
             &xbGrid::AllowedOperations)
        .text("IdGrid", &xbGrid::IdGrid)
        .integer("SelectedIndex", &xbGrid::SelectedIndex)
        .event("OnCellClick", &xbGrid::OnCellClick)
        .event("OnTitleClick", &xbGrid::OnTitleClick)
        .event("OnDrawColumnCell", &xbGrid::OnDrawColumnCell)
        .event("OnColEnter", &xbGrid::OnColEnter)
        .event("OnColExit", &xbGrid::OnColExit)
        .event("OnColumnMoved", &xbGrid::OnColumnMoved);
    return ci;
  }();
  return *info;
}

// ---- the rest ---------------------------------------------------------------------------------

const ui::ClassInfo& xbLabel::staticClassInfo() {
  static ui::ClassInfo* info = &CaptionClass<xbLabel>("xbLabel", xbControl::staticClassInfo());
  return *info;
}

const ui::ClassInfo& xbReferCaller::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &MakeClass<xbReferCaller>("xbReferCaller", ui::Component::staticClassInfo());
    ui::ClassBuilder<xbReferCaller>(*ci)
        .text("FormName", &xbReferCaller::FormName)
        .event("OnSelect", &xbReferCaller::OnSelect)
        .event("OnCancel", &xbReferCaller::OnCancel)
        .event("OnCallRefer", &xbReferCaller::OnCallRefer);
    return ci;
  }();
  return *info;
}

void RegisterStandInControls() {
  static const bool done = [] {
    RegisterClasses();
    for (const ui::ClassInfo* c :
         {&xbPopupButton::staticClassInfo(), &xbGrid::staticClassInfo(),
          &xbLabel::staticClassInfo(), &xbReferCaller::staticClassInfo()})
      if (!ui::findClass(c->name())) ui::registerClass(*c);
    return true;
  }();
  (void)done;
}

}  // namespace zorv
