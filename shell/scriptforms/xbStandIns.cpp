#include "shell/scriptforms/xbStandIns.h"

#include <QHeaderView>
#include <QTabBar>

#include "platform/base/codepage.h"
#include "shell/core/NewDataset.h"

namespace zorv {
namespace {

QString Q(const std::string& text1251) { return QString::fromStdString(base::cp1251ToUtf8(text1251)); }
std::string W(const QString& text) { return base::utf8ToCp1251(text.toStdString()); }

// Left, Top, Width, Height, Visible, Enabled of a component's widget.
template <class T>
void PublishBounds(ui::ClassBuilder<T>& b) {
  auto w = [](const T& t) { return const_cast<T&>(t).widget(); };
  b.integer("Left", [w](const T& t) -> int64_t { return w(t) ? w(t)->x() : 0; },
            [](T& t, int64_t v) { if (auto* q = t.widget()) q->move(int(v), q->y()); })
      .integer("Top", [w](const T& t) -> int64_t { return w(t) ? w(t)->y() : 0; },
               [](T& t, int64_t v) { if (auto* q = t.widget()) q->move(q->x(), int(v)); })
      .integer("Width", [w](const T& t) -> int64_t { return w(t) ? w(t)->width() : 0; },
               [](T& t, int64_t v) { if (auto* q = t.widget()) q->resize(int(v), q->height()); })
      .integer("Height", [w](const T& t) -> int64_t { return w(t) ? w(t)->height() : 0; },
               [](T& t, int64_t v) { if (auto* q = t.widget()) q->resize(q->width(), int(v)); })
      .boolean("Visible", [w](const T& t) { return w(t) && !w(t)->isHidden(); },
               [](T& t, bool v) { if (auto* q = t.widget()) q->setVisible(v); })
      .boolean("Enabled", [w](const T& t) { return w(t) && w(t)->isEnabled(); },
               [](T& t, bool v) { if (auto* q = t.widget()) q->setEnabled(v); })
      .integer("TabOrder", [](const T&) -> int64_t { return 0; }, [](T&, int64_t) {});
}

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
  ui::ClassBuilder<T>(ci).text("Caption", [](const T& c) { return W(c.text()); },
                               [](T& c, std::string v) { c.setText(Q(v)); });
  return ci;
}

bool FireKey(ui::Persistent* sender, const ui::EventHandler& handler, int& vk, int shift) {
  if (!handler.assigned()) return true;
  ui::EventArgs a;
  a.sender = sender;
  a.key = vk;
  a.shift = shift;
  ui::fireEvent(handler, a);
  vk = a.key;
  return vk != 0;
}

void FireMouse(ui::Persistent* sender, const ui::EventHandler& handler, int button, int shift, int x, int y) {
  if (!handler.assigned()) return;
  ui::EventArgs a;
  a.sender = sender;
  a.button = button;
  a.shift = shift;
  a.x = x;
  a.y = y;
  ui::fireEvent(handler, a);
}

}  // namespace

// ---- xbControl --------------------------------------------------------------------------------

const ui::ClassInfo& xbControl::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbControl", &ui::Component::staticClassInfo());
    ui::ClassBuilder<xbControl> b(*ci);
    PublishBounds(b);
    b.event("OnClick", &xbControl::OnClick)
        .event("OnDblClick", &xbControl::OnDblClick)
        .event("OnEnter", &xbControl::OnEnter)
        .event("OnExit", &xbControl::OnExit)
        .event("OnKeyDown", &xbControl::OnKeyDown)
        .event("OnKeyUp", &xbControl::OnKeyUp)
        .event("OnKeyPress", &xbControl::OnKeyPress)
        .event("OnMouseDown", &xbControl::OnMouseDown)
        .event("OnMouseMove", &xbControl::OnMouseMove)
        .event("OnMouseUp", &xbControl::OnMouseUp)
        .event("OnMouseEnter", &xbControl::OnMouseEnter)
        .event("OnMouseLeave", &xbControl::OnMouseLeave)
        .event("OnContextPopup", &xbControl::OnContextPopup);
    return ci;
  }();
  return *info;
}

