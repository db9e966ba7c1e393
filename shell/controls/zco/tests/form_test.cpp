// A report dialog's form text with the lookup edit, check list, segment and dimensions editors,
// read offscreen and worked over fake data sets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "platform/ui/formreader.h"
#include "shell/controls/zco/NVAnalytics.h"
#include "shell/controls/zco/NVDBCheckLst.h"
#include "shell/controls/zco/NVDBLookup.h"
#include "shell/controls/zco/zcoControls.h"
#include "shell/controls/zco/zcoDimensions.h"
#include "shell/controls/zco/zcoFrameEditButton.h"
#include "shell/controls/zco/zcoRegister.h"
#include "shell/controls/zco/tests/fakedatasets.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using test::W;

// Root for the form texts read below: it is both the Qt parent of the controls and the owner of
// the components, and it publishes handlers that just log their names so tests can compare the
// order of events.
class DialogForm : public QWidget, public ui::Component {
  ZORV_UI_PUBLISHED(DialogForm)
public:
  DialogForm() : ui::Component(nullptr) {}
  // Components go here, while the form is still whole; once this body ends, events and then the
  // two bases are torn down.
  ~DialogForm() override { destroyComponents(); }
  QWidget* widget() override { return this; }
  // The events the form's handlers received, by name.
  std::vector<std::string> events;
};

const ui::ClassInfo& DialogForm::staticClassInfo() {
  // Built once, on the first call, and kept for the life of the process. The names passed to
  // method() are those a form text may give to an event, as in OnClick = GoodsClick.
  static ui::ClassInfo* info = [] {
    auto* ip = new ui::ClassInfo("TDialogForm", &ui::Component::staticClassInfo());
    ui::ClassBuilder<DialogForm> b(*ip);
    for (const char* name : {"GoodsClick", "GoodsClickCheck", "GoodsDblClick"})
      b.method(name, [name](DialogForm& f, ui::EventArgs&) { f.events.push_back(name); });
    return ip;
  }();
  return *info;
}

// Pure ASCII, so it goes to the reader without W(). DSName has the prefix zdf. while the test
// defines analytics.dimension, so the prefix has to be gone by the time the factory looks the name
// up.
const char* kForm = R"(object frmReport: TDialogForm
  object edCity: TNVDBLookupEdit
    Left = 8
    Top = 8
    Width = 160
    Height = 21
    KeyField = 'ID'
    ListField = 'NAME'
    ValidationValue = True
  end
  object lstGoods: TNVDBCheckListBox
    Top = 40
    Height = 80
    KeyField = 'ID'
    ListField = 'NAME'
    AllowGrayed = True
  end
  object edCode: TNVSegmentAnalytics
    Top = 130
    FilterPrefSuff = ''
    GridDefaultCol = 0
  end
  object edDims: TzcoDimensions
    Top = 160
    ShowOutput = True
    DSName = 'zdf.analytics.dimension'
    Account = '41'
  end
end
)";

