// Forms built from form text, their components linked to script objects, properties of
// components and grid columns by name, combo boxes, menus, focus and hot keys. Everything runs on
// the UI thread; an id that names no live object answers the "nothing" value.
#include "shell/scriptforms/callbacks/Forms.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/data/dataset.h"
#include "platform/ui/components.h"
#include "platform/ui/keys.h"
#include "platform/ui/numbers.h"
#include "shell/controls/ScriptLinked.h"
#include "shell/core/BObject.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Form.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/callbacks/Conventions.h"

namespace zorv::hostcb {
namespace {

std::vector<QPointer<QWidget>> modalForms;  // UI thread

void PurgeModalForms() {
  std::erase_if(modalForms, [](const QPointer<QWidget>& w) { return w.isNull(); });
}

}  // namespace

std::vector<QWidget*> ModalForms() {
  PurgeModalForms();
  std::vector<QWidget*> out;
  for (auto& w : modalForms) out.push_back(w.data());
  return out;
}

void ClearModalForms() { modalForms.clear(); }

std::string LabelEditDisplayFormat(const std::string& format) {
  std::string out = format;
  for (char& c : out)
    if (c == '#') c = '0';
  if (out.size() < 17) out.insert(0, 17 - out.size(), '#');
  return out;
}

bool IsClass(const ui::Component* c, const char* className) {
  if (!c) return false;
  std::string wanted = base::upper1251(className);
  for (const ui::ClassInfo* info = &c->classInfo(); info; info = info->parent())
    if (base::upper1251(info->name()) == wanted) return true;
  return false;
}

void MenuItemClicked(ui::Component* item) {
  try {
    if (!item) return;
    for (ui::Component* c = item->owner(); c; c = c->owner()) {
      if (!IsClass(c, "xbPopupMenu")) continue;
      int32_t object = int32_t(ui::getPropertyOrdinal(*c, "ScriptObject"));
      xbsCall(object, "Exec", {XbsArg::Int(int32_t(item->tag()))});
      return;
    }
  } catch (const std::exception& e) {
    LogError("UserMenusClick: " + std::string(e.what()));
  }
}

}  // namespace zorv::hostcb

using namespace zorv;
using namespace zorv::hostcb;

namespace {

std::string UpperArg(const char* s) { return base::upper1251(ui::trimBlanks(In(s))); }

bool Publishes(ui::Component& c, const std::string& name) {
  try {
    ui::resolveProperty(c, name);
    return true;
  } catch (const ui::PropertyError&) {
    return false;
  }
}

std::string ContextOf(const char* prefix, ui::Component* c, const char* property) {
  std::string s = prefix;
  if (c) s += c->name() + ":" + c->className() + ":";
  return s + UpperArg(property) + "]";
}

ScriptForm* ScriptFormOf(QWidget* w) { return w ? CallbackServices().AsScriptForm(w) : nullptr; }

template <class R, class F>
R OnUi(R fallback, F&& fn) {
  return OnUiThreadFor<R>(std::forward<F>(fn), fallback);
}

void FocusNext(QWidget* from, bool forward) {
  QWidget* w = from;
  for (int guard = 0; guard < 1000; ++guard) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == from) return;
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() && from->window() == w->window()) {
      w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

// The collection item of a grid's column; null outside the columns.
ui::Persistent* Column(ui::Component& grid, int32_t index) {
  ui::PropertyRef ref = ui::resolveProperty(grid, "Columns");
  auto* columns = ref.property->object ? dynamic_cast<ui::Collection*>(ref.property->object(*ref.object)) : nullptr;
  if (!columns) return nullptr;
  if (index == -1) {
    index = Publishes(grid, "SelectedIndex") ? int32_t(ui::getPropertyOrdinal(grid, "SelectedIndex")) : 0;
  }
  if (index < 0 || index >= columns->count()) return nullptr;
  return &columns->item(index);
}

data::DataSet* GridDataSet(ui::Component& grid) {
  if (!Publishes(grid, "DataSource")) return nullptr;
  ui::PropertyRef ref = ui::resolveProperty(grid, "DataSource");
  ui::Component* source = ref.property->getRef ? ref.property->getRef(*ref.object) : nullptr;
  if (!source || !Publishes(*source, "DataSet")) return nullptr;
  ui::PropertyRef ds = ui::resolveProperty(*source, "DataSet");
  return dynamic_cast<data::DataSet*>(ds.property->getRef ? ds.property->getRef(*ds.object) : nullptr);
}

std::string FieldTypeLetter(data::FieldType t) {
  using data::FieldType;
  switch (t) {
    case FieldType::String:
    case FieldType::FixedChar: return "C";
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Currency: return "N";
    case FieldType::Boolean: return "L";
    case FieldType::Date:
    case FieldType::DateTime: return "D";
    case FieldType::Memo: return "M";
    default: return "";
  }
}

// A published method that answers through the event arguments' result ("Execute").
bool CallMethod(ui::Component& c, const char* method) {
  const ui::MethodFn* fn = c.classInfo().findMethod(method);
  if (!fn) return false;
  ui::EventArgs args;
  args.sender = &c;
  (*fn)(c, args);
  return args.result != 0;
}

// The data set behind a memo's data source: put into edit state when it browses and may change,
// before a script writes the memo's text.
void MemoEditState(ui::Component& memo) {
  data::DataSet* ds = GridDataSet(memo);
  if (ds && ds->State() == data::DataSetState::Browse && ds->CanModify()) ds->Edit();
}

// The inner combo box of a label combo, the combo itself, or none.
ui::Component* ComboOf(ui::Component* c) {
  if (IsClass(c, "xbLabelCombo")) {
    for (ui::Component* inner : c->components())
      if (IsClass(inner, "xbComboBox")) return inner;
    return nullptr;
  }
  return IsClass(c, "xbComboBox") ? c : nullptr;
}

}  // namespace

