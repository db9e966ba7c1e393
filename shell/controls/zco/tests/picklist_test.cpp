// The edit with buttons, the placement by a control and the pick list over a named data set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "shell/controls/zco/frmList.h"
#include "shell/controls/zco/zcoFrameEditButton.h"
#include "shell/controls/zco/tests/fakedatasets.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using test::W;

// The room below is workHeight - (y + controlHeight) and the room above is y, since the work area
// starts at 0. In the first row 470 - (300 + 20) leaves 150 below, too little for a form of 200,
// while 300 above is enough, so the top is 300 - 200 = 100. When neither side holds the form, the
// larger side wins and the height is cut to it.
TEST(ShowByControl, PlacementTable) {
  struct Case {
    int y, controlHeight, workHeight, formHeight;
    int top, height;
  } cases[] = {
      // 150 below, 300 above: above at full height.
      {300, 20, 470, 200, 100, 200},
      // 150 below, 100 above: below, cut to 150.
      {100, 20, 270, 200, 120, 150},
      // room below: below at full height.
      {10, 20, 600, 200, 30, 200},
      // 100 below, 120 above: above, from the top of the work area.
      {120, 20, 240, 200, 0, 120},
  };
  // Each expectation carries c.y, which differs in all four rows, so a failure names its row.
  for (const Case& c : cases) {
    const QRect r = PlaceByControl(QPoint(50, c.y), QSize(150, c.controlHeight), 0, c.workHeight, QSize(300, c.formHeight));
    EXPECT_EQ(r.top(), c.top) << c.y;
    EXPECT_EQ(r.height(), c.height) << c.y;
    // This works out to -100: the left edge follows from the right edges alone and may fall
    // outside the work area.
    EXPECT_EQ(r.left(), 50 + 150 - 300);  // right edges line up
    EXPECT_EQ(r.width(), 300);
  }
}

// The form is neither shown nor given a data set, so the argument has to be refused before either
// is needed. FAIL() guards the path on which nothing is thrown.
TEST(ShowByControl, NullControlIsAnError) {
  TNVMControlForm form;
  try {
    form.ShowByControl(nullptr);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(e.what(), W("Задан некоректный аргумент при вызове ShowByControl"));
  }
}

// The presses arrive as button numbers counted from 1. F2 typed into the inner edit gives 1 and
// the second button gives 2, so one handler can tell them apart. The second half uses the same
// edit to show that a refused validation holds the focus and an accepted one lets it go.
TEST(EditButton, F2ClicksTheFirstButtonAndValidationKeepsTheFocus) {
  QWidget window;
  auto* edit = new TNVEditButton(nullptr, &window);
  auto* other = new QLineEdit(&window);
  other->move(0, 40);
  std::vector<int> clicks;
  edit->OnButtonClick = [&](int i) { clicks.push_back(i); };
  // Focus moves only in a shown, active window; without these two steps setFocus would give no
  // focus events and the validation below would never run.
  window.show();
  QApplication::setActiveWindow(&window);
  edit->ctrlEdit->setFocus();
  QTest::keyClick(edit->ctrlEdit, Qt::Key_F2);
  EXPECT_EQ(clicks, std::vector<int>{1});
  edit->SetButton2Visible(true);
  edit->ctrlButton2->click();
  EXPECT_EQ(clicks, (std::vector<int>{1, 2}));
  // The edit gives up room for the second button once that is visible and ends one pixel short of
  // it.
  EXPECT_EQ(edit->ctrlEdit->width(), edit->ctrlButton2->x() - 1);

  int checks = 0;
  bool refuse = true;
  // The handler answers through its reference argument: true keeps the focus in the edit. Counting
  // the calls also shows that handing the focus back does not ask a second time.
  edit->OnValidation = [&](bool& cancel) {
    ++checks;
    cancel = refuse;
  };
  other->setFocus(Qt::TabFocusReason);
  // The focus may be handed back through the event queue, so pending events run before the result
  // is read.
  QApplication::processEvents();
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(edit->ctrlEdit->hasFocus());
  refuse = false;
  other->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(checks, 2);
  EXPECT_TRUE(other->hasFocus());

}

