/*
 * Checks that a form text becomes a working tree of controls, and that its errors come out as
 * promised. The tests put a FormRoot on the stack, let ui::readComponent fill it, then look the
 * controls up by name and compare their state with the text. Classes must be registered before a
 * text is read, so both fixtures do that in SetUp. One fixture adds an in-memory table for
 * data-bound controls; the other reads texts with bad properties through an error hook and
 * inspects the message boxes and the error log.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controlstest.h"
#include "formroot.h"
#include "platform/base/codepage.h"
#include "platform/data/memdataset.h"
#include "platform/ui/formreader.h"
#include "shell/controls/DBTreeView.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/Registration.h"
#include "shell/controls/Styles.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/xbEdit.h"
#include "shelltest.h"

namespace zorv::testing {
namespace {

// The edits and the check box name dsDoc before the text reaches that object, so the fixture also
// covers forward references. ValueChecked and ValueUnchecked each list two accepted spellings
// separated by a semicolon, written as single-byte escapes.
const char* const kFixture =
    "object frmDoc: TFormRoot\n"
    "  object paTop: xbPanel\n"
    "    Width = 400\n"
    "    Height = 200\n"
    "    object edName: xbEdit\n"
    "      Left = 8\n"
    "      DataSource = dsDoc\n"
    "      DataField = 'NAME'\n"
    "    end\n"
    "    object edSum: xbEdit\n"
    "      Left = 8\n"
    "      Top = 30\n"
    "      DataSource = dsDoc\n"
    "      DataField = 'SUMMA'\n"
    "    end\n"
    "    object edDate: xbEdit\n"
    "      Top = 60\n"
    "      DataSource = dsDoc\n"
    "      DataField = 'DOCDATE'\n"
    "    end\n"
    "    object cbActive: xbCheckBox\n"
    "      Top = 90\n"
    "      Caption = 'Active'\n"
    "      DataSource = dsDoc\n"
    "      DataField = 'ACTIVE'\n"
    "      ValueChecked = '\xC4\xE0;\xC4'\n"
    "      ValueUnchecked = '\xCD\xE5\xF2;\xCD'\n"
    "    end\n"
    "  end\n"
    "  object btnOk: xbButton\n"
    "    Top = 210\n"
    "    Caption = 'Ok'\n"
    "    Default = True\n"
    "    ModalResult = 1\n"
    "  end\n"
    "  object btnCancel: xbButton\n"
    "    Left = 90\n"
    "    Top = 210\n"
    "    Caption = '\xCE\xF2\xEC\xE5\xED\xE0'\n"
    "    Cancel = True\n"
    "    ModalResult = 2\n"
    "  end\n"
    "  object dsDoc: TDataSource\n"
    "  end\n"
    "end\n";

// The table is a member while each form is local to a test body, so the table outlives the data
// source that points at it.
class FormTextTest : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ui::registerClass(FormRoot::staticClassInfo());
    // The order of these definitions is the order of the values given to AppendRecord below, and
    // the names are the ones the DataField lines of kFixture use.
    table.GetFieldDefs().Add("NAME", data::FieldType::String, 30);
    table.GetFieldDefs().Add("SUMMA", data::FieldType::Float);
    table.GetFieldDefs().Add("DOCDATE", data::FieldType::Date);
    table.GetFieldDefs().Add("ACTIVE", data::FieldType::String, 3);
    table.Open();
    // ACTIVE holds \xE4 where ValueChecked lists \xC4, the same letter in the other case in
    // Windows-1251. The check box is expected to be checked, so the comparison must ignore case
    // for these letters too.
    table.AppendRecord({std::string("Invoice"), 12.5, data::Date{2461112}, std::string("\xE4")});
    table.First();
  }
  data::MemDataSet table;
};

TEST_F(FormTextTest, AFormTextBuildsLiveControlsOverADataSet) {
  FormRoot form;
  ui::readComponent(form, kFixture);
  auto* ds = dynamic_cast<TDataSource*>(form.findComponent("dsDoc"));
  ASSERT_TRUE(ds);
  // A data set cannot be named in the text because the table lives outside the form, so it is
  // attached after reading. The controls already bound to dsDoc must then pick up the current
  // record.
  ds->SetDataSet(&table);
  form.show();
  auto* name = dynamic_cast<xbEdit*>(form.findComponent("edName"));
  auto* sum = dynamic_cast<xbEdit*>(form.findComponent("edSum"));
  auto* active = dynamic_cast<xbCheckBox*>(form.findComponent("cbActive"));
  auto* ok = dynamic_cast<xbButton*>(form.findComponent("btnOk"));
  auto* cancel = dynamic_cast<xbButton*>(form.findComponent("btnCancel"));
  // Stops the test here if a lookup or cast failed, since the lines below dereference these
  // pointers.
  ASSERT_TRUE(name && sum && active && ok && cancel);
  EXPECT_EQ(name->parentWidget(), dynamic_cast<QWidget*>(form.findComponent("paTop"))) << "children sit in the panel";
  EXPECT_EQ(name->text().toStdString(), "Invoice");
  // kFixture gives edName no MaxLength; the 30 is the size of the NAME field.
  EXPECT_EQ(name->MaxLength(), 30) << "a string field sets the length";
  EXPECT_EQ(sum->text().toStdString(), "12.5");
  EXPECT_TRUE(active->isChecked());
  // The text says 'Ok', so the caption shown is not simply the Caption property as written.
  EXPECT_EQ(ok->ShownCaption(), "OK");
  EXPECT_TRUE(ok->Default());
  EXPECT_TRUE(cancel->Cancel);
  // Omitted properties keep what the constructors set.
  EXPECT_FALSE(cancel->Default());
  EXPECT_EQ(cancel->GroupIndex(), 0);
  EXPECT_TRUE(cancel->RoundedButton());
  EXPECT_EQ(ui::getPropertyText(*name, "Anchors"), "[akLeft,akTop]");
  EXPECT_EQ(ui::getPropertyText(*name, "TabOrder"), "-1");
  EXPECT_EQ(ui::getPropertyText(*name, "BorderColor"), "clWindowText");
  // Never read from a text, so it shows the constructor's values, which cbActive replaced with its
  // own.
  xbCheckBox plain;
  EXPECT_EQ(plain.ValueChecked(), "True");
  EXPECT_EQ(plain.ValueUnchecked(), "False");
}

// A list window made smaller or larger: the grid anchored on all sides stretches, the buttons
// anchored to the bottom keep their distance from it, an unanchored control stays, and a panel
// anchored right carries its own anchored child along.
TEST_F(FormTextTest, AnchoredControlsFollowTheirParentsSize) {
  FormRoot form;
  // The size comes before the reading because the positions in the text are meant for a 600 by 400
  // parent; the distances to be kept follow from it.
  form.resize(600, 400);
  ui::readComponent(form,
                    "object f: TFormRoot\n"
                    "  object grd: xbPanel\n    Left = 8\n    Top = 40\n    Width = 584\n    Height = 300\n"
                    "    Anchors = [akLeft, akTop, akRight, akBottom]\n  end\n"
                    "  object btnClose: xbButton\n    Left = 8\n    Top = 350\n    Width = 90\n    Height = 25\n"
                    "    Anchors = [akLeft, akBottom]\n  end\n"
                    "  object btnPlaced: xbButton\n    Left = 100\n    Top = 350\n    Width = 90\n    Height = 25\n"
                    "    Anchors = [akLeft, akBottom]\n  end\n"
                    "  object edFind: xbEdit\n    Left = 8\n    Top = 8\n    Width = 200\n    Height = 21\n  end\n"
                    "  object paRight: xbPanel\n    Left = 500\n    Top = 8\n    Width = 92\n    Height = 25\n"
                    "    Anchors = [akTop, akRight]\n"
                    "    object btnIn: xbButton\n      Left = 2\n      Top = 2\n      Width = 88\n      Height = 21\n"
                    "      Anchors = [akLeft, akTop, akRight]\n    end\n  end\n"
                    "end\n");
  // The rectangles are relative to the parent, so btnIn is measured inside paRight. An unknown
  // name would dereference null.
  auto geometry = [&](const char* name) { return dynamic_cast<QWidget*>(form.findComponent(name))->geometry(); };
  // Hidden, as a window is fitted before it shows, then shown and made larger.
  form.resize(500, 300);
  // Placed for the new size by someone else while hidden, as the scaling of a form does: kept.
  dynamic_cast<QWidget*>(form.findComponent("btnPlaced"))->setGeometry(100, 270, 90, 25);
  form.show();
  // At 600 by 400 the grid leaves 600 - 8 - 584 = 8 on the right and 400 - 40 - 300 = 60 below. At
  // 500 by 300 that gives 500 - 8 - 8 = 484 wide and 300 - 40 - 60 = 200 high.
  EXPECT_EQ(geometry("grd"), QRect(8, 40, 484, 200));
  EXPECT_EQ(geometry("btnClose"), QRect(8, 250, 90, 25));
  EXPECT_EQ(geometry("btnPlaced"), QRect(100, 270, 90, 25));
  EXPECT_EQ(geometry("edFind"), QRect(8, 8, 200, 21));
  // The right gap is 600 - 500 - 92 = 8, so the left edge moves to 500 - 8 - 92 = 400 and the
  // width stays. With the panel's width unchanged, btnIn has nothing to stretch to.
  EXPECT_EQ(geometry("paRight"), QRect(400, 8, 92, 25));
  EXPECT_EQ(geometry("btnIn"), QRect(2, 2, 88, 21));
  form.resize(800, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(geometry("grd"), QRect(8, 40, 784, 500));
  EXPECT_EQ(geometry("btnClose"), QRect(8, 550, 90, 25));
  // The bottom gap now counts from the later placement: 300 - 270 - 25 = 5, hence 600 - 5 - 25 =
  // 570. The gap of 25 from the text would give 550, as for btnClose.
  EXPECT_EQ(geometry("btnPlaced"), QRect(100, 570, 90, 25));
  EXPECT_EQ(geometry("paRight"), QRect(700, 8, 92, 25));
}

TEST_F(FormTextTest, AnUnknownClassFailsNamingItsLine) {
  FormRoot form;
  try {
    ui::readComponent(form, "object f: TFormRoot\n  object x: xbButton\n  end\n  object y: xbNoSuchControl\n  end\nend\n");
    // Without this a reader that accepted the class would pass, as no exception would mean no
    // checks.
    FAIL() << "an unknown class must not load";
  } catch (const ui::FormError& e) {
    // Lines count from 1: the form, x, its end, then y on the fourth.
    EXPECT_EQ(e.line(), 4);
    EXPECT_NE(std::string(e.what()).find("xbNoSuchControl"), std::string::npos) << e.what();
  }
}

class UnreadablePropertyTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    InitColorScheme();
    RegisterClasses();
    ui::registerClass(FormRoot::staticClassInfo());
  }
};

// What a class cannot take is skipped and reading goes on; each class and property is logged once,
// quietly, however many controls and forms name it.
TEST_F(UnreadablePropertyTest, IsSkippedAndLoggedOnceQuietly) {
  // Holds two kinds of unreadable input: properties the class does not have, and Default, which
  // xbButton has but which cannot take the word Perhaps. Each bad line comes before a good one, so
  // a reader that stopped early would lose the captions.
  const char* const text =
      "object frmOld: TFormRoot\n"
      "  PixelsPerInch = 96\n"
      "  object b1: xbButton\n"
      "    GlyphStyle = 1\n"
      "    Default = Perhaps\n"
      "    Caption = 'one'\n"
      "  end\n"
      "  object b2: xbButton\n"
      "    GlyphStyle = 2\n"
      "    Caption = 'two'\n"
      "  end\n"
      "end\n";
  ui::ReaderHooks hooks;
  hooks.onError = SkipUnreadableProperty;
  // The second pass uses a new form, so GlyphStyle is met four times in all and must still be
  // logged once. The record of what was logged therefore has to outlast a form.
  for (int i = 0; i < 2; ++i) {
    FormRoot form;
    ui::readComponent(form, text, hooks);
    auto* b2 = dynamic_cast<xbButton*>(form.findComponent("b2"));
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->ShownCaption(), "two") << "reading goes on after a skipped property";
  }
  EXPECT_TRUE(boxes.empty());
  const std::string log = ErrorLog();
  // Counts occurrences in the raw log bytes, which is why the Russian texts are converted to
  // Windows-1251 before the search.
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t p = log.find(what); p != std::string::npos; p = log.find(what, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(base::utf8ToCp1251("класс TFormRoot, свойство PixelsPerInch")), 1u) << log;
  EXPECT_EQ(count(base::utf8ToCp1251("класс xbButton, свойство GlyphStyle")), 1u) << log;
  EXPECT_EQ(count(base::utf8ToCp1251("класс xbButton, свойство Default")), 1u) << log;
  EXPECT_EQ(count("DB_PRO_PATH"), 0u) << "no environment dump";
}

// A reference to a component of the wrong kind is told in Russian, with the names as they are.
TEST_F(UnreadablePropertyTest, AReferenceOfTheWrongKindIsToldInRussian) {
  RegisterTreeClasses();
  FormRoot form;
  ui::ReaderHooks hooks;
  hooks.onError = SkipUnreadableProperty;
  // Every name referred to exists in this text, so each failure comes from the kind of the
  // component and not from a missing one.
  ui::readComponent(form,
                    "object frmRefs: TFormRoot\n"
                    "  object btnOk: xbButton\n  end\n"
                    "  object srcWrong: TDataSource\n    DataSet = btnOk\n  end\n"
                    "  object edWrong: xbEdit\n    DataSource = btnOk\n  end\n"
                    "  object tvWrong: xbDBTreeView\n    Images = srcWrong\n  end\n"
                    "  object tbWrong: TApolloTable\n    BObject = btnOk\n  end\n"
                    "end\n",
                    hooks);
  // Converted as a whole here, so that the UTF-8 literals below can be searched for directly and a
  // failure prints readably.
  const std::string log = base::cp1251ToUtf8(ErrorLog());
  for (const char* shown : {"компонент btnOk не является набором данных",
                            "компонент btnOk не является источником данных",
                            "компонент srcWrong класса TDataSource не подходит для свойства Images",
                            "компонент btnOk не является объектом TBObject"})
    EXPECT_NE(log.find(shown), std::string::npos) << shown << "\n" << log;
  // The Latin word with its blank would show that an English message got through; the Russian word
  // is spelled in Cyrillic and does not match.
  EXPECT_EQ(log.find("component "), std::string::npos) << log;
}

}  // namespace
}  // namespace zorv::testing