// ---- forms ----
ZORV_HOST_EXPORT ObjectId dloaddfmfile(const char* fileOrText, VMItem* scriptObject) {
  return OnUi<ObjectId>(0, [&]() -> ObjectId {
    try {
      int32_t object = scriptObject ? xbsRegisterObject(scriptObject) : 0;
      return ObjectIdOf(CallbackServices().LoadScriptForm(In(fileOrText), object));
    } catch (const std::exception& e) {
      LogError("dloaddfmfile: " + std::string(e.what()));
      return 0;
    }
  });
}

ZORV_HOST_EXPORT int32_t DSetModalVisible(ObjectId form, int32_t modal, int32_t visible) {
  OnUiThread([&] {
    QWidget* w = FindWidget(form);
    if (!w) return;
    if (modal) {
      PurgeModalForms();
      modalForms.emplace_back(w);
      ActiveConfig.ModalForm = w;
    }
    if (ScriptForm* f = ScriptFormOf(w)) f->SetModalVisible(modal != 0, visible != 0);
    else w->setVisible(visible != 0);
  });
  return 0;
}

ZORV_HOST_EXPORT void DCloseForm(ObjectId form) {
  OnUiThread([&] {
    QWidget* w = FindWidget(form);
    PurgeModalForms();
    for (size_t i = modalForms.size(); i-- > 0;) {
      if (modalForms[i] != w) continue;
      modalForms.erase(modalForms.begin() + ptrdiff_t(i));
      if (modalForms.empty()) {
        ActiveConfig.ModalForm = nullptr;
        ActiveConfig.ModalActive = false;
      } else {
        // The entry before the removed one; for the first entry, the last one left.
        ActiveConfig.ModalForm = i > 0 ? modalForms[i - 1].data() : modalForms.back().data();
      }
    }
    if (!w) return;
    ScriptForm* f = ScriptFormOf(w);
    if (f && f->IgnoreClose()) return;
    if (f) f->SetCloseAllowed(true);
    if (!f || !f->Closing()) w->close();
  });
}

ZORV_HOST_EXPORT int32_t UpdateBeforeSave(ObjectId form) {
  return OnUi<int32_t>(0, [&]() -> int32_t {
    ScriptForm* f = ScriptFormOf(FindWidget(form));
    return f && f->UpdateBeforeClose() ? -1 : 0;
  });
}

ZORV_HOST_EXPORT void dsethiddentoolbarbuttons(ObjectId form, const char* names) {
  std::string text = In(names);
  OnUiThread([&] {
    // The field the main window's action update reads; a widget property nobody read hid nothing.
    if (auto* shellWindow = qobject_cast<TZ5Form*>(FindWidget(form))) shellWindow->SetHiddenToolbarButtons(text);
  });
}

