// A form of the shell's own controls read through the run-time form over a data set: the live
// widget tree, the values the controls show and post, what a stored form leaves at its default,
// properties no class has skipped, and a class nobody registered. The list editors of the common
// controls take their data from the form's data source over a script data set.
#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include "formtest.h"
#include "platform/base/dates.h"
#include "platform/base/qttext.h"
#include "platform/data/memdataset.h"
#include "platform/ui/formreader.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/scriptforms/callbacks/Conventions.h"
#include "shell/scriptforms/callbacks/Exports.h"
#include "shell/controls/xbComboBox.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbLabelEditCalc.h"
#include "shell/controls/xbLabelEditCalend.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/controls/zco/NVDBCheckLst.h"
#include "shell/controls/zco/NVDBLookup.h"
#include "shell/controls/zco/frmList.h"
#include "shell/controls/zco/zcoRegister.h"
#include "platform/ui/dialogs.h"
#include "scriptrows.h"

namespace zorv::testing {
namespace {

class ControlsFormTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    table.GetFieldDefs().Add("NAME", data::FieldType::String, 30);
    table.GetFieldDefs().Add("SUMMA", data::FieldType::Float);
    table.GetFieldDefs().Add("DOCDATE", data::FieldType::Date);
    table.GetFieldDefs().Add("PAID", data::FieldType::String, 3);
    table.Open();
    table.AppendRecord({std::string("Nails"), 12.5, data::Value(data::Date{base::julianFromYmd(2026, 3, 12)}),
                        std::string("\xE4")});  // "д"
    table.First();
    table.FieldByName("SUMMA").DisplayFormat = "#########.##";
    form = Open(FixturePath("goods.dfm"));
    static_cast<TDataSource*>(form->findComponent("srcGoods"))->SetDataSet(&table);
  }
  void TearDown() override {
    form.reset();
    FormTest::TearDown();
  }
  template <class T>
  T* Get(const char* name) {
    return dynamic_cast<T*>(form->findComponent(name));
  }
  data::MemDataSet table;
  std::unique_ptr<TfrmUnit> form;
};

TEST_F(ControlsFormTest, LiveWidgetsShowTheRecord) {
  auto* name = Get<xbLabelEdit>("edName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->widget()->parentWidget(), form->findComponent("pnlHead")->widget());
  EXPECT_EQ(name->Edit()->geometry(), QRect(100, 0, 200, 21));
  EXPECT_EQ(name->GetText(), "Nails");
  EXPECT_EQ(Get<xbLabelEditCalc>("edSum")->GetText(), "12.50");
  EXPECT_EQ(Get<xbLabelEditCalend>("edDate")->GetText(), "12/03/2026");
  EXPECT_TRUE(Get<xbCheckBox>("cbPaid")->isChecked());
  EXPECT_EQ(Get<xbLabelCombo>("cbKind")->Combo()->count(), 2);
  auto* pages = Get<xbPageControl>("Pages");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->tabText(1), "Two");
  EXPECT_EQ(form->findComponent("edNote")->widget()->parentWidget(), form->findComponent("Tab1")->widget());
}

TEST_F(ControlsFormTest, OmittedPropertiesKeepTheirDefaults) {
  auto* note = Get<xbLabelEditButton>("edNote");
  EXPECT_EQ(note->CaptionExtender(), xbLabelEdit::ceSpaceDot);
  EXPECT_EQ(note->ClickKey, 113);
  EXPECT_EQ(note->ClearButtonClickKey, 16430);
  EXPECT_FALSE(note->VisibleButton());
  EXPECT_TRUE(Get<xbLabelEditCalend>("edDate")->VisibleButton());
  // A stored EnabledColor leaves the scheme's focused colour.
  EXPECT_EQ(Get<xbLabelEditCalend>("edDate")->Edit()->ColorFocused, ui::clWhite);
  EXPECT_EQ(Get<xbButton>("btnOk")->Color, ui::clWhite);
}

