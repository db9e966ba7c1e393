// The binder: the component that stands on a form for one script object whose datasets it groups.
// The datasets name it in their BObject property; it switches them off together, refreshes them
// together, and tells them that their script object has its own edit protocol (EditType,
// EditMode, Save, Cancel) instead of record locks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/components.h"

namespace zorv {

class TApolloTable;

class TBObject : public ui::Component {
  ZORV_UI_PUBLISHED(TBObject)
public:
  explicit TBObject(ui::Component* owner = nullptr);
  ~TBObject() override;

  int32_t xbsClassPointer = 0;  // the script object's number; 0 = none
  std::string xbsClassName;     // a binder without one is never switched on or off
  bool Active() const { return active_; }
  // Switching on needs the object: without one "ERROR_2612" is shown and the binder stays off.
  // Switching off deactivates every dataset (last to first) and forgets the object.
  void SetActive(bool value);
  std::string ControlName() const { return name(); }

  // Mode 1: deactivate every dataset, last to first; mode 2: also unbind each from this binder.
  void RaiseToDatasets(int mode);
  // Refreshes the active datasets, first to last, while the binder is on.
  void Refresh();
  const std::vector<TApolloTable*>& Datasets() const { return datasets_; }

private:
  friend class TApolloTable;
  void AddDataset(TApolloTable* ds);
  void RemoveDataset(TApolloTable* ds);
  bool active_ = false;
  std::vector<TApolloTable*> datasets_;
};

// The binder's script object's EditType and EditMode.
int32_t DsEditType(TBObject* binder);
int32_t DsEditMode(TBObject* binder);

}  // namespace zorv