namespace {
enum class Identity { Code, Subsystem, Node };

void ActiveFormIdentity(Identity which, const char* context, char* buffer, uint32_t capacity, int32_t* length) {
  if (length) *length = 0;
  try {
    std::string text = OnUi<std::string>(std::string(), [&] {
      QWidget* child = CallbackServices().ActiveChild();
      if (ScriptForm* f = ScriptFormOf(child)) {
        return which == Identity::Code ? f->SubsystemCode()
                                       : which == Identity::Subsystem ? f->SubsystemId() : f->NodeId();
      }
      // A console script window keeps the node it was started from, as a script form does.
      auto* console = IsKind(child, TWindowKind::ConsoleScript) ? qobject_cast<TZ5Form*>(child) : nullptr;
      if (console) {
        return which == Identity::Code ? console->SubsystemCode
                                       : which == Identity::Subsystem ? console->SubsystemId : console->NodeId;
      }
      // Only the tree answers its own code; any other window has none.
      if (which == Identity::Code && IsKind(child, TWindowKind::Tree)) return CallbackServices().TreeCodeSubsystem();
      return std::string();
    });
    CopyToBuffer(buffer, capacity, length, text);
  } catch (const std::exception& e) {
    LogError(std::string(context) + e.what());
  }
}
}  // namespace

ZORV_HOST_EXPORT void GetCodeSubsystemActiveFormSized(char* buffer, uint32_t capacity, int32_t* length) {
  ActiveFormIdentity(Identity::Code, "GetCodeSubsystemActiveForm:", buffer, capacity, length);
}
ZORV_HOST_EXPORT void GetIDSubsystemActiveFormSized(char* buffer, uint32_t capacity, int32_t* length) {
  ActiveFormIdentity(Identity::Subsystem, "GetIDSubsystemActiveForm:", buffer, capacity, length);
}
ZORV_HOST_EXPORT void GetIDStartNodeActiveFormSized(char* buffer, uint32_t capacity, int32_t* length) {
  ActiveFormIdentity(Identity::Node, "GetIDStartNodeActiveForm:", buffer, capacity, length);
}
ZORV_HOST_EXPORT void GetCodeSubsystemActiveForm(char* buffer, int32_t* length) {
  GetCodeSubsystemActiveFormSized(buffer, dsfunc::kTextCapacity, length);
}
ZORV_HOST_EXPORT void GetIDSubsystemActiveForm(char* buffer, int32_t* length) {
  GetIDSubsystemActiveFormSized(buffer, dsfunc::kTextCapacity, length);
}
ZORV_HOST_EXPORT void GetIDStartNodeActiveForm(char* buffer, int32_t* length) {
  GetIDStartNodeActiveFormSized(buffer, dsfunc::kTextCapacity, length);
}

// ---- linking ----
ZORV_HOST_EXPORT ObjectId dlinkcontrol(const char* componentName, ObjectId form, VMItem* variable) {
  std::string name = In(componentName);
  // Only an object has methods an edit can ask; a text or NIL variable, linked for the control's
  // number alone, leaves the edit without one (else every entry would log a failed call).
  const bool anObject = variable && std::string_view(itemTypeStr(variable)) == "O";
  return OnUi<ObjectId>(0, [&]() -> ObjectId {
    int32_t object = 0;
    try {
      ui::Component* f = FindComponent(form);
      if (!f) return 0;
      object = variable ? xbsRegisterObject(variable) : 0;
      if (name == "FORM") {
        if (ScriptForm* sf = ScriptFormOf(f->widget())) sf->SetHBForm(object);
        return form;
      }
      // A data set handed to the script by itself (a list window's, opened by its table name)
      // is linked under its own name.
      ui::Component* c = dynamic_cast<TZorvDataset*>(f) && base::upper1251(f->name()) == base::upper1251(name)
                             ? f
                             : f->findComponent(name);
      if (!c) {
        if (object) xbsReleaseObject(object);
        return 0;
      }
      if (auto* ds = dynamic_cast<TZorvDataset*>(c)) ds->xbsClassPointer = object;
      else if (auto* binder = dynamic_cast<TBObject*>(c)) binder->xbsClassPointer = object;
      else if (auto* linked = dynamic_cast<ScriptLinked*>(c)) linked->LinkScriptObject(anObject ? object : 0);
      else if (IsClass(c, "xbPopupMenu") && Publishes(*c, "ScriptObject"))
        ui::setPropertyOrdinal(*c, "ScriptObject", object);
      else if (IsClass(c, "xbLabelEdit") || IsClass(c, "xbEdit") || IsClass(c, "xbPopupMenu"))
        // A control that should keep the script object but cannot: the script must not go on
        // believing its edits are linked.
        throw std::runtime_error(c->name() + " (" + c->className() + ") cannot be linked");
      return ObjectIdOf(c);
    } catch (const std::exception& e) {
      LogError("dlinkcontrol: " + std::string(e.what()));
      if (object) xbsReleaseObject(object);
      return 0;
    }
  });
}

