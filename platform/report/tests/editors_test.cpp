// The designer's editors: the look-up field dialog's checks in their order, the fields editor that
// turns its list into persistent fields (a look-up field reads its value), the expression builder,
// the memo editor's way to it, and help on a control of the designer window.
#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "platform/report/designer.h"
#include "platform/report/exprbuilder.h"
#include "platform/report/fieldseditor.h"
#include "platform/report/hooks.h"
#include "platform/ui/dialogs.h"
#include "testutil.h"

namespace zorv::report {
namespace {

using test::cp;
using FT = data::FieldType;

// Keeps what the editor tests share: an Orders table whose GOODID holds keys of Goods, and a
// message-box hook that answers OK and stores each text in `boxes`. The look-up tests open a form
// on `orders`, offer it `Sets()` as the data sets to look up in, fill its controls directly and
// then read back the specification or the fields. The builder, memo and help tests work on a
// report or designer of their own. Where a modal dialog is expected, the test sets a modal hook
// that plays the user, and TearDown removes both hooks.
class EditorsTest : public testing::Test {
protected:
  void SetUp() override {
    // The keys run against the row order of Goods: order 1 points at good 20, its second row. A
    // look-up that went by row position instead of by key would give Nails where Screws is
    // expected.
    orders = test::MakeTable({{"ID", FT::Integer}, {"GOODID", FT::Integer}}, {{int64_t(1), int64_t(20)}, {int64_t(2), int64_t(10)}});
    orders->Name = "Orders";
    goods = test::MakeTable({{"GID", FT::Integer}, {"NAME", FT::String, 20}},
                            {{int64_t(10), std::string("Nails")}, {int64_t(20), std::string("Screws")}});
    ui::setMessageBoxHook([this](const ui::MessageBoxParams& box) {
      boxes.push_back(box.text);
      return std::optional<int>(ui::mrOk);
    });
  }
  void TearDown() override {
    // The hook set in SetUp captures `this` and is kept outside the fixture, so leaving it in
    // place would let a later message box write into a destroyed `boxes`.
    ui::setMessageBoxHook(nullptr);
    ui::setModalHook(nullptr);
  }
  // The pointer is borrowed and valid only while the fixture lives. "Goods" is the name a field
  // specification stores, and the name FieldSpecsOf has to find again from this same list.
  NamedDataSets Sets() { return {{"Goods", goods.get()}}; }

