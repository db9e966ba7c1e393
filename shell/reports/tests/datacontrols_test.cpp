// The data dialog controls: binding by the name of a dialog data set, the tree built from rows,
// the data-bound check list by script, the analytics texts, versioned records, the group frame's
// hit band.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "platform/data/memdataset.h"
#include "platform/report/dataset.h"
#include "platform/report/designer.h"
#include "platform/report/engine.h"
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/zco/NVAnalytics.h"
#include "shell/controls/zco/NVDBCheckLst.h"
#include "shell/reports/frDataControls.h"
#include "testutil.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using report::test::cp;

// A dialog page with a data set "Rows" of three columns (parent, id, text).
class DataControlsTest : public testing::Test {
protected:
  // The controls under test find their rows by the object name "Rows". Edit1 is there as an object
  // that is no data set, for trying a wrong binding. The field definitions are in place before any
  // test opens the rows.
  void SetUp() override {
    page = report.AddPage(report::PageType::Dialog);
    auto* set = page->Add(std::make_unique<report::TfrDataSetControl>());
    set->Name = "Rows";
    rows.GetFieldDefs().Add("PARENT", FieldType::Integer);
    rows.GetFieldDefs().Add("ID", FieldType::Integer);
    rows.GetFieldDefs().Add("NAME", FieldType::String, 20);
    set->SetDataSource(&source);
    page->Add(std::make_unique<report::TfrEditControl>())->Name = "Edit1";
  }
  // Each tuple is parent, identifier and text, in the order of the field definitions. The rows
  // outlive Close, so after the second Open the bound controls find the set open and filled.
  void Fill(const std::vector<std::tuple<int, int, std::string>>& data) {
    rows.Open();
    for (const auto& [parent, id, name] : data) rows.AppendRecord({Value(int64_t(parent)), Value(int64_t(id)), Value(name)});
    rows.Close();
    rows.Open();
  }
  // The arguments are script expressions, so text needs quotes of its own and "1 + 2" arrives as
  // 3. A method without a result gives an empty Value.
  Value Call(report::TfrObject& object, const std::string& method, std::vector<std::string> args) {
    report::TfrEngine engine(report);
    return object.CallMethod(method, report::MethodArgs{std::move(args), &engine}).value_or(Value{});
  }

  // Members are destroyed in reverse order: the dialog with its child widgets first, then the
  // source, the rows it points to, and last the report with its controls. Keep this order when
  // adding members.
  report::TfrReport report;
  report::TfrPage* page = nullptr;
  data::MemDataSet rows;
  data::DataSource source{&rows};
  QWidget dialog;
};

TEST_F(DataControlsTest, TreeBindsByNameBuildsFromRowsAndSelectsByIdentifier) {
  auto* tree = page->Add(std::make_unique<TfrTreeView>());
  tree->SetProp("DataSource", std::string("Rows"));
  // One name belongs to an object that is no data set, the other to nothing. Both are ignored, and
  // the earlier binding stays, name and source alike.
  for (const char* wrong : {"Edit1", "Nothing"}) {
    tree->SetProp("DataSource", std::string(wrong));
    EXPECT_EQ(tree->GetProp("DataSource"), Value(std::string("Rows"))) << wrong;
    EXPECT_EQ(tree->Source(), &source) << wrong;
  }
  EXPECT_EQ(tree->FindProperty("DataSource")->choices(), "Rows");

  // Node 4 comes before its parent 2: it stays at the root.
  Fill({{0, 1, "root"}, {2, 4, "early child"}, {0, 2, "second"}, {1, 3, "child of 1"}, {3, 5, "grandchild"}});
  // The rows give three nodes at the root: 1, 4 and 2. Node 3 goes under 1 and node 5 under 3,
  // since their parents have been read by then.
  tree->CreateWidget(&dialog);
  EXPECT_EQ(Call(*tree, "BUILDTREE", {}), Value(true));
  auto* widget = static_cast<QTreeWidget*>(tree->Widget);
  ASSERT_EQ(widget->topLevelItemCount(), 3);
  EXPECT_EQ(widget->topLevelItem(1)->text(0), "early child");
  EXPECT_EQ(widget->topLevelItem(0)->child(0)->child(0)->text(0), "grandchild");

  // Building the tree selects nothing, and without a selection there are no children to report.
  EXPECT_EQ(Call(*tree, "ISSELECTED", {}), Value(false));
  EXPECT_EQ(tree->GetProp("HASCHILDREN"), Value(false));
  // The argument is evaluated to 3, the identifier of "child of 1". Its child is node 5, so
  // HASCHILDREN turns true.
  EXPECT_EQ(Call(*tree, "SELECTITEM", {"1 + 2"}), Value(true));
  EXPECT_EQ(Call(*tree, "SELECTEDTEXT", {}), Value(std::string("child of 1")));
  EXPECT_EQ(tree->GetProp("HASCHILDREN"), Value(true));
  // An identifier that is not in the tree gives False and leaves node 3 selected, both in the
  // control and in the widget.
  EXPECT_EQ(Call(*tree, "SELECTITEM", {"99"}), Value(false));
  EXPECT_EQ(Call(*tree, "SELECTEDVALUE", {}), Value(int64_t(3))) << "selection kept";
  EXPECT_EQ(widget->currentItem()->text(0), "child of 1");
  EXPECT_EQ(Call(*tree, "CLEAR", {}), Value(true));
  EXPECT_EQ(widget->topLevelItemCount(), 0);
}