// ---- properties by name ----
ZORV_HOST_EXPORT void dsetboolbyptr(ObjectId component, const char* property, int32_t value) {
  std::string name = UpperArg(property);
  std::string given = In(property);
  OnUiThread([&] {
    ui::Component* c = FindComponent(component);
    if (!c) return;
    try {
      QWidget* w = c->widget();
      ScriptForm* form = ScriptFormOf(w);
      if (name == "BCLOSING") {
        // A script that says .F. keeps its form from closing.
        if (form) {
          form->SetCloseAllowed(value != 0);
          form->SetEventsOff(value != 0);
        }
        return;
      }
      if (name == "MODIFIED" && !IsClass(c, "xbLabelEditButton")) return;
      if (name == "VISIBLE" && w && (form || w->isWindow())) {
        // A script form shows and hides with its frame, as the shell shows it.
        if (form) ui::setPropertyOrdinal(*c, "Visible", value != 0);
        else w->setVisible(value != 0);
        QApplication::processEvents();
        return;
      }
      if (name == "ENABLED" && !value && w && w->hasFocus()) FocusNext(w, true);
      ui::setPropertyOrdinal(*c, given, value != 0);
    } catch (...) {
      ReportException(ContextOf("DSETBOOLBYPTR[", c, property));
    }
  });
}

ZORV_HOST_EXPORT int32_t dgetboolbyptr(ObjectId component, const char* property) {
  std::string name = UpperArg(property);
  return OnUi<int32_t>(0, [&]() -> int32_t {
    ui::Component* c = FindComponent(component);
    if (!c) return 0;
    try {
      if (name == "READONLY" && dynamic_cast<TBObject*>(c)) return 0;
      if (name == "FOCUSED") {
        QWidget* w = c->widget();
        // A grid in editor mode: its cell editor holds the focus.
        if (w && IsClass(c, "xbGrid") && Publishes(*c, "EditorMode") && ui::getPropertyOrdinal(*c, "EditorMode")) {
          QWidget* focus = QApplication::focusWidget();
          return focus && w->isAncestorOf(focus) ? -1 : 0;
        }
        return w && w->hasFocus() ? -1 : 0;
      }
      return ui::getPropertyOrdinal(*c, In(property)) ? -1 : 0;
    } catch (...) {
      ReportException(ContextOf("DGETBOOLBYPTR[", c, property));
      return 0;
    }
  });
}

ZORV_HOST_EXPORT void dsetintbyptr(ObjectId component, const char* property, int32_t value) {
  std::string name = UpperArg(property);
  OnUiThread([&] {
    ui::Component* c = FindComponent(component);
    if (!c) return;
    try {
      QWidget* w = c->widget();
      if (w && w->isWindow()) {
        if (name == "WIDTH") w->setMinimumWidth(value);
        if (name == "HEIGHT") w->setMinimumHeight(value);
        if (w->isMaximized()) return;
      }
      // A script's SELECTEDINDEX of a grid is its row; the published one is the column.
      if (name == "SELECTEDINDEX" && IsClass(c, "xbGrid")) return ui::setPropertyOrdinal(*c, "SelectedRow", value);
      // The label is drawn in the control's own font.
      if (name == "LABELFONTCOLOR" && IsClass(c, "xbLabelEdit")) return ui::setPropertyOrdinal(*c, "Font.Color", value);
      ui::setPropertyOrdinal(*c, In(property), value);
    } catch (...) {
      ReportException("DSETINTBYPTR");
    }
  });
}

ZORV_HOST_EXPORT int32_t dgetintbyptr(ObjectId component, const char* property) {
  std::string given(ui::trimBlanks(In(property)));
  std::string name = base::upper1251(given);
  return OnUi<int32_t>(0, [&]() -> int32_t {
    ui::Component* c = FindComponent(component);
    if (!c) return 0;
    try {
      if (name == "STATE") {
        if (auto* ds = dynamic_cast<TApolloTable*>(c)) return int32_t(ds->State());
      }
      if (name == "HANDLE" && c->widget()) return int32_t(ObjectIdOf(c));
      if (name == "SELECTEDINDEX" && IsClass(c, "xbGrid")) return int32_t(ui::getPropertyOrdinal(*c, "SelectedRow"));
      if (name == "ITEMSCOUNT") {
        ui::Component* combo = ComboOf(c);
        if (!combo) return 0;
        ui::PropertyRef items = ui::resolveProperty(*combo, "Items");
        return items.property->getList ? int32_t(items.property->getList(*items.object).size()) : 0;
      }
      if (!Publishes(*c, given)) return 0;
      return int32_t(ui::getPropertyOrdinal(*c, given));
    } catch (...) {
      ReportException("DGETINTBYPTR");
      return 0;
    }
  });
}