// At 140 % every labelled control's caption area widens as its text grows (the reference,
// calculator, calendar and button edits are labelled edits too), and the text grows in pixels.
TEST_F(ControlsFormTest, ScalingWidensEveryLabelledCaptionWithItsText) {
  struct Labelled {
    const char* name;
    int width = 0;
  } labelled[] = {{"edName"}, {"edSum"}, {"edDate"}, {"edNote"}, {"cbKind"}};
  for (Labelled& l : labelled) l.width = int(ui::getPropertyOrdinal(*form->findComponent(l.name), "LabelWidth"));
  const int32_t scale = ActiveConfig.Scale;
  ActiveConfig.Scale = 14;
  form->CollectControls();
  form->ApplyScale();
  ActiveConfig.Scale = scale;
  for (const Labelled& l : labelled) {
    ui::Component* c = form->findComponent(l.name);
    EXPECT_EQ(ui::getPropertyOrdinal(*c, "LabelWidth"), MulDiv(l.width, 14, 10)) << l.name;
    // 11 pixels are 8 points, 11 at 140 %: 15 pixels.
    EXPECT_EQ(c->widget()->font().pixelSize(), 15) << l.name;
  }
}

TEST_F(ControlsFormTest, UnknownPropertiesAreSkipped) {
  auto odd = Open("object frmOdd: TForm\n  object edOdd: xbLabelEdit\n    Enigma = 1\n    Caption = 'Odd'\n  end\nend\n");
  EXPECT_EQ(static_cast<xbLabelEdit*>(odd->findComponent("edOdd"))->Caption(), "Odd");  // read on
}

TEST_F(ControlsFormTest, ValuesGoBackToTheRecord) {
  form->SetModalVisible(false, true);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  auto* paid = Get<xbCheckBox>("cbPaid");
  QTest::mouseClick(paid, Qt::LeftButton, {}, QPoint(6, paid->height() / 2));
  EXPECT_EQ(table.FieldByName("PAID").AsString(), "\xCD\xE5\xF2");  // "Нет"
  auto* note = Get<xbLabelEditButton>("edNote");
  note->SetDataSource(static_cast<TDataSource*>(form->findComponent("srcGoods")));
  note->Edit()->setFocus();
  QTest::keyClick(note->Edit(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "");
}

TEST_F(ControlsFormTest, GridColumnsShapeTheViewAndScriptsReachRowsAndTheCellEditor) {
  for (int i = 0; i < 2; ++i) table.AppendRecord({std::string("Row") + char('A' + i), 1.0 + i, data::Value(), std::string()});
  table.First();
  auto list = Open(
      "object frmList: TForm\n"
      "  object grid: xbGrid\n    DataSource = srcList\n    Columns = <\n"
      "      item\n        FieldName = 'SUMMA'\n        Title.Caption = 'Sum'\n        Width = 90\n"
      "        Alignment = taCenter\n        ReadOnly = True\n      end\n"
      "      item\n        FieldName = 'NAME'\n        Width = 150\n      end\n"
      "      item\n        FieldName = 'PAID'\n        Visible = False\n      end>\n  end\n"
      "  object srcList: TDataSource\n  end\nend\n");
  static_cast<TDataSource*>(list->findComponent("srcList"))->SetDataSet(&table);
  auto* grid = static_cast<xbGrid*>(list->findComponent("grid"));
  data::DataSetModel* model = grid->Model();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->columnCount(), 3);
  EXPECT_EQ(model->columnField(0), &table.FieldByName("SUMMA"));
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Sum");
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "NAME");
  EXPECT_EQ(grid->columnWidth(0), 90);
  EXPECT_EQ(grid->columnWidth(1), 150);
  EXPECT_TRUE(grid->isColumnHidden(2));
  EXPECT_EQ(model->data(model->index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_TRUE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);

  // The host callbacks by name: SELECTEDINDEX is the row, the column stays the grid's own.
  hostcb::ObjectId id = hostcb::ObjectIdOf(grid);
  EXPECT_EQ(dgetintbyptr(id, "COLUMNSCOUNT"), 3);
  EXPECT_EQ(dgetintbyptr(id, " SelectedIndex "), 0);
  dsetintbyptr(id, "SELECTEDINDEX", 2);
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "RowB");
  EXPECT_EQ(dgetintbyptr(id, "SELECTEDINDEX"), 2);
  dsetintbyptr(id, "SELECTEDINDEX", 99);  // no such row: stays
  EXPECT_EQ(dgetintbyptr(id, "SELECTEDINDEX"), 2);

  EXPECT_EQ(dgetintbyptr(id, "ACTIVECELLHANDLE"), 0) << "not editing";
  list->SetModalVisible(false, true);
  grid->setFocus();
  grid->setCurrentIndex(model->index(1, 1));
  grid->edit(grid->currentIndex());
  int32_t editor = dgetintbyptr(id, "ACTIVECELLHANDLE");
  EXPECT_NE(editor, 0);
  EXPECT_EQ(editor, int32_t(grid->GetActiveCellHandle()));
}

