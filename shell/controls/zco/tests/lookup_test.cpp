// The lookup edit over a list source: value and text, the " Все" row, validation, picks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "shell/controls/zco/NVDBLookup.h"
#include "shell/controls/zco/frmList.h"
#include "shell/controls/zco/tests/fakedatasets.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using test::W;

// Tests count on the order and keys: 0 " Все" in row 0, 7 Moscow in row 1 and 9 Minsk in row 2,
// with the cursor left on the first row. Without the " Все" row the cities move up by one. ds
// comes before source, which is built from its address.
struct Source {
  data::MemDataSet ds;
  data::DataSource source{&ds};
  explicit Source(bool withAll = true) {
    ds.GetFieldDefs().Add("ID", FieldType::Integer);
    ds.GetFieldDefs().Add("NAME", FieldType::String, 20);
    ds.Open();
    if (withAll) ds.AppendRecord({Value(int64_t(0)), Value(W(" Все"))});
    ds.AppendRecord({Value(int64_t(7)), Value(std::string("Moscow"))});
    ds.AppendRecord({Value(int64_t(9)), Value(std::string("Minsk"))});
    ds.First();
  }
};

// window owns edit and other as their Qt parent, so neither is deleted by hand. OnClick captures
// this, so an Edit must stay where it was built. The Source passed in has to outlive it, hence the
// tests declare it first.
struct Edit {
  QWidget window;
  TNVDBLookupEdit* edit = new TNVDBLookupEdit(nullptr, &window);
  QLineEdit* other = new QLineEdit(&window);
  int clicks = 0;
  explicit Edit(Source& s) {
    edit->setName("edCity");
    edit->SetKeyField("ID");
    edit->SetListField("NAME");
    edit->SetDataSource(&s.source);
    edit->OnClick = [this] { ++clicks; };
    other->move(0, 40);
  }
};

TEST(LookupEdit, EmptyTextPicksTheAllRowOrNull) {
  for (bool withAll : {true, false}) {
    Source s(withAll);
    Edit e(s);
    e.edit->SetText("Mos");
    // std::get throws if the variant holds another type, so these checks cover the type of the
    // value as well as its content.
    EXPECT_EQ(std::get<std::string>(e.edit->GetValue()), "Mos");  // typed text is the value
    e.edit->SetText("");
    EXPECT_EQ(e.clicks, 1);
    if (withAll) {
      EXPECT_EQ(e.edit->GetText(), W(" Все"));
      EXPECT_EQ(std::get<int64_t>(e.edit->GetValue()), 0);
      EXPECT_TRUE(e.edit->Picked());
    } else {
      // With no row to pick, null and an empty string both count as no value.
      EXPECT_TRUE(data::IsNull(e.edit->GetValue()) || e.edit->GetValue() == Value(std::string()));
      EXPECT_FALSE(e.edit->Picked());
    }
  }
}

TEST(LookupEdit, SetValueLooksUpOnlyWhenValuesComeFromTheList) {
  Source s;
  Edit e(s);
  e.edit->SetValue(Value(int64_t(9)));
  EXPECT_EQ(e.edit->GetText(), "9");  // a free edit shows the value itself
  e.edit->SetValidationValue(true);
  e.edit->SetValue(Value(int64_t(7)));
  EXPECT_EQ(e.edit->GetText(), "Moscow");
  // The one click belongs to the looked-up value; setting 9 on the free edit raised none.
  EXPECT_EQ(e.clicks, 1);
  e.edit->SetText("edited");
  e.edit->SetValue(Value(int64_t(7)));  // the same value: nothing happens
  // Had the lookup run again, the text would be back to Moscow.
  EXPECT_EQ(e.edit->GetText(), "edited");
  e.edit->SetValue(Value());
  EXPECT_EQ(e.edit->GetText(), "");
  e.edit->SetValue(Value(int64_t(42)));
  EXPECT_FALSE(e.edit->LookupText());
}

TEST(LookupEdit, ABadTypedValueKeepsTheFocusWithOneMessage) {
  Source s;
  Edit e(s);
  test::Answers answers;
  e.edit->SetValidationValue(true);
  e.window.show();
  QApplication::setActiveWindow(&e.window);
  e.edit->ctrlEdit->setFocus();
  e.edit->SetText("Paris");
  e.other->setFocus(Qt::TabFocusReason);
  // Lets pending focus changes finish; the exact count of one then shows that handing the focus
  // back does not start a second check.
  QApplication::processEvents();
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, W("Введенное значение некорректно!"));
  EXPECT_TRUE(answers.boxes[0].caption.empty());
  EXPECT_TRUE(e.edit->ctrlEdit->hasFocus());
  // Minsk is the one name that starts with these letters when case is ignored; leaving the edit
  // then sets key 9 and completes the text.
  e.edit->SetText("mi");  // a partial text in any case is found
  e.other->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(e.edit->GetValue()), 9);
  EXPECT_EQ(e.edit->GetText(), "Minsk");
  // SelectOnly takes the check away even with ValidationValue on.
  e.edit->SetSelectOnly(true);
  EXPECT_FALSE(bool(e.edit->OnValidation));
  EXPECT_TRUE(e.edit->ctrlEdit->isReadOnly());
}