// A form that closes (Esc) with the focus in the edit asks nothing: no check can keep the focus
// in a form that is going, and its message would stand over an emptied window.
TEST(EditButton, AFormClosingWithTheFocusInTheEditDoesNotValidate) {
  // The edit sits in a child form while the other line edit belongs to the window, so hiding the
  // form leaves a widget that can take the focus.
  QWidget window;
  auto* form = new QWidget(&window);
  auto* edit = new TNVEditButton(nullptr, form);
  auto* elsewhere = new QLineEdit(&window);
  elsewhere->move(0, 60);
  int checks = 0;
  // This handler would refuse if it were asked, so a stray validation would show twice: in the
  // count and in the focus not reaching the other edit.
  edit->OnValidation = [&](bool& cancel) {
    ++checks;
    cancel = true;
  };
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  edit->ctrlEdit->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  form->hide();
  QApplication::processEvents();
  EXPECT_TRUE(elsewhere->hasFocus());
  // Deleting the form takes the edit with it. The events are run once more so that a check queued
  // earlier would still be counted before the last expectation.
  delete form;
  QApplication::processEvents();
  EXPECT_EQ(checks, 0);
}

// Fruit by code and name; "apple" twice in different case.
struct Fruit : test::FakeServer {
  // The set belongs to the fixture and is handed to the list by reference, so a Fruit has to be
  // declared before the PickList that uses it and outlive it.
  std::unique_ptr<data::DataSet> ds;
  explicit Fruit(int rows = 4) {
    // The factory is registered under the name without the "zdf." prefix that CreateNamedDataSet
    // is given below. It captures rows by value because it is kept beyond this constructor call.
    Define("test.fruit", [rows] {
      auto d = std::make_unique<test::FakeNamedDataSet>("fruit", std::vector<test::Column>{{"CodeField"}, {"NameField"}}, 0);
      d->RowsFor = [rows](const data::Params&) {
        std::vector<std::vector<Value>> all = {{Value(std::string("01")), Value(std::string("Apple"))},
                                               {Value(std::string("02")), Value(std::string("Pear"))},
                                               {Value(std::string("03")), Value(std::string("apple"))},
                                               {Value(std::string("04")), Value(std::string("Plum"))}};
        // Keeps the first rows entries: 3 drops Plum. A number above 4 would append rows without
        // any values, so callers stay within 0 to 4.
        all.resize(size_t(rows));
        return all;
      };
      return d;
    });
    ds = CreateNamedDataSet("zdf.test.fruit");
    ds->Open();
  }
  // Reads the code of the current row, which is how the tests see where a search has left the
  // cursor.
  std::string Code() const { return ds->Fields(0).AsString(); }
};

// Sets the form up in the order its callers use: data set, captions, fields, start column. Column
// 1 is NameField, so searches and filters work on the names unless a test says otherwise.
struct PickList {
  TNVFormList form;
  explicit PickList(data::DataSet& ds, int column = 1) {
    form.SetDataSet(&ds);
    form.SetColumnCaptions(W("Код;Значение"));
    form.SetColumnFields("CodeField;NameField");
    form.SetDefaultColumn(column);
    // The keys below act through the shortcuts of the form's actions, and those need a visible
    // window.
    form.show();
  }
  // Keys are sent to the line edit of the search box, where the user types, so the tests also
  // cover that the box does not swallow them.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(form.ComboBox1->lineEdit(), key, mods);
  }
};

// The trace over Apple, Pear, apple, Plum: "APPLE" stops at 01, then at 03 because case is
// ignored, then finds nothing further. That miss leaves the cursor on 03 and resets the search, so
// the fourth press stops at 01 again.
TEST(PickList, F7FindsThenTheNextThenSaysThereIsNoMore) {
  Fruit fruit;
  test::Answers answers;
  PickList list(*fruit.ds);
  list.form.SetSearchText("APPLE");
  list.Key(Qt::Key_F7);
  EXPECT_EQ(fruit.Code(), "01");
  list.Key(Qt::Key_F7);
  EXPECT_EQ(fruit.Code(), "03");
  // Two successful finds are silent; a message appears only when a search runs out.
  EXPECT_TRUE(answers.boxes.empty());
  list.Key(Qt::Key_F7);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].caption, W("Поиск"));
  EXPECT_EQ(answers.boxes[0].text, W("Записей, удовлетворяющих критерию поиска, больше нет!"));
  EXPECT_EQ(fruit.Code(), "03");
  list.Key(Qt::Key_F7);  // starts again from the top
  EXPECT_EQ(fruit.Code(), "01");
  // A changed text starts a new search, so a miss now reads "not found" instead of "no more". The
  // cursor stays on 01, and this text joins "APPLE" in the box's history, which makes the two
  // entries counted at the end.
  list.form.SetSearchText("Kiwi");
  list.Key(Qt::Key_F7);
  ASSERT_EQ(answers.boxes.size(), 2u);
  EXPECT_EQ(answers.boxes[1].text, W("Запись не найдена!"));
  EXPECT_EQ(fruit.Code(), "01");
  // The texts used are kept for the next time.
  EXPECT_EQ(list.form.ComboBox1->count(), 2);
}