// A data set deleted in the designer takes its rows along: the controls bound to it keep its name
// but reach no rows, in the inspector's choices and when the tree is built.
TEST_F(DataControlsTest, ControlsOfADataSetDeletedInTheDesignerReachNoRows) {
  // As the report's own data-set objects, it owns its rows.
  struct OwnRows : report::TfrDataSetControl {
    // The source points to the rows beside it, so both go when this object is destroyed.
    OwnRows() {
      rows.GetFieldDefs().Add("ID", FieldType::Integer);
      rows.GetFieldDefs().Add("NAME", FieldType::String, 20);
      rows.Open();
      SetDataSource(&source);
    }
    data::MemDataSet rows;
    data::DataSource source{&rows};
  };
  auto* owned = page->Add(std::make_unique<OwnRows>());
  owned->Name = "Owned";
  auto* tree = page->Add(std::make_unique<TfrTreeView>());
  auto* checks = page->Add(std::make_unique<TfrNVDBCheckListBox>());
  auto* list = page->Add(std::make_unique<TfrNVDBList>());
  tree->SetProp("DataSource", std::string("Owned"));
  checks->SetProp("DataSource", std::string("Owned"));
  list->SetProp("ListSource", std::string("Owned"));
  // Checked before the deletion, so that the empty choices further down can only come from the
  // data set's going.
  EXPECT_EQ(checks->FindProperty("KeyField")->choices(), "ID;NAME");

  report::TfrDesigner designer;
  report::TfrDesignerForm form(report, &designer);
  // From the deletion on, the test goes by the name "Owned" and no longer touches the pointer,
  // whose object the page has given up.
  form.Select(owned);
  form.DeleteSelection();
  ASSERT_EQ(page->FindObject("Owned"), nullptr);
  for (report::TfrView* control : std::vector<report::TfrView*>{checks, list}) {
    SCOPED_TRACE(control->ClassName());
    EXPECT_EQ(control->FindProperty("KeyField")->choices(), "");
    EXPECT_EQ(control->FindProperty("ListField")->choices(), "");
  }
  EXPECT_EQ(tree->GetProp("DataSource"), Value(std::string("Owned"))) << "the name is kept";
  EXPECT_EQ(tree->Source(), nullptr);
  // Building without a source is no failure: the method answers True and the tree is simply empty.
  EXPECT_EQ(Call(*tree, "BUILDTREE", {}), Value(true));
  EXPECT_TRUE(tree->Nodes.empty());
}