TEST_F(ControlsFormTest, ScriptsSwitchRowSelectEditorModeAndColumnUpdates) {
  table.AppendRecord({std::string("Screws"), 3.0, data::Value(), std::string()});
  table.First();
  auto list = Open(
      "object frmList: TForm\n"
      "  object grid: xbGrid\n    DataSource = srcList\n    Options = [dgEditing, dgRowSelect]\n"
      "    ParentFont = False\n    TitleFont.Name = 'Arial'\n    TitleFont.Height = -13\n"
      "    FooterFont.Height = -9\n    Columns = <\n"
      "      item\n        FieldName = 'NAME'\n        Title.Caption = 'Name'\n        Width = 100\n      end\n"
      "      item\n        FieldName = 'SUMMA'\n      end>\n  end\n"
      "  object srcList: TDataSource\n  end\nend\n");
  static_cast<TDataSource*>(list->findComponent("srcList"))->SetDataSet(&table);
  auto* grid = static_cast<xbGrid*>(list->findComponent("grid"));
  hostcb::ObjectId id = hostcb::ObjectIdOf(grid);

  // Row select: stored in the form, read and switched by name.
  EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(dgetboolbyptr(id, "ROWSELECT"), -1);
  dsetboolbyptr(id, "RowSelect", 0);
  EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectItems);
  EXPECT_EQ(dgetboolbyptr(id, "ROWSELECT"), 0);

  // The title font from the form, then the sizes the form's scaling writes.
  EXPECT_EQ(grid->horizontalHeader()->font().family(), "Arial");
  EXPECT_EQ(grid->horizontalHeader()->font().pixelSize(), 13);
  EXPECT_EQ(grid->FooterFont.height, -9);
  grid->setProperty("Font2Name", "Tahoma");
  grid->setProperty("Font2Size", -15);
  grid->setProperty("Font3Size", -15);
  EXPECT_EQ(grid->horizontalHeader()->font().family(), "Tahoma");
  EXPECT_EQ(grid->horizontalHeader()->font().pixelSize(), 15);
  EXPECT_EQ(grid->TitleFont.height, -15);
  EXPECT_EQ(grid->FooterFont.height, -15);
  // The form's scaling at 140 %: the columns widen by the text's factor, the form keeps its own
  // width; back at 100 % for what follows.
  EXPECT_EQ(grid->columnWidth(0), 100);
  const int32_t scale = ActiveConfig.Scale;
  ActiveConfig.Scale = 14;
  list->CollectControls();
  list->ApplyScale();
  ActiveConfig.Scale = scale;
  EXPECT_EQ(grid->columnWidth(0), 140);
  EXPECT_EQ(grid->ColumnAt(0)->Width, 100);
  grid->setProperty("ColumnScale", 10);

  // Editor mode: opened and closed by the script; closing keeps what was typed.
  list->SetModalVisible(false, true);
  list->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
  grid->setFocus();
  grid->setCurrentIndex(grid->Model()->index(0, 0));
  EXPECT_EQ(dgetboolbyptr(id, "EDITORMODE"), 0);
  dsetboolbyptr(id, "EDITORMODE", 1);
  EXPECT_EQ(dgetboolbyptr(id, "EDITORMODE"), -1);
  QWidget* editor = grid->CellEditor();
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  EXPECT_EQ(dgetboolbyptr(id, "FOCUSED"), -1) << "the cell editor has the focus";
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "Bolts");
  dsetboolbyptr(id, "EDITORMODE", 0);
  EXPECT_EQ(dgetboolbyptr(id, "EDITORMODE"), 0);
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "Bolts");

  // A column change shows at once; inside an update, when the last update ends.
  DSetColumnStrByPtr(id, 1, "TITLE", "Sum");
  EXPECT_EQ(grid->Model()->headerData(1, Qt::Horizontal).toString(), "Sum");
  dsetboolbyptr(id, "UPDATING", 1);
  dsetboolbyptr(id, "UPDATING", 1);
  EXPECT_EQ(dgetboolbyptr(id, "UPDATING"), -1);
  EXPECT_FALSE(grid->updatesEnabled());
  DSetColumnStrByPtr(id, 0, "TITLE", "Goods");
  DSetColumnIntByPtr(id, 1, "Width", 77);
  dsetboolbyptr(id, "UPDATING", 0);
  EXPECT_FALSE(grid->updatesEnabled()) << "one update still open";
  EXPECT_EQ(grid->Model()->headerData(0, Qt::Horizontal).toString(), "Name");
  dsetboolbyptr(id, "UPDATING", 0);
  EXPECT_TRUE(grid->updatesEnabled());
  EXPECT_EQ(grid->Model()->headerData(0, Qt::Horizontal).toString(), "Goods");
  EXPECT_EQ(grid->columnWidth(1), 77);
  dsetboolbyptr(id, "UPDATING", 0);  // an end without a begin changes nothing
  EXPECT_TRUE(grid->updatesEnabled());
}