// Here the set is a plain in-memory one and not one created by name. Both rows hold "Apple", yet
// the second press reports that there are no more: going on to a further match is not offered for
// such a set.
TEST(PickList, OnAnotherDataSetTheSecondFindReportsNoMore) {
  data::MemDataSet plain;
  plain.GetFieldDefs().Add("CodeField", FieldType::String, 4);
  plain.GetFieldDefs().Add("NameField", FieldType::String, 20);
  plain.Open();
  plain.AppendRecord({Value(std::string("01")), Value(std::string("Apple"))});
  plain.AppendRecord({Value(std::string("02")), Value(std::string("Apple"))});
  test::Answers answers;
  PickList list(plain);
  list.form.SetSearchText("Apple");
  list.Key(Qt::Key_F7);
  list.Key(Qt::Key_F7);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, W("Записей, удовлетворяющих критерию поиска, больше нет!"));
}

// Only one of the two filters is on at a time: turning on the context filter takes the place of
// the exact one. The inner block ends the list's life before the last expectations, because taking
// the filter off the caller's set is part of closing.
TEST(PickList, FiltersSwapAndTheCallerGetsItsDataSetBackUnfiltered) {
  Fruit fruit;
  test::Answers answers;
  {
    PickList list(*fruit.ds);
    list.Key(Qt::Key_F6);  // no text: the action is disabled
    EXPECT_FALSE(fruit.ds->Filtered());
    list.form.SetSearchText("apple");
    // The exact filter compares the whole value and ignores case, so Apple and apple remain, 2 of
    // the 4 rows.
    list.Key(Qt::Key_F6);
    EXPECT_TRUE(fruit.ds->Filtered());
    EXPECT_EQ(fruit.ds->RecordCount(), 2);
    EXPECT_TRUE(list.form.actFiltered->isChecked());
    // While a filter is on, its action answers to Ctrl+F6, so the same key that set it cannot
    // apply it twice.
    EXPECT_EQ(list.form.actFiltered->shortcut(), QKeySequence("Ctrl+F6"));
    list.form.SetSearchText("l");
    // Alt+F6 filters by a part of the value. It is pressed with the exact filter still on, which
    // is the swap itself.
    list.Key(Qt::Key_F6, Qt::AltModifier);
    EXPECT_FALSE(list.form.actFiltered->isChecked());
    EXPECT_TRUE(list.form.actFilterPart->isChecked());
    EXPECT_EQ(list.form.LastMode(), 4);
    EXPECT_EQ(fruit.ds->RecordCount(), 3);  // Apple, apple and Plum hold an "l"
    list.Key(Qt::Key_F6, Qt::ControlModifier);  // off again
    EXPECT_FALSE(fruit.ds->Filtered());
    list.Key(Qt::Key_F6, Qt::AltModifier);
    EXPECT_TRUE(fruit.ds->Filtered());
    // Last() in the filtered view is Plum, 04. The cursor has to stay on that record when the
    // filter goes, or the caller would read another row than the one chosen.
    fruit.ds->Last();  // the row chosen in the filtered list
  }
  EXPECT_FALSE(fruit.ds->Filtered());
  EXPECT_EQ(fruit.ds->RecordCount(), 4);
  EXPECT_EQ(fruit.Code(), "04") << "the caller reads the chosen row after the list is gone";
}

// "Выбрать" (or a double click) on a list that the filter left empty chooses nothing.
TEST(PickList, OkOnAListFilteredToNothingIsNoChoice) {
  Fruit fruit;
  test::Answers answers;
  PickList list(*fruit.ds);
  list.form.SetSearchText("kiwi");
  list.Key(Qt::Key_F6);
  ASSERT_TRUE(fruit.ds->Filtered());
  EXPECT_TRUE(fruit.ds->IsEmpty());
  // With no current row there is nothing to hand over, so the press must not end the dialog with
  // mrOk.
  list.form.btnOk->click();
  EXPECT_NE(list.form.result(), int(ui::mrOk));
  // Shown again so that the keys of the second round reach a visible window, whatever the first
  // press did to it.
  list.form.show();
  list.form.SetSearchText("Plum");
  // The old filter has to go first: while it is on, the action listens to Ctrl+F6 and a plain F6
  // would not apply the new text. After both keys only Plum is left, and the button chooses it.
  list.Key(Qt::Key_F6, Qt::ControlModifier);
  list.Key(Qt::Key_F6);
  list.form.btnOk->click();
  EXPECT_EQ(list.form.result(), int(ui::mrOk));
}

