/*
 * Drives a check box bound to an in-memory table of one record by mouse, keys and direct calls,
 * then compares the box with the record. The fixture opens and fills the table and makes the box
 * with its two value lists. Each test then links source and field itself, or leaves the field out
 * to see the box keep its own state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controlstest.h"
#include "platform/data/memdataset.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/xbCheckBox.h"

namespace zorv::testing {
namespace {

class CheckBoxTest : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    table.GetFieldDefs().Add("ACTIVE", data::FieldType::String, 3);
    table.GetFieldDefs().Add("FLAG", data::FieldType::Boolean);
    table.Open();
    // The checked list holds the capital of this letter as its second item, so the box shows
    // checked only when the match ignores case.
    table.AppendRecord({std::string("\xE4"), false});  // "д"
    table.First();
    source.SetDataSet(&table);
    box = new xbCheckBox(nullptr);
    box->setParent(&window);
    box->SetValueChecked(kYes + ";\xC4");    // "Да;Д"
    box->SetValueUnchecked(kNo + "; \xCD");  // "Нет; Н"
    window.show();
  }
  QWidget window;
  data::MemDataSet table;
  TDataSource source;
  xbCheckBox* box = nullptr;
};

TEST_F(CheckBoxTest, ValueListsReadAndWriteTheField) {
  box->SetDataSource(&source);
  box->SetDataField("ACTIVE");
  EXPECT_TRUE(box->isChecked()) << "the small letter matches the checked item";
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 9));
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(table.FieldByName("ACTIVE").AsString(), kNo) << "the first unchecked item is written at once";
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 9));
  EXPECT_EQ(table.FieldByName("ACTIVE").AsString(), kYes);
  // A change made by code reaches only the display: the field still holds kYes, and that is what
  // Esc brings back.
  box->setChecked(false);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_TRUE(box->isChecked()) << "Esc shows the field's value again";
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(table.FieldByName("ACTIVE").AsString(), kNo) << "Backspace clicks";
  EXPECT_EQ(box->height(), 18);
}

TEST_F(CheckBoxTest, BooleanFieldsAndReadOnlySets) {
  box->SetDataSource(&source);
  box->SetDataField("FLAG");
  EXPECT_FALSE(box->isChecked());
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 9));
  EXPECT_TRUE(table.FieldByName("FLAG").AsBoolean());
  table.Post();
  box->SetReadOnly(true);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 9));
  EXPECT_TRUE(box->isChecked()) << "a read-only link does not change";
  EXPECT_TRUE(table.FieldByName("FLAG").AsBoolean());
}

TEST_F(CheckBoxTest, ABoxWithoutAFieldStaysPut) {
  box->setChecked(true);
  box->SetDataSource(&source);
  table.Next();
  table.First();
  EXPECT_TRUE(box->isChecked());
  // Both states are tried, so a box that fell back to one fixed state on a data event would fail
  // here or above.
  box->setChecked(false);
  table.Refresh();
  EXPECT_FALSE(box->isChecked());
}

}  // namespace
}  // namespace zorv::testing