TEST_F(ControlsFormTest, AnUnregisteredClassFailsNamingItsLine) {
  try {
    ui::readComponent(*form, "object f: TForm\n  object x: xbNoSuchThing\n  end\nend\n", {});
    FAIL() << "read";
  } catch (const ui::FormError& e) {
    EXPECT_EQ(e.line(), 2);
    EXPECT_NE(std::string(e.what()).find("xbNoSuchThing"), std::string::npos);
  }
}

// The check list and the look-up edit over a script's goods, named in the form text as a grid
// names its data source; a script gives the source, items or a reference's list data set by name.
class ListSourceFormTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    ScriptSessionTest::Load("rowtable");
    RegisterZcoClasses();  // the deliverables link them whole; here they are named
    form = Open(
        "object frmPick: TForm\n"
        "  object tbGoods: TZorvDataset\n  end\n"
        "  object srcGoods: TDataSource\n    DataSet = tbGoods\n  end\n"
        "  object lstGoods: TNVDBCheckListBox\n    DataSource = srcGoods\n    KeyField = 'CODE'\n"
        "    ListField = 'NAME'\n  end\n"
        "  object edGood: TNVDBLookupEdit\n    Top = 100\n    DataSource = srcGoods\n    KeyField = 'CODE'\n"
        "    ListField = 'NAME'\n    ValidationValue = True\n  end\n"
        "  object lstKinds: TNVDBCheckListBox\n    Top = 130\n    Items.Strings = (\n      'One'\n      'Two')\n  end\n"
        "  object edLoose: TNVDBLookupEdit\n    Top = 160\n    DataSource = tbGoods\n  end\n"
        "  object lk: xbLabelEditRefer\n    Top = 190\n  end\n"
        "end\n");
    int32_t rows = NewRowTable({{"CODE", 'C', 4, 0, {}}, {"NAME", 'C', 20, 0, {}}},
                               {{std::string("0001"), std::string("Nails")},
                                {std::string("0002"), W("Ёлка")},
                                {std::string("0003"), std::string("Screws")}});
    objects.push_back(rows);
    goods = static_cast<TZorvDataset*>(form->findComponent("tbGoods"));
    goods->xbsClassPointer = rows;
  }
  void TearDown() override {
    ui::setModalHook(nullptr);
    ui::setMessageBoxHook(nullptr);
    form.reset();
    FormTest::TearDown();
  }
  template <class T>
  T* Get(const char* name) {
    return dynamic_cast<T*>(form->findComponent(name));
  }
  static std::string W(const char* utf8) { return base::fromQString(QString::fromUtf8(utf8)); }
  std::unique_ptr<TfrmUnit> form;
  TZorvDataset* goods = nullptr;
};