TEST(ReportDialogForm, EditorsLoadFromAFormTextAndWork) {
  RegisterZcoClasses();
  // Declared before the form so that it outlives the form's controls, and given its class before
  // the form is read, because edDims has its row with no open call in the test.
  test::FakeServer server;
  server.Define("analytics.dimension", [] {
    auto ds = std::make_unique<test::FakeNamedDataSet>(
        "dimension", std::vector<test::Column>{{"ID"}, {"Dimension"}, {"Len", FieldType::Integer}}, 1);
    ds->RowsFor = [](const data::Params&) {
      return std::vector<std::vector<Value>>{{Value(std::string("0001")), Value(W("Склад")), Value(int64_t(2))}};
    };
    return ds;
  });
  DialogForm form;
  ui::readComponent(form, kForm);
  auto* city = dynamic_cast<TNVDBLookupEdit*>(form.findComponent("edCity"));
  auto* goods = dynamic_cast<TNVDBCheckListBox*>(form.findComponent("lstGoods"));
  auto* code = dynamic_cast<TNVSegmentAnalytics*>(form.findComponent("edCode"));
  auto* dims = dynamic_cast<TzcoDimensions*>(form.findComponent("edDims"));
  ASSERT_TRUE(city && goods && code && dims);
  EXPECT_EQ(city->parentWidget(), &form);
  EXPECT_EQ(city->width(), 160);
  EXPECT_TRUE(city->ValidationValue());
  EXPECT_TRUE(goods->AllowGrayed);
  EXPECT_EQ(code->FilterPrefSuff(), " ");  // an empty value stands for all segments
  EXPECT_EQ(code->GridDefaultCol, 0);
  EXPECT_EQ(dims->Rows().RecordCount(), 1);
  // Fields are parted by \x01 and the row ends with a newline. The literal is broken up because a
  // hex escape swallows each hex digit after it: \x011 would be one escape, not \x01 and 1.
  EXPECT_EQ(dims->GetSelectData(), "0001\x01**\x01" "1\x01" "1\n");

  data::MemDataSet cities;
  cities.GetFieldDefs().Add("ID", FieldType::Integer);
  cities.GetFieldDefs().Add("NAME", FieldType::String, 20);
  cities.Open();
  cities.AppendRecord({Value(int64_t(1)), Value(std::string("Tver"))});
  cities.AppendRecord({Value(int64_t(2)), Value(std::string("Tula"))});
  // Closing keeps the rows, so the open further down, with both editors attached, fills the check
  // list from two records.
  cities.Close();
  data::DataSource source(&cities);
  city->SetDataSource(&source);
  goods->SetDataSource(&source);
  cities.Open();
  EXPECT_EQ(goods->Count(), 2);
  // With AllowGrayed the first toggle of an unchecked item grays it; the next one puts it among
  // the selected keys. Item 1 holds ID 2, so the text is the key, not the index.
  goods->Toggle(1);
  EXPECT_EQ(goods->GetState(1), CheckState::Grayed);
  goods->Toggle(1);
  EXPECT_EQ(goods->GetSelKeysAsString(), "2");
  city->SetValue(Value(int64_t(2)));
  EXPECT_EQ(city->GetText(), "Tula");
  form.show();
}

// A form's handlers hear the check list's clicks, checks and double clicks made with the mouse
// and the keys, and the form reads and sets the checked keys by the property's name.
TEST(ReportDialogForm, TheCheckListsClicksAndKeysReachTheForm) {
  RegisterZcoClasses();
  DialogForm form;
  ui::readComponent(form, R"(object frmReport: TDialogForm
  object lstGoods: TNVDBCheckListBox
    Width = 200
    Height = 80
    KeyField = 'ID'
    ListField = 'NAME'
    OnClick = GoodsClick
    OnClickCheck = GoodsClickCheck
    OnDblClick = GoodsDblClick
  end
end
)");
  auto* goods = dynamic_cast<TNVDBCheckListBox*>(form.findComponent("lstGoods"));
  ASSERT_NE(goods, nullptr);
  data::MemDataSet ds;
  ds.GetFieldDefs().Add("ID", FieldType::Integer);
  ds.GetFieldDefs().Add("NAME", FieldType::String, 20);
  ds.Open();
  for (int64_t id : {1, 2, 3}) ds.AppendRecord({Value(id), Value(W("Склад ") + std::to_string(id))});
  data::DataSource source(&ds);
  goods->SetDataSource(&source);
  ds.Close();
  ds.Open();
  ASSERT_EQ(goods->Count(), 3);
  form.resize(220, 100);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  const QRect row = goods->visualItemRect(goods->item(1));
  // Four pixels from the left edge hits the check box, so one click both checks and selects; the
  // check event comes first.
  QTest::mouseClick(goods->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 4, row.center().y()));
  EXPECT_EQ(form.events, (std::vector<std::string>{"GoodsClickCheck", "GoodsClick"}));
  EXPECT_EQ(ui::getPropertyText(*goods, "SelKeysAsString"), "2");
  EXPECT_EQ(ui::getPropertyText(*goods, "ItemIndex"), "1");
  form.events.clear();
  QTest::keyClick(goods, Qt::Key_Down);
  QTest::keyClick(goods, Qt::Key_Space);
  // The right end of the row is off the check box, so the double click leaves key 2 checked.
  QTest::mouseDClick(goods->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 4, row.center().y()));
  EXPECT_EQ(form.events, (std::vector<std::string>{"GoodsClick", "GoodsClickCheck", "GoodsClick", "GoodsDblClick"}));
  EXPECT_EQ(ui::getPropertyText(*goods, "SelKeysAsString"), "2\x01" "3");
  // Setting the text replaces the whole set, and the order of its keys does not matter: 3 and 1
  // check items 2 and 0, and item 1 loses its mark.
  ui::setPropertyText(*goods, "SelKeysAsString", "3\x01" "1");
  EXPECT_TRUE(goods->GetChecked(0) && !goods->GetChecked(1) && goods->GetChecked(2));
}