// A parent is the first node in tree order with its identifier, also when a later row put a node
// of that identifier earlier in the tree.
TEST_F(DataControlsTest, TreeParentIsTheFirstNodeInTreeOrderWithTheIdentifier) {
  auto* tree = page->Add(std::make_unique<TfrTreeView>());
  tree->SetProp("DataSource", std::string("Rows"));
  // When "x" asks for parent 7, the tree reads A, A7, B, B7, so A7 is found first, although B7
  // came in an earlier row. B87 later adds a third node 7 under B8, still behind A7, so "y" goes
  // to A7 as well. A lookup that kept the first row seen for each identifier would choose B7.
  Fill({{0, 1, "A"}, {0, 2, "B"}, {2, 7, "B7"}, {1, 7, "A7"}, {7, 9, "x"}, {2, 8, "B8"}, {8, 7, "B87"}, {7, 10, "y"}});
  tree->CreateWidget(&dialog);
  EXPECT_EQ(Call(*tree, "BUILDTREE", {}), Value(true));
  auto* widget = static_cast<QTreeWidget*>(tree->Widget);
  ASSERT_EQ(widget->topLevelItemCount(), 2);
  QTreeWidgetItem* a7 = widget->topLevelItem(0)->child(0);
  EXPECT_EQ(a7->text(0), "A7");
  ASSERT_EQ(a7->childCount(), 2) << "both rows under identifier 7 find A7";
  EXPECT_EQ(a7->child(0)->text(0), "x");
  EXPECT_EQ(a7->child(1)->text(0), "y");
  // Selecting by identifier follows the same rule and takes A7 out of the three nodes numbered 7.
  EXPECT_EQ(Call(*tree, "SELECTITEM", {"7"}), Value(true));
  EXPECT_EQ(Call(*tree, "SELECTEDTEXT", {}), Value(std::string("A7")));
}

