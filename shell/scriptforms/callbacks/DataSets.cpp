// The data sets of script forms: binding to a data source, closing, field properties and values,
// navigation, refresh. Every call reaches its data set on the UI thread; a dead or foreign id
// answers the "nothing" value.
#include <QWidget>
#include <algorithm>

#include "platform/base/numbers.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/ui/components.h"
#include "platform/ui/numbers.h"
#include "shell/core/BObject.h"
#include "shell/core/NewDataset.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/Conventions.h"
#include "shell/scriptforms/callbacks/FieldProperties.h"

using namespace zorv;
using namespace zorv::hostcb;

namespace {

// Runs `fn` with the live data set of the id on the UI thread; `fallback` otherwise.
template <class R, class F>
R WithDataSet(ObjectId id, R fallback, F&& fn) {
  return OnUiThreadFor<R>(
      [&]() -> R {
        auto* ds = FindAs<TApolloTable>(id);
        return ds ? R(fn(ds)) : fallback;
      },
      fallback);
}

int32_t Logical(bool v) { return v ? -1 : 0; }

// Any data set on a form (a script data set or another kind).
template <class R, class F>
R WithAnyDataSet(ObjectId id, R fallback, F&& fn) {
  return OnUiThreadFor<R>(
      [&]() -> R {
        auto* ds = dynamic_cast<data::DataSet*>(FindComponent(id));
        return ds ? R(fn(ds)) : fallback;
      },
      fallback);
}

data::Field* FieldAt(data::DataSet* ds, int32_t index) {
  return index >= 0 && index < ds->FieldCount() ? &ds->Fields(index) : nullptr;
}

void Refresh(ui::Component* c) {
  if (auto* ds = dynamic_cast<TApolloTable*>(c)) {
    if (ds->Active()) ds->Refresh();
  } else if (auto* binder = dynamic_cast<TBObject*>(c)) {
    binder->Refresh();
  } else if (QWidget* w = c ? c->widget() : nullptr) {
    w->update();
  }
}

// A number as the script writes it: "12,5" and "12.5" alike; anything else is refused.
double Number(const std::string& value) {
  std::string text(ui::trimBlanks(value));
  std::replace(text.begin(), text.end(), ',', '.');
  auto n = base::parseNumber(text);
  if (!n) throw data::DataError(W("значение \"") + value + W("\" не является числом"));
  return *n;
}

void StoreValue(data::Field& field, const std::string& value) {
  switch (field.DataType()) {
    case data::FieldType::String:
    case data::FieldType::FixedChar:
      field.SetAsString(value);
      break;
    case data::FieldType::SmallInt:
    case data::FieldType::Integer: {
      field.SetAsInteger(int64_t(Number(value)));
      break;
    }
    case data::FieldType::Float: {
      field.SetAsFloat(Number(value));
      break;
    }
    default:
      break;
  }
}

}  // namespace

ZORV_HOST_EXPORT void DSetDataset(ObjectId dataSet, ObjectId dataSource) {
  OnUiThread([&] {
    auto* ds = FindAs<TZorvDataset>(dataSet);
    ui::Component* source = FindComponent(dataSource);
    if (!ds || !source) return;
    const ui::PropertyInfo* p = source->classInfo().findProperty("DataSet");
    if (p && p->kind == ui::PropKind::ComponentRef && p->setRef) p->setRef(*source, ds);
  });
}

ZORV_HOST_EXPORT void DCloseAllDatasets(ObjectId form) {
  OnUiThread([&] {
    ui::Component* f = FindComponent(form);
    if (!f) return;
    for (ui::Component* c : std::vector<ui::Component*>(f->components())) {
      if (auto* ds = dynamic_cast<TZorvDataset*>(c)) ds->Close();
      else if (auto* binder = dynamic_cast<TBObject*>(c)) binder->SetActive(false);
    }
  });
}

ZORV_HOST_EXPORT int32_t DGetFieldIntProperty(ObjectId dataSet, const char* fieldName, const char* property) {
  return Logged("DGetFieldIntProperty: ", [&] {
    return WithAnyDataSet<int32_t>(dataSet, 0, [&](data::DataSet* ds) -> int32_t {
      data::Field* f = ds->FindField(In(fieldName));
      return f ? int32_t(GetFieldInt(*f, In(property))) : 0;
    });
  }, 0);
}

ZORV_HOST_EXPORT char* DGetFieldStrProperty(ObjectId dataSet, int32_t fieldIndex, const char* property) {
  return Logged("DGetFieldStrProperty: ", [&] {
    std::string text = WithAnyDataSet<std::string>(dataSet, std::string(), [&](data::DataSet* ds) {
      data::Field* f = FieldAt(ds, fieldIndex);
      return f ? GetFieldText(*f, In(property)) : std::string();
    });
    return StrToShellMemory(text);
  }, static_cast<char*>(nullptr));
}