// Alt+F7 without a text searches nothing. It remembers the context find as the action of Enter and
// takes the default mark off the OK button, so that Return after typing runs the search and does
// not close the list.
TEST(PickList, EmptyTextMakesTheFindTheEnterAction) {
  Fruit fruit;
  test::Answers answers;
  PickList list(*fruit.ds);
  list.Key(Qt::Key_F7, Qt::AltModifier);
  EXPECT_EQ(list.form.EnterAction(), 1);
  EXPECT_FALSE(list.form.btnOk->isDefault());
  list.form.SetSearchText("Pe");
  // "Pe" is only a part of Pear, so a hit proves that Enter ran the context find and not the exact
  // one. The hit makes OK the default again, and the next Enter would choose the row.
  list.Key(Qt::Key_Return);  // a context find
  EXPECT_EQ(fruit.Code(), "02");
  EXPECT_TRUE(list.form.btnOk->isDefault());
  EXPECT_TRUE(answers.boxes.empty());
}

// A picture of Imgs/ as the window shows it: fuchsia cut out.
QImage Picture(const char* file) {
  QPixmap p(QString::fromStdString(base::programFolder() + "/Imgs/" + file));
  // Pixels of the mask colour become transparent, as they are in the icons this is compared with.
  p.setMask(p.createMaskFromColor(QColor(255, 0, 255)));
  // Both sides of the comparison are brought to one pixel format, since images of different
  // formats can differ even when they look the same.
  return p.toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(PickList, ToolBarShowsPicturesThatFollowTheState) {
  Fruit fruit;
  test::Answers answers;
  PickList list(*fruit.ds);
  TNVFormList& form = list.form;
  QApplication::processEvents();
  const QList<QAction*> shown = form.ToolBar1->actions();
  ASSERT_EQ(shown.size(), 5);  // two, a separator, two
  for (QAction* a : shown) {
    if (a->isSeparator()) continue;
    // An action's button is created by the tool bar, so it is looked up through widgetForAction; a
    // null here would mean that the action got no tool button.
    auto* button = qobject_cast<QToolButton*>(form.ToolBar1->widgetForAction(a));
    ASSERT_TRUE(button) << a->text().toStdString();
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << a->text().toStdString();
    EXPECT_FALSE(button->icon().isNull()) << a->text().toStdString();
    EXPECT_EQ(button->toolTip(), a->toolTip());
  }
  // Seven different pictures: the finds that go on look unlike those that start anew.
  for (size_t i = 0; i < form.ImageList2.size(); ++i)
    for (size_t j = i + 1; j < form.ImageList2.size(); ++j)
      EXPECT_NE(form.ImageList2[i].pixmap(16).toImage(), form.ImageList2[j].pixmap(16).toImage()) << i << " " << j;

  // One step of a running scenario. The steps share the form and the data, so each picture depends
  // on all steps before it, and inserting or moving one changes what the later ones should show.
  struct Step {
    const char* what;
    std::function<void()> act;
    QAction* action;
    const char* picture;  // the main window's own where it means the same
  };
  // The four steps with an empty act read the pictures before any key is pressed. The later ones
  // go through the pairs: a filter switches between "set" and "cancel", a find between "start
  // anew" and "go on", and a new text or a miss brings back "start anew".
  const Step steps[] = {
      {"at start: filter", [] {}, form.actFiltered, "Small26.bmp"},
      {"at start: context filter", [] {}, form.actFilterPart, "Small27.bmp"},
      {"at start: find", [] {}, form.actFind, "Small42.bmp"},
      {"at start: context find", [] {}, form.actFindPart, "Small80.bmp"},
      {"F6 with a text: cancel filter",
       [&] {
         form.SetSearchText("apple");
         list.Key(Qt::Key_F6);
       },
       form.actFiltered, "Small28.bmp"},
      {"Ctrl+F6: the filter again", [&] { list.Key(Qt::Key_F6, Qt::ControlModifier); }, form.actFiltered,
       "Small26.bmp"},
      {"Alt+F6: cancel filter", [&] { list.Key(Qt::Key_F6, Qt::AltModifier); }, form.actFilterPart, "Small28.bmp"},
      {"Ctrl+F6: the context filter again", [&] { list.Key(Qt::Key_F6, Qt::ControlModifier); }, form.actFilterPart,
       "Small27.bmp"},
      {"F7 found: find next", [&] { list.Key(Qt::Key_F7); }, form.actFind, "FormList4.bmp"},
      {"a new text: find anew", [&] { form.SetSearchText("pl"); }, form.actFind, "Small42.bmp"},
      {"Alt+F7 found: context find next", [&] { list.Key(Qt::Key_F7, Qt::AltModifier); }, form.actFindPart,
       "FormList6.bmp"},
      {"Alt+F7 missed: context find anew",
       [&] {
         form.SetSearchText("kiwi");
         list.Key(Qt::Key_F7, Qt::AltModifier);
       },
       form.actFindPart, "Small80.bmp"},
  };
  for (const Step& step : steps) {
    step.act();
    QApplication::processEvents();
    const QImage expected = Picture(step.picture);
    // A picture that failed to load would make the comparison meaningless, so the test stops at
    // it.
    ASSERT_FALSE(expected.isNull()) << step.picture;
    auto* button = qobject_cast<QToolButton*>(form.ToolBar1->widgetForAction(step.action));
    EXPECT_EQ(button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32), expected) << step.what;
  }
}