ZORV_HOST_EXPORT void dsetstrbyptr(ObjectId component, const char* property, const char* value) {
  std::string name = UpperArg(property);
  std::string given = In(property);
  std::string text = In(value);
  OnUiThread([&] {
    ui::Component* c = FindComponent(component);
    if (!c) return;
    try {
      if (ScriptForm* form = ScriptFormOf(c->widget())) {
        if (name == "CODESUBSYSTEM") return form->SetIdentity(text, form->SubsystemId(), form->NodeId());
        if (name == "IDSUBSYSTEM") return form->SetIdentity(form->SubsystemCode(), text, form->NodeId());
        if (name == "IDSTARTNODE") return form->SetIdentity(form->SubsystemCode(), form->SubsystemId(), text);
      }
      if (name == "DISPLAYFORMAT" && IsClass(c, "xbLabelEdit")) {
        ui::setPropertyText(*c, "DisplayFormat", LabelEditDisplayFormat(text));
        return;
      }
      if ((name == "TEXT" || name == "SELTEXT") && IsClass(c, "xbMemo")) {
        MemoEditState(*c);
        return ui::setPropertyText(*c, name == "TEXT" ? "Text" : "SelText", text);
      }
      if (name == "PICTURE" && IsClass(c, "xbImage")) return ui::setPropertyText(*c, "PictureFile", text);
      if (Publishes(*c, given)) ui::setPropertyText(*c, given, text);
    } catch (...) {
      ReportException("DSETSTRBYPTR");
    }
  });
}

ZORV_HOST_EXPORT char* dgetstrbyptr(ObjectId component, const char* property) {
  if (!property) return nullptr;
  std::string name = UpperArg(property);
  std::string given = In(property);
  std::string text = OnUi<std::string>(std::string(), [&]() -> std::string {
    ui::Component* c = FindComponent(component);
    if (!c) return {};
    try {
      if (ScriptForm* form = ScriptFormOf(c->widget())) {
        if (name == "CODESUBSYSTEM") return form->SubsystemCode();
        if (name == "IDSUBSYSTEM") return form->SubsystemId();
        if (name == "IDSTARTNODE") return form->NodeId();
      }
      if (name == "POPUPLISTPOPUP" && IsClass(c, "xbLabelEdit")) {
        ui::setPropertyText(*c, "PopupListPopup", {});  // shows the whole list; the answer is empty
        return {};
      }
      if (name == "DATASET") {
        data::DataSet* ds = GridDataSet(*c);
        auto* named = dynamic_cast<ui::Component*>(ds);
        return named ? named->name() : std::string();
      }
      return ui::getPropertyText(*c, given);
    } catch (...) {
      ReportException("DGETSTRBYPTR[" + name + "]");
      return {};
    }
  });
  return StrToShellMemory(text);
}

// ---- grid columns ----
namespace {
template <class R, class F>
R WithColumn(ObjectId grid, int32_t column, R fallback, F&& fn) {
  return OnUi<R>(fallback, [&]() -> R {
    ui::Component* g = FindComponent(grid);
    if (!g || !IsClass(g, "xbGrid")) return fallback;
    ui::Persistent* col = Column(*g, column);
    return col ? fn(*g, *col) : fallback;
  });
}

std::string ColumnPath(const std::string& name) {
  if (name == "TITLE") return "Title.Caption";
  if (name == "COLOR") return "Color";
  if (name == "FONTCOLOR") return "Font.Color";
  if (name == "CAPTIONCOLOR") return "Title.Color";
  if (name == "CAPTIONFONTCOLOR") return "Title.Font.Color";
  if (name == "COLUMNFIELDNAME") return "FieldName";
  return {};
}
}  // namespace