bool xbControl::KeyDown(int& vk, int shift) { return FireKey(this, OnKeyDown, vk, shift); }
bool xbControl::KeyUp(int& vk, int shift) { return FireKey(this, OnKeyUp, vk, shift); }

void xbControl::KeyPress(const std::string& ch) {
  if (!OnKeyPress.assigned()) return;
  ui::EventArgs a;
  a.sender = this;
  a.text = base::utf8ToCp1251(ch);
  ui::fireEvent(OnKeyPress, a);
}

void xbControl::MouseDown(int button, int shift, int x, int y) { FireMouse(this, OnMouseDown, button, shift, x, y); }
void xbControl::MouseUp(int button, int shift, int x, int y) { FireMouse(this, OnMouseUp, button, shift, x, y); }

void xbControl::Fire(const ui::EventHandler& h) {
  if (!h.assigned()) return;
  ui::EventArgs a;
  a.sender = this;
  ui::fireEvent(h, a);
}

// ---- buttons ----------------------------------------------------------------------------------

xbButton::xbButton(ui::Component* owner) : xbWidget<QPushButton>(owner) {
  QObject::connect(this, &QPushButton::clicked, [this] { Fire(OnClick); });
}

const ui::ClassInfo& xbButton::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &CaptionClass<xbButton>("xbButton", xbControl::staticClassInfo());
    ui::ClassBuilder<xbButton>(*ci).integer("ModalResult", &xbButton::ModalResult);
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& xbPopupButton::staticClassInfo() {
  static ui::ClassInfo* info = &MakeClass<xbPopupButton>("xbPopupButton", xbButton::staticClassInfo());
  return *info;
}

// ---- data source ------------------------------------------------------------------------------

TDataSource::TDataSource(ui::Component* owner) : ui::Component(owner) {
  Source.OnDataChange = [this](data::DataSource&, data::Field*) {
    if (!OnDataChange.assigned()) return;
    ui::EventArgs a;
    a.sender = this;
    ui::fireEvent(OnDataChange, a);
  };
}

TDataSource::~TDataSource() { Source.SetDataSet(nullptr); }

void TDataSource::SetDataSet(TApolloTable* ds) {
  dataSet_ = ds;
  Source.SetDataSet(ds);
}

const ui::ClassInfo& TDataSource::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &MakeClass<TDataSource>("TDataSource", ui::Component::staticClassInfo());
    ui::ClassBuilder<TDataSource> b(*ci);
    ui::PropertyInfo p;
    p.name = "DataSet";
    p.kind = ui::PropKind::ComponentRef;
    p.objectClass = &TApolloTable::staticClassInfo();
    p.getRef = [](const ui::Persistent& o) -> ui::Component* {
      return static_cast<const TDataSource&>(o).DataSet();
    };
    p.setRef = [](ui::Persistent& o, ui::Component* c) {
      auto* ds = dynamic_cast<TApolloTable*>(c);
      if (c && !ds) throw ui::PropertyError("component " + c->name() + " is no data set");
      static_cast<TDataSource&>(o).SetDataSet(ds);
    };
    ci->addProperty(std::move(p));
    b.event("OnDataChange", &TDataSource::OnDataChange)
        .event("OnStateChange", &TDataSource::OnStateChange)
        .event("OnUpdateData", &TDataSource::OnUpdateData);
    return ci;
  }();
  return *info;
}

// ---- edit -------------------------------------------------------------------------------------

xbEdit::xbEdit(ui::Component* owner) : xbWidget<QLineEdit>(owner) {
  QObject::connect(this, &QLineEdit::textChanged, [this] { Fire(OnChange); });
}

data::Field* xbEdit::Field() const {
  if (!DataSource || !DataSource->DataSet() || DataField.empty()) return nullptr;
  return DataSource->DataSet()->FindField(DataField);
}

void xbEdit::DoExit() {
  ++exits;
  setModified(false);
  Fire(OnExit);
}

const ui::ClassInfo& xbEdit::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &MakeClass<xbEdit>("xbEdit", xbControl::staticClassInfo());
    ui::ClassBuilder<xbEdit>(*ci)
        .reference("DataSource", &xbEdit::DataSource)
        .text("DataField", &xbEdit::DataField)
        .text("Text", [](const xbEdit& e) { return W(e.text()); }, [](xbEdit& e, std::string v) { e.setText(Q(v)); })
        .event("OnChange", &xbEdit::OnChange);
    return ci;
  }();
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