TEST(LookupEdit, PickTakesTheRowAndACancelRestoresThePosition) {
  Source s;
  Edit e(s);
  test::Answers answers;
  // The cursor starts on Minsk, key 9, so that a moved and a restored position differ.
  s.ds.Last();
  // The hook runs in place of the dialog's own loop, so the lambda plays the user: it moves the
  // list to Moscow and then returns the result.
  answers.modal = [](QDialog& d) {
    auto& list = dynamic_cast<TNVFormList&>(d);
    list.DataSet()->First();
    list.DataSet()->Next();
    return int(ui::mrCancel);
  };
  e.edit->ctrlButton->click();
  EXPECT_EQ(s.ds.FieldByName("ID").AsInteger(), 9);
  EXPECT_EQ(e.clicks, 0);
  answers.modal = [](QDialog& d) {
    auto& list = dynamic_cast<TNVFormList&>(d);
    EXPECT_EQ(list.ColumnFields(), std::vector<std::string>{"NAME"});
    list.DataSet()->First();
    list.DataSet()->Next();
    return int(ui::mrOk);
  };
  e.edit->ctrlButton->click();
  EXPECT_EQ(e.edit->GetText(), "Moscow");
  EXPECT_EQ(std::get<int64_t>(e.edit->GetValue()), 7);
  EXPECT_EQ(e.clicks, 1);
}

// The list opens on the row the list source stands on, selected (the row "Выбрать" would take);
// a row chosen while the list is filtered is the row taken, though the list is unfiltered when
// the pick list goes.
TEST(LookupEdit, TheListShowsTheCurrentRowAndAFilteredChoiceStands) {
  Source s;
  Edit e(s);
  test::Answers answers;
  s.ds.Last();
  answers.modal = [](QDialog& d) {
    auto& list = dynamic_cast<TNVFormList&>(d);
    // Shown by hand, because the hook answers in place of a modal run; the current row and
    // selection are read once events have been processed.
    list.show();
    QApplication::processEvents();
    EXPECT_EQ(list.grid->currentIndex().row(), 2);
    EXPECT_TRUE(list.grid->selectionModel()->isRowSelected(2, {}));
    list.hide();
    // The filter hides Minsk, on which the list opened, and leaves Moscow as the row that mrOk
    // takes.
    list.DataSet()->SetFilterText("ID = 7");
    list.DataSet()->SetFiltered(true);
    return int(ui::mrOk);
  };
  e.edit->ctrlButton->click();
  EXPECT_EQ(e.edit->GetText(), "Moscow");
  EXPECT_EQ(std::get<int64_t>(e.edit->GetValue()), 7);
  EXPECT_FALSE(s.ds.Filtered());
}

// "Выбрать" on a list that a filter left empty takes nothing: the value, the text and the list
// source's row stay as they were.
TEST(LookupEdit, AChoiceFromAListFilteredToNothingTakesNoRow) {
  Source s;
  Edit e(s);
  e.edit->SetValue(Value(int64_t(9)));
  test::Answers answers;
  s.ds.Last();
  answers.modal = [](QDialog& d) {
    auto& list = dynamic_cast<TNVFormList&>(d);
    list.DataSet()->SetFilterText("ID = 99");
    list.DataSet()->SetFiltered(true);
    EXPECT_TRUE(list.DataSet()->IsEmpty());
    return int(ui::mrOk);
  };
  e.edit->ctrlButton->click();
  // The text is still the raw 9 of a free edit; a row taken would have put a name here.
  EXPECT_EQ(e.edit->GetText(), "9");
  EXPECT_EQ(data::ValueToText(e.edit->GetValue()), "9");
  EXPECT_EQ(e.clicks, 0);
  EXPECT_FALSE(s.ds.Filtered());
  // Row 9 was hidden by the filter and is current again once it is lifted.
  EXPECT_EQ(s.ds.FieldByName("ID").AsInteger(), 9);
}

