/*
 * Links one script object to the tables that name it as their binder and passes closing,
 * refreshing and unbinding to them as a group. Tables enter and leave the list through the private
 * AddDataset and RemoveDataset, open to TApolloTable as a friend. SetActive(false) and the
 * destructor both go through RaiseToDatasets; the destructor uses mode 2, so that the tables drop
 * their pointer to the dying binder.
 */
#include "shell/core/BObject.h"

#include <algorithm>

#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {

const ui::ClassInfo& TBObject::staticClassInfo() {
  // Built on the first call and kept for the life of the process, so the registration below can
  // ask for it during static initialisation.
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TBObject", &ui::Component::staticClassInfo());
    ui::ClassBuilder<TBObject>(*ci)
        .integer("xbsClassPointer", &TBObject::xbsClassPointer)
        .text("xbsClassName", &TBObject::xbsClassName)
        .boolean("Active", [](const TBObject& b) { return b.Active(); }, [](TBObject& b, bool v) { b.SetActive(v); })
        .text("ControlName", [](const TBObject& b) { return b.ControlName(); }, nullptr)
        .creatable();
    return ci;
  }();
  return *info;
}

namespace {
const bool registeredBObject = [] {
  ui::registerClass(TBObject::staticClassInfo());
  return true;
}();
}  // namespace

TBObject::TBObject(ui::Component* owner) : ui::Component(owner) {}

TBObject::~TBObject() {
  try {
    RaiseToDatasets(2);
    datasets_.clear();
  } catch (const std::exception& e) {
    LogError("TBObject.Destroy: " + std::string(e.what()));
  }
}

void TBObject::SetActive(bool value) {
  if (isLoading() || value == active_) return;
  try {
    std::string name = xbsClassName;
    // For a name of blanks alone the search gives npos, erase empties the string and the next line
    // returns with nothing changed.
    name.erase(0, name.find_first_not_of(' '));
    if (name.find_first_not_of(' ') == std::string::npos) return;
    active_ = value;
    if (!value) {
      RaiseToDatasets(1);
      // Cleared only after the tables are closed, so the object's number is still there while they
      // close.
      xbsClassPointer = 0;
      return;
    }
    if (xbsClassPointer == 0) ShowDialog({dbOk}, dbOk, diExclamation, std::nullopt, "ERROR_2612");
    active_ = xbsClassPointer != 0;
  } catch (const std::exception& e) {
    LogError("TBObject.SetActive: " + std::string(e.what()));
  }
}

void TBObject::RaiseToDatasets(int mode) {
  try {
    // Walks a reversed copy, so a RemoveDataset call made during Close or SetBObject cannot
    // invalidate the iteration.
    for (TApolloTable* ds : std::vector<TApolloTable*>(datasets_.rbegin(), datasets_.rend())) {
      ds->Close();
      if (mode == 2) ds->SetBObject(nullptr);
    }
  } catch (const std::exception& e) {
    LogError("TBObject.RaiseToDatasets: " + std::string(e.what()));
  }
}

void TBObject::Refresh() {
  if (!active_) return;
  try {
    for (TApolloTable* ds : std::vector<TApolloTable*>(datasets_))
      if (ds->Active()) ds->Refresh();
  } catch (const std::exception& e) {
    LogError("TBObject.Refresh: " + std::string(e.what()));
  }
}

void TBObject::AddDataset(TApolloTable* ds) { datasets_.push_back(ds); }

void TBObject::RemoveDataset(TApolloTable* ds) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), ds), datasets_.end());
}

int32_t DsEditType(TBObject* binder) { return binder ? int32_t(xbsCall(binder->xbsClassPointer, "EditType")) : 0; }
int32_t DsEditMode(TBObject* binder) { return binder ? int32_t(xbsCall(binder->xbsClassPointer, "EditMode")) : 0; }

}  // namespace zorv