const ui::ClassInfo& xbPanel::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &MakeClass<xbPanel>("xbPanel", xbControl::staticClassInfo());
    ui::ClassBuilder<xbPanel>(*ci).text("Caption", &xbPanel::Caption);
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& xbLabel::staticClassInfo() {
  static ui::ClassInfo* info = &CaptionClass<xbLabel>("xbLabel", xbControl::staticClassInfo());
  return *info;
}

const ui::ClassInfo& xbCheckBox::staticClassInfo() {
  static ui::ClassInfo* info = &CaptionClass<xbCheckBox>("xbCheckBox", xbControl::staticClassInfo());
  return *info;
}

const ui::ClassInfo& xbRadioButton::staticClassInfo() {
  static ui::ClassInfo* info = &MakeClass<xbRadioButton>("xbRadioButton", xbControl::staticClassInfo());
  return *info;
}

void xbPageControl::MovePage(bool forward) {
  int n = count();
  if (n <= 1) return;
  for (int step = 1; step < n; ++step) {
    int i = ((currentIndex() + (forward ? step : -step)) % n + n) % n;
    if (isTabVisible(i)) return setCurrentIndex(i);
  }
}

const ui::ClassInfo& xbPageControl::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &MakeClass<xbPageControl>("xbPageControl", xbControl::staticClassInfo());
    ui::ClassBuilder<xbPageControl>(*ci).event("OnChange", &xbPageControl::OnChange);
    return ci;
  }();
  return *info;
}

void xbTabSheet::setParentComponent(ui::Component* parent) {
  ui::Component::setParentComponent(parent);
  if (auto* pages = dynamic_cast<xbPageControl*>(parent)) pages->addTab(this, Q(Caption));
}

const ui::ClassInfo& xbTabSheet::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &MakeClass<xbTabSheet>("xbTabSheet", xbControl::staticClassInfo());
    ui::ClassBuilder<xbTabSheet>(*ci)
        .text("Caption", [](const xbTabSheet& t) { return t.Caption; },
              [](xbTabSheet& t, std::string v) {
                t.Caption = std::move(v);
                if (auto* pages = dynamic_cast<xbPageControl*>(t.parentComponent()))
                  pages->setTabText(pages->indexOf(&t), Q(t.Caption));
              })
        .boolean("TabVisible", [](const xbTabSheet& t) { return t.TabVisible; },
                 [](xbTabSheet& t, bool v) {
                   t.TabVisible = v;
                   if (auto* pages = dynamic_cast<xbPageControl*>(t.parentComponent()))
                     pages->setTabVisible(pages->indexOf(&t), v);
                 });
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& xbLabelEditButton::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = &MakeClass<xbLabelEditButton>("xbLabelEditButton", xbControl::staticClassInfo());
    ui::ClassBuilder<xbLabelEditButton>(*ci)
        .event("BeforeButtonClick", &xbLabelEditButton::BeforeButtonClick)
        .event("Activate", &xbLabelEditButton::Activate)
        .event("OnBeforeExit", &xbLabelEditButton::OnBeforeExit)
        .event("OnChange", &xbLabelEditButton::OnChange);
    return ci;
  }();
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
    for (const ui::ClassInfo* c :
         {&xbButton::staticClassInfo(), &xbPopupButton::staticClassInfo(), &TDataSource::staticClassInfo(),
          &xbEdit::staticClassInfo(), &xbGrid::staticClassInfo(), &xbPanel::staticClassInfo(),
          &xbLabel::staticClassInfo(), &xbCheckBox::staticClassInfo(), &xbRadioButton::staticClassInfo(),
          &xbPageControl::staticClassInfo(), &xbTabSheet::staticClassInfo(),
          &xbLabelEditButton::staticClassInfo(), &xbReferCaller::staticClassInfo()})
      if (!ui::findClass(c->name())) ui::registerClass(*c);
    return true;
  }();
  (void)done;
}

}  // namespace zorv
