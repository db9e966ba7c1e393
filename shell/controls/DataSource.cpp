/*
 * Ties form controls to a script data set through an embedded data::DataSource and passes its data
 * changes on to the script. The constructor hooks the inner source's callback, so a change reaches
 * OnDataChange with this component as sender. The published DataSet property goes through the same
 * getter and setter, with a type check in front.
 */
#include "shell/controls/DataSource.h"

#include "shell/core/NewDataset.h"

namespace zorv {

TDataSource::TDataSource(ui::Component* owner) : ui::Component(owner) {
  Source.OnDataChange = [this](data::DataSource&, data::Field*) {
    if (!OnDataChange.assigned()) return;
    ui::EventArgs a;
    a.sender = this;
    ui::fireEvent(OnDataChange, a);
  };
}

// Detaches while the callback and OnDataChange still exist, as members are destroyed only after
// this body.
TDataSource::~TDataSource() { Source.SetDataSet(nullptr); }

TApolloTable* TDataSource::DataSet() const { return dynamic_cast<TApolloTable*>(Source.GetDataSet()); }

void TDataSource::SetDataSet(data::DataSet* ds) { Source.SetDataSet(ds); }

const ui::ClassInfo& TDataSource::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TDataSource", &ui::Component::staticClassInfo());
    ui::ClassBuilder<TDataSource> b(*ci);
    b.creatable();
    ui::PropertyInfo p;
    p.name = "DataSet";
    p.kind = ui::PropKind::ComponentRef;
    p.objectClass = &TApolloTable::staticClassInfo();
    p.getRef = [](const ui::Persistent& o) -> ui::Component* {
      return static_cast<const TDataSource&>(o).DataSet();
    };
    p.setRef = [](ui::Persistent& o, ui::Component* c) {
      // Null clears the link; a component of another type throws before SetDataSet, so the old
      // link stays.
      auto* ds = dynamic_cast<TApolloTable*>(c);
      if (c && !ds) throw ui::PropertyError(ui::uiText("компонент ") + c->name() + ui::uiText(" не является набором данных"));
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

}  // namespace zorv
