// The values a user entered in a report's dialog page, kept in the PRO database per user,
// template, page, database and category, and given back the next time the page shows.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "platform/base/registry.h"
#include "platform/data/memdataset.h"
#include "platform/report/objects.h"
#include "shell/controls/zco/NVDBCheckLst.h"
#include "shell/reports/frCheckControls.h"
#include "shell/reports/frDataControls.h"
#include "shell/reportstore/tests/fixture.h"

namespace zorv::test {
namespace {

using report::Value;

// A date edit as the dialog values see it: its date as a property.
class DateEdit : public report::TfrEditControl {
public:
  // A Julian day number. The tests put 0 or another marker here before a restore, so a changed
  // value can only have come from the restore.
  int32_t julian = 0;
  // Gives the class name of the engine's own date edit, while the date lives in a plain field, so
  // these tests need no window for it.
  std::string ClassName() const override { return "TfrDateEditControl"; }
  std::optional<Value> GetPropValue(std::string_view n) override {
    if (n == "DATE") return Value(data::Date{julian});
    return TfrEditControl::GetPropValue(n);
  }
  bool SetPropValue(std::string_view n, const Value& v) override {
    if (n == "DATE") {
      // std::get throws when the value holds another type, so a restore that handed over text
      // instead of a date would fail the test here.
      julian = std::get<data::Date>(v).julian;
      return true;
    }
    return TfrEditControl::SetPropValue(n, v);
  }
};

// An editor control as the dialog values see it: its class name and the property that holds the
// user's choice as text.
class ChoiceControl : public report::TfrEditControl {
public:
  // The property name has to be given in upper case, such as "SELECTDATA", because both accessors
  // below compare it exactly and pass any other spelling on to the base edit.
  ChoiceControl(std::string className, std::string property) : class_(std::move(className)), property_(std::move(property)) {}
  std::string kept;
  std::string ClassName() const override { return class_; }
  std::optional<Value> GetPropValue(std::string_view n) override {
    if (n == property_) return Value(kept);
    return TfrEditControl::GetPropValue(n);
  }
  bool SetPropValue(std::string_view n, const Value& v) override {
    if (n != property_) return TfrEditControl::SetPropValue(n, v);
    kept = report::ToText(v);
    return true;
  }

private:
  std::string class_, property_;
};

// A report with one dialog page holding a label, an edit and a date, in that order. The page owns
// the controls and the pointers here only borrow them. Tests change the controls directly, call
// the save and restore handlers, and compare what came back.
struct DialogValues : StoreFixture {
  report::TfrReport report;
  report::TfrPage* page = nullptr;
  report::TfrEditControl* edit = nullptr;
  DateEdit* date = nullptr;
  report::TfrLabelControl* label = nullptr;

