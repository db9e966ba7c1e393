// A report's dialog page of check list, radio group, look-up edit and data-bound check list, run by
// the real engine and answered with keys in the real windows: the choices reach the printed page,
// Esc stops the run with nothing printed.
#include <algorithm>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/data/memdataset.h"
#include "platform/report/dataset.h"
#include "platform/report/dialogs.h"
#include "platform/report/engine.h"
#include "platform/report/report.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/zco/frmList.h"
#include "shell/reports/frCheckControls.h"
#include "shell/reports/frDataControls.h"
#include "testutil.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using report::test::cp;

std::vector<std::string> PrintedMemos(const report::TfrReport& report) {
  std::vector<std::string> out;
  for (int p = 0; p < report.PreparedPages.Count(); ++p)
    for (const auto& o : report.PreparedPages.LoadObjects(p)) out.push_back(report::JoinLines(o->Memo));
  return out;
}

// Keys go where the window's focus is, as a user's do in the active window.
void PressKeys(QWidget& window, std::initializer_list<Qt::Key> keys) {
  for (Qt::Key key : keys) {
    QWidget* focus = window.focusWidget();
    ASSERT_NE(focus, nullptr) << "no focus for key " << key;
    QTest::keyClick(focus, key);
  }
}

// Each modal window, once shown, gets the keys of the step for its kind.
class KeyedWindows {
public:
  using Step = std::function<void(QDialog&)>;
  KeyedWindows(Step dialog, Step pickList) : dialog_(std::move(dialog)), pickList_(std::move(pickList)) {
    previous_ = ui::setModalHook([this](QDialog& d) -> std::optional<int> {
      if (auto* box = qobject_cast<QMessageBox*>(&d)) {
        messages.push_back(box->text().toStdString());
        return ui::mrOk;
      }
      const bool pick = qobject_cast<TNVFormList*>(&d) != nullptr;
      (pick ? pickLists : dialogs)++;
      Step step = pick ? pickList_ : dialog_;
      QTimer::singleShot(0, &d, [&d, step] {
        d.activateWindow();
        if (QTest::qWaitForWindowActive(&d)) step(d);
        if (d.isVisible()) d.done(ui::mrCancel);  // a step that did not close it fails below
      });
      return std::nullopt;
    });
  }
  ~KeyedWindows() { ui::setModalHook(previous_); }
  int dialogs = 0, pickLists = 0;
  std::vector<std::string> messages;

private:
  Step dialog_, pickList_;
  ui::ModalHook previous_;
};

class ReportDialogKeys : public testing::Test {
protected:
  void SetUp() override {
    RegisterCheckControls();
    goods.GetFieldDefs().Add("ID", FieldType::Integer);
    goods.GetFieldDefs().Add("NAME", FieldType::String, 30);
    groups.GetFieldDefs().Add("ID", FieldType::Integer);
    groups.GetFieldDefs().Add("NAME", FieldType::String, 30);
    ask = report.AddPage(report::PageType::Dialog);
    ask->Name = "Ask";
    ask->Caption = cp("Параметры отчёта");
    for (auto [name, source] : {std::pair{"Goods", &goodsSource}, std::pair{"Groups", &groupsSource}}) {
      auto* set = ask->Add(std::make_unique<report::TfrDataSetControl>());
      set->Name = name;
      set->SetDataSource(source);
    }
    checks = ask->Add(std::make_unique<TfrCheckListBoxControl>());
    checks->Name = "Checks";
    checks->Items = {cp("Приход"), cp("Расход"), cp("Остаток")};
    kind = ask->Add(std::make_unique<TfrRadioGroupControl>());
    kind->Name = "Kind";
    kind->Items = {cp("Кратко"), cp("Подробно")};
    kind->y = 100;
    // Both data controls over "ID" and "NAME" of their data set.
    auto bind = [](report::TfrView& control, const char* name, int y, const char* sourceProp, const char* set) {
      control.Name = name;
      control.y = y;
      control.SetProp(sourceProp, std::string(set));
      control.SetProp("KeyField", std::string("ID"));
      control.SetProp("ListField", std::string("NAME"));
    };
    good = ask->Add(std::make_unique<TfrNVDBList>());
    bind(*good, "Good", 200, "ListSource", "Goods");
    good->SetProp("SelectOnly", true);
    good->SetProp("PartialKey", true);  // Enter in the pick list finds any part of the name
    group = ask->Add(std::make_unique<TfrNVDBCheckListBox>());
    bind(*group, "Group", 230, "DataSource", "Groups");
    auto* ok = ask->Add(std::make_unique<report::TfrButtonControl>());
    ok->Name = "Ok";
    ok->y = 340;
    ok->ModalResult = ui::mrOk;
    ok->Script = {"Second := Checks.GetIndexProperty('Checked', 1)"};
    report::TfrPage* body = report.AddPage();
    body->AddBand(report::BandType::ReportTitle, "Title", 10, 20);
    body->AddMemo("Chosen", 0, 10, 400, 20,
                  "[Second]|[Kind.ItemIndex]|[Good.Text]|[Good.Caption]|[Group.SelectedItems.Count]");
  }
  void TearDown() override { UnRegisterCheckControls(); }

  void Fill(data::MemDataSet& table, int rows) {
    table.Open();
    for (int i = 1; i <= rows; ++i) table.AppendRecord({Value(int64_t(i)), Value(std::to_string(i) + cp(" товар"))});
    table.Close();
  }

  report::TfrReport report;
  report::TfrPage* ask = nullptr;
  data::MemDataSet goods, groups;
  data::DataSource goodsSource{&goods}, groupsSource{&groups};
  TfrCheckListBoxControl* checks = nullptr;
  TfrRadioGroupControl* kind = nullptr;
  TfrNVDBList* good = nullptr;
  TfrNVDBCheckListBox* group = nullptr;
};