// A form text sets the frame's style and the control its accelerator focuses, the label's focus
// control and the combo box's items; the accelerators focus, a choice reaches the form.
TEST(ReportDialogForm, FrameLabelAndComboBoxTakeTheirSettingsFromAFormText) {
  RegisterZcoClasses();
  DialogForm form;
  // The Cyrillic captions and items make W() necessary: it turns the UTF-8 of the source into
  // CP1251.
  ui::readComponent(form, W(R"(object frmReport: TDialogForm
  object gfStore: TzcoGroupFrame
    Caption = '&Склад'
    Style = gsTopLine
    FocusControl = edStore
  end
  object lbName: TzcoLabel
    Top = 40
    Caption = '&Имя'
    FocusControl = edName
  end
  object edStore: TNVEditButton
    Top = 60
  end
  object edName: TNVEditButton
    Top = 90
  end
  object cbKind: TzcoComboBox
    Top = 120
    Items = (
      'Приход'
      'Расход')
    OnChange = GoodsClick
  end
end
)"));
  auto* frame = dynamic_cast<TzcoGroupFrame*>(form.findComponent("gfStore"));
  auto* store = dynamic_cast<TNVEditButton*>(form.findComponent("edStore"));
  auto* name = dynamic_cast<TNVEditButton*>(form.findComponent("edName"));
  auto* kind = dynamic_cast<TzcoComboBox*>(form.findComponent("cbKind"));
  ASSERT_TRUE(frame && store && name && kind);
  EXPECT_EQ(frame->Style(), TzcoGroupBoxStyle::gsTopLine);
  // edStore and edName stand after the controls that name them, so these links can be resolved
  // only once the later objects exist.
  EXPECT_EQ(ui::getPropertyText(*frame, "FocusControl"), "edStore");
  EXPECT_EQ(ui::getPropertyText(*form.findComponent("lbName"), "FocusControl"), "edName");
  EXPECT_EQ(kind->count(), 2);
  form.resize(300, 200);
  form.show();
  // hasFocus() is false in a window that is not active, so the checks below need the wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // Alt with the caption's underlined letter.
  auto accelerator = [&](const char* letter) {
    const QString key = QString::fromUtf8(letter);
    // Qt codes a letter key by its upper-case character: the Cyrillic "с" is sent as key U+0421
    // with the lower-case text.
    QTest::sendKeyEvent(QTest::Click, &form, Qt::Key(key.toUpper().at(0).unicode()), key, Qt::AltModifier);
    QApplication::processEvents();
  };
  accelerator("с");
  EXPECT_TRUE(store->ctrlEdit->hasFocus());
  accelerator("и");
  EXPECT_TRUE(name->ctrlEdit->hasFocus());
  ui::setPropertyText(*kind, "Text", W("Расход"));
  EXPECT_EQ(ui::getPropertyText(*kind, "ItemIndex"), "1");
  EXPECT_TRUE(form.events.empty());  // set by the form, not chosen by the user
  kind->setFocus();
  // Up moves from item 1 to item 0; this is a user's choice, so OnChange fires, once.
  QTest::keyClick(kind, Qt::Key_Up);
  EXPECT_EQ(ui::getPropertyText(*kind, "Text"), W("Приход"));
  EXPECT_EQ(form.events, (std::vector<std::string>{"GoodsClick"}));
}

}  // namespace
}  // namespace zorv