ZORV_HOST_EXPORT void DSetColumnBoolByPtr(ObjectId grid, int32_t column, const char* property, int32_t value) {
  WithColumn<int>(grid, column, 0, [&](ui::Component& g, ui::Persistent& col) {
    try {
      ui::setPropertyOrdinal(col, In(property), value != 0);
      CallMethod(g, "ApplyColumns");
    } catch (...) {
      ReportException("DSetColumnBoolByPtr");
    }
    return 0;
  });
}
ZORV_HOST_EXPORT int32_t DGetColumnBoolByPtr(ObjectId grid, int32_t column, const char* property) {
  return WithColumn<int32_t>(grid, column, 0, [&](ui::Component&, ui::Persistent& col) -> int32_t {
    try {
      return ui::getPropertyOrdinal(col, In(property)) ? -1 : 0;
    } catch (...) {
      ReportException("DGetColumnBoolByPtr");
      return 0;
    }
  });
}
ZORV_HOST_EXPORT void DSetColumnIntByPtr(ObjectId grid, int32_t column, const char* property, int32_t value) {
  WithColumn<int>(grid, column, 0, [&](ui::Component& g, ui::Persistent& col) {
    try {
      ui::setPropertyOrdinal(col, In(property), value);
      CallMethod(g, "ApplyColumns");
    } catch (...) {
      ReportException("DSetColumnIntByPtr");
    }
    return 0;
  });
}
ZORV_HOST_EXPORT int32_t DGetColumnIntByPtr(ObjectId grid, int32_t column, const char* property) {
  std::string name = UpperArg(property);
  return WithColumn<int32_t>(grid, column, 0, [&](ui::Component&, ui::Persistent& col) -> int32_t {
    try {
      if (name != "COUNTPICKLIST") return 0;
      ui::PropertyRef ref = ui::resolveProperty(col, "PickList");
      return ref.property->getList ? int32_t(ref.property->getList(*ref.object).size()) : 0;
    } catch (const std::exception& e) {
      LogError("DGetColumnIntByPtr: " + std::string(e.what()));
      return 0;
    }
  });
}
ZORV_HOST_EXPORT void DSetColumnStrByPtr(ObjectId grid, int32_t column, const char* property, const char* value) {
  std::string name = UpperArg(property);
  std::string text = In(value);
  if (column < 0) return;
  WithColumn<int>(grid, column, 0, [&](ui::Component& g, ui::Persistent& col) {
    try {
      if (name == "ADDTOPICKLIST") {
        ui::PropertyRef ref = ui::resolveProperty(col, "PickList");
        std::vector<std::string> list = ref.property->getList(*ref.object);
        if (text == W("ОЧИСТИТЬ НАХ")) list.clear();
        else list.push_back(text);
        ref.property->setList(*ref.object, list);
        return 0;
      }
      std::string path = ColumnPath(name);
      ui::setPropertyText(col, path.empty() ? In(property) : path, text);
      CallMethod(g, "ApplyColumns");
    } catch (...) {
      ReportException("DSetColumnStrByPtr");
    }
    return 0;
  });
}
ZORV_HOST_EXPORT char* DGetColumnStrByPtr(ObjectId grid, int32_t column, const char* property) {
  std::string name = UpperArg(property);
  std::string text = WithColumn<std::string>(grid, column, std::string(),
                                             [&](ui::Component& g, ui::Persistent& col) -> std::string {
    try {
      if (name == "COLUMNFIELDTYPE" || name == "TEXT" || name == "COLUMNTEXT") {
        std::string fieldName = ui::getPropertyText(col, "FieldName");
        data::DataSet* ds = GridDataSet(g);
        data::Field* f = ds ? ds->FindField(fieldName) : nullptr;
        if (!f) return {};
        return name == "COLUMNFIELDTYPE" ? FieldTypeLetter(f->DataType()) : f->DisplayText();
      }
      std::string path = ColumnPath(name);
      return ui::getPropertyText(col, path.empty() ? In(property) : path);
    } catch (...) {
      ReportException("DGetColumnStrByPtr");
      return {};
    }
  });
  return StrToShellMemory(text);
}

// ---- combo boxes ----
ZORV_HOST_EXPORT void dcomboadditem(ObjectId combo, const char* text) {
  std::string item = In(text);
  OnUiThread([&] {
    ui::Component* box = ComboOf(FindComponent(combo));
    if (!box) return;
    try {
      ui::PropertyRef ref = ui::resolveProperty(*box, "Items");
      std::vector<std::string> items = ref.property->getList(*ref.object);
      if (item == W("ОЧИСТИТЬ НАХ")) items.clear();
      else items.push_back(item);
      ref.property->setList(*ref.object, items);
    } catch (const std::exception& e) {
      LogError("dcomboadditem: " + std::string(e.what()));
    }
  });
}
ZORV_HOST_EXPORT int32_t dcombodelitem(ObjectId combo, int32_t index) {
  return OnUi<int32_t>(0, [&]() -> int32_t {
    ui::Component* box = ComboOf(FindComponent(combo));
    if (!box) return 0;
    try {
      ui::PropertyRef ref = ui::resolveProperty(*box, "Items");
      std::vector<std::string> items = ref.property->getList(*ref.object);
      if (index < 0 || size_t(index) >= items.size()) return 0;
      items.erase(items.begin() + index);
      ref.property->setList(*ref.object, items);
      return 1;
    } catch (const std::exception& e) {
      LogError("dcombodelitem: " + std::string(e.what()));
      return 0;
    }
  });
}
ZORV_HOST_EXPORT int32_t dcombosetstyle(ObjectId combo, int32_t style) {
  return OnUi<int32_t>(0, [&]() -> int32_t {
    ui::Component* box = ComboOf(FindComponent(combo));
    if (!box) return 0;
    try {
      ui::setPropertyOrdinal(*box, "Style", style);
      return 1;
    } catch (const std::exception& e) {
      LogError("dcombosetstyle: " + std::string(e.what()));
      return 0;
    }
  });
}