ZORV_HOST_EXPORT int32_t DSetFieldStrProperty(ObjectId dataSet, int32_t fieldIndex, const char* property,
                                              const char* value) {
  Logged("DSetFieldStrProperty: ", [&] {
    return WithAnyDataSet<int32_t>(dataSet, 0, [&](data::DataSet* ds) {
      if (data::Field* f = FieldAt(ds, fieldIndex)) SetFieldText(*f, In(property), In(value));
      return 1;
    });
  }, 0);
  return 1;
}

ZORV_HOST_EXPORT void DSetFieldValue(ObjectId dataSet, const char* fieldName, const char* value) {
  OnUiThread([&] {
    auto* ds = dynamic_cast<data::DataSet*>(FindComponent(dataSet));
    if (!ds) return;
    bool started = false;
    try {
      data::Field& field = ds->FieldByName(In(fieldName));
      if (ds->State() == data::DataSetState::Browse && ds->CanModify()) {
        if (ds->IsEmpty()) ds->Append();
        else ds->Edit();
        started = true;
      }
      StoreValue(field, In(value));
    } catch (const std::exception& e) {
      // The edit this call began is not left open with a half-stored value.
      if (started) {
        try {
          ds->Cancel();
        } catch (...) {
        }
      }
      LogError("DSetFieldValue: " + std::string(e.what()));
    }
  });
}

ZORV_HOST_EXPORT int32_t DDSSeek(ObjectId dataSet, VMItem* a, VMItem* b, VMItem* c) {
  return Logged("DDSSeek: ", [&] {
    return WithDataSet<int32_t>(dataSet, 0, [&](TApolloTable* ds) { return Logical(DsSeek(ds, a, b, c)); });
  }, 0);
}

ZORV_HOST_EXPORT void DDatasetScope(ObjectId dataSet, VMItem* a, VMItem* b, VMItem* c) {
  Logged("DDatasetScope: ", [&] {
    return WithDataSet<int>(dataSet, 0, [&](TApolloTable* ds) {
      DsScope(ds, a, b, c);
      return 0;
    });
  }, 0);
}

#define ZORV_NAVIGATION(name, body)                                                        \
  ZORV_HOST_EXPORT int32_t name(ObjectId dataSet) {                                          \
    return Logged(#name ": ", [&] {                                                          \
      return WithDataSet<int32_t>(dataSet, 0, [&](TApolloTable* ds) -> int32_t { body; }); \
    }, 0);                                                                                   \
  }

ZORV_NAVIGATION(DRecNo, return DsRecNo(ds))
ZORV_NAVIGATION(DRecCount, return DsRecCount(ds))
ZORV_NAVIGATION(DEof, return Logical(DsEOF(ds)))
ZORV_NAVIGATION(DBof, return Logical(DsBOF(ds)))
ZORV_NAVIGATION(DGoTop, return DsGoTop(ds))
ZORV_NAVIGATION(DGoBottom, return DsGoBottom(ds))
ZORV_NAVIGATION(DReCall, return Logical(DsReCall(ds)))
#undef ZORV_NAVIGATION