// The user goes through the controls with Tab and answers each with keys; the pick list of the
// look-up edit has thousands of rows.
TEST_F(ReportDialogKeys, ChoicesMadeWithKeysReachTheScriptAndThePage) {
  struct Case {
    const char* what;
    int goodsRows, groupsRows;
    std::string printed;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"thousands of rows", 5000, 3, "True|1|3|" + cp("3 товар") + "|1", {}},
      // Run again on the same template: the choice kept from the run before is not in the list now.
      {"empty list sources", 0, 0, "True|1|||0", {"Запись не найдена!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    goods.EmptyDataSet();
    groups.EmptyDataSet();
    Fill(goods, c.goodsRows);
    Fill(groups, c.groupsRows);
    KeyedWindows windows(
        [](QDialog& d) {
          PressKeys(d, {Qt::Key_Down, Qt::Key_Space});  // the second line of the check list
          PressKeys(d, {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Space});  // the second radio button
          PressKeys(d, {Qt::Key_Tab, Qt::Key_F2});                    // the pick list of the look-up edit
          PressKeys(d, {Qt::Key_Tab});                                // the data check list
          PressKeys(d, {Qt::Key_Down, Qt::Key_Space, Qt::Key_Tab});
          PressKeys(d, {Qt::Key_Space});  // "OK"
        },
        [](QDialog& d) {
          // Typed into the search line: the first Enter finds the row, the second takes it.
          auto* search = d.findChild<QComboBox*>();
          ASSERT_NE(search, nullptr);
          QTest::mouseClick(search->lineEdit(), Qt::LeftButton);
          QTest::keyClicks(search->lineEdit(), "3");
          PressKeys(d, {Qt::Key_Return, Qt::Key_Return});
          if (d.isVisible()) ADD_FAILURE() << "Enter left the pick list open";
        });
    report.Variables["SECOND"] = Value(false);
    EXPECT_TRUE(report.RunPreparation());
    EXPECT_EQ(windows.dialogs, 1);
    EXPECT_EQ(windows.messages, c.messages);
    EXPECT_EQ(windows.pickLists, 1);
    EXPECT_EQ(PrintedMemos(report), std::vector<std::string>{c.printed});
  }
}

// Esc, or "Отмена" reached with Tab from the OK button and pressed with Space.
TEST_F(ReportDialogKeys, EscOrCancelStopsTheRunWithNothingPrinted) {
  auto* cancel = ask->Add(std::make_unique<report::TfrButtonControl>());
  cancel->Memo = {cp("Отмена")};
  cancel->ModalResult = ui::mrCancel;
  cancel->y = 370;
  Fill(goods, 10);
  struct Case {
    const char* what;
    std::function<void(QDialog&)> keys;
  };
  const Case cases[] = {
      {"Esc", [](QDialog& d) { PressKeys(d, {Qt::Key_Down, Qt::Key_Space, Qt::Key_Escape}); }},
      {"Cancel",
       [](QDialog& d) {
         PressKeys(d, {Qt::Key_Space, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab});
         ASSERT_EQ(d.focusWidget()->property("text").toString(), QString::fromUtf8("Отмена"));
         PressKeys(d, {Qt::Key_Space});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyedWindows windows(c.keys, [](QDialog&) {});
    report.Variables["SECOND"] = Value(false);
    EXPECT_FALSE(report.RunPreparation());
    EXPECT_EQ(windows.dialogs, 1);
    EXPECT_EQ(report.PreparedPages.Count(), 0);
    EXPECT_EQ(report.Variables["SECOND"], Value(false)) << "the OK button's script did not run";
    EXPECT_EQ(checks->Widget, nullptr);
  }
}

// A Russian name typed into an edit of the page and Enter: the text reaches the OK button's script
// and the page in the report's own letters, and Enter is the OK button's, not "Отмена"'s.
TEST_F(ReportDialogKeys, TypedRussianTextAndEnterReachTheScriptAndThePage) {
  auto* who = ask->Add(std::make_unique<report::TfrEditControl>());
  who->Name = "Who";
  who->y = 300;
  auto* cancel = ask->Add(std::make_unique<report::TfrButtonControl>());
  cancel->Memo = {cp("Отмена")};
  cancel->ModalResult = ui::mrCancel;
  cancel->y = 370;
  // The edit comes first in the tab order; OK and "Отмена" follow it.
  auto& objects = ask->Objects;
  auto at = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == who; });
  std::rotate(objects.begin() + 2, at, at + 1);
  report.Pages[1]->FindObject("Chosen")->Memo = {"[Who.Text]|[Whom]"};
  for (auto& o : objects)
    if (o->Name == "Ok") static_cast<report::TfrButtonControl&>(*o).Script = {"Whom := Who.Text"};
  KeyedWindows windows(
      [](QDialog& d) {
        ASSERT_NE(qobject_cast<QLineEdit*>(d.focusWidget()), nullptr) << "the edit has the focus first";
        for (QChar ch : QString::fromUtf8("Иванов И.И."))
          QTest::sendKeyEvent(QTest::Click, d.focusWidget(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        PressKeys(d, {Qt::Key_Return});
      },
      [](QDialog&) {});
  report.Variables["WHOM"] = Value(std::string());
  EXPECT_TRUE(report.RunPreparation());
  EXPECT_EQ(windows.dialogs, 1);
  EXPECT_EQ(PrintedMemos(report), std::vector<std::string>{cp("Иванов И.И.|Иванов И.И.")});
}

}  // namespace
}  // namespace zorv
