// Loading a run-time form from form text and binding its events to the script object's methods.
#include <QCheckBox>
#include <QMenu>

#include "formtest.h"
#include "platform/ui/keys.h"

namespace zorv::testing {
namespace {

// The component tree as text: class, name and parent of each component, in order.
std::string Tree(TfrmUnit& f) {
  std::string out;
  for (ui::Component* c : f.components()) {
    ui::Component* parent = c->parentComponent();
    std::string where = parent == &f ? "the form" : parent ? parent->name() : "-";
    out += c->className() + " " + c->name() + " in " + where + "\n";
  }
  return out;
}

std::string Handler(ui::Persistent& object, const std::string& property) {
  return ui::getPropertyText(object, property);
}

TEST_F(FormTest, FileAndInlineTextGiveOneTree) {
  auto fromFile = Open(FixturePath("doc.dfm"));
  auto inlineText = Open(ReadFixture("doc.dfm"));
  EXPECT_EQ(Tree(*fromFile), Tree(*inlineText));
  EXPECT_NE(Tree(*fromFile).find("xbGrid Grid1 in Tab1\n"), std::string::npos) << Tree(*fromFile);
  EXPECT_EQ(fromFile->FormSource, FixturePath("doc.dfm"));
  // The root's class in the text is ignored; its name is made unique among the live forms.
  EXPECT_EQ(fromFile->name(), "frmDoc");
  EXPECT_EQ(inlineText->name(), "frmDoc_1");
  EXPECT_EQ(fromFile->windowTitle(), "Document");
  EXPECT_FALSE(fromFile->isVisible());
  EXPECT_TRUE(fromFile->isEnabled());
  EXPECT_FALSE(fromFile->Loading);
  EXPECT_EQ(fromFile->height(), 300);  // the design height read again
  EXPECT_EQ(fromFile->minimumWidth(), fromFile->width());
  EXPECT_EQ(fromFile->minimumHeight(), fromFile->height());
  // Properties the classes do not have and handlers the form lacks are skipped, never shown in a
  // box; the design-time values every stored form carries are the form's own, not faults.
  EXPECT_FALSE(fromFile->OnActivate.assigned());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(fromFile->PixelsPerInch, 96);
  EXPECT_EQ(fromFile->TextHeight, 13);
  EXPECT_EQ(ErrorLog().find("PixelsPerInch"), std::string::npos) << ErrorLog();
  EXPECT_EQ(ErrorLog().find("TextHeight"), std::string::npos) << ErrorLog();
}

TEST_F(FormTest, PeriodStartFromTheScript) {
  struct Case {
    const char* answer;
    const char* periodStart;
  } cases[] = {{"20240131", "31/01/2024"}, {"19991205", "05/12/1999"}, {"2024", "//2024"}};
  for (const Case& c : cases) {
    xbsCall(0, "SetPeriodBegin", {XbsArg::Text(c.answer)});
    auto f = Open(FixturePath("doc.dfm"));
    EXPECT_EQ(f->PeriodStart, c.periodStart) << c.answer;
  }
}

TEST_F(FormTest, WithoutSessionNothingIsBoundAndPeriodIsEmpty) {
  ActiveConfig.RTVM = nullptr;
  auto f = Open(FixturePath("doc.dfm"));
  ActiveConfig.RTVM = vm;
  EXPECT_EQ(f->PeriodStart, "//");
  auto* save = static_cast<xbButton*>(f->findComponent("btnSave"));
  EXPECT_FALSE(save->OnClick.assigned());
}

TEST_F(FormTest, BindingAsksOncePerEventPropertyAndBindsByName) {
  auto f = Open(FixturePath("doc.dfm"));
  // One question per event property of every component, then one per form event but Create
  // and Close; the answers decide.
  size_t expected = 0;
  for (ui::Component* c : f->components()) expected += c->classInfo().events().size();
  expected += f->classInfo().events().size() - 2;
  auto asked = CallsOf("__OBJHASMETHOD");
  ASSERT_EQ(asked.size(), expected);
  for (const VmCall& c : asked) EXPECT_EQ(c.format, "%p%s");
  std::vector<std::string> names;
  for (const VmCall& c : asked) names.push_back(c.texts[1]);
  auto has = [&](const std::string& n) { return std::count(names.begin(), names.end(), n); };
  EXPECT_EQ(has("btnSave_Click"), 1);
  EXPECT_EQ(has("Grid1_KeyDown"), 1);
  EXPECT_EQ(has("Form_InnerEvent"), 1);
  EXPECT_EQ(has("Form_CloseQuery"), 1);
  EXPECT_EQ(has("Form_Close"), 0);
  EXPECT_EQ(has("Form_Create"), 0);
  EXPECT_EQ(has("actEsc_Execute"), 1);  // the designed actions are components of the form

  auto& save = *f->findComponent("btnSave");
  auto& grid = *f->findComponent("Grid1");
  EXPECT_EQ(Handler(save, "OnClick"), "xbClick");
  EXPECT_EQ(Handler(grid, "OnKeyDown"), "xbKeyDown");
  // A method without a forwarder clears the event.
  EXPECT_EQ(Handler(grid, "OnDrawColumnCell"), "");
  EXPECT_EQ(Handler(grid, "OnKeyUp"), "");
  EXPECT_EQ(Handler(*f, "OnInnerEvent"), "xbFormInnerEvent");
  // The designed close handlers stay.
  EXPECT_EQ(Handler(*f, "OnClose"), "xbFormClose");
  EXPECT_EQ(Handler(*f, "OnCloseQuery"), "xbFormCloseQuery");
  EXPECT_EQ(TakeLog(), "");  // Form_Create never runs
}

TEST_F(FormTest, WithoutMethodsNothingIsBound) {
  ScriptSessionTest::Load("rowtable");
  int32_t plain = NewObject("RowTableNew");
  ASSERT_NE(plain, 0);
  auto f = Open(FixturePath("doc.dfm"), plain);
  EXPECT_FALSE(f->OnInnerEvent.assigned());
  EXPECT_FALSE(static_cast<xbButton*>(f->findComponent("btnSave"))->OnClick.assigned());
  // OK with ModalResult 1 gets the click forwarder all the same; btnOK with ModalResult 3 does not.
  EXPECT_EQ(Handler(*f->findComponent("OK"), "OnClick"), "xbClick");
  EXPECT_EQ(Handler(*f->findComponent("btnOK"), "OnClick"), "");
}

TEST_F(FormTest, OtherSettings) {
  auto f = Open(FixturePath("doc.dfm"));
  auto* grid = static_cast<xbGrid*>(f->findComponent("Grid1"));
  EXPECT_EQ(grid->FilterShortCuts[0], "F5");
  EXPECT_EQ(grid->FilterShortCuts[3], "F8");
  EXPECT_TRUE(grid->filterExportsBound);
  ASSERT_NE(grid->PopupMenu(), nullptr);
  EXPECT_NE(grid->PopupMenu()->findChild<QAction*>("xxxFilter"), nullptr);
  EXPECT_TRUE(grid->Options & xbGrid::dgAlwaysShowSelection);
  EXPECT_FALSE(grid->Options & xbGrid::dgIndicator);
  EXPECT_TRUE(grid->OptionsEh & xbGrid::dghIncSearch);
  EXPECT_FALSE(grid->OptionsEh & xbGrid::dghFixed3D);
  EXPECT_TRUE(grid->Flat);
  EXPECT_EQ(static_cast<xbCheckBox*>(f->findComponent("chkFlag"))->height(), 20);
}

TEST_F(FormTest, ActionsAndHotKeys) {
  auto f = Open(FixturePath("doc.dfm"));
  EXPECT_EQ(f->actInternalRDRun->tag(), 63);
  EXPECT_EQ(f->ActionList->Actions.size(), 18u + 4u);
  struct Case {
    const char* text;
    int32_t tag;
  } builtIn[] = {{"Num +", 9000}, {"Num -", 9001}, {"Shift+=", 9000}, {"-", 9001}};
  for (const Case& c : builtIn) {
    bool found = false;
    for (TRunAction* a : f->ActionList->Actions)
      if (a->ShortCuts == std::vector<uint16_t>{ui::textToShortCut(c.text)} && a->tag() == c.tag) found = true;
    EXPECT_TRUE(found) << c.text;
  }
  EXPECT_EQ(f->AddHotKey("F5"), 1000);
  EXPECT_EQ(f->AddHotKey("Ctrl+S"), 1001);
}

TEST_F(FormTest, UnparsableTextLeavesTheConstructor) {
  EXPECT_THROW(Open("object frm: TForm\n  Caption = \n"), std::exception);
  EXPECT_THROW(Open("object frm: TForm\n  object x: TNoSuchClass\n  end\nend\n"), std::exception);
  EXPECT_TRUE(TfrmUnit::Forms().empty());
  // The hourglass of loading goes with the form that was not made.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FormTest, SetEventHandlerNamesAMissingEvent) {
  auto f = Open(FixturePath("doc.dfm"));
  try {
    SetEventHandler(*f->findComponent("btnSave"), "NoSuch", f.get(), "xbClick");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), W("Событие NoSuch не найдено в классе xbButton"));
  }
}

}  // namespace
}  // namespace zorv::testing