TEST_F(ListSourceFormTest, TheFormsDataSourceFillsTheCheckListAndTheLookup) {
  auto* list = Get<TNVDBCheckListBox>("lstGoods");
  auto* edit = Get<TNVDBLookupEdit>("edGood");
  ASSERT_TRUE(list && edit);
  EXPECT_EQ(list->Count(), 0) << "nothing before the script opens its data";
  goods->Open();
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->ItemText(1), W("Ёлка"));
  list->Toggle(2);
  list->Toggle(0);
  EXPECT_EQ(list->GetSelKeysAsString(), "0003\x01" "0001");

  edit->SetValue(data::Value(std::string("0002")));
  EXPECT_EQ(edit->GetText(), W("Ёлка"));
  // The "..." button opens the script's rows and takes the one chosen.
  ui::setModalHook([](QDialog& d) -> std::optional<int> {
    auto* pick = dynamic_cast<TNVFormList*>(&d);
    if (!pick) return std::nullopt;
    pick->DataSet()->Last();
    return ui::mrOk;
  });
  edit->ctrlButton->click();
  EXPECT_EQ(edit->GetText(), "Screws");
  EXPECT_EQ(std::get<std::string>(edit->GetValue()), "0003");

  // By name, as the by-pointer exports read and write it.
  hostcb::ObjectId id = hostcb::ObjectIdOf(list);
  char* name = dgetstrbyptr(id, "DataSource");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "srcGoods");
  DFreeShellMemory(name);
  dsetstrbyptr(id, "DataSource", "");
  EXPECT_EQ(list->Count(), 0);
  dsetstrbyptr(id, "DataSource", "srcGoods");
  EXPECT_EQ(list->Count(), 3);
}

TEST_F(ListSourceFormTest, ItemsOfTheTextOrAScriptAndAnUnboundLookupSaysSo) {
  auto* kinds = Get<TNVDBCheckListBox>("lstKinds");
  ASSERT_NE(kinds, nullptr);
  ASSERT_EQ(kinds->Count(), 2);
  EXPECT_EQ(kinds->ItemText(1), "Two");
  dsetstrbyptr(hostcb::ObjectIdOf(kinds), "Items", W("Мука\r\nСоль\r\nСахар").c_str());
  ASSERT_EQ(kinds->Count(), 3);
  EXPECT_EQ(kinds->ItemText(2), W("Сахар"));

  // A data set is no data source: the text's reference is skipped, and the button says what is
  // missing in place of doing nothing.
  auto* loose = Get<TNVDBLookupEdit>("edLoose");
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->GetDataSource(), nullptr);
  std::vector<std::string> boxes;
  ui::setMessageBoxHook([&](const ui::MessageBoxParams& p) -> std::optional<int> {
    boxes.push_back(p.text);
    return ui::mrOk;
  });
  loose->ctrlButton->click();
  dsetstrbyptr(hostcb::ObjectIdOf(loose), "DataSource", "srcGoods");
  loose->ctrlButton->click();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], W("Свойству DataSource компонента edLoose, необходимо присвоить значение!"));
  EXPECT_EQ(boxes[1], W("Необходимо активировать источник!"));
}

TEST_F(ListSourceFormTest, AReferencesListDataSetComesFromTheScript) {
  auto* refer = Get<xbLabelEditRefer>("lk");
  ASSERT_NE(refer, nullptr);
  EXPECT_EQ(DSetDataSetToRefer(hostcb::ObjectIdOf(refer), hostcb::ObjectIdOf(goods)), -1);
  EXPECT_EQ(refer->ListDataSet, goods);
  // A component that keeps no list data set is answered as not done.
  EXPECT_EQ(DSetDataSetToRefer(hostcb::ObjectIdOf(Get<TNVDBLookupEdit>("edGood")), hostcb::ObjectIdOf(goods)), 0);
  EXPECT_EQ(DSetDataSetToRefer(hostcb::ObjectIdOf(refer), hostcb::ObjectIdOf(Get<TDataSource>("srcGoods"))), 0);
  EXPECT_EQ(refer->ListDataSet, goods);
}

}  // namespace
}  // namespace zorv::testing