ZORV_HOST_EXPORT int32_t DSkip(ObjectId dataSet, int32_t count) {
  return Logged("DSkip: ", [&] {
    return WithDataSet<int32_t>(dataSet, 0, [&](TApolloTable* ds) { return DsSkip(ds, count); });
  }, 0);
}
ZORV_HOST_EXPORT int32_t DGoTo(ObjectId dataSet, int32_t recNo) {
  return Logged("DGoTo: ", [&] {
    return WithDataSet<int32_t>(dataSet, 0, [&](TApolloTable* ds) { return DsGoTo(ds, recNo); });
  }, 0);
}
ZORV_HOST_EXPORT int32_t DGoPosition(ObjectId dataSet, double position) {
  return Logged("DGoPosition: ", [&] {
    return WithDataSet<int32_t>(dataSet, 0, [&](TApolloTable* ds) { return DsGoPosition(ds, position); });
  }, 0);
}
ZORV_HOST_EXPORT void DAppend(ObjectId dataSet) {
  Logged("DAppend: ", [&] {
    return WithDataSet<int>(dataSet, 0, [&](TApolloTable* ds) {
      DsAppend(ds);
      return 0;
    });
  }, 0);
}
ZORV_HOST_EXPORT int32_t Dx_isMark(ObjectId dataSet, int32_t flag) {
  return Logged("Dx_isMark: ", [&] {
    return WithDataSet<int32_t>(dataSet, 0, [&](TApolloTable* ds) { return Logical(DsIsMark(ds, flag != 0)); });
  }, 0);
}
ZORV_HOST_EXPORT int32_t DMarkAll(ObjectId dataSet, int32_t flag) {
  return Logged("DMarkAll: ", [&] {
    return WithDataSet<int32_t>(dataSet, 0, [&](TApolloTable* ds) { return Logical(DsMarkAll(ds, flag != 0)); });
  }, 0);
}
ZORV_HOST_EXPORT int32_t DLocate(ObjectId dataSet, const char* expression) {
  return Logged("DLocate: ", [&] {
    return WithDataSet<int32_t>(dataSet, 0,
                                [&](TApolloTable* ds) { return Logical(DsLocate(ds, In(expression))); });
  }, 0);
}
ZORV_HOST_EXPORT int32_t DFilter(ObjectId dataSet, const char* expression) {
  return Logged("DFilter: ", [&] {
    return WithDataSet<int32_t>(dataSet, 0,
                                [&](TApolloTable* ds) { return Logical(DsFilter(ds, In(expression))); });
  }, 0);
}
ZORV_HOST_EXPORT int32_t DMySetFilter(ObjectId dataSet, const char* expression, int32_t f1, int32_t f2, int32_t f3,
                                      int32_t f4, int32_t f5) {
  return Logged("DMySetFilter: ", [&] {
    return WithDataSet<int32_t>(dataSet, 0, [&](TApolloTable* ds) {
      return Logical(DsMySetFilter(ds, In(expression), f1 != 0, f2 != 0, f3 != 0, f4 != 0, f5 != 0));
    });
  }, 0);
}
ZORV_HOST_EXPORT int32_t DMyCloseFilter(ObjectId dataSet, int32_t f1, int32_t f2) {
  return Logged("DMyCloseFilter: ", [&] {
    return WithDataSet<int32_t>(dataSet, 0,
                                [&](TApolloTable* ds) { return Logical(DsMyCloseFilter(ds, f1 != 0, f2 != 0)); });
  }, 0);
}

ZORV_HOST_EXPORT void dcallrefresh(ObjectId component) {
  OnUiThread([&] {
    try {
      Refresh(FindComponent(component));
    } catch (const data::AbortError&) {
    } catch (const std::exception& e) {
      LogError("DCALLREFRESH: " + std::string(e.what()));
    }
  });
}
ZORV_HOST_EXPORT void ddatasetrefresh(ObjectId component) { dcallrefresh(component); }

ZORV_HOST_EXPORT void dDatasetUC(ObjectId dataSet) {
  OnUiThread([&] {
    try {
      auto* ds = FindAs<TZorvDataset>(dataSet);
      if (ds && ds->Active()) ds->RefreshAtCursor();
    } catch (const data::AbortError&) {
    } catch (const std::exception& e) {
      LogError("dDatasetUC: " + std::string(e.what()));
    }
  });
}

ZORV_DS_FUNC_CHECK(DSetDataset);
ZORV_DS_FUNC_CHECK(DCloseAllDatasets);
ZORV_DS_FUNC_CHECK(DGetFieldIntProperty);
ZORV_DS_FUNC_CHECK(DGetFieldStrProperty);
ZORV_DS_FUNC_CHECK(DSetFieldStrProperty);
ZORV_DS_FUNC_CHECK(DSetFieldValue);
ZORV_DS_FUNC_CHECK(DDSSeek);
ZORV_DS_FUNC_CHECK(DDatasetScope);
ZORV_DS_FUNC_CHECK(DRecNo);
ZORV_DS_FUNC_CHECK(DRecCount);
ZORV_DS_FUNC_CHECK(DEof);
ZORV_DS_FUNC_CHECK(DBof);
ZORV_DS_FUNC_CHECK(DGoTop);
ZORV_DS_FUNC_CHECK(DGoBottom);
ZORV_DS_FUNC_CHECK(DSkip);
ZORV_DS_FUNC_CHECK(DGoTo);
ZORV_DS_FUNC_CHECK(DGoPosition);
ZORV_DS_FUNC_CHECK(DReCall);
ZORV_DS_FUNC_CHECK(DAppend);
ZORV_DS_FUNC_CHECK(Dx_isMark);
ZORV_DS_FUNC_CHECK(DMarkAll);
ZORV_DS_FUNC_CHECK(DLocate);
ZORV_DS_FUNC_CHECK(DFilter);
ZORV_DS_FUNC_CHECK(DMySetFilter);
ZORV_DS_FUNC_CHECK(DMyCloseFilter);
ZORV_DS_FUNC_CHECK(dcallrefresh);
ZORV_DS_FUNC_CHECK(ddatasetrefresh);
ZORV_DS_FUNC_CHECK(dDatasetUC);
