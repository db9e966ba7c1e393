// The published DataSource of the list editors: a form text (or a script by name) gives them a
// data-source component of the same form. This library cannot see the shell's data-source class,
// so the shell's controls install how to reach the data source inside such a component.
#pragma once
#include <functional>
#include <string>

#include "platform/data/dataset.h"
#include "platform/ui/components.h"

namespace zorv {

// The data source a component stands for; null for a component that is none. Unset, no
// component is a data source. Inline, so the shell's controls set it without linking this library.
using ZcoDataSourceResolver = std::function<data::DataSource*(ui::Component&)>;
inline ZcoDataSourceResolver& ZcoDataSourceHook() {
  static ZcoDataSourceResolver hook;
  return hook;
}

// The data source of `component`, or null.
data::DataSource* ZcoDataSourceOf(ui::Component& component);

// The name a data set goes by in messages: its own, else (a form's data set) its component's.
std::string ZcoDataSetName(const data::DataSet& dataSet);

// The component of `control`'s form (its owners, nearest first) that stands for `source`; null
// when none does.
ui::Component* ZcoDataSourceComponent(const ui::Component& control, const data::DataSource* source);

// Publishes "DataSource" of T (GetDataSource() and SetDataSource(data::DataSource*)): a reference
// to a data-source component; any other component is refused with a property error.
template <class T>
void PublishListDataSource(ui::ClassInfo& ci) {
  ui::PropertyInfo p;
  p.name = "DataSource";
  p.kind = ui::PropKind::ComponentRef;
  p.objectClass = &ui::Component::staticClassInfo();
  p.getRef = [](const ui::Persistent& o) -> ui::Component* {
    const T& control = static_cast<const T&>(o);
    return ZcoDataSourceComponent(control, control.GetDataSource());
  };
  p.setRef = [](ui::Persistent& o, ui::Component* c) {
    data::DataSource* source = c ? ZcoDataSourceOf(*c) : nullptr;
    if (c && !source) throw ui::PropertyError(ui::uiText("компонент ") + c->name() + ui::uiText(" не является источником данных"));
    static_cast<T&>(o).SetDataSource(source);
  };
  ci.addProperty(std::move(p));
}

}  // namespace zorv