// Large data sets: a flat catalogue of thousands of rows (each row walked the whole tree for its
// parent, the desktop stood for minutes) and rows nested as deep as there are rows (the walk
// recursed once per level, beyond what the stack holds).
TEST_F(DataControlsTest, TreeOfManyRowsAndDeepNesting) {
  auto* tree = page->Add(std::make_unique<TfrTreeView>());
  tree->SetProp("DataSource", std::string("Rows"));
  struct Case {
    const char* what;
    bool chain;
    int rows;
  };
  // In the flat case row 1 is the root and the other 4999 rows lie under it. In the chain each row
  // is the child of the row before it, which makes 200000 levels.
  for (const Case& c : {Case{"flat", false, 5000}, Case{"chain", true, 200000}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::tuple<int, int, std::string>> data;
    for (int i = 1; i <= c.rows; ++i) data.emplace_back(c.chain ? i - 1 : (i > 1 ? 1 : 0), i, "n");
    // The second case uses the same data set, so the rows of the first must go.
    rows.EmptyDataSet();
    Fill(data);
    EXPECT_EQ(Call(*tree, "BUILDTREE", {}), Value(true));
    ASSERT_EQ(tree->Nodes.size(), size_t(c.rows));
    // Nodes stand in row order, and parent is an index into them, not an identifier. The last
    // chain node, index 199999, has parent 199998; in the flat case it is the root at index 0.
    EXPECT_EQ(tree->Nodes.back().parent, c.chain ? c.rows - 2 : 0);
    // The last row also ends the walk in tree order, being the deepest node of the chain and the
    // last child in the flat tree.
    const std::vector<int> order = tree->TreeOrder();
    ASSERT_EQ(order.size(), size_t(c.rows));
    EXPECT_EQ(order.back(), c.rows - 1);
    // The identifier looked for belongs to the last node, so the search has to get through the
    // whole tree.
    EXPECT_EQ(Call(*tree, "SELECTITEM", {std::to_string(c.rows)}), Value(true));
  }
}

TEST_F(DataControlsTest, CheckListOverTheDialogDataSet) {
  auto* list = page->Add(std::make_unique<TfrNVDBCheckListBox>());
  list->SetProp("DataSource", std::string("Rows"));
  list->SetProp("KeyField", std::string("ID"));
  list->SetProp("ListField", std::string("NAME"));
  // The names come from the field definitions; the rows have not been opened yet.
  EXPECT_EQ(list->FindProperty("KeyField")->choices(), "PARENT;ID;NAME");
  // Keys are joined by the character with code 1. The literal is split in two because "\x0110"
  // would be read as one longer hexadecimal escape.
  list->SetProp("SelKeysAsString", std::string("30\x01" "10"));  // before the window: kept for it
  Fill({{0, 10, "a"}, {0, 20, "b"}, {0, 30, "c"}});
  list->CreateWidget(&dialog);
  EXPECT_EQ(list->GetProp("Items.Count"), Value(int64_t(3)));
  // Keys 30 and 10 were waiting for the window and are now checked at items 2 and 0; item 1, key
  // 20, is not.
  EXPECT_EQ(list->GetProp("SelectedItems.Count"), Value(int64_t(2)));
  EXPECT_EQ(Call(*list, "GETINDEXPROPERTY", {"'Checked'", "1"}), Value(false));
  EXPECT_EQ(Call(*list, "GETINDEXPROPERTY", {"'Keys'", "2"}), Value(int64_t(30)));
  Call(*list, "UNCHECKEDALL", {});
  EXPECT_EQ(list->GetProp("SelKeysAsString"), Value(std::string()));
  Call(*list, "SETINDEXPROPERTY", {"'Checked'", "1", "True"});
  Call(*list, "SETINDEXPROPERTY", {"'State'", "0", "1"});
  // Selected keys stand in the order they were checked, 20 before 10, not in row order. The
  // indexed properties below count in that order too: value 0 is "b" and key 1 is 10.
  EXPECT_EQ(list->GetProp("SelKeysAsString"), Value(std::string("20\x01" "10")));
  EXPECT_EQ(Call(*list, "GETINDEXPROPERTY", {"'SelectedValues'", "0"}), Value(std::string("b")));
  EXPECT_EQ(Call(*list, "GETINDEXPROPERTY", {"'SelectedKeys'", "1"}), Value(int64_t(10)));
  EXPECT_EQ(Call(*list, "CHECKEDALL", {}), Value(true));
  EXPECT_EQ(list->GetProp("SelectedItems.Count"), Value(int64_t(3)));
  // A new name also reaches the widget that is already open.
  list->SetProp("Name", std::string("lstGoods"));
  EXPECT_EQ(list->Widget->objectName(), "lstGoods");
}

TEST_F(DataControlsTest, ADataBoundListShowsItsRowsWhenTheReportsDialogOpens) {
  Fill({{0, 10, cp("Гвозди")}, {0, 20, cp("Шурупы")}});
  rows.Close();  // as a report's data sets are before its run
  auto* list = page->Add(std::make_unique<TfrNVDBCheckListBox>());
  list->SetProp("DataSource", std::string("Rows"));
  list->SetProp("KeyField", std::string("ID"));
  list->SetProp("ListField", std::string("NAME"));
  // Stays empty if the dialog never opens, and then the comparison at the end fails.
  std::optional<Value> shown;
  // Runs while the report's dialog is up, the moment at which the rows must be visible. Cancelling
  // then ends the preparation, so RunPreparation gives false.
  ui::setModalHook([&](QDialog&) {
    shown = list->GetProp("Items.Count");
    return std::optional<int>(ui::mrCancel);
  });
  EXPECT_FALSE(report.RunPreparation());
  // The hook refers to local variables and must be gone before they are.
  ui::setModalHook(nullptr);
  EXPECT_EQ(shown, Value(int64_t(2)));
}

TEST_F(DataControlsTest, AnalyticsTextsOfSegmentsWithAndWithoutValues) {
  auto* analytics = page->Add(std::make_unique<TfrNVAnalytics>());
  analytics->CreateWidget(&dialog);
  TSegmentsList& segments = analytics->Editor()->Segments;
  for (auto [name, code, value] : {std::tuple{"Client", "001 ", "Smith"}, {"Contract", "", ""}, {"Item", "7", "Nails"}}) {
    auto s = std::make_unique<TNVSegment>(3);
    s->SegmentName = name;
    // An empty code makes a segment stand for all values, so of the three only Contract has no
    // value of its own.
    s->IsAll = *code == 0;
    s->Code = code;
    s->Name = value;
    segments.Add(std::move(s));
  }
  EXPECT_EQ(analytics->GetProp("ShowNamesAsString"), Value(std::string("Client; Item")));
  // Segments without a value are left out here, while ShowValuesAsString2 lists them with a dash.
  // The blank at the end of the code "001 " is dropped: one space stands before "Smith", as it
  // does after "7".
  EXPECT_EQ(analytics->GetProp("ShowValuesAsString"), Value(std::string("Client: 001 Smith; Item: 7 Nails")));
  EXPECT_EQ(analytics->GetProp("ShowValuesAsString2"),
            Value(std::string("Client: 001 Smith; Contract: - ; Item: 7 Nails")));
  // Counts every segment, with a value or without.
  EXPECT_EQ(analytics->GetProp("CountSegments"), Value(int64_t(3)));
  EXPECT_EQ(analytics->GetProp("AnyAnalytics"), Value(false));
}

// The kept filter mask given back by the report store reaches the segments.
TEST_F(DataControlsTest, AnalyticsTakesBackAKeptFilterMask) {
  auto* analytics = page->Add(std::make_unique<TfrNVAnalytics>());
  analytics->CreateWidget(&dialog);
  TSegmentsList& segments = analytics->Editor()->Segments;
  for (int length : {3, 2}) segments.Add(std::make_unique<TNVSegment>(length));
  // A separator stands behind its own segment. With the last one cleared, lengths 3 and 2 give
  // "***-**" and no trailing dash.
  segments.GetItem(1)->Separator.clear();
  ASSERT_EQ(analytics->GetProp("MaskaForFilter"), Value(std::string("***-**")));
  ASSERT_TRUE(analytics->SetPropValue("MASKAFORFILTER", Value(std::string("!!!-**"))));
  EXPECT_EQ(analytics->GetProp("MaskaForFilter"), Value(std::string("!!!-**")));
  // Only the first segment is marked with "!" in the mask, so one segment is counted.
  EXPECT_EQ(analytics->GetProp("CountSegShow"), Value(int64_t(1)));
}

// Records of older versions read what they have; the rest keeps its defaults.
TEST_F(DataControlsTest, OlderRecordsLeaveLaterFieldsAtTheirDefaults) {
  report::StreamMode mode;
  {
    // The calls follow the field order of a version 1 record exactly; the reader has no names to
    // go by, only the order.
    report::StreamWriter w;
    w.Bool(true);  // enabled
    for (const char* text : {"Rows", "ID", "NAME", "ID;NAME", "Code;Name"}) w.String(text);
    w.Bool(true);
    w.Bool(true);
    w.String("after the record");
    TfrNVDBList list;
    report::StreamReader r(w.Data());
    // The second argument is the record's version. Fields that came later must not be read, or
    // they would eat into the text written behind the record; reading that text whole shows that
    // the reader stopped in the right place.
    list.ReadFields(r, 1, mode);
    EXPECT_EQ(list.GridFieldCaptions, "Code;Name");
    EXPECT_TRUE(list.Validation && list.SelectOnly);
    EXPECT_FALSE(list.PartialKey);
    EXPECT_EQ(list.GridDefaultCol, 0);
    EXPECT_TRUE(list.OnEnter.empty());
    EXPECT_EQ(r.String(), "after the record");
  }
  {
    // The same for a version 1 record of the dimensions control, which ends after the data set's
    // name.
    report::StreamWriter w;
    w.Bool(true);
    w.Byte(1);
    w.String("20");
    w.String("zdf.other");
    w.String("after the record");
    TfrDimensions dimensions;
    report::StreamReader r(w.Data());
    dimensions.ReadFields(r, 1, mode);
    EXPECT_EQ(dimensions.Account, "20");
    EXPECT_EQ(dimensions.DSName, "zdf.other");
    EXPECT_FALSE(dimensions.FieldOutputVisible || dimensions.FieldDetailedVisible);
    EXPECT_EQ(r.String(), "after the record");
  }
  // A new object starts with this name, so "zdf.other" above did come from the record.
  EXPECT_EQ(TfrDimensions().DSName, "zdf.analytics.dimension");
}

TEST_F(DataControlsTest, EveryControlSurvivesSaveAndLoadAndRebindsAfterLoad) {
  // Loading creates the controls by class name, so their classes must be known before
  // LoadFromString.
  RegisterDataControls();
  auto* list = page->Add(std::make_unique<TfrNVDBList>());
  list->SourceName = "Rows";
  list->KeyField = "ID";
  list->PartialKey = true;
  list->GridDefaultCol = 2;
  // Two lines, to see that an event script returns as separate lines.
  list->OnEnter = {"a := 1", "b := 2"};
  auto* dims = page->Add(std::make_unique<TfrDimensions>());
  dims->Account = "41";
  dims->FieldDetailedVisible = true;
  auto* frame = page->Add(std::make_unique<TfrGroupFrameControl>());
  frame->Caption = cp("Период");
  auto* analytics = page->Add(std::make_unique<TfrNVAnalytics>());
  analytics->FilterPrefSuff = "12";
  analytics->GridDefaultCol = 3;
  page->Add(std::make_unique<TfrTreeView>())->SourceName = "Rows";
  page->Add(std::make_unique<TfrNVDBCheckListBox>())->ListField = "NAME";

  report::TfrReport copy;
  copy.LoadFromString(report.SaveToString());
  // The loaded copy is saved and loaded once more, so a field that is read but not written back
  // would show.
  copy.LoadFromString(copy.SaveToString());
  const report::TfrPage& p = *copy.Pages[0];
  auto* l = dynamic_cast<TfrNVDBList*>(p.FindObject(list->Name));
  ASSERT_TRUE(l);
  // Comparing tuples checks all the listed fields at once.
  EXPECT_EQ(std::tie(l->SourceName, l->KeyField, l->PartialKey, l->GridDefaultCol, l->OnEnter),
            std::tie(list->SourceName, list->KeyField, list->PartialKey, list->GridDefaultCol, list->OnEnter));
  auto* d = dynamic_cast<TfrDimensions*>(p.FindObject(dims->Name));
  EXPECT_EQ(std::tie(d->Account, d->DSName, d->FieldOutputVisible, d->FieldDetailedVisible),
            std::tie(dims->Account, dims->DSName, dims->FieldOutputVisible, dims->FieldDetailedVisible));
  EXPECT_EQ(dynamic_cast<TfrGroupFrameControl*>(p.FindObject(frame->Name))->Caption, frame->Caption);
  auto* a = dynamic_cast<TfrNVAnalytics*>(p.FindObject(analytics->Name));
  EXPECT_EQ(std::tie(a->FilterPrefSuff, a->GridDefaultCol), std::tie(analytics->FilterPrefSuff, analytics->GridDefaultCol));
  // Nobody named these two controls; the page gave each its type name and a number.
  EXPECT_EQ(dynamic_cast<TfrNVDBCheckListBox*>(p.FindObject("DBCheckListBox1"))->ListField, "NAME");
  auto* t = dynamic_cast<TfrTreeView*>(p.FindObject("TreeView1"));
  EXPECT_EQ(t->SourceName, "Rows");
  EXPECT_TRUE(dynamic_cast<report::TfrDataSetControl*>(p.FindObject("Rows")));
  // The tree finds the object "Rows" in the copy by name, but the link from that object to actual
  // rows is set by running code and is not stored.
  EXPECT_EQ(t->Source(), nullptr) << "the copy's data set has no rows attached";

  frame->Caption = "Period";
  // The leading blank keeps the match to a whole attribute name, not the tail of a longer one.
  EXPECT_NE(report.SaveToXml().find(" Caption=\"Period\""), std::string::npos);
  UnRegisterDataControls();
}

TEST_F(DataControlsTest, GroupFrameShowsItsBitmapInTheDesigner) {
  auto* frame = page->Add(std::make_unique<TfrGroupFrameControl>());
  frame->x = 40;
  frame->y = 40;
  frame->dx = 200;
  frame->dy = 120;
  report::TfrView* edit = page->FindObject("Edit1");  // inside the frame
  // The frame covers 40 to 239 across and 40 to 159 down. The edit, at 100 to 159 and 100 to 119,
  // lies wholly inside it.
  edit->x = 100, edit->y = 100, edit->dx = 60, edit->dy = 20;
  const QColor face = QApplication::palette().color(QPalette::Button);
  const int h = frame->CaptionHeight();

  // On its own: the frame band in the button face, the inside left as it was.
  QImage paper(300, 200, QImage::Format_ARGB32);
  // A colour the frame does not use, so a pixel that is still magenta was not painted.
  paper.fill(Qt::magenta);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter painter(&paper);
    EXPECT_TRUE(frame->DrawDesign(painter));
  }
  EXPECT_EQ(paper.pixelColor(40 + h / 2 - 2, 100), face) << "the left of the band";
  EXPECT_EQ(paper.pixelColor(140, 40 + 120 - h / 2 + 1), face) << "the bottom of the band";
  // x = 240 is the first column past the frame's width of 200, and it is painted; x = 242 below is
  // not.
  EXPECT_NE(paper.pixelColor(40 + 200, 100), QColor(Qt::magenta)) << "one pixel larger each way";
  EXPECT_NE(paper.pixelColor(140, 40 + 120), QColor(Qt::magenta));
  EXPECT_EQ(paper.pixelColor(140, 100), QColor(Qt::magenta)) << "transparent inside";
  EXPECT_EQ(paper.pixelColor(40 + 202, 100), QColor(Qt::magenta));

  // On the designer's page: drawn, and the control inside it still takes the click.
  report::TfrDesignerForm designer(report);
  designer.SetCurrentPage(report.PageIndex(page));
  // Each designer tab holds a scroll area, and the drawn page is the widget inside it.
  auto* canvas = static_cast<report::TfrDesignPage*>(static_cast<QScrollArea*>(designer.Tabs->currentWidget())->widget());
  const QImage shot = canvas->grab().toImage();
  EXPECT_EQ(shot.pixelColor(40 + h / 2 - 2, 100), face);
  // The point lies within the bounds of both the frame and the edit. The frame declines it because
  // it is off its band, so the edit is found; the point on the left band gives the frame.
  EXPECT_EQ(canvas->ObjectAt(QPoint(110, 105)), edit);
  EXPECT_EQ(canvas->ObjectAt(QPoint(40 + h / 2 - 2, 100)), frame);
}