// ---- menus, focus, hot keys ----
ZORV_HOST_EXPORT ObjectId DAddMenuItem(ObjectId menuOrItem, const char* caption, VMItem* block, int32_t tag) {
  std::string text = In(caption);
  return OnUi<ObjectId>(0, [&]() -> ObjectId {
    try {
      ui::Component* parent = FindComponent(menuOrItem);
      if (!parent || !(IsClass(parent, "xbPopupMenu") || IsClass(parent, "TMenuItem"))) return 0;
      ui::Component* item = ui::createComponent("TMenuItem", parent, parent);
      ui::setPropertyText(*item, "Caption", text);
      item->setTag(tag);
      if (block && Publishes(*item, "HelpContext")) ui::setPropertyOrdinal(*item, "HelpContext", xbsRegisterObject(block));
      return ObjectIdOf(item);
    } catch (const std::exception& e) {
      LogError("DAddMenuItem: " + std::string(e.what()));
      return 0;
    }
  });
}
ZORV_HOST_EXPORT void dpopupmenupopup(ObjectId menu, int32_t x, int32_t y) {
  OnUiThread([&] {
    try {
      ui::Component* m = FindComponent(menu);
      if (!m) return;
      if (x >= 0 || y >= 0) {
        ui::setPropertyOrdinal(*m, "PopupX", x);
        ui::setPropertyOrdinal(*m, "PopupY", y);
      }
      CallMethod(*m, "Popup");
    } catch (const std::exception& e) {
      LogError("PopupMenuPopup: " + std::string(e.what()));
    }
  });
}
ZORV_HOST_EXPORT void DSetFocusToControl(ObjectId control) {
  OnUiThread([&] {
    QWidget* w = FindWidget(control);
    if (!w || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus) return;
    // A hidden form takes it as its active control when it is shown.
    w->setFocus(Qt::OtherFocusReason);
  });
}
ZORV_HOST_EXPORT void DMoveOnNextControl(ObjectId control) {
  OnUiThread([&] {
    QWidget* w = FindWidget(control);
    if (!w || !w->isVisible()) return;
    QWidget* from = w->focusWidget() ? w->focusWidget() : w;
    FocusNext(from, true);
  });
}
ZORV_HOST_EXPORT void DMoveOnPrevControl(ObjectId control) {
  OnUiThread([&] {
    QWidget* w = FindWidget(control);
    if (!w) return;
    QWidget* from = w->focusWidget() ? w->focusWidget() : w;
    FocusNext(from, false);
  });
}
ZORV_HOST_EXPORT void DSetActive(ObjectId control) {
  OnUiThread([&] {
    QWidget* w = FindWidget(control);
    if (!w || !w->isVisible() || !w->isEnabled()) return;
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->show();
    w->raise();
  });
}
ZORV_HOST_EXPORT void DSetHotKey(ObjectId, const char* shortcut) {
  std::string text = In(shortcut);
  OnUiThread([&] {
    try {
      TfrmMainConsole* main = MainConsole();
      if (!main) return;
      QString save = base::toQString(W("Сохранить"));
      for (QAction* a : main->findChildren<QAction*>())
        if (a->text() == save) a->setShortcut(ui::shortCutToKeySequence(ui::textToShortCut(text)));
    } catch (...) {
      ReportException("SetHotKey");
    }
  });
}
ZORV_HOST_EXPORT int32_t DAddHotKey(ObjectId form, const char* shortcut) {
  std::string text = In(shortcut);
  return OnUi<int32_t>(-1, [&]() -> int32_t {
    try {
      ScriptForm* f = ScriptFormOf(FindWidget(form));
      return f ? f->AddHotKey(text) : -1;
    } catch (const std::exception& e) {
      LogError("DS_Func:AddHotKey: " + std::string(e.what()));
      return -1;
    }
  });
}