  void SetUp() override {
    StoreFixture::SetUp();
    ASSERT_TRUE(TFastReportComm::SetEnvironment());
    // The template's GUID is part of the key the values are stored under, so it has to be set
    // before the first save. A test that changes it afterwards looks under another key.
    report.ReportData.TemplateGuid = *base::Guid::parse(demo::kUserTemplateGuid);
    page = report.AddPage(report::PageType::Dialog);
    // The order of adding gives each control its index for DialogValueText: the label is 0, the
    // edit 1, the date 2, and the first control a test adds is 3.
    label = page->Add(std::make_unique<report::TfrLabelControl>());
    label->Name = "Caption";
    edit = page->Add(std::make_unique<report::TfrEditControl>());
    edit->Name = "Customer";
    date = page->Add(std::make_unique<DateEdit>());
    date->Name = "OnDate";
  }
};

TEST_F(DialogValues, EditAndDateRoundTripThroughTheStore) {
  edit->SetPropValue("TEXT", Value(W("ООО Альфа")));
  date->julian = base::julianFromYmd(2026, 3, 1);
  HandlerSaveUserFormEvent(report, page);
  // Both controls are blanked between the save and the restore; otherwise the old values would
  // still be there and the checks would pass with nothing restored.
  edit->SetPropValue("TEXT", Value(std::string()));
  date->julian = 0;
  HandlerRestoreUserFormEvent(report, page);
  EXPECT_EQ(report::ToText(*edit->GetPropValue("TEXT")), W("ООО Альфа"));
  EXPECT_EQ(date->julian, base::julianFromYmd(2026, 3, 1));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(DialogValues, AnalyticSegmentsAndDimensionsRoundTripThroughTheStore) {
  struct Case {
    const char *className, *property;
    // The \x01 separators below end their own string literals because a hex escape takes in every
    // hex digit after it: "\x01" followed directly by "01" would be read as one longer escape.
    std::string choice;
  } cases[] = {{"TfrNVAnalytics", "MASKAFORFILTER", "01-!!!-**"},
               {"TfrDimensions", "SELECTDATA", std::string("0000000000000000000001\x01") + "01\x01" + "1\x01" + "0\n" +
                                                   "0000000000000000000002\x01***\x01" + "1\x01" + "1"}};
  // Eight dimensions with codes of twenty characters: longer than a short text field holds.
  std::string eight;
  // Each record is a 22-character number, a 20-character code and two flags, parted by \x01 and
  // ended by a newline: 22+1+20+1+1+1+1+1 = 48 characters, so the eight make 384.
  for (char n = '1'; n <= '8'; ++n)
    eight += std::string(21, '0') + n + "\x01" + std::string(20, n) + "\x01" + "1\x01" + "1\n";
  // The last newline is cut off because newlines only part the records. The eight follow the two
  // short ones, and the comparison at the end is exact, so a stray newline or a cut text would
  // show.
  cases[1].choice = cases[1].choice + "\n" + eight.substr(0, eight.size() - 1);
  std::vector<ChoiceControl*> controls;
  for (const Case& c : cases) {
    controls.push_back(page->Add(std::make_unique<ChoiceControl>(c.className, c.property)));
    controls.back()->Name = std::string("Choice") + c.className;
    controls.back()->kept = c.choice;
  }
  HandlerSaveUserFormEvent(report, page);
  for (ChoiceControl* control : controls) control->kept.clear();
  HandlerRestoreUserFormEvent(report, page);
  for (size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]->kept, cases[i].choice) << cases[i].className;
  EXPECT_TRUE(warnings.empty());
}

// The real check lists in their windows: the plain one keeps the indexes of its ticked items, the
// data-bound one the keys of its ticked records. A template that lost items since the save takes
// back only the indexes it still has.
TEST_F(DialogValues, CheckListsRoundTripThroughTheStore) {
  QWidget dialog;
  // The items go in before the window is created, so that the window has them from the start. The
  // page owns the list; the dialog is only the parent given for its window.
  auto checkList = [&](const char* name, int items) {
    auto* list = page->Add(std::make_unique<TfrCheckListBoxControl>());
    list->Name = name;
    for (int i = 0; i < items; ++i) list->Items.push_back("item " + std::to_string(i));
    list->CreateWidget(&dialog);
    return list;
  };
  TfrCheckListBoxControl* months = checkList("Months", 12);
  TfrCheckListBoxControl* stores = checkList("Stores", 4);
  auto* rowsControl = page->Add(std::make_unique<report::TfrDataSetControl>());
  rowsControl->Name = "Goods";
  data::MemDataSet rows;
  data::DataSource source{&rows};
  rows.GetFieldDefs().Add("ID", data::FieldType::Integer);
  rows.GetFieldDefs().Add("NAME", data::FieldType::String, 20);
  // The check list finds its rows in two steps: its DataSource property names the "Goods" control,
  // and that control holds the pointer to the source over the records.
  rowsControl->SetDataSource(&source);
  rows.Open();
  for (int64_t id : {10, 20, 30}) rows.AppendRecord({Value(id), Value("goods " + std::to_string(id))});
  auto* goods = page->Add(std::make_unique<TfrNVDBCheckListBox>());
  goods->Name = "GoodsList";
  goods->SetProp("DataSource", std::string("Goods"));
  goods->SetProp("KeyField", std::string("ID"));
  goods->SetProp("ListField", std::string("NAME"));
  goods->CreateWidget(&dialog);
  // Three items show that the list has reached the records through the "Goods" control. Without
  // them the ticks set below would have nothing to land on, so the test stops here.
  ASSERT_EQ(goods->GetProp("Items.Count"), Value(int64_t(3)));

  for (int i : {0, 5, 11}) months->SetState(size_t(i), 1);
  // Of the four stores 1 and 3 are ticked. Once the last item is removed index 3 no longer exists,
  // so only 1 is expected back.
  for (int i : {1, 3}) stores->SetState(size_t(i), 1);
  stores->SetState(2, 2);  // grayed is not checked
  goods->List()->SetChecked(0, true);
  goods->List()->SetChecked(2, true);
  // Starts as true so that the check for false proves DialogValueText set it. Index 3 in the call
  // is the months list, the first control added after the fixture's three.
  bool skip = true;
  EXPECT_EQ(DialogValueText(*page, 3, &skip), "0\n5\n11") << "the months' indexes, one a line";
  EXPECT_FALSE(skip);
  HandlerSaveUserFormEvent(report, page);

  // The next run: fresh windows, and the stores' template has one item less.
  for (TfrCheckListBoxControl* list : {months, stores}) list->States.clear();
  stores->Items.pop_back();
  for (TfrCheckListBoxControl* list : {months, stores}) list->CreateWidget(&dialog);
  goods->List()->UncheckAll();
  HandlerRestoreUserFormEvent(report, page);
  // Collects the indexes whose state is exactly 1, so a grayed item (2) is not counted. ReadWidget
  // goes first because the comparison is meant to cover what the window shows.
  auto checked = [](TfrCheckListBoxControl& list) {
    std::vector<int> out;
    list.ReadWidget();
    for (size_t i = 0; i < list.Items.size(); ++i)
      if (list.StateOf(i) == 1) out.push_back(int(i));
    return out;
  };
  EXPECT_EQ(checked(*months), (std::vector<int>{0, 5, 11}));
  EXPECT_EQ(checked(*stores), (std::vector<int>{1}));
  // Records 0 and 2 were ticked, so their keys 10 and 30 come back joined by \x01. The literal is
  // split so that the digits of 30 are not read as part of the escape.
  EXPECT_EQ(goods->GetProp("SelKeysAsString"), Value(std::string("10\x01" "30")));
  EXPECT_TRUE(goods->List()->GetChecked(2));
  EXPECT_TRUE(warnings.empty());
}

// The page as a run shows it: the restored values reach the controls' own scripts, one control
// after another in the stored order; a disabled control and one that keeps nothing are left alone.
TEST_F(DialogValues, RestoredValuesReachTheControlsScriptsWhenThePageShows) {
  auto* region = page->Add(std::make_unique<report::TfrEditControl>());
  region->Name = "Region";
  auto* off = page->Add(std::make_unique<report::TfrEditControl>());
  off->Name = "Locked";
  auto* unsaved = page->Add(std::make_unique<report::TfrEditControl>());
  unsaved->Name = "Scratch";
  edit->SetPropValue("TEXT", Value(W("ООО Альфа")));
  region->SetPropValue("TEXT", Value(std::string("north")));
  off->SetPropValue("TEXT", Value(std::string("kept locked")));
  unsaved->SetPropValue("TEXT", Value(std::string("kept scratch")));
  // All four controls are still enabled and SaveUserParam has not been switched off yet, so it is
  // the restore further down, not this save, that has to pass over "Locked" and "Scratch".
  HandlerSaveUserFormEvent(report, page);

  for (report::TfrEditControl* e : {edit, region, off, unsaved})
    e->SetPropValue("TEXT", Value(std::string("blank")));
  edit->Script = {"seenCustomer := Customer.Text"};
  // This script reads the variable that the Customer script sets, so the expected text with both
  // parts comes out only if Customer was restored and notified before Region.
  region->Script = {"seenBoth := seenCustomer + '|' + Region.Text"};
  off->Script = {"ranLocked := 1"};
  off->Enabled = false;
  unsaved->Script = {"ranScratch := 1"};
  unsaved->SetProp("SaveUserParam", Value(false));
  // Closes the page with OK from its own script, so the run needs no user and does not wait.
  page->Script = {"ModalResult := mrOk"};
  report.ReportData.OnDialogShow = [this](report::TfrPage* p) { HandlerRestoreUserFormEvent(report, p); };
  ASSERT_TRUE(report.RunPreparation());

  // The scripts write seenCustomer and seenBoth in mixed case, but the variables are looked up
  // under upper-case names.
  EXPECT_EQ(report.Variables["SEENCUSTOMER"], Value(W("ООО Альфа")));
  EXPECT_EQ(report.Variables["SEENBOTH"], Value(W("ООО Альфа") + "|north"));
  EXPECT_FALSE(report.Variables.count("RANLOCKED")) << "a disabled control is neither restored nor notified";
  EXPECT_FALSE(report.Variables.count("RANSCRATCH")) << "a control that keeps nothing is left alone";
  EXPECT_EQ(report::ToText(*off->GetPropValue("TEXT")), "blank");
  EXPECT_EQ(report::ToText(*unsaved->GetPropValue("TEXT")), "blank");
  EXPECT_TRUE(warnings.empty());
}

// The engine's own controls on a dialog page as a run shows it: what the user changes in their
// windows runs each one's script (a value a script sets does not), is kept when the page closes
// with OK, and comes back into the template loaded afresh for the next run.
TEST_F(DialogValues, StandardControlsKeepTheUsersChoicesBetweenRuns) {
  using Make = std::function<std::unique_ptr<report::TfrControl>()>;
  // Returns a maker rather than a control, so the case table can be laid out before the page
  // exists. The inner lambda copies its captures because the parameters of the outer one are gone
  // by the time the maker is called.
  auto items = [](std::vector<std::string> list, int index, bool storeIndex, bool combo) -> Make {
    return [=]() -> std::unique_ptr<report::TfrControl> {
      std::unique_ptr<report::TfrItemListControl> c;
      if (combo) {
        auto box = std::make_unique<report::TfrComboBoxControl>();
        box->StoreIndex = storeIndex;
        c = std::move(box);
      } else {
        c = std::make_unique<report::TfrListBoxControl>();
      }
      c->Items = list;
      c->ItemIndex = index;
      return c;
    };
  };
  auto checkBox = [](bool radio, bool checked) -> Make {
    return [=]() -> std::unique_ptr<report::TfrControl> {
      std::unique_ptr<report::TfrCheckBoxControl> c;
      if (radio) c = std::make_unique<report::TfrRadioButtonControl>();
      else c = std::make_unique<report::TfrCheckBoxControl>();
      c->Checked = checked;
      return c;
    };
  };
  // A click on a radio button also unchecks its neighbour. That is how "ByDay" goes from checked
  // to unchecked with no user change of its own.
  auto click = [](QWidget* w) { static_cast<QAbstractButton*>(w)->click(); };
  const int32_t newYear = base::julianFromYmd(2026, 1, 1), march = base::julianFromYmd(2026, 3, 1);
  // Each case says how to build a control, what the user does in its window, and which property
  // must hold which value in the next run. Region is a combo kept by its text, Kind one kept by
  // its index. The memo's line break is typed as \n and comes back as \r\n.
  struct Case {
    const char* name;
    Make make;
    std::function<void(QWidget*)> userChange;  // none: changed only by its neighbour
    const char* property;
    Value kept;
  } cases[] = {
      {"Customer", [] { return std::make_unique<report::TfrEditControl>(); },
       [](QWidget* w) {
         // A key event is sent instead of calling setText because Qt emits textEdited only for
         // typed input, and this case is about what a user types.
         QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
         QApplication::sendEvent(w, &key);
       },
       "TEXT", Value(std::string("a"))},
      {"Note", [] { return std::make_unique<report::TfrMemoControl>(); },
       [](QWidget* w) { static_cast<QPlainTextEdit*>(w)->setPlainText(QString::fromUtf8("строка 1\nстрока 2")); },
       "TEXT", Value(W("строка 1\r\nстрока 2"))},
      {"Paid", checkBox(false, false), click, "CHECKED", Value(true)},
      {"ByDay", checkBox(true, true), nullptr, "CHECKED", Value(false)},
      {"ByMonth", checkBox(true, false), click, "CHECKED", Value(true)},
      {"Store", items({"main", "north", "south"}, -1, false, false),
       [](QWidget* w) { static_cast<QListWidget*>(w)->setCurrentRow(2); }, "ITEMINDEX", Value(int64_t(2))},
      {"Region", items({W("Москва"), W("Тверь")}, -1, false, true),
       [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(1); }, "TEXT", Value(W("Тверь"))},
      {"Kind", items({"cash", "card", "credit"}, 0, true, true),
       [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(2); }, "ITEMINDEX", Value(int64_t(2))},
      {"From", [newYear] {
         auto c = std::make_unique<report::TfrDateEditControl>();
         c->Date = newYear;
         return c;
       },
       [](QWidget* w) { static_cast<QDateEdit*>(w)->setDate(QDate(2026, 3, 1)); }, "DATE", Value(data::Date{march})},
  };
  report::TfrReport designed;
  designed.ReportData.TemplateGuid = report.ReportData.TemplateGuid;
  report::TfrPage* ask = designed.AddPage(report::PageType::Dialog);
  // The names of the cases with a user change, in table order:
  // "Customer;Note;Paid;ByMonth;Store;Region;Kind;From;". ByDay is missing because only its
  // neighbour changes it.
  std::string changed;
  for (const Case& c : cases) {
    report::TfrView* control = ask->Add(c.make());
    control->Name = c.name;
    control->Script = {std::string("Fired := Fired + '") + c.name + ";'"};
    if (c.userChange) changed += std::string(c.name) + ";";
  }
  // Fired has to be emptied before the changes made in OnDialogShow append to it. Setting Kind to
  // 1 tests that a script's change stays silent: if it ran Kind's script, Fired would hold a
  // second "Kind;". In the next run the restored 2 has to win over this 1.
  ask->Script = {"Fired := '';", "Kind.ItemIndex := 1;", "ModalResult := mrOk"};
  // The template is taken before the first run, so the text carries none of the user's changes,
  // and what the next run shows beyond it comes from the store.
  const std::string templ = designed.SaveToString();

  // Restores first and then plays the user, so the user's changes win over stored values. asUser
  // is copied into the hook because the hook stays in the report after this lambda has returned.
  auto run = [&](report::TfrReport& r, bool asUser) {
    r.ReportData.OnDialogShow = [&, asUser](report::TfrPage* p) {
      HandlerRestoreUserFormEvent(r, p);
      if (!asUser) return;
      for (const Case& c : cases)
        if (c.userChange) c.userChange(static_cast<report::TfrControl*>(p->FindObject(c.name))->Widget);
    };
    r.ReportData.OnDialogOk = [&](report::TfrPage* p) { HandlerSaveUserFormEvent(r, p); };
    return r.RunPreparation();
  };
  ASSERT_TRUE(run(designed, true));
  EXPECT_EQ(designed.Variables["FIRED"], Value(changed)) << "each change ran its control's script once";

  report::TfrReport next;
  next.LoadFromString(templ);
  // The loaded report gets the same GUID by hand, as the stored values are found only under the
  // template they were saved for.
  next.ReportData.TemplateGuid = designed.ReportData.TemplateGuid;
  ASSERT_TRUE(run(next, false));
  for (const Case& c : cases) {
    report::TfrView* control = next.FindObject(c.name);
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->GetPropValue(c.property), c.kept) << c.name;
  }
  RestoreDialogValue(*next.Pages[0], "Region", W("Рязань"));
  EXPECT_EQ(next.FindObject("Region")->GetPropValue("TEXT"), Value(W("Тверь"))) << "a text the list has not: left alone";
  EXPECT_TRUE(warnings.empty());
}

// The look-up combo over a data set of the template, in the real dialog window: the user's choice
// is kept by its shown text and comes back, key and all, into the template loaded afresh, its
// script seeing it; a control whose SaveUserParam is off keeps nothing, nor one with no choice.
TEST_F(DialogValues, ALookupComboKeepsTheUsersChoiceUnlessSaveUserParamIsOff) {
  // The records and their source are declared before both reports, so they are destroyed after
  // them; the reports' data set controls hold a pointer to the source.
  data::MemDataSet rows;
  data::DataSource source{&rows};
  rows.GetFieldDefs().Add("CODE", data::FieldType::String, 6);
  rows.GetFieldDefs().Add("NAME", data::FieldType::String, 20);
  rows.Open();
  for (const auto& [code, name] : {std::pair{"0001", "Молоток"}, {"0002", "Гвозди"}, {"0003", "Клей"}})
    rows.AppendRecord({Value(std::string(code)), Value(W(name))});

  report::TfrReport designed;
  designed.ReportData.TemplateGuid = report.ReportData.TemplateGuid;
  report::TfrPage* data = designed.AddPage(report::PageType::Dialog);
  data->Name = "Data";
  data->Caption = "~";
  data->Add(std::make_unique<report::TfrDataSetControl>())->Name = "Goods";
  report::TfrPage* ask = designed.AddPage(report::PageType::Dialog);
  // Good is chosen and kept, Spare is chosen but keeps nothing, and Untouched would keep a choice
  // but never gets one.
  for (const auto& [name, keep] : {std::pair{"Good", true}, {"Spare", false}, {"Untouched", true}}) {
    auto* lookup = ask->Add(std::make_unique<report::TfrDBLookupControl>());
    lookup->Name = name;
    lookup->ListSource = "DialogForm._Goods";
    lookup->KeyField = "CODE";
    lookup->ListField = "NAME";
    lookup->SetProp("SaveUserParam", Value(keep));
    // For "Good" this builds the script Seen := Seen + 'Good=' + Good.KeyValue + ';', so Seen
    // records which scripts ran, in what order and with which key.
    lookup->Script = {std::string("Seen := Seen + '") + name + "=' + " + name + ".KeyValue + ';'"};
  }
  auto* note = ask->Add(std::make_unique<report::TfrEditControl>());
  note->Name = "Note";
  note->SetProp("SaveUserParam", Value(false));
  ask->Script = {"Seen := '';", "ModalResult := mrOk"};
  const std::string templ = designed.SaveToString();

  auto widget = [](report::TfrPage* p, const char* name) {
    return static_cast<report::TfrControl*>(p->FindObject(name))->Widget;
  };
  auto run = [&](report::TfrReport& r, bool asUser) {
    // The source is attached in every run and before RunPreparation: it is an object of this test,
    // and the report loaded from text has to be given it anew.
    static_cast<report::TfrDataSetControl*>(r.FindObject("Goods"))->SetDataSource(&source);
    r.ReportData.OnDialogShow = [&, asUser](report::TfrPage* p) {
      HandlerRestoreUserFormEvent(r, p);
      if (!asUser) return;
      // Row 1 is the second record, code 0002, which gives "Good=0002;Spare=0002;" in Seen.
      for (const char* name : {"Good", "Spare"}) static_cast<QComboBox*>(widget(p, name))->setCurrentIndex(1);
      static_cast<QLineEdit*>(widget(p, "Note"))->setText("scratch");
    };
    r.ReportData.OnDialogOk = [&](report::TfrPage* p) { HandlerSaveUserFormEvent(r, p); };
    return r.RunPreparation();
  };
  ASSERT_TRUE(run(designed, true));
  EXPECT_EQ(designed.Variables["SEEN"], Value(std::string("Good=0002;Spare=0002;")));
  const std::pair<const char*, bool> kept[] = {{"Good", true}, {"Spare", false}, {"Untouched", false}, {"Note", false}};
  // The table follows the order in which the controls were added to the page, since i serves both
  // as the row here and as the control's index there. A skipped control must also give an empty
  // text.
  for (size_t i = 0; i < std::size(kept); ++i) {
    bool skip = false;
    const std::string text = DialogValueText(*ask, i, &skip);
    EXPECT_EQ(!skip, kept[i].second) << kept[i].first;
    EXPECT_EQ(text, skip ? std::string() : W("Гвозди")) << kept[i].first;
  }

  report::TfrReport next;
  next.LoadFromString(templ);
  next.ReportData.TemplateGuid = designed.ReportData.TemplateGuid;
  ASSERT_TRUE(run(next, false));
  EXPECT_EQ(next.FindObject("Good")->GetProp("Text"), Value(W("Гвозди")));
  EXPECT_EQ(next.FindObject("Good")->GetProp("KeyValue"), Value(std::string("0002")));
  EXPECT_EQ(next.Variables["SEEN"], Value(std::string("Good=0002;"))) << "only the restored control's script ran";
  for (const char* name : {"Spare", "Untouched"})
    EXPECT_TRUE(data::IsNull(*next.FindObject(name)->GetProp("Text"))) << name;
  EXPECT_EQ(next.FindObject("Note")->GetProp("Text"), Value(std::string()));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(DialogValues, AStoredDateWithAnySeparatorsRestores) {
  // The day comes first and needs no leading zero: "1-3-2026" is 1 March, not 3 January.
  for (const char* stored : {"01.03.2026", "01/03/2026", "1-3-2026"}) {
    date->julian = 0;
    RestoreDialogValue(*page, "OnDate", stored);
    EXPECT_EQ(date->julian, base::julianFromYmd(2026, 3, 1)) << stored;
  }
  // 5 is neither the day in the text nor 0, so the check tells a date left alone from one reset to
  // zero.
  date->julian = 5;
  RestoreDialogValue(*page, "OnDate", "31.02.2026");
  EXPECT_EQ(date->julian, 5) << "no such date: left alone";
}

TEST_F(DialogValues, DatesAreStoredDayMonthYearWhateverTheLocale) {
  // 9 December is a valid date with day and month swapped too, so a month-first format would show
  // up as 12.09.2026 instead of passing unnoticed.
  date->julian = base::julianFromYmd(2026, 12, 9);
  bool skip = true;
  EXPECT_EQ(DialogValueText(*page, 2, &skip), "09.12.2026");
  EXPECT_FALSE(skip);
  DialogValueText(*page, 0, &skip);
  EXPECT_TRUE(skip) << "labels keep nothing";
}

TEST_F(DialogValues, AnotherUserOrTemplateDoesNotSeeTheValues) {
  edit->SetPropValue("TEXT", Value(std::string("mine")));
  HandlerSaveUserFormEvent(report, page);
  edit->SetPropValue("TEXT", Value(std::string()));
  // The value was saved under the user template. The restore now looks under the system template's
  // GUID, finds nothing, and the blanked field has to stay blank.
  report.ReportData.TemplateGuid = *base::Guid::parse(demo::kSystemTemplateGuid);
  HandlerRestoreUserFormEvent(report, page);
  EXPECT_EQ(report::ToText(*edit->GetPropValue("TEXT")), "");
}

TEST_F(DialogValues, WithSaveReportParamOffPagesNeitherStoreNorRestore) {
  base::registry(base::Hive::CurrentUser).setDword("Software\\Zorv\\Zorv5", "SaveReportParam", 0);
  report::TfrReport loaded;
  base::Guid templ = *base::Guid::parse(demo::kUserTemplateGuid);
  ASSERT_TRUE(PrepareReportFromTemplate(loaded, &templ, kRunWithoutDesign));
  EXPECT_FALSE(loaded.ReportData.OnDialogOk);
  EXPECT_FALSE(loaded.ReportData.OnDialogShow);
  // The same report object is prepared again with the setting on, which shows that the hooks are
  // decided at each preparation and not once per report or process.
  base::registry(base::Hive::CurrentUser).setDword("Software\\Zorv\\Zorv5", "SaveReportParam", 1);
  ASSERT_TRUE(PrepareReportFromTemplate(loaded, &templ, kRunWithoutDesign));
  EXPECT_TRUE(loaded.ReportData.OnDialogOk);
}

TEST_F(DialogValues, ANilPageIsRefused) {
  EXPECT_THROW(HandlerSaveUserFormEvent(report, nullptr), std::logic_error);
  EXPECT_THROW(HandlerRestoreUserFormEvent(report, nullptr), std::logic_error);
}

}  // namespace
}  // namespace zorv::test