  std::unique_ptr<data::MemDataSet> orders, goods;
  std::vector<std::string> boxes;
};

// Each step fills only what the message before it asked for and accepts again, so earlier values
// stay in the form and the order of `steps` is the order of the dialog's checks.
TEST_F(EditorsTest, LookupFieldDialogChecksInOrderAndKeepsItselfOpen) {
  TfrLookupFieldForm form(*orders, Sets());
  form.show();
  struct Step {
    std::function<void()> fill;
    const char* message;  // empty: accepted
    // Null in the accepting step, which leaves the loop before focus is compared.
    QWidget* focused;
  };
  // The size "2O" ends in a letter, so the name passes and the number check speaks; with "20" the
  // next attempt gets as far as the key field.
  const std::vector<Step> steps = {
      {[] {}, "Не указано название поля", form.NameE},
      {[&] {
         form.NameE->setText("GoodName");
         form.TypeCB->setCurrentText("String");
         form.SizeE->setText("2O");
       },
       "'2O' не является допустимым целым числом", form.SizeE},
      {[&] { form.SizeE->setText("20"); }, "Не указано ключевое поле", form.KeyFieldCB},
      {[&] { form.KeyFieldCB->setCurrentText("GOODID"); }, "Не указан источник данных", form.LookupDSCB},
      {[&] { form.LookupDSCB->setCurrentText("Goods"); }, "Не указан ключ", form.LookupKeyCB},
      {[&] { form.LookupKeyCB->setCurrentText("GID"); }, "Не указано результирующее поле", form.ResultFieldCB},
      {[&] { form.ResultFieldCB->setCurrentText("NAME"); }, "", nullptr},
  };
  for (const Step& step : steps) {
    // Without this the count below would include the boxes of earlier attempts.
    boxes.clear();
    step.fill();
    // Calling done() runs the dialog's checks without a modal loop or a button.
    form.done(QDialog::Accepted);
    if (!*step.message) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_FALSE(form.isVisible());
      EXPECT_EQ(form.result(), QDialog::Accepted);
      break;
    }
    // An ASSERT, because boxes[0] is read next and must exist.
    ASSERT_EQ(boxes.size(), 1u) << step.message;
    EXPECT_EQ(boxes[0], cp(step.message));
    EXPECT_TRUE(form.isVisible()) << step.message;
    // For a top-level widget focusWidget() gives the child that last asked for focus, so the check
    // doesn't depend on the window being active.
    EXPECT_EQ(form.focusWidget(), step.focused) << step.message;
  }
  EXPECT_TRUE(form.SizeE->text() == "20");
  const FieldSpec spec = form.Spec();
  EXPECT_EQ(spec.name, "GoodName");
  EXPECT_EQ(spec.type, FT::String);
  EXPECT_EQ(spec.size, 20);
  EXPECT_EQ(spec.keyFields, "GOODID");
  EXPECT_EQ(spec.lookupDataSet, "Goods");
  EXPECT_EQ(spec.lookupKeyFields, "GID");
  EXPECT_EQ(spec.lookupResultField, "NAME");
}

// Follows the list from empty to applied: AddB brings in ID and GOODID, the dialog appends
// GOODNAME, DeleteB takes ID out, and only done(Accepted) is followed by a look at the data set's
// own fields.
TEST_F(EditorsTest, FieldsEditorMakesPersistentFieldsWithALookupField) {
  orders->Close();
  TfrDBFieldsEditorForm editor(*orders, Sets());
  EXPECT_EQ(editor.FieldsL->count(), 0) << "default fields are not listed";
  editor.AddB->click();
  ASSERT_EQ(editor.FieldsL->count(), 2);
  // The cast relies on the look-up form being the only modal dialog that NewLookupField opens. The
  // hook fills the controls and returns Accepted in place of running the dialog.
  ui::setModalHook([](QDialog& dialog) {
    auto& form = static_cast<TfrLookupFieldForm&>(dialog);
    form.NameE->setText("GOODNAME");
    form.TypeCB->setCurrentText("String");
    form.SizeE->setText("20");
    form.KeyFieldCB->setCurrentText("GOODID");
    form.LookupDSCB->setCurrentText("Goods");
    form.LookupKeyCB->setCurrentText("GID");
    form.ResultFieldCB->setCurrentText("NAME");
    return std::optional<int>(QDialog::Accepted);
  });
  EXPECT_TRUE(editor.NewLookupField());
  EXPECT_EQ(editor.FieldsL->item(2)->text(), "GOODNAME");
  // Row 0 is ID. After the deletion GOODID and GOODNAME remain, which is why the look-up field has
  // index 1 in the specifications read back.
  editor.FieldsL->setCurrentRow(0);
  editor.DeleteB->click();
  EXPECT_EQ(editor.FieldsL->count(), 2);
  editor.done(QDialog::Accepted);

  ASSERT_EQ(orders->FieldCount(), 2);
  EXPECT_FALSE(orders->DefaultFields());
  orders->Open();
  // The first order has GOODID 20, which matches GID 20 in Goods and so gives the NAME Screws.
  EXPECT_EQ(orders->FieldByName("GOODNAME").AsVariant(), data::Value(std::string("Screws")));
  EXPECT_ANY_THROW(orders->FieldByName("ID")) << "the deleted field is gone";
  // The list read back names the look-up data set.
  orders->Close();
  const auto specs = FieldSpecsOf(*orders, Sets());
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_TRUE(specs[1].lookup);
  EXPECT_EQ(specs[1].lookupDataSet, "Goods");
}

// Insertion goes to the cursor of the expression line, and names of fields and variables are put
// in brackets on the way.
TEST_F(EditorsTest, ExpressionBuilderInsertsFieldsVariablesAndFunctions) {
  TfrReport report;
  data::DataSource source;
  source.SetDataSet(orders.get());
  test::AddDataSet(report, "Dialog", "OrdersSet", &source);
  report.Dictionary.Variables = {{"Total", "[OrdersSet.ID] * 2"}};
  TfrExpressionBuilderForm form(&report, "1 + ");
  ASSERT_GE(form.ItemsL->count(), 2);
  EXPECT_EQ(form.ItemsL->item(0)->text(), "OrdersSet.ID");
  // "1 + " has four characters, so position 4 is its end.
  form.ExpressionE->setCursorPosition(4);
  form.InsertItem(1);
  EXPECT_EQ(form.Expression(), "1 + [OrdersSet.GOODID]");
  // Changing the kind refills ItemsL, so the rows now stand for variables and the description is
  // the variable's own expression.
  form.KindsL->setCurrentRow(TfrExpressionBuilderForm::kVariables);
  ASSERT_EQ(form.ItemsL->count(), 1);
  form.ItemsL->setCurrentRow(0);
  EXPECT_EQ(form.DescriptionL->text(), "[OrdersSet.ID] * 2");
  form.InsertB->click();
  // Nothing is put between two insertions: the second lands directly behind the first, and an
  // operator is left to the user.
  EXPECT_EQ(form.Expression(), "1 + [OrdersSet.GOODID][Total]");

  // The text is changed before Rejected is returned, so the empty result shows that cancelling
  // drops the edit, and that the starting "x" doesn't come back either.
  ui::setModalHook([](QDialog& dialog) {
    static_cast<TfrExpressionBuilderForm&>(dialog).ExpressionE->setText("[Total]");
    return std::optional<int>(QDialog::Rejected);
  });
  EXPECT_EQ(BuildExpression(&report, "x"), "") << "cancelled";
  ui::setModalHook([](QDialog& dialog) {
    static_cast<TfrExpressionBuilderForm&>(dialog).ExpressionE->setText("[Total]");
    return std::optional<int>(QDialog::Accepted);
  });
  EXPECT_EQ(BuildExpression(&report, "x"), "[Total]");
}

TEST_F(EditorsTest, MemoEditorInsertsAnExpressionFromTheBuilderAtTheCursor) {
  TfrReport report;
  report.Dictionary.Variables = {{"Total", "1"}};
  TfrDesignerForm designer(report);
  TfrView* memo = designer.InsertObject("Memo", QPoint(16, 16));
  ASSERT_TRUE(memo);
  std::vector<std::string> builders;
  // One hook answers two nested dialogs. The memo editor enters it first, and its insert button
  // opens the builder, which enters the hook again while the outer call is still running.
  ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
    if (auto* builder = dynamic_cast<TfrExpressionBuilderForm*>(&dialog)) {
      builders.push_back(builder->ItemsL->count() ? builder->ItemsL->item(0)->text().toStdString() : "");
      // The size of `builders` tells the visits apart: the first is accepted with a text, the
      // second cancelled with an empty one.
      builder->ExpressionE->setText(builders.size() == 1 ? "[Total] * 2" : "");
      return builders.size() == 1 ? QDialog::Accepted : QDialog::Rejected;
    }
    auto* edit = dialog.findChild<QPlainTextEdit*>("MemoText");
    auto* insert = dialog.findChild<QPushButton*>("InsertExpressionB");
    if (!edit || !insert) return QDialog::Rejected;
    edit->setPlainText("Sum:  rub.");
    QTextCursor cursor = edit->textCursor();
    // The text has two spaces after the colon, and position 5 lies between them, so the inserted
    // expression has a space on either side.
    cursor.setPosition(5);
    edit->setTextCursor(cursor);
    insert->click();
    insert->click();  // cancelled in the builder: nothing more
    return QDialog::Accepted;
  });
  EXPECT_TRUE(designer.EditMemo(*memo));
  EXPECT_EQ(builders.size(), 2u);
  // The builder's whole result gets one more pair of brackets, so "[Total] * 2" is evaluated in
  // the memo as a single expression.
  EXPECT_EQ(memo->Memo, std::vector<std::string>{"Sum: [[Total] * 2] rub."});
}