TEST_F(DataControlsTest, GroupFrameTakesClicksOnItsBandOnly) {
  TfrGroupFrameControl frame;
  frame.x = 100;
  frame.y = 100;
  const int h = frame.CaptionHeight();
  // The cases use h / 4 as a distance into the band, and a height of 4 or less would leave one
  // pixel or none.
  ASSERT_GT(h, 4);
  struct Case {
    int x, y;
    bool hit;
  };
  // The frame keeps its starting size, reaching from 100 to 221 across and down to 197. If h were
  // 16, the hits would be the top at y = 108, the left at x = 104, the right edge at 221 and the
  // bottom at y = 193. The misses are the middle, a point just under the caption at y = 118, and
  // one pixel outside on the right and on the left.
  for (Case c : {Case{160, 100 + h / 2, true}, {100 + h / 4, 150, true}, {221, 150, true}, {160, 197 - h / 4, true},
                 {160, 150, false}, {160, 100 + h + 2, false}, {222, 150, false}, {99, 150, false}}) {
    EXPECT_EQ(frame.HitsAt(c.x, c.y), c.hit) << c.x << "," << c.y;
  }
}

TEST_F(DataControlsTest, GridFieldsEditorNeedsTheListSourceAndKeepsWhatItEdits) {
  auto* list = page->Add(std::make_unique<TfrNVDBList>());
  std::vector<std::string> boxes;
  ui::setMessageBoxHook([&](const ui::MessageBoxParams& box) {
    boxes.push_back(box.text);
    return std::optional<int>(ui::mrOk);
  });
  // Without a list source there are no fields to edit: a message box names the control, and the
  // result is false.
  EXPECT_FALSE(list->EditProperty("GRIDFIELDLISTS"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("DBList1"), std::string::npos) << boxes[0];
  EXPECT_FALSE(list->EditProperty("KEYFIELD")) << "the inspector's own editing";

  list->SetProp("ListSource", std::string("Rows"));
  // The rows are filled and open before the fields editor is asked for a second time.
  Fill({{0, 1, "a"}});
  // Accepts the editor at once without changing anything.
  ui::setModalHook([](QDialog&) { return std::optional<int>(ui::mrOk); });
  EXPECT_TRUE(list->EditProperty("GRIDFIELDCAPTIONS"));
  // Both hooks are removed before the test ends; the message box hook refers to the local boxes.
  ui::setModalHook(nullptr);
  ui::setMessageBoxHook(nullptr);
  // CreateWidget was never called for this list, so its widget must still be null after the editor
  // has closed.
  EXPECT_EQ(list->Widget, nullptr) << "the editor's edit is not the control's window";
}

TEST_F(DataControlsTest, RegisteredWithTheirHints) {
  RegisterDataControls();
  const report::ObjectClassInfo* info = report::frFindObjectClass("TfrDimensions");
  ASSERT_TRUE(info && info->control);
  EXPECT_EQ(info->icon, "FR_Z5DIM");
  EXPECT_EQ(info->hint, cp("Вставить элемент управления 'Dimensions' (выбор измерений)"));
  // The registry's create function makes a control without a page. Its type name is what default
  // names are built from, such as the DBList1 in the message box above.
  EXPECT_EQ(report::frFindObjectClass("TfrNVDBList")->create()->TypeName(), "DBList");
  UnRegisterDataControls();
  // Unregistering takes the classes out again, so that the next test starts without them.
  EXPECT_FALSE(report::frFindObjectClass("TfrTreeView"));
}

}  // namespace
}  // namespace zorv
