/*
 * Checks the component model through small test classes: properties read and written as text and
 * as numbers, class descriptions, ownership and parent links, and the link to real Qt widgets and
 * fonts. Most property checks are tables of cases run in order against objects that live for the
 * whole test, so a case sees what earlier ones left behind. WidgetBox, defined here, is a
 * component that is also a widget, and serves the tests where both trees must agree.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QWidget>

#include "platform/ui/controls.h"
#include "platform/ui/formreader.h"

#include <memory>

#include "testclasses.h"

namespace zorv::ui::test {
namespace {

// Writes each text and compares what is read back, which is the normal form and not always the
// input: blanks go from numbers, set members come in their own order, and a value with a name is
// given by it. A second table holds inputs that must throw PropertyError.
TEST(Components, PropertiesOfEveryKindReadAndWriteAsText) {
  TestForm form;
  form.setName("frm");
  auto* grid = new TestGrid(&form);
  grid->setName("grd");
  auto* ds = new TestDataSource(&form);
  ds->setName("ds1");
  auto* edit = new TestEdit(&form);
  edit->setName("ed");
  auto* memo = new TestMemo(&form);
  auto* image = new TestImage(&form);
  static_cast<TestColumn&>(grid->columns.add()).title.caption = "t";

  struct Case {
    Persistent* object;
    const char* path;
    const char* in;
    const char* out;  // as read back
  };
  // Order matters here. The form is renamed only in the last case, since "frm.ds1" needs its old
  // name, and Font.Height follows Font.Size because the height is checked again after the loop.
  const Case cases[] = {
      {edit, "Left", " -17 ", "-17"},
      {edit, "maxlength", "$10", "16"},
      {edit, "ReadOnly", "true", "True"},
      {edit, "ReadOnly", "0", "False"},
      {edit, "Text", " keeps  blanks ", " keeps  blanks "},
      {edit, "Anchors", "[akRight, akLeft]", "[akLeft,akRight]"},
      {edit, "Anchors", "akBottom", "[akBottom]"},
      {edit, "Anchors", "[]", "[]"},
      {edit, "Color", "clInfoBk", "clInfoBk"},
      {edit, "Color", "$00E1EAEB", "$00E1EAEB"},
      {edit, "Color", "255", "clRed"},
      {edit, "ClickKey", "Ctrl+Del", "Ctrl+Del"},
      {edit, "ClickKey", "113", "F2"},
      {edit, "ClickKey", "", ""},
      {edit, "Font.Name", "Arial", "Arial"},
      {edit, "Font.Style", "[fsBold]", "[fsBold]"},
      {edit, "Font.Charset", "RUSSIAN_CHARSET", "204"},
      {edit, "Font.Size", "8", "8"},
      {edit, "Font.Height", "-16", "-16"},
      {edit, "Font.Color", "clNavy", "clNavy"},
      {edit, "OnClick", "xbClick", "xbClick"},
      {edit, "OnClick", "", ""},
      {memo, "Lines", "a\r\nb\nc", "a\r\nb\r\nc\r\n"},
      {memo, "Lines.Strings", "", ""},
      {image, "Picture.Data", "00ff10", "00FF10"},
      {grid, "DataSource", "ds1", "ds1"},
      {grid, "DataSource", "frm.ds1", "ds1"},
      {grid, "DataSource", "", ""},
      {grid, "Options", "[dgTitles]", "[dgTitles]"},
      {ds, "Ratio", "0.1", "0.1"},
      {ds, "AutoEdit", "False", "False"},
      {&grid->columns.item(0), "Title.Caption", "Qty", "Qty"},
      {&form, "Name", "frmMain", "frmMain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The form is passed as the root in which names such as "ds1" and "xbClick" are looked up.
    setPropertyText(*c.object, c.path, c.in, &form);
    EXPECT_EQ(getPropertyText(*c.object, c.path), c.out);
  }
  EXPECT_EQ(edit->font.height, -16);
  // The length is given because the data begins with a zero byte, at which a plain literal would
  // end.
  EXPECT_EQ(image->picture.data, std::string("\x00\xFF\x10", 3));

  struct Bad {
    Persistent* object;
    const char* path;
    const char* in;
  };
  // Among the less obvious refusals, 70000 does not fit a 16-bit short-cut, "ed" exists but is no
  // data source, and "GRD" clashes with the grid's name "grd" because letter case does not count.
  const Bad bad[] = {
      {edit, "NoSuch", "1"},          {edit, "Font.NoSuch", "1"},   {edit, "Left.X", "1"},
      {edit, "Left", "1.5"},          {edit, "Left", ""},           {edit, "ReadOnly", "yes"},
      {edit, "Anchors", "[akLeft"},   {edit, "Anchors", "[akUp]"},  {edit, "Color", "clPlaid"},
      {edit, "ClickKey", "Ctrl+"},    {edit, "ClickKey", "70000"},  {edit, "OnClick", "nope"},
      {edit, "Font", "x"},            {image, "Picture.Data", "0"}, {image, "Picture.Data", "zz"},
      {grid, "DataSource", "ed"},     {grid, "DataSource", "dsX"},  {ds, "Ratio", "1,5"},
      {edit, "Name", "1abc"},         {ds, "RecCount", "3"},         {edit, "Name", "GRD"},        {edit, "Left", "99999999999999999999"},
  };
  for (const auto& b : bad) EXPECT_THROW(setPropertyText(*b.object, b.path, b.in, &form), PropertyError)
      << b.path << " = " << b.in;
  EXPECT_THROW(getPropertyText(*edit, "Font"), PropertyError);
}

// Writes numbers and checks both the number and the text that come back. 16430 is 0x402E, Ctrl
// (0x4000) with Del (0x2E); Anchors 5 is bits 0 and 2, akLeft and akRight; -1 for a boolean is
// stored as 1.
TEST(Components, OrdinalValuesAsNumericCallersUseThem) {
  TestForm form;
  auto* edit = new TestEdit(&form);
  auto* panel = new TestPanel(&form);
  struct Case {
    Persistent* object;
    const char* path;
    int64_t in;
    int64_t out;
    const char* text;
  };
  const Case cases[] = {
      {edit, "MaxLength", 12, 12, "12"},
      {edit, "ReadOnly", -1, 1, "True"},
      {edit, "Anchors", 5, 5, "[akLeft,akRight]"},
      {edit, "Color", -16777201, int32_t(0xFF00000F), "clBtnFace"},
      {edit, "ClickKey", 16430, 16430, "Ctrl+Del"},
      {edit, "Font.Style", 3, 3, "[fsBold,fsItalic]"},
      {panel, "Align", 5, 5, "alClient"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    setPropertyOrdinal(*c.object, c.path, c.in);
    EXPECT_EQ(getPropertyOrdinal(*c.object, c.path), c.out);
    EXPECT_EQ(getPropertyText(*c.object, c.path), c.text);
  }
  // The text "10" is taken as bits 1 and 3 and not as a member name.
  setPropertyText(*edit, "Anchors", "10");  // a number of bits
  EXPECT_EQ(edit->anchors, 10u);
  // Only the first entry is spelled out as a pair, because the list takes its element type from
  // it. Anchors 16 is bit 4, beyond the set's members, and ClickKey 65536 is one more than 16 bits
  // hold.
  for (auto [path, value] : {std::pair("Anchors", int64_t(16)), {"Align", 6}, {"ClickKey", 65536},
                             {"Text", 1}, {"Font", 1}, {"Color", int64_t(1) << 33}}) {
    // The cast is needed because pointers to a panel and to an edit have no common type of their
    // own in a conditional expression.
    Persistent* target = std::string(path) == "Align" ? static_cast<Persistent*>(panel) : edit;
    EXPECT_THROW(setPropertyOrdinal(*target, path, value), PropertyError) << path;
  }
  EXPECT_THROW(getPropertyOrdinal(*edit, "Text"), PropertyError);
}

// Whole lists are compared, so a changed order fails just as a missing entry does. Events such as
// OnClick also appear among the properties, while events() gives them alone. The lookup of "font"
// shows that letter case is ignored.
TEST(Components, ClassesListTheirPublishedPropertiesAndEventsInOrder) {
  std::vector<std::string> names;
  for (const auto* p : TestEdit::staticClassInfo().properties()) names.push_back(p->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Left", "Top", "Width", "Height",
                                             "Visible", "Color", "Hint", "OnClick", "OnKeyDown",
                                             "Text", "Anchors", "Font", "ClickKey", "ReadOnly",
                                             "MaxLength"}));
  std::vector<std::string> events;
  for (const auto* p : TestForm::staticClassInfo().events()) events.push_back(p->name);
  EXPECT_EQ(events, (std::vector<std::string>{"OnClick", "OnKeyDown", "OnClose"}));
  EXPECT_EQ(TestForm::staticClassInfo().findProperty("font")->kind, PropKind::Font);
  EXPECT_EQ(TestGrid::staticClassInfo().findProperty("Columns")->kind, PropKind::Collection);
  EXPECT_EQ(TestGrid::staticClassInfo().findProperty("DataSource")->kind, PropKind::ComponentRef);
  EXPECT_TRUE(TestGrid::staticClassInfo().inheritsFrom(Component::staticClassInfo()));
  EXPECT_FALSE(TestGrid::staticClassInfo().inheritsFrom(TestEdit::staticClassInfo()));
  EXPECT_EQ(TestForm::staticClassInfo().methodNames(),
            (std::vector<std::string>{"xbClick", "xbKeyDown", "FormClose"}));
}

// Owner and parent are separate links: the panel is the edit's parent, but the form owns both.
// Deleting the panel must therefore leave the edit alive with no parent, and only freeing the form
// frees it.
TEST(Components, CreatedByNameWithOwnerAndParentAndFreedByTheOwner) {
  auto form = std::make_unique<TestForm>();
  Component* panel = createComponent("ttestpanel", form.get(), form.get());
  Component* edit = createComponent("TTestEdit", form.get(), panel);
  EXPECT_EQ(panel->className(), "TTestPanel");
  EXPECT_EQ(edit->owner(), form.get());
  EXPECT_EQ(edit->parentComponent(), panel);
  EXPECT_EQ(panel->childComponents(), std::vector<Component*>{edit});
  EXPECT_THROW(createComponent("TNoSuch", form.get(), nullptr), PropertyError);
  EXPECT_THROW(panel->setParentComponent(edit), PropertyError);  // would be inside itself
  EXPECT_NE(findClass("TTestGrid"), nullptr);

  delete panel;  // leaves the owner and its child's parent link
  EXPECT_EQ(form->components(), std::vector<Component*>{edit});
  EXPECT_EQ(edit->parentComponent(), nullptr);
  form.reset();  // frees the edit
}

// A component that is a widget: parents move the widgets too.
class WidgetBox : public QWidget, public Component {
  ZORV_UI_PUBLISHED(WidgetBox)
public:
  // The owner goes to the Component base alone; the widget starts without a Qt parent and gets one
  // through setParentComponent.
  explicit WidgetBox(Component* owner) : Component(owner) {}
  // Owned components go first, while both bases are still whole. The QWidget base is destroyed
  // last and deletes any child widgets left by then.
  ~WidgetBox() override { destroyComponents(); }
  QWidget* widget() override { return this; }
};

// The description is built on the first call and never freed, so pointers and references to it
// stay valid.
const ClassInfo& WidgetBox::staticClassInfo() {
  static ClassInfo* info = [] {
    auto* ci = new ClassInfo("TWidgetBox", &Component::staticClassInfo());
    ClassBuilder<WidgetBox> b(*ci);
    publishControlProperties(b.creatable());
    return ci;
  }();
  return *info;
}

// Leaf is owned by outer but sits inside inner. Deleting inner makes Qt delete leaf as a child
// widget, and leaf's destructor must then remove it from outer's list, or outer would free it a
// second time.
TEST(Components, WidgetsFollowTheirParentAndOwnerAlike) {
  auto* outer = new WidgetBox(nullptr);
  auto* inner = new WidgetBox(outer);
  auto* leaf = new WidgetBox(outer);
  inner->setParentComponent(outer);
  leaf->setParentComponent(inner);
  EXPECT_EQ(leaf->parentWidget(), inner);
  EXPECT_EQ(inner->parentWidget(), outer);
  outer->show();
  EXPECT_TRUE(leaf->isVisible());
  delete inner;  // Qt frees the leaf widget with it; the owner forgets both
  EXPECT_TRUE(outer->components().empty());
  delete outer;
}

TEST(Components, ControlPropertiesReachTheWidget) {
  // Registered so that the form text below can create its nested objects by class name, and
  // unregistered at the end to keep the class out of other tests.
  registerClass(WidgetBox::staticClassInfo());
  WidgetBox form(nullptr);
  readComponent(form,
                "object frm: TWidgetBox\n"
                "  Width = 300\n  Height = 200\n"
                "  object box: TWidgetBox\n"
                "    Left = 10\n    Top = 20\n    Width = 30\n    Height = 40\n"
                "    Hint = '\xCF\xF0\xE8\xE2\xE5\xF2'\n"  // "Привет"
                "    Enabled = False\n    TabStop = True\n"
                "    object hidden: TWidgetBox\n      Visible = False\n    end\n"
                "  end\n"
                "end\n");
  auto* box = dynamic_cast<WidgetBox*>(form.findComponent("box"));
  auto* hidden = dynamic_cast<WidgetBox*>(form.findComponent("hidden"));
  ASSERT_TRUE(box && hidden);
  EXPECT_EQ(box->geometry(), QRect(10, 20, 30, 40));
  EXPECT_EQ(box->parentWidget(), &form);
  EXPECT_EQ(box->toolTip(), QString::fromUtf8("Привет"));
  // The component side holds Windows-1251 bytes while the tool tip is Unicode, so the same word is
  // compared in both encodings.
  EXPECT_EQ(getPropertyText(*box, "Hint"), "\xCF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_FALSE(box->isEnabled());
  EXPECT_TRUE(box->focusPolicy() & Qt::TabFocus);
  // A child widget counts as visible only once its ancestors are shown, so visibility can be
  // checked only after this.
  form.show();
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(hidden->isVisible());
  EXPECT_EQ(getPropertyText(*hidden, "Visible"), "False");
  unregisterClass(WidgetBox::staticClassInfo());
}

// A negative height is a size in pixels, at 96 per inch: 12 points are 12 * 96 / 72 = 16, so -16.
// The round trip through a QFont must keep every field.
TEST(Components, FontsMeetQtFonts) {
  Font font;
  font.name = "Arial";
  font.setSize(12);
  font.style = Font::fsBold | Font::fsUnderline;
  EXPECT_EQ(font.height, -16);
  QFont q = font.toQFont();
  EXPECT_EQ(q.family(), "Arial");
  EXPECT_EQ(q.pixelSize(), 16);
  EXPECT_TRUE(q.bold());
  EXPECT_TRUE(q.underline());
  EXPECT_FALSE(q.italic());
  Font back;
  back.assign(q);
  EXPECT_EQ(back, font);
  // This font is sized in points and has no pixel size, so assign has to convert: 9 * 96 / 72 =
  // 12.
  back.assign(QFont("Courier", 9));  // points
  EXPECT_EQ(back.height, -12);
  EXPECT_EQ(back.size(), 9);
}

}  // namespace
}  // namespace zorv::ui::test