TEST_F(EditorsTest, DesignerHelpShowsTheTopicOfTheFocusedControl) {
  const std::string file = ::testing::TempDir() + "designer_help.hlp";
  // The temporary stream closes at the end of this statement, so the file is complete before help
  // is asked for.
  std::ofstream(file) << "help";
  TfrPreviewForm::HelpFile() = file;
  TfrReport report;
  TfrDesignerForm designer(report);
  std::vector<std::pair<std::string, int>> opened;
  designer.OpenHelp = [&](const std::string& f, int context) { opened.emplace_back(f, context); };
  designer.show();
  designer.Inspector->setProperty("helpContext", 42);
  designer.Inspector->setFocus();
  // Lets the pending show and focus events arrive before ShowHelp looks for the focused control.
  QApplication::processEvents();
  designer.ShowHelp();
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, int>>{{file, 42}}));
  // A control without a topic of its own has its window's.
  designer.setProperty("helpContext", 7);
  designer.Tabs->setFocus();
  QApplication::processEvents();
  designer.ShowHelp();
  EXPECT_EQ(opened.back(), (std::pair<std::string, int>{file, 7}));
  // Brings the list back to one entry, so that the last check shows whether the missing file was
  // opened after all.
  opened.pop_back();
  // A file still missing after the question ends the command silently.
  TfrPreviewForm::HelpFile() = file + ".missing";
  SetHostResolver([](std::string_view) -> void* { return nullptr; });
  designer.ShowHelp();
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace zorv::report
