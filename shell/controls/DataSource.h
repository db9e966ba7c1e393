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

// Publishes a data source reference of T under `name`, read and written through T's members.
template <class T>
void PublishDataSourceRef(ui::ClassInfo& ci, std::string name, TDataSource* (T::*get)() const,
                          void (T::*set)(TDataSource*)) {
  ui::PropertyInfo p;
  p.name = std::move(name);
  p.kind = ui::PropKind::ComponentRef;
  p.objectClass = &TDataSource::staticClassInfo();
  p.getRef = [get](const ui::Persistent& o) -> ui::Component* { return (static_cast<const T&>(o).*get)(); };
  p.setRef = [set](ui::Persistent& o, ui::Component* c) {
    auto* typed = dynamic_cast<TDataSource*>(c);
    if (c && !typed) throw ui::PropertyError(ui::uiText("компонент ") + c->name() + ui::uiText(" не является источником данных"));
    (static_cast<T&>(o).*set)(typed);
  };
  ci.addProperty(std::move(p));
}

// Publishes "DataSource" of a data-aware control T (DataSource() and SetDataSource(TDataSource*)).
template <class T>
void PublishDataSource(ui::ClassInfo& ci) {
  PublishDataSourceRef<T>(ci, "DataSource", &T::DataSource, &T::SetDataSource);
}

}  // namespace zorv