TEST(PickList, ColumnsCaptionsAndSizing) {
  Fruit fruit(3);
  test::Answers answers;
  TNVFormList form;
  form.SetDataSet(fruit.ds.get());
  // The empty caption between the two semicolons is dropped and does not stand for a blank column,
  // so "B" becomes the caption of column 1.
  form.SetColumnCaptions("A;;B");
  form.SetColumnFields("CodeField;NameField");
  EXPECT_EQ(form.grid->model()->headerData(1, Qt::Horizontal).toString(), "B");  // items move up
  int height = 0;
  // The hook gets the dialog in place of a user and returns its result. The height is read here
  // because this is the moment at which the list stands open under the control.
  answers.modal = [&](QDialog& d) {
    height = d.height();
    return int(ui::mrOk);
  };
  QWidget anchor;
  anchor.resize(150, 20);
  const int design = form.height();
  EXPECT_EQ(form.ShowByControl(&anchor), ui::mrOk);
  EXPECT_EQ(design - height, 108);
  form.show();
  QApplication::processEvents();
  // Adds up the widths of all columns to compare them with the viewport, both at the first size
  // and after the form grows by 50. No rounding pixel may be left over.
  auto sum = [&] {
    int s = 0;
    for (int c = 0; c < form.grid->model()->columnCount(); ++c) s += form.grid->columnWidth(c);
    return s;
  };
  EXPECT_EQ(sum(), form.grid->viewport()->width());  // the columns fill the grid exactly
  form.resize(form.width() + 50, form.height());
  QApplication::processEvents();
  EXPECT_EQ(sum(), form.grid->viewport()->width());
}

// The tax number columns are recognised by field name whatever its case: one is given in capitals,
// the other in small letters, and both keep their spelling in ColumnFields(). IsAllField is a
// service flag of the source and gets no column.
TEST(PickList, AnalyticColumnsAddTaxNumbers) {
  test::FakeServer server;
  server.Define("analytics.refer_analit", [] {
    return std::make_unique<test::FakeNamedDataSet>(
        "refer",
        std::vector<test::Column>{{"CodeField"}, {"NameField"}, {"IsAllField", FieldType::Boolean}, {"CODE_INN"}, {"code_okpo"}},
        1);
  });
  auto ds = CreateNamedDataSet("zdf.analytics.refer_analit");
  ds->Open();
  TNVFormList form;
  form.SetDataSet(ds.get());
  form.SetupAnalyticColumns();
  EXPECT_EQ(form.ColumnFields(), (std::vector<std::string>{"CodeField", "NameField", "CODE_INN", "code_okpo"}));
  EXPECT_EQ(form.grid->model()->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("Код ИНН"));
  EXPECT_EQ(form.grid->model()->headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("Код ОКПО"));
}

}  // namespace
}  // namespace zorv