TEST(LookupEdit, MissingSourceMessages) {
  test::Answers answers;
  TNVDBLookupEdit edit;
  edit.setName("edX");
  edit.ctrlButton->click();
  data::MemDataSet closed;
  data::DataSource source(&closed);
  // The source is now set but its data set has not been opened, which leads to the second message.
  edit.SetDataSource(&source);
  edit.ctrlButton->click();
  ASSERT_EQ(answers.boxes.size(), 2u);
  EXPECT_EQ(answers.boxes[0].text, W("Свойству DataSource компонента edX, необходимо присвоить значение!"));
  EXPECT_EQ(answers.boxes[1].text, W("Необходимо активировать источник!"));
  TNVDBLookupEdit bare;
  bare.setName("edY");
  try {
    // Here the missing source is thrown as an error and not shown in a box; FAIL() reports a call
    // that returns normally.
    bare.EditGridSettings();
    FAIL();
  } catch (const data::DataError& e) {
    EXPECT_EQ(e.what(), W("Для контрола edY установите свойство DataSource"));
  }
}

TEST(LookupEdit, GridSettingsWriteTheDefinedFields) {
  Source s;
  Edit e(s);
  test::Answers answers;
  e.edit->GridFieldLists = "NAME";
  e.edit->GridFieldCaptions = W("Город");
  answers.modal = [](QDialog& d) {
    auto& form = dynamic_cast<TNVFormGridListSetting&>(d);
    // Settings follow the data set's fields: 0 is ID, 1 is NAME.
    EXPECT_FALSE(form.Settings[0].Defined);
    EXPECT_TRUE(form.Settings[1].Defined);
    EXPECT_EQ(form.Settings[1].Caption, W("Город"));
    form.ToggleDefined(0);
    form.SetCaption(0, "Key");
    return int(ui::mrOk);
  };
  EXPECT_EQ(e.edit->EditGridSettings(), ui::mrOk);
  // The lists are written in field order, not in the order of marking, and the captions stay
  // parallel to the names.
  EXPECT_EQ(e.edit->GridFieldLists, "ID;NAME");
  EXPECT_EQ(e.edit->GridFieldCaptions, "Key;" + W("Город"));
  answers.modal = [](QDialog& d) {
    auto& form = dynamic_cast<TNVFormGridListSetting&>(d);
    // Both fields start out defined from the first run, so one toggle each leaves nothing to
    // write.
    form.ToggleDefined(0);
    form.ToggleDefined(1);
    return int(ui::mrOk);
  };
  e.edit->EditGridSettings();
  EXPECT_EQ(e.edit->GridFieldLists, "");
}

// The designer's clicks: the first column's box toggles the field, a caption typed before stays.
TEST(LookupEdit, GridSettingsFirstColumnTogglesByClick) {
  Source s;
  Edit e(s);
  test::Answers answers;
  answers.modal = [](QDialog& d) {
    auto& form = dynamic_cast<TNVFormGridListSetting&>(d);
    form.grid->item(1, 2)->setText(QString::fromUtf8("Город"));
    auto click = [&](int row) {
      const QRect cell = form.grid->visualItemRect(form.grid->item(row, 0));
      QTest::mouseClick(form.grid->viewport(), Qt::LeftButton, {}, cell.center());
    };
    click(1);
    // Two clicks on row 0 cancel out, while row 1 got one, so just NAME ends up checked.
    click(0);
    click(0);
    EXPECT_EQ(form.grid->item(1, 0)->data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(form.grid->item(0, 0)->data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    return int(ui::mrOk);
  };
  EXPECT_EQ(e.edit->EditGridSettings(), ui::mrOk);
  EXPECT_EQ(e.edit->GridFieldLists, "NAME");
  EXPECT_EQ(e.edit->GridFieldCaptions, W("Город"));
}

// The columns follow the form's size: the check box column as wide as a row is high, the names
// half of the rest, the captions the remainder less 3 pixels.
TEST(LookupEdit, GridSettingsColumnsFollowTheFormsSize) {
  Source s;
  Edit e(s);
  test::Answers answers;
  answers.modal = [](QDialog& d) {
    auto& form = dynamic_cast<TNVFormGridListSetting&>(d);
    for (int width : {420, 700}) {
      form.resize(width, 400);
      form.show();
      QApplication::processEvents();
      // rest / 2 rounds down and the caption column takes the odd pixel: with a rest of 379 the
      // widths are 189 and 187, which is 3 short of the full 379.
      const int row = form.grid->verticalHeader()->defaultSectionSize(), rest = form.grid->viewport()->width() - row;
      EXPECT_EQ(form.grid->columnWidth(0), row) << width;
      EXPECT_EQ(form.grid->columnWidth(1), rest / 2) << width;
      EXPECT_EQ(form.grid->columnWidth(2), rest - rest / 2 - 3) << width;
    }
    form.hide();
    return int(ui::mrCancel);
  };
  e.edit->EditGridSettings();
}

}  // namespace
}  // namespace zorv