// ---- look-ups and dialogs ----
ZORV_HOST_EXPORT int32_t drefercallerexecute(ObjectId referCaller) {
  return OnUi<int32_t>(0, [&]() -> int32_t {
    ui::Component* c = FindComponent(referCaller);
    return c && CallMethod(*c, "Execute") ? -1 : 0;
  });
}
// The reference caller and the reference edits keep the list data set under one name; a
// component without one (or a data set it refuses) is told, never answered as done.
ZORV_HOST_EXPORT int32_t DSetDataSetToRefer(ObjectId referCallerOrEdit, ObjectId dataSet) {
  return OnUi<int32_t>(0, [&]() -> int32_t {
    ui::Component* c = FindComponent(referCallerOrEdit);
    ui::Component* ds = FindComponent(dataSet);
    if (!c) return 0;
    try {
      const ui::PropertyInfo* p = c->classInfo().findProperty("ListDataSet");
      if (!p || !p->setRef)
        throw ui::PropertyError(W("компонент ") + c->name() + W(" класса ") + c->className() +
                                W(" не принимает набор данных списка"));
      p->setRef(*c, ds);
      return -1;
    } catch (const std::exception& e) {
      LogError("DSetDataSetToRefer: " + std::string(e.what()));
      return 0;
    }
  });
}
ZORV_HOST_EXPORT int32_t DOpenDialogExecute(ObjectId dialog) {
  return OnUi<int32_t>(0, [&]() -> int32_t {
    ui::Component* c = FindComponent(dialog);
    return c && CallMethod(*c, "Execute") ? -1 : 0;
  });
}
ZORV_HOST_EXPORT int32_t dcontrolupdate() { return 0; }
ZORV_HOST_EXPORT int32_t dcontrolgethandle() { return 0; }

ZORV_DS_FUNC_CHECK(dloaddfmfile);
ZORV_DS_FUNC_CHECK(DSetModalVisible);
ZORV_DS_FUNC_CHECK(DCloseForm);
ZORV_DS_FUNC_CHECK(UpdateBeforeSave);
ZORV_DS_FUNC_CHECK(dlinkcontrol);
ZORV_DS_FUNC_CHECK(dsetboolbyptr);
ZORV_DS_FUNC_CHECK(dgetboolbyptr);
ZORV_DS_FUNC_CHECK(dsetintbyptr);
ZORV_DS_FUNC_CHECK(dgetintbyptr);
ZORV_DS_FUNC_CHECK(dsetstrbyptr);
ZORV_DS_FUNC_CHECK(dgetstrbyptr);
ZORV_DS_FUNC_CHECK(DSetColumnBoolByPtr);
ZORV_DS_FUNC_CHECK(DGetColumnBoolByPtr);
ZORV_DS_FUNC_CHECK(DSetColumnIntByPtr);
ZORV_DS_FUNC_CHECK(DGetColumnIntByPtr);
ZORV_DS_FUNC_CHECK(DSetColumnStrByPtr);
ZORV_DS_FUNC_CHECK(DGetColumnStrByPtr);
ZORV_DS_FUNC_CHECK(dcomboadditem);
ZORV_DS_FUNC_CHECK(dcombodelitem);
ZORV_DS_FUNC_CHECK(dcombosetstyle);
ZORV_DS_FUNC_CHECK(DAddMenuItem);
ZORV_DS_FUNC_CHECK(dpopupmenupopup);
ZORV_DS_FUNC_CHECK(DSetFocusToControl);
ZORV_DS_FUNC_CHECK(DMoveOnNextControl);
ZORV_DS_FUNC_CHECK(DMoveOnPrevControl);
ZORV_DS_FUNC_CHECK(DSetActive);
ZORV_DS_FUNC_CHECK(DSetHotKey);
ZORV_DS_FUNC_CHECK(DAddHotKey);
ZORV_DS_FUNC_CHECK(dsethiddentoolbarbuttons);
ZORV_DS_FUNC_CHECK(GetCodeSubsystemActiveForm);
ZORV_DS_FUNC_CHECK(GetIDSubsystemActiveForm);
ZORV_DS_FUNC_CHECK(GetIDStartNodeActiveForm);
ZORV_DS_FUNC_CHECK(GetCodeSubsystemActiveFormSized);
ZORV_DS_FUNC_CHECK(GetIDSubsystemActiveFormSized);
ZORV_DS_FUNC_CHECK(GetIDStartNodeActiveFormSized);
ZORV_DS_FUNC_CHECK(drefercallerexecute);
ZORV_DS_FUNC_CHECK(DSetDataSetToRefer);
ZORV_DS_FUNC_CHECK(DOpenDialogExecute);
ZORV_DS_FUNC_CHECK(dcontrolupdate);
ZORV_DS_FUNC_CHECK(dcontrolgethandle);
