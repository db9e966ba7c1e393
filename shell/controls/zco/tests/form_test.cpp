// A report dialog's form text with the lookup edit, check list, segment and dimensions editors,
// read offscreen and worked over fake data sets.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/ui/formreader.h"
#include "shell/controls/zco/NVAnalytics.h"
#include "shell/controls/zco/NVDBCheckLst.h"
#include "shell/controls/zco/NVDBLookup.h"
#include "shell/controls/zco/zcoDimensions.h"
#include "shell/controls/zco/zcoRegister.h"
#include "shell/controls/zco/tests/fakedatasets.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using test::W;

class DialogForm : public QWidget, public ui::Component {
  ZORV_UI_PUBLISHED(DialogForm)
public:
  DialogForm() : ui::Component(nullptr) {}
  ~DialogForm() override { destroyComponents(); }
  QWidget* widget() override { return this; }
};

const ui::ClassInfo& DialogForm::staticClassInfo() {
  static ui::ClassInfo info("TDialogForm", &ui::Component::staticClassInfo());
  return info;
}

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
  EXPECT_EQ(dims->GetSelectData(), "0001\x01**\x01" "1\x01" "1\n");

  data::MemDataSet cities;
  cities.GetFieldDefs().Add("ID", FieldType::Integer);
  cities.GetFieldDefs().Add("NAME", FieldType::String, 20);
  cities.Open();
  cities.AppendRecord({Value(int64_t(1)), Value(std::string("Tver"))});
  cities.AppendRecord({Value(int64_t(2)), Value(std::string("Tula"))});
  cities.Close();
  data::DataSource source(&cities);
  city->SetDataSource(&source);
  goods->SetDataSource(&source);
  cities.Open();
  EXPECT_EQ(goods->Count(), 2);
  goods->Toggle(1);
  EXPECT_EQ(goods->GetState(1), CheckState::Grayed);
  goods->Toggle(1);
  EXPECT_EQ(goods->GetSelKeysAsString(), "2");
  city->SetValue(Value(int64_t(2)));
  EXPECT_EQ(city->GetText(), "Tula");
  form.show();
}

}  // namespace
}  // namespace zorv
