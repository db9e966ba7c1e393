// The form-file vocabulary: every property and event name each registered class publishes of its
// own (as stored forms and scripts bound by "control_event" rely on them), looked up by name on
// the class the registry hands out, with its kind. One table, read name by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/components.h"
#include "shell/controls/Registration.h"

namespace zorv::testing {
namespace {

// Says which answer a row expects from PropertyInfo::isEvent(). Events are looked up with
// findProperty just as properties are, so the kind is what tells the two apart.
enum Kind { kProperty, kEvent };

// One row of the table. A class may have several rows, as xbLabel has one for properties and one
// for events, and xbButton has two for properties. The test looks the class up afresh for each
// row, so rows can be split, added or reordered freely. The fields are filled by position, so
// their order here must match the braces in the table.
struct ClassNames {
  // The registry name, passed to ui::findClass as it stands. A name the registry doesn't know
  // stops the whole test, not just this row.
  const char* className;
  // Applies to every name in the row, so a class with both properties and events needs at least
  // two rows.
  Kind kind;
  // Plain pointers to string literals, which live as long as the program. A name that fails is
  // copied into a std::string for the report.
  std::vector<const char*> names;
};

// The names each class publishes itself (its bases' names come with the base's row).
const std::vector<ClassNames> kVocabulary = {
    {"xbLabel", kProperty, {"Align", "Alignment", "Anchors", "AutoSize", "Caption", "Color", "Constraints",
     "Enabled", "FocusControl", "Font", "ParentColor", "ParentFont", "PopupMenu", "ShowAccelChar", "ShowHint",
     "Transparent", "Layout", "Visible", "WordWrap", "DataField", "DataSource"}},
    {"xbLabel", kEvent, {"OnClick", "OnContextPopup", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp",
     "OnMouseEnter", "OnMouseLeave"}},
    {"xbEdit", kProperty, {"TabStop", "AutoSelect", "AutoSize", "BorderStyle", "CharCase", "Enabled", "EditMask",
     "Font", "HideSelection", "MaxLength", "OEMConvert", "ParentFont", "PasswordChar", "PopupMenu", "ReadOnly",
     "ShowHint", "TabOrder", "Text", "Visible", "Anchors", "Constraints", "BevelEdges", "BevelInner", "BevelKind",
     "BevelOuter", "BorderColor", "ParentColor", "EnabledColor", "EnabledFontColor", "DisabledColor",
     "DisabledFontColor", "Required", "DataField", "DataSource", "BannedChars", "PopupListClickKey"}},
    {"xbEdit", kEvent, {"OnChange", "OnClick", "OnDblClick", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress",
     "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnContextPopup", "OnBeforeExit"}},
    {"xbMemo", kProperty, {"TabStop", "ParentColor", "Align", "Alignment", "Enabled", "Font", "HideSelection",
     "MaxLength", "OEMConvert", "ParentFont", "PopupMenu", "ReadOnly", "ShowHint", "ScrollBars", "TabOrder",
     "Visible", "Lines", "WantReturns", "WantTabs", "WordWrap", "Anchors", "Constraints", "AutoDisplay",
     "BevelEdges", "BevelInner", "BevelKind", "BevelOuter", "BorderStyle", "Color", "ImeMode", "ImeName",
     "DisabledColor", "DisabledFontColor", "DataField", "DataSource", "ButtonToClick"}},
    {"xbMemo", kEvent, {"OnChange", "OnClick", "OnDblClick", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress",
     "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnContextPopup"}},
    {"xbButton", kProperty, {"ButtonColor"}},
    // the shell's own flat button, its base
    {"xbButton", kProperty, {"Action", "TransparentMode", "Default", "AllowAllUp", "Color", "ColorFocused",
     "ColorDown", "ColorBorder", "ColorHighLight", "ColorShadow", "Cancel", "GroupIndex", "Down", "Caption",
     "Enabled", "Font", "ParentFont", "ParentColor", "ParentShowHint", "PopupMenu", "RoundedButton", "ShowHint",
     "TabStop", "TabOrder", "ModalResult", "Visible", "Anchors", "Constraints"}},
    {"xbButton", kEvent, {"OnEnter", "OnExit", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"}},
    {"xbPopupButton", kProperty, {"Visible", "ShowInZ5"}},
    {"xbPopupButton", kEvent, {"OnEnter", "OnExit"}},
    {"xbCheckBox", kProperty, {"Alignment", "Caption", "Checked", "Color", "Enabled", "Font", "ParentColor",
     "ParentFont", "ShowHint", "TabOrder", "TabStop", "Visible", "Action", "Anchors", "Constraints",
     "ParentShowHint", "PopupMenu", "ReadOnly", "ValueChecked", "ValueUnchecked", "DataField", "DataSource"}},
    {"xbCheckBox", kEvent, {"OnClick", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown",
     "OnMouseMove", "OnMouseUp", "OnContextPopup"}},
    {"xbComboBox", kProperty, {"Enabled", "Font", "Text", "ClickKey", "BorderColor", "NewHint", "UseStandartHint"}},
    {"xbFrame", kProperty, {"Color"}},
    {"xbGrid", kProperty, {"IdGrid", "SearchMenuNameVar", "Styles", "TrimEditText"}},
    {"xbPageControl", kProperty, {"Color", "ParentColor"}},
    {"xbPopupMenu", kProperty, {"AutoPopup"}},
    {"xbDBTreeView", kProperty, {"TreeIndex", "SeekIndex", "NextControlByEnter", "Align", "Anchors", "BevelEdges",
     "BevelInner", "BevelKind", "BevelOuter", "BevelWidth", "BorderStyle", "BorderWidth", "Color", "ParentColor",
     "Constraints", "Ctl3D", "ParentCtl3D", "DataSource", "DisplayField", "DisplayFieldDelimiter", "Enabled",
     "Font", "HideSelection", "HotTrack", "Indent", "Images", "IDField", "ParentIDField", "RootID", "ReadOnly",
     "StoredFieldsList", "StateImages", "ShowButtons", "ShowRoot", "ShowLines", "SortType", "TabStop", "TabOrder",
     "Visible"}},
    {"xbDBTreeView", kEvent, {"OnChange", "OnChanging", "OnClick", "OnCollapsed", "OnCollapsing", "OnCompare",
     "OnDeletion", "OnDblClick", "OnEdited", "OnEditing", "OnExpanded", "OnExpanding", "OnGetImageIndex",
     "OnCustomDrawItem", "OnExit", "OnEnter", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseUp",
     "OnEditingNode", "OnInsertingNode", "OnDeletingNode", "OnEditNode", "OnRebuildTree"}},
    {"xbLabelEdit", kProperty, {"Anchors", "BorderColor", "Caption", "CaptionCustomText", "CaptionExtender",
     "CaptionAlignment", "DataField", "DataSource", "ButtonsColor", "EnabledColor", "EnabledFontColor",
     "DisabledColor", "DisabledFontColor", "Enabled", "EditMask", "DisplayFormat", "Font", "TabOrder", "TabStop",
     "LabelWidth", "LabelFont", "ReadOnly", "Required", "MaxLength", "Text", "Visible", "BannedChars",
     "PopupListClickKey"}},
    {"xbLabelEdit", kEvent, {"OnLabelClick", "OnChange", "OnClick", "OnDblClick", "OnEnter", "OnBeforeExit",
     "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp"}},
    {"xbLabelEditButton", kProperty, {"EnabledColor", "EnabledFontColor", "DisabledColor", "DisabledFontColor",
     "MaxLength", "ClickKey", "ClickKeysAlternate", "ClearButtonClickKey", "ClearFields", "EnabledEdit",
     "EnabledButton", "VisibleButton"}},
    {"xbLabelEditButton", kEvent, {"OnBeforeExit", "Activate", "BeforeButtonClick", "OnClearButtonClick",
     "OnKeyboardCallRefer"}},
    {"xbLabelEditRefer", kProperty, {"UseStandartHint", "ColumnsTune", "FilterCondition", "NewHint",
     "FindFieldName", "FindFieldType", "FindFieldValue", "ListDataSet", "OutFieldsArray", "OutControlsArray",
     "PutFieldsArray", "ReferCaption", "ReferHeight", "ReferSortParam", "ReferWidth", "SearchMenuNameVar",
     "TableName", "TypeFindFieldName", "xReferId", "IsHarbourRefer", "IsMustEnter", "PrevControl"}},
    {"xbLabelEditRefer", kEvent, {"OnSelect", "OnCancel"}},
    {"xbLabelEditCalc", kProperty, {"VisibleButton"}},
    {"xbLabelCombo", kProperty, {"BevelEdges", "BevelInner", "BevelKind", "BevelOuter", "Color", "Constraints",
     "ClickKey", "Font", "PopupMenu", "ShowHint", "Anchors", "ParentColor", "ParentBackGround", "Caption",
     "Enabled", "TabOrder", "TabStop", "LabelWidth", "LabelFont", "Sorted", "Text", "EditColor", "DisabledColor",
     "DisabledFontColor", "BorderColor", "AutoComplete", "AutoDropDown", "AutoCloseUp", "Style", "CharCase",
     "DropDownCount", "ItemHeight", "MaxLength", "Items", "ItemIndex", "Visible", "NewHint", "UseStandartHint"}},
    {"xbLabelCombo", kEvent, {"OnEnter", "OnExit", "OnChange", "OnClick", "OnDblClick", "OnDropDown", "OnSelect",
     "OnCloseUp", "OnKeyDown", "OnKeyUp", "OnKeyPress"}},
    {"xbReferCaller", kProperty, {"ControlHandle", "ColumnsTune", "FindCondition", "FormName", "ListDataSet",
     "ReferCaption", "ReferHeight", "ReferWidth", "ReferSortParam", "SearchMenuNameVar", "Value", "TableName",
     "TypeRefer"}},
    {"xbReferCaller", kEvent, {"OnSelect", "OnCancel"}},
    {"TZorvDataset", kProperty, {"ChangeState", "BOName", "xbsClassPointer", "xbsContainerPointer", "xbsClassName",
     "BObject", "Active", "AutoCalcFields", "EOFAction", "Filter", "Filtered", "FieldDefs", "ReadOnly", "RecCount",
     "ScopeBegin", "Scoped", "ScopeEnd", "Sequenced", "SequencedCount", "TableName", "OEMTranslate", "IndexName"}},
    {"TZorvDataset", kEvent, {"AfterCancel", "AfterClose", "AfterDelete", "AfterEdit", "AfterInsert", "AfterOpen",
     "AfterPost", "AfterRefresh", "AfterScroll", "BeforeCancel", "BeforeClose", "BeforeDelete", "BeforeEdit",
     "BeforeInsert", "BeforeOpen", "BeforePost", "BeforeRefresh", "BeforeScroll", "OnCalcFields", "OnDeleteError",
     "OnEditError", "OnFilterRecord", "OnNewRecord", "OnPostError", "OnUpdateRecord", "OnUpdateError"}},
    {"TBObject", kProperty, {"xbsClassPointer", "xbsClassName", "Active", "ControlName"}},
    {"xbLabelEditAnalitRefer", kProperty, {"InitMask", "grSchet", "MakeChecking", "RunfrmRefer",
     "ForOperTProvodka"}},
    {"xbLabelEditAnalitRefer", kEvent, {"BeforeButtonClick"}},
};

// The style items of the grid's Styles object.
const std::vector<const char*> kStyleNames = {"FieldName", "Value", "FillColor", "StyleObject", "TextColor"};

// Checks in one direction only: a listed name must be published, but a published name that isn't
// listed passes unnoticed. For example, xbCheckBox publishes Ctl3D and its row doesn't mention it.
// A row may also hold names the class gets from its base: xbCheckBox lists Enabled, which its own
// staticClassInfo doesn't add, so the lookup has to reach the base's names too.
TEST(VocabularyTest, EveryListedNameIsPublishedByTheRegisteredClass) {
  // Has to run before the first findClass, because the classes are looked up by name in the
  // registry.
  RegisterClasses();
  // Collects failures as "class.name" instead of stopping at the first, so one run shows
  // everything that was lost.
  std::vector<std::string> missing;
  // Counts the names looked up from the table. Without it an emptied table would pass, since
  // nothing would be missing.
  int checked = 0;
  for (const ClassNames& row : kVocabulary) {
    const ui::ClassInfo* c = ui::findClass(row.className);
    // ASSERT leaves the test at once, which keeps the null pointer from being used below. Names
    // already gathered in missing are then not reported, so an unknown class has to be put right
    // before the rest of the list shows.
    ASSERT_NE(c, nullptr) << row.className;
    for (const char* name : row.names) {
      // Counted before the lookup, so names that turn out to be missing count as well. The names
      // under Styles further down are not included.
      ++checked;
      const ui::PropertyInfo* p = c->findProperty(name);
      // A name fails when it isn't found or when it is found as the other kind. If OnClick were
      // published as an ordinary property, isEvent() would be false while the row's kind is
      // kEvent, and "xbCheckBox.OnClick" would be listed. The null test comes first so that
      // isEvent() is never called on a missing entry.
      if (!p || p->isEvent() != (row.kind == kEvent)) missing.push_back(std::string(row.className) + "." + name);
    }
  }
  // The grid's styles need a walk of their own, because their names sit two objects deep: xbGrid,
  // then Styles, then Style1, then FieldName. The table above reaches only the first level.
  const ui::ClassInfo* grid = ui::findClass("xbGrid");
  ASSERT_NE(grid, nullptr);
  const ui::PropertyInfo* styles = grid->findProperty("Styles");
  // Styles has to be published as an object with a class of its own, or there is nothing to
  // search. The left side is tested first, so a missing property is not dereferenced.
  ASSERT_TRUE(styles && styles->objectClass);
  // Five styles with the five names of kStyleNames each make 25 further lookups.
  for (const char* style : {"Style1", "Style2", "Style3", "Style4", "Style5"}) {
    const ui::PropertyInfo* s = styles->objectClass->findProperty(style);
    // A style that is absent, or that carries no class, is reported once by its own name. The
    // continue skips its five item names, which would otherwise be looked up through a null
    // pointer.
    if (!s || !s->objectClass) {
      missing.push_back(std::string("xbGrid.Styles.") + style);
      continue;
    }
    // Only presence is tested here, not the kind, unlike the rows of the table.
    for (const char* name : kStyleNames)
      if (!s->objectClass->findProperty(name)) missing.push_back(std::string("xbGrid.Styles.") + style + "." + name);
  }
  // A floor against rows being dropped by accident: exactly 450 names already fail. EXPECT lets
  // the test go on, so the missing names are still reported after it.
  EXPECT_GT(checked, 450);
  // Gives the number and the first name in one line. The conditional keeps front() from being
  // called on an empty vector, which would be undefined.
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first: " << (missing.empty() ? "" : missing.front());
  // Adds one failure for each name on top of the summary, so three missing names give four
  // failures here.
  for (const std::string& m : missing) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace zorv::testing
