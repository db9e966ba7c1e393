/*
 * Runs the grid's search from the choice of a variant to the seek. ShowGridSearch lets the user
 * pick a menu entry, BuildEditors reads that entry from the script and makes one editor per field,
 * and Expression turns the editors' contents into an xBase expression that is sought in the
 * entry's order. BuildEditors must run before the expression, tag or start text is asked for,
 * since it fills the members they come from. Script objects met on the way are collected by number
 * and released when the form is destroyed.
 */
#include "program/forms/fGridSearchVariant.h"

#include <QFontMetrics>
#include <charconv>
#include <optional>
#include <QResizeEvent>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/data/field.h"
#include "platform/xbase/literal.h"
#include "platform/ui/dialogs.h"
#include "program/forms/SearchExpression.h"
#include "shell/controls/GridSearch.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/xbComboBox.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbLabelEditCalc.h"
#include "shell/controls/xbLabelEditCalend.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/core/BObject.h"
#include "program/forms/NewDatasetExe.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/hbapi.h"
#include "shell/scriptforms/callbacks/Conventions.h"

namespace zorv {
namespace {

const char* const kNotArray = "\xDD\xEB\xE5\xEC\xE5\xED\xF2 \xEC\xE5\xED\xFE \xED\xE5 \xFF\xE2\xEB\xFF\xE5\xF2\xF1\xFF "
                              "\xEC\xE0\xF1\xF1\xE8\xE2\xEE\xEC.";  // "Элемент меню не является массивом."
const char* const kFieldsNotArray =
    "\xDD\xEB\xE5\xEC\xE5\xED\xF2, \xF1\xEE\xE4\xE5\xF0\xE6\xE0\xF9\xE8\xE9 \xF1\xEF\xE8\xF1\xEE\xEA \xEF\xEE\xEB\xE5\xE9, "
    "\xED\xE5 \xFF\xE2\xEB\xFF\xE5\xF2\xF1\xFF \xEC\xE0\xF1\xF1\xE8\xE2\xEE\xEC.";
const char* const kNoTag =
    "\xCD\xE5 \xF3\xEA\xE0\xE7\xE0\xED\xEE \xE8\xEC\xFF \xE8\xED\xE4\xE5\xEA\xF1\xE0 \xEF\xEE \xEA\xEE\xF2\xEE\xF0\xEE\xEC\xF3 "
    "\xE1\xF3\xE4\xE5\xF2 \xEF\xF0\xEE\xE8\xF1\xF5\xEE\xE4\xE8\xF2\xFC \xEF\xEE\xE8\xF1\xEA.";
const char* const kNoBOClass =
    "\xCD\xE5 \xF3\xEA\xE0\xE7\xE0\xED\xEE \xE8\xEC\xFF \xEA\xEB\xE0\xF1\xF1\xE0 \xE1\xE8\xE7\xED\xE5\xF1\xF1 "
    "\xEE\xE1\xFA\xE5\xEA\xF2\xE0.";  // "Не указано имя класса бизнесс объекта."
const char* const kNoEditor =
    "\xCD\xE5 \xF1\xEE\xE7\xE4\xE0\xEB\xF1\xFF \xED\xE8 \xEE\xE4\xE8\xED \xF0\xE5\xE4\xE0\xEA\xF2\xEE\xF0 "
    "\xE7\xED\xE0\xF7\xE5\xED\xE8\xFF.";  // "Не создался ни один редактор значения."
const char* const kRecordNotFound = "\xC7\xE0\xEF\xE8\xF1\xFC \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xE0.";

std::string FieldNotFound(const std::string& name) {
  return "\xCF\xEE\xEB\xE5 \"" + name + "\" \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xEE.";  // "Поле "%s" не найдено."
}

constexpr int kMargin = 8, kEditHeight = 21, kCheckHeight = 17, kShrink = 70;

// Gives null for a variant that is no array or is too short. The readers below accept null, so a
// menu entry may leave out its later elements. Indexes start at 0 here, while the script side
// counts from 1.
const ScriptVariant* Element(const ScriptVariant& v, size_t i) {
  return v.isArray && i < v.elements.size() ? &v.elements[i] : nullptr;
}

std::string TextOf(const ScriptVariant* v) {
  if (!v) return {};
  if (auto* s = std::get_if<std::string>(&v->value)) return *s;
  return {};
}

bool TrueOf(const ScriptVariant* v) {
  if (!v) return false;
  if (auto* b = std::get_if<bool>(&v->value)) return *b;
  return false;
}

// The number of a script object the variant holds (ItemArrayToVariant registered it); 0 for an
// empty entry.
int32_t ObjectOf(const ScriptVariant* v) {
  if (!v || v->isArray) return 0;
  // A number counts as an object only if it is registered as one; any other integer gives 0.
  if (auto* n = std::get_if<int64_t>(&v->value)) return xbsObjectItem(int32_t(*n)) ? int32_t(*n) : 0;
  return 0;
}

// Walks nested arrays too. An element is either an object number or an array to descend into, as
// ObjectOf gives 0 for arrays.
void CollectObjects(const ScriptVariant& v, std::vector<int32_t>& out) {
  if (!v.isArray) return;
  for (const ScriptVariant& e : v.elements) {
    if (int32_t o = ObjectOf(&e)) out.push_back(o);
    CollectObjects(e, out);
  }
}

bool IsObjectItem(VMItem* item) {
  const char* type = itemTypeStr(item);
  return type && type[0] == 'O';
}

bool IsText(data::FieldType t) {
  return t == data::FieldType::String || t == data::FieldType::FixedChar || t == data::FieldType::Memo;
}
bool IsNumber(data::FieldType t) {
  return data::IsIntegerType(t) || t == data::FieldType::Float || t == data::FieldType::Currency;
}
bool IsDate(data::FieldType t) { return t == data::FieldType::Date || t == data::FieldType::DateTime; }

// A plain value edit that pads its text when it is left.
class TSearchValueEdit : public xbLabelEdit {
public:
  using xbLabelEdit::xbLabelEdit;
  std::function<void()> onLeave;
  void CheckExit(bool& cancel) override {
    // Padding comes first, so the inherited exit check already sees the padded text.
    if (onLeave) onLeave();
    xbLabelEdit::CheckExit(cancel);
  }
};

// A text that is an integer and nothing else.
std::optional<int32_t> WholeNumber(std::string_view text) {
  int32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

int TextWidth(const QWidget& w, const std::string& text) { return QFontMetrics(w.font()).horizontalAdvance(QtText(text)); }

}  // namespace

// Reads a drop-down list in one of two forms. Without any tab, each piece between semicolons is a
// caption and entries stays empty, which Expression takes as a sign to use the shown text. With
// tabs, a piece is a value, a tab and a caption, and both lists grow together, so the combo's
// index also finds the entry: "1\tYes;2\tNo" gives captions Yes and No with values 1 and 2.
ComboListItems ParseColumnTuneList(const std::string& columnTune) {
  ComboListItems out;
  std::vector<std::string> pieces;
  Split(";", columnTune, pieces, true);
  bool tabbed = columnTune.find('\t') != std::string::npos;
  for (std::string piece : pieces) {
    // For a piece of blanks only, the search gives npos and the whole piece is erased.
    piece.erase(0, piece.find_first_not_of(' '));
    if (!tabbed) {
      out.captions.push_back(piece);
      continue;
    }
    size_t tab = piece.find('\t');
    std::string before = piece.substr(0, tab), caption = tab == std::string::npos ? "" : piece.substr(tab + 1);
    TComboListData entry{kNoNumberEntry, {}};
    // A piece that starts with the tab has no value. Expression later writes this entry as the
    // quoted text NULL.
    if (tab == 0) {
      entry.text = "NULL";
    } else if (auto n = WholeNumber(base::trimBlanks(before))) {
      entry.value = *n;
    } else {
      std::string text(base::trimBlanks(before));
      // Double quotes are taken off before single ones, one pair of each at most. Quotes also keep
      // digits a text: "12" in quotes is no whole number above, so it becomes the text 12.
      for (char quote : {'"', '\''})
        if (text.size() >= 2 && text.front() == quote && text.back() == quote) text = text.substr(1, text.size() - 2);
      entry.text = text;
    }
    out.captions.push_back(caption);
    out.entries.push_back(entry);
  }
  return out;
}

FillSetting GetFillYes() {
  FillSetting s;
  // Quietly: scripts without the global settings give no padding, and no error reaches the
  // script call around the search.
  auto answer = [](const char* expression) { return xbsEvalText(expression).value_or("").substr(0, 255); };
  std::string yes = answer("PublicVars():GloalV():FILL_YES()");
  // The script may answer with a text "T" or a logical (".T.").
  s.yes = (!yes.empty() && (yes[0] == 'T' || yes[0] == 't')) || yes == ".T.";
  std::string fill = answer("PublicVars():GloalV():FILL_DOC");
  // Only the first character is used, and 0 stands for none, which PadOnExit takes as no padding.
  s.fill = fill.empty() ? 0 : fill[0];
  return s;
}

TfrmGridSearchVariant::TfrmGridSearchVariant(xbGrid& grid, int32_t formObject, int32_t menuObject)
    : TfrmGridSearch(&grid, formObject, menuObject, &grid), ui::Component(nullptr), grid_(grid),
      ds_(grid.DataSet()), menuObject_(menuObject) {
  HBForm = formObject;
  setName("frmGridSearch");
}

TfrmGridSearchVariant::~TfrmGridSearchVariant() {
  // The loop walks a copy of the list, so it stays valid even if closing a data set changes the
  // components. Each data set has its own try, because an exception leaving a destructor would end
  // the program.
  for (ui::Component* c : std::vector<ui::Component*>(components())) {
    auto* ds = dynamic_cast<TZorvDataset*>(c);
    if (!ds) continue;
    try {
      if (TBObject* binder = ds->BObject(); binder && binder->Active() && binder->xbsClassPointer)
        binder->SetActive(false);
      ds->Close();
    } catch (const std::exception& e) {
      LogError("TfrmGridSearch.Destroy: " + std::string(e.what()));
    }
  }
  destroyComponents();
  // Released last, because the data sets and binders destroyed above refer to these objects by
  // number.
  for (int32_t o : objects_) xbsReleaseObject(o);
}

// Reads the chosen menu entry and builds the editors from it. Counted from 1 as in the script,
// element 2 holds the field names, 3 the order's tag, 4 the reference objects, 5 the template, 6
// the captions, 7 the left-padding flags and 8 the start text. Elements 4, 6 and 7 run parallel to
// the fields and may be missing or shorter.
void TfrmGridSearchVariant::BuildEditors(int32_t variant) {
  ScriptVariant item;
  // The conversion tells no empty array from nothing: the item's own types decide.
  bool isArray = false, fieldsAreArray = false;
  // The answer is a raw item pointer, so it is examined and converted inside the session; the
  // flags and the converted copy are what the rest works with.
  InShellSession([&] {
    intptr_t answer = 0;
    xbsCallMethod(menuObject_, "Item", {XbsArg::Int(variant)}, {}, "%i", answer);
    auto* array = reinterpret_cast<VMItem*>(answer);
    isArray = array && (itemType(array) & VM_IT_ARRAY);
    if (!isArray) return;
    VMItem* fields = itemSize(array) >= 2 ? itemArrayGet(ActiveConfig.RTVM, array, 2) : nullptr;
    fieldsAreArray = fields && (itemType(fields) & VM_IT_ARRAY);
    ItemArrayToVariant(ActiveConfig.RTVM, array, item);
  });
  // Collected before the checks raise, so the destructor releases the registered objects even for
  // a rejected entry.
  CollectObjects(item, objects_);
  if (!isArray) throw std::runtime_error(kNotArray);
  if (!fieldsAreArray) throw std::runtime_error(kFieldsNotArray);
  // Stands in for an empty field array that the conversion did not give back as an array. The loop
  // then makes nothing and the check after it reports that there is no editor.
  static const ScriptVariant kNoFields{{}, {}, true};
  const ScriptVariant* fields = Element(item, 1);
  if (!fields || !fields->isArray) fields = &kNoFields;
  tag_ = base::trimmed(TextOf(Element(item, 2)));
  if (tag_.empty()) throw std::runtime_error(kNoTag);
  template_ = TextOf(Element(item, 4));
  startText_ = TextOf(Element(item, 7));
  if (!ds_) throw std::runtime_error(FieldNotFound(fields->elements.empty() ? "" : TextOf(&fields->elements[0])));

  // Without a template the key expression of the order itself is searched, with its field names
  // replaced by the values. An order is set first if neither the data set nor the script object
  // has a current one.
  if (base::trimBlanks(template_).empty()) {
    if (ds_->OrderNumber() == 0 && xbsCall(ds_->xbsClassPointer, "OrdNumber") == 0) ds_->SetIndexName(tag_);
    template_ = ds_->OrderKeyExpression(tag_);
  }
  // The script answers 0 when it knows no order of this tag, and is then asked to add a temporary
  // one.
  if (xbsCall(ds_->xbsClassPointer, "OrdNumber", {XbsArg::Text(tag_)}) == 0)
    xbsCall(ds_->xbsClassPointer, "addTmpIndexForSearch", {XbsArg::Text(tag_)});

  // Narrowed before any editor is made, because the editors take their width from the form. The
  // height follows after the loop, when top_ is known.
  resize(width() - kShrink, height());
  top_ = kMargin;
  const ScriptVariant* refers = Element(item, 3);
  const ScriptVariant* captions = Element(item, 5);
  const ScriptVariant* flags = Element(item, 6);
  for (size_t i = 0; i < fields->elements.size(); ++i) {
    std::string name = base::trimmed(TextOf(&fields->elements[i]));
    Editor editor;
    // The conditional yields a temporary copy of the captions, and Element points into it. The
    // pointer lives only to the end of this statement, so it must not be kept in a variable.
    std::string caption = base::trimmed(TextOf(Element(captions ? *captions : ScriptVariant{}, i)));
    int32_t refer = refers && refers->isArray ? ObjectOf(Element(*refers, i)) : 0;
    bool padded = flags && flags->isArray && TrueOf(Element(*flags, i));
    QWidget* w = MakeEditor(i, name, caption, refer, padded, editor);
    editor.widget = w;
    // Added only after MakeEditor returns, so inside that call editors_.size() is the index this
    // editor will get.
    editors_.push_back(std::move(editor));
    if (editors_.size() == 1) {
      if (auto* labelled = dynamic_cast<xbLabelEdit*>(w); labelled && labelled->Edit()) labelled->Edit()->setFocus();
      else w->setFocus();
    }
  }
  if (editors_.empty()) throw std::runtime_error(kNoEditor);
  resize(width(), top_ + kPanelHeight);
}

// Makes the editor for one field. The field's type sets the kind first; a reference object can
// then replace it with a drop-down list or a reference edit. The kind must fit the widget's class,
// since Expression casts by it without a check.
QWidget* TfrmGridSearchVariant::MakeEditor(size_t index, const std::string& fieldName, const std::string& given,
                                           int32_t referObject, bool leftPadded, Editor& editor) {
  data::Field* field = ds_->FindField(fieldName);
  if (!field) throw std::runtime_error(FieldNotFound(fieldName));
  editor.field = field->FieldName();
  editor.size = field->Size();
  data::FieldType type = field->DataType();
  editor.kind = IsNumber(type) ? ekNumber : type == data::FieldType::Boolean ? ekBoolean : IsDate(type) ? ekDate : ekText;
  std::string caption = given;
  // The menu's caption wins, then the title of the grid column showing the same field, then the
  // field's display name.
  if (caption.empty()) {
    for (int c = 0; c < grid_.Columns.count() && caption.empty(); ++c) {
      auto& column = static_cast<xbGridColumn&>(grid_.Columns.item(c));
      if (base::upper1251(column.FieldName) == base::upper1251(editor.field)) caption = column.Title.Caption;
    }
    if (caption.empty()) caption = field->DisplayName();
  }

  if (referObject) {
    int32_t referType = int32_t(xbsCall(referObject, "ReferType"));
    // Type 1 is a fixed list whose entries stand in ColumnTune; type 0 is a reference edit, for
    // which the same text holds column settings. Other types are logged and fall through to the
    // plain editors.
    if (referType == 1) {
      auto* combo = new xbLabelCombo(this);
      combo->setParent(this);
      combo->setName("cbValue" + std::to_string(index));
      combo->SetCaption(caption);
      combo->Combo()->SetStyle(xbComboBox::csDropDownList);
      ComboListItems list = ParseColumnTuneList(xbsCallText(referObject, "ColumnTune"));
      combo->Combo()->SetItems(list.captions);
      if (!list.captions.empty()) combo->Combo()->setCurrentIndex(0);
      editor.kind = ekCombo;
      editor.entries = std::move(list.entries);
      combo->resize(width() - 2 * kMargin, kEditHeight);
      combo->SetLabelWidth(TextWidth(*combo, caption) + 5);
      // The length -1 keeps PlaceEditor from changing the label width just set.
      PlaceEditor(combo, -1, caption);
      return combo;
    }
    if (referType == 0) return MakeReferEdit(index, referObject, caption, editor);
    LogError("TfrmGridSearch.BuildEditors: reference type " + std::to_string(referType) + " of field " +
             editor.field + " is taken as none");
  }

  if (editor.kind == ekBoolean) {
    auto* box = new xbCheckBox(this);
    box->setParent(this);
    box->setName("chValue" + std::to_string(index));
    box->setText(QtText(caption));
    box->Alignment = 0;  // the text on the left
    box->setLayoutDirection(Qt::RightToLeft);
    box->resize(width() - 2 * kMargin, kCheckHeight);
    PlaceEditor(box, -1, caption);
    return box;
  }
  xbLabelEdit* edit = nullptr;
  int maxLength = 0;
  // Integers go to the plain edit below but keep the number kind, so their text is still checked
  // as a number.
  if (editor.kind == ekNumber && !data::IsIntegerType(type)) {
    auto* calc = new xbLabelEditCalc(this);
    const std::string& format = field->DisplayFormat;
    maxLength = format.empty() ? field->Size() : int(format.size());
    size_t point = format.find('.');
    // For the format "0.00" the length is 4 and the point stands at 1, which gives 4 - 1 - 1 = 2
    // decimals.
    if (calc->Edit()) calc->Edit()->SetDecimals(point == std::string::npos ? 0 : int(format.size() - point - 1));
    edit = calc;
  } else if (editor.kind == ekDate) {
    auto* calend = new xbLabelEditCalend(this);
    calend->SetVisibleButton(true);
    edit = calend;
  } else {
    auto* plain = new TSearchValueEdit(this);
    maxLength = IsText(type) ? field->Size() : field->DataSize();
    editor.leftPadded = leftPadded;
    size_t at = editors_.size();
    // The index is captured instead of a reference, because the editor is moved into editors_
    // later and the vector may move its elements as it grows. The size check covers an exit before
    // the editor has been added.
    plain->onLeave = [this, plain, at] {
      if (at < editors_.size()) PadOnExit(*plain, editors_[at]);
    };
    edit = plain;
  }
  edit->setParent(this);
  edit->setName("edValue" + std::to_string(index));
  if (edit->Edit() && maxLength > 0) edit->Edit()->SetMaxLength(maxLength);
  edit->SetText("");
  editor.maxLength = maxLength;
  edit->SetCaption(caption);
  PlaceEditor(edit, maxLength, caption);
  return edit;
}

// Makes an edit with a list to choose from. The list comes from a named table or, when the
// reference names none, from a data set bound to a business object that the script creates.
QWidget* TfrmGridSearchVariant::MakeReferEdit(size_t index, int32_t refer, const std::string& caption,
                                              Editor& editor) {
  auto* edit = new xbLabelEditRefer(this);
  edit->setParent(this);
  edit->setName("edValue" + std::to_string(index));
  edit->SetVisibleButton(true);
  edit->ColumnsTune = xbsCallText(refer, "ColumnTune");
  std::string table = base::trimmed(xbsCallText(refer, "TableName"));
  if (!table.empty()) {
    edit->TableName = table;
  } else {
    std::string boClass = base::trimmed(xbsCallText(refer, "BOClassName"));
    auto* ds = new TZorvDatasetExe(this);
    ds->setName("DataSet" + std::to_string(index));
    ds->xbsClassName = xbsCallText(refer, "ClassName");
    if (boClass.empty()) throw std::runtime_error(kNoBOClass);
    auto* binder = new TBObject(this);
    binder->setName("BObject" + std::to_string(index));
    binder->xbsClassName = boClass;
    ds->SetBObject(binder);
    intptr_t made = 0;
    InShellSession([&] {
      xbsCallMethod(0, "CreateClassForSearchForm", {XbsArg::Text(boClass), XbsArg::Int(int32_t(hostcb::ObjectIdOf(binder)))},
                    {}, "%s%i", made);
      // Only an answer that is an object is registered. Its number also goes into objects_, so the
      // destructor releases it.
      if (made && IsObjectItem(reinterpret_cast<VMItem*>(made))) {
        binder->xbsClassPointer = xbsRegisterObject(reinterpret_cast<VMItem*>(made));
        objects_.push_back(binder->xbsClassPointer);
      }
    });
    binder->SetActive(true);
    // The binder is activated first, then the data set takes over the same script object and opens
    // on it.
    ds->xbsClassPointer = binder->xbsClassPointer;
    ds->Open();
    edit->ListDataSet = ds;
  }
  edit->OutFieldsArray = xbsCallText(refer, "OutFields");
  std::string referCaption = xbsCallText(refer, "ReferCaption");
  if (!referCaption.empty()) edit->ReferCaption = referCaption;
  edit->TypeFindFieldName = xbsCallText(refer, "TypeFindFieldName");
  edit->FindFieldName = xbsCallText(refer, "FindFieldName");
  // Zero or a negative size leaves the edit's own height; the width below is treated alike.
  if (int32_t h = int32_t(xbsCall(refer, "ReferHeight")); h > 0) edit->ReferHeight = h;
  if (int32_t w = int32_t(xbsCall(refer, "ReferWidth")); w > 0) edit->ReferWidth = w;
  if (edit->Edit()) edit->Edit()->SetMaxLength(editor.size);
  editor.maxLength = editor.size;
  // A Boolean field has to become a text here, or Expression would cast this edit to a check box.
  // A text becomes ekRefer, which is quoted like a text but never left-padded. Numbers and dates
  // keep their kind and with it their literal form.
  editor.kind = editor.kind == ekBoolean ? ekText : editor.kind == ekText ? ekRefer : editor.kind;
  edit->SetCaption(caption);
  PlaceEditor(edit, editor.size, caption);
  return edit;
}

// Puts the widget at top_ and moves top_ down by its height and one margin, so with edits of 21
// the tops are 8, 37 and 66.
void TfrmGridSearchVariant::PlaceEditor(QWidget* w, int maxLength, const std::string& caption) {
  int total = width() - 2 * kMargin;
  int height = w->height() > 0 && dynamic_cast<xbCheckBox*>(w) ? kCheckHeight : kEditHeight;
  w->setGeometry(kMargin, top_, total, height);
  if (auto* labelled = dynamic_cast<xbLabelEdit*>(w); labelled && maxLength >= 0) {
    QWidget& inner = labelled->Edit() ? static_cast<QWidget&>(*labelled->Edit()) : *labelled;
    int editWidth = QFontMetrics(inner.font()).horizontalAdvance('Q') * (maxLength + 1);
    // The edit gets room for maxLength + 1 letters Q and the label the rest. With 300 in total, a
    // Q of 9 and a length of 10, the edit takes 99 and the label 201. A longer caption takes its
    // space from the edit, and the minimum also keeps the label from going negative for long
    // fields.
    labelled->SetLabelWidth(std::max(total - editWidth, TextWidth(*labelled, caption) + 5));
  }
  w->show();
  top_ += height + kMargin;
}

void TfrmGridSearchVariant::resizeEvent(QResizeEvent* e) {
  TfrmGridSearch::resizeEvent(e);
  for (const Editor& ed : editors_)
    if (ed.widget) ed.widget->resize(width() - 2 * kMargin, ed.widget->height());
}

// Fills the text on the left up to the field's length if the global settings ask for it. With
// length 6 and the fill "0", "42" becomes "000042", while "42*" stays as it is because it searches
// for a prefix.
void TfrmGridSearchVariant::PadOnExit(xbLabelEdit& edit, const Editor& editor) {
  if (!editor.leftPadded) return;
  std::string text = edit.GetText();
  if (!text.empty() && text.back() == '*') return;
  FillSetting fill = GetFillYes();
  if (!fill.yes || !fill.fill) return;
  std::string padded = PadLeft(text, editor.maxLength, fill.fill);
  if (padded != text) edit.SetText(padded);
}

std::string TfrmGridSearchVariant::Expression() {
  std::vector<FieldReplacement> replacements;
  for (const Editor& ed : editors_) {
    FieldReplacement r{ed.field, {}, false};
    if (ed.kind == ekCombo) {
      auto* combo = static_cast<xbLabelCombo*>(ed.widget)->Combo();
      int at = combo->currentIndex();
      r.exactCase = true;
      // A list without entries gives its shown text in upper case. With entries, no selection
      // gives an empty literal, a text entry is quoted in its own letter case and a number goes in
      // unquoted.
      if (ed.entries.empty()) r.value = xbase::stringLiteral(base::upper1251(combo->Text()));
      else if (at < 0 || size_t(at) >= ed.entries.size()) r.value = xbase::stringLiteral("");
      else if (ed.entries[size_t(at)].value == kNoNumberEntry) r.value = xbase::stringLiteral(ed.entries[size_t(at)].text);
      else r.value = std::to_string(ed.entries[size_t(at)].value);
    } else if (ed.kind == ekBoolean) {
      r.value = BooleanValueLiteral(static_cast<xbCheckBox*>(ed.widget)->isChecked());
    } else {
      auto* edit = static_cast<xbLabelEdit*>(ed.widget);
      // Padded here as well, so the result does not depend on the editor having been left. A
      // second pass changes nothing, as the text already has its full length.
      if (ed.kind == ekText) PadOnExit(*edit, ed);
      std::string text = edit->GetText();
      // A text that is no number raises here and ends the search before the grid's order or record
      // is touched.
      r.value = ed.kind == ekNumber ? NumberValueLiteral(text)
                : ed.kind == ekDate ? DateValueLiteral(text)
                                    : TextValueLiteral(text, ed.size);
    }
    replacements.push_back(std::move(r));
  }
  return BuildSearchExpression(template_, replacements);
}

std::string TfrmGridSearchVariant::LastValueText() const {
  // Walks from the last editor backwards and takes the first one with typed text; lists and check
  // boxes are passed over.
  for (auto it = editors_.rbegin(); it != editors_.rend(); ++it)
    if (it->kind != ekCombo && it->kind != ekBoolean)
      return base::trimmed(static_cast<xbLabelEdit*>(it->widget)->GetText());
  return {};
}

void ShowGridSearch(xbGrid& grid, int32_t formObject, int32_t menuObject) {
  TfrmGridSearchVariant form(grid, formObject, menuObject);
  if (form.ChooseSearchField() != ui::mrOk) return;
  // Stored one lower than the chosen number, and before the editors are shown, so the choice is
  // remembered even if the user cancels there.
  grid.LastSearchField = LastChosenSearchField() - 1;
  int32_t variant = form.Chosen();
  form.BuildEditors(variant);
  if (ui::runModal(form) != ui::mrOk) return;
  std::string expression = form.Expression();
  if (base::trimBlanks(expression).empty()) return;
  if (!base::trimBlanks(form.StartText()).empty()) {
    // The script form can stop the search by answering zero. It is asked before the order changes,
    // so the grid then stays as it was.
    intptr_t go = xbsCall(formObject, "StartFrmSearch",
                          {XbsArg::Int(formObject), XbsArg::Text(form.LastValueText()), XbsArg::Int(variant)}, "%p");
    if (!go) return;
  }
  TApolloTable* ds = grid.DataSet();
  if (!ds) return;
  // Taken before the order and scope change, as it is the way back after a failed search. The
  // order and the scope come before the seek, which runs in them.
  int32_t kept = ds->ActiveRecNo();
  ds->SetIndexName(form.Tag());
  xbsCall(formObject, "SetScopeAfterSort", {XbsArg::Text(form.Tag())});
  if (ds->SeekWithExpression(expression, {}, true) == 0) {
    // Only the record is restored; the grid stays in the order of the searched tag.
    ds->GotoRecNo(kept);
    ShowMessage(kRecordNotFound, diInformation);
  }
}

const ui::ClassInfo& TfrmGridSearchVariant::staticClassInfo() {
  // Built once, on the first call, and kept for the life of the program. The class is registered
  // under the name TfrmGridSearch, not its C++ name.
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TfrmGridSearch", &ui::Component::staticClassInfo());
    ui::ClassBuilder<TfrmGridSearchVariant>(*ci).integer("HBForm", &TfrmGridSearchVariant::HBForm);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
