// The data source component of forms (TDataSource): a named link from controls to a data set.
#pragma once
#include "platform/data/dataset.h"
#include "platform/ui/components.h"

namespace zorv {

class TApolloTable;

class TDataSource : public ui::Component {
  ZORV_UI_PUBLISHED(TDataSource)
public:
  explicit TDataSource(ui::Component* owner = nullptr);
  ~TDataSource() override;
  data::DataSource Source;
  // The script data set behind it; null once the data set has gone or for another kind of set.
  TApolloTable* DataSet() const;
  void SetDataSet(data::DataSet* ds);
  ui::EventHandler OnDataChange, OnStateChange, OnUpdateData;
};

// Publishes "DataSource" of a data-aware control T (DataSource() and SetDataSource(TDataSource*)).
template <class T>
void PublishDataSource(ui::ClassInfo& ci) {
  ui::PropertyInfo p;
  p.name = "DataSource";
  p.kind = ui::PropKind::ComponentRef;
  p.objectClass = &TDataSource::staticClassInfo();
  p.getRef = [](const ui::Persistent& o) -> ui::Component* { return static_cast<const T&>(o).DataSource(); };
  p.setRef = [](ui::Persistent& o, ui::Component* c) {
    auto* typed = dynamic_cast<TDataSource*>(c);
    if (c && !typed) throw ui::PropertyError("component " + c->name() + " is no data source");
    static_cast<T&>(o).SetDataSource(typed);
  };
  ci.addProperty(std::move(p));
}

}  // namespace zorv
