#include "shell/controls/zco/zcoDataSource.h"

namespace zorv {

data::DataSource* ZcoDataSourceOf(ui::Component& component) {
  const ZcoDataSourceResolver& resolve = ZcoDataSourceHook();
  return resolve ? resolve(component) : nullptr;
}

ui::Component* ZcoDataSourceComponent(const ui::Component& control, const data::DataSource* source) {
  if (!source) return nullptr;
  for (ui::Component* owner = control.owner(); owner; owner = owner->owner())
    for (ui::Component* c : owner->components())
      if (ZcoDataSourceOf(*c) == source) return c;
  return nullptr;
}

}  // namespace zorv
