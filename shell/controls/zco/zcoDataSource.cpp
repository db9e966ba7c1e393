/*
 * Ties list controls to data sources: the resolver hook tells what a component stands for, and a
 * walk up the owners finds the component for a source.
 */
#include "shell/controls/zco/zcoDataSource.h"

namespace zorv {

data::DataSource* ZcoDataSourceOf(ui::Component& component) {
  const ZcoDataSourceResolver& resolve = ZcoDataSourceHook();
  return resolve ? resolve(component) : nullptr;
}

std::string ZcoDataSetName(const data::DataSet& dataSet) {
  if (!dataSet.Name.empty()) return dataSet.Name;
  const auto* component = dynamic_cast<const ui::Component*>(&dataSet);
  return component ? component->name() : std::string();
}

ui::Component* ZcoDataSourceComponent(const ui::Component& control, const data::DataSource* source) {
  if (!source) return nullptr;
  // Sources are matched by pointer; with no hook installed nothing matches.
  for (ui::Component* owner = control.owner(); owner; owner = owner->owner())
    for (ui::Component* c : owner->components())
      if (ZcoDataSourceOf(*c) == source) return c;
  return nullptr;
}

}  // namespace zorv
