/*
 * Checks the form-text reader from two sides. A long sample text is loaded into a form and its
 * dump compared with the dump of the same tree assembled in code, so a property added to the
 * sample has to be set in that code too. Malformed texts, each run as a parameterised case, must
 * raise a FormError with the right line, class, property and Russian wording. Further tests cover
 * the hooks that let a load go on past errors, blocks that refer to components already present,
 * and the parser alone, with its value kinds and its depth limit.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/codepage.h"
#include "platform/ui/formreader.h"
#include "testclasses.h"

namespace zorv::ui::test {
namespace {

// A form with nested components, a grid with a column collection, string lists, sets,
// fonts, binary data, references, handlers and texts in Windows-1251 (#nnn codes above 255
// are code points, below are bytes; literal bytes are 1251 too).
const char kForm[] =
    "object frmOrder: TForm\n"
    "  Left = 369\n"
    "  Top = -5\n"
    "  Width = 418\n"
    "  Color = 16771295\n"
    "  Caption = #1047#1072#1082#1072#1079' '#8470' \xB9''1'''\n"
    "  Font.Charset = RUSSIAN_CHARSET\n"
    "  Font.Color = clWindowText\n"
    "  Font.Height = -11\n"
    "  Font.Name = 'MS Sans Serif'\n"
    "  Font.Style = [fsBold, fsItalic]\n"
    "  KeyPreview = True\n"
    "  OnClose = FormClose\n"
    "  PixelsPerInch = 96\n"
    "  object pnlTop: TTestPanel\n"
    "    Align = alTop\n"
    "    Caption = ''\n"
    "    Hint = 'first line'#13#10 +\n"
    "      'second line'\n"
    "    object edName: TTestEdit [0]\n"
    "      Left = 8\n"
    "      Anchors = [akLeft, akTop, akRight]\n"
    "      Text = '\xCF\xF0\xE8\xE2\xE5\xF2'\n"
    "      ClickKey = 16430\n"
    "      Color = $00E1EAEB\n"
    "      Font.Style = []\n"
    "      OnClick = xbClick\n"
    "      OnKeyDown = xbKeyDown\n"
    "    end\n"
    "    object imgLogo: TTestImage\n"
    "      Picture.Data = {\n"
    "        0A0B0C00FF\n"
    "        7f}\n"
    "    end\n"
    "  end\n"
    "  object memNotes: TTestMemo\n"
    "    Lines.Strings = (\n"
    "      'one'\n"
    "      ''\n"
    "      'three '#39'q'#39)\n"
    "  end\n"
    "  object grdLines: TTestGrid\n"
    "    DataSource = dsLines\n"
    "    Options = [dgTitles, dgRowSelect]\n"
    "    Columns = <\n"
    "      item\n"
    "        FieldName = 'NAME'\n"
    "        Title.Caption = 'Name'\n"
    "        Title.Font.Style = [fsUnderline]\n"
    "        Width = 120\n"
    "      end\n"
    "      item\n"
    "        Color = clInfoBk\n"
    "        FieldName = 'QTY'\n"
    "        PickList.Strings = (\n"
    "          '1'\n"
    "          '2')\n"
    "      end>\n"
    "  end\n"
    "  object dsLines: TTestDataSource\n"
    "    AutoEdit = False\n"
    "    Ratio = 1.25\n"
    "  end\n"
    "end\n";

// Builds in code the tree that kForm describes. Every component gets the form as owner, while
// setParentComponent places it under the form or the panel, so edName is owned by the form yet
// sits in pnlTop. Components are created in the order of the text. The raw pointers are not
// deleted here.
std::unique_ptr<TestForm> byHand() {
  auto form = std::make_unique<TestForm>();
  form->setName("frmOrder");
  form->left = 369;
  form->top = -5;
  form->width = 418;
  // The text gives this colour as 16771295, which is hex FFE8DF with red in the lowest byte: DF is
  // 223, E8 is 232, FF is 255.
  form->color = rgb(223, 232, 255);
  // "Заказ № №'1'" in Windows-1251.
  form->caption = "\xC7\xE0\xEA\xE0\xE7 \xB9 \xB9'1'";
  form->font.charset = 204;
  form->font.style = Font::fsBold | Font::fsItalic;
  form->keyPreview = true;
  // A handler is a target object plus a method name. The text holds just the name, so the reader
  // has to supply the form as the target.
  form->onClose = {form.get(), "FormClose"};

  auto* panel = new TestPanel(form.get());
  panel->setName("pnlTop");
  panel->setParentComponent(form.get());
  panel->align = 1;
  panel->hint = "first line\r\nsecond line";

  auto* edit = new TestEdit(form.get());
  edit->setName("edName");
  edit->setParentComponent(panel);
  edit->left = 8;
  // The three elements akLeft, akTop and akRight take one bit each: 1 + 2 + 4 = 7.
  edit->anchors = 7;
  edit->text = "\xCF\xF0\xE8\xE2\xE5\xF2";
  edit->clickKey = 16430;
  edit->color = 0x00E1EAEB;
  edit->onClick = {form.get(), "xbClick"};
  edit->onKeyDown = {form.get(), "xbKeyDown"};

  auto* image = new TestImage(form.get());
  image->setName("imgLogo");
  image->setParentComponent(panel);
  // The length must be given: the fourth byte is zero, and a string made from the bare literal
  // would end after three bytes. In the text the same six bytes are split over two lines and mix
  // upper and lower case digits.
  image->picture.data = std::string("\x0A\x0B\x0C\x00\xFF\x7F", 6);

  auto* memo = new TestMemo(form.get());
  memo->setName("memNotes");
  memo->setParentComponent(form.get());
  // The empty middle line must survive as an element of its own, and #39 in the text is the
  // apostrophe, so 'three '#39'q'#39 becomes three 'q'.
  memo->lines = {"one", "", "three 'q'"};

  auto* grid = new TestGrid(form.get());
  grid->setName("grdLines");
  grid->setParentComponent(form.get());
  grid->options = 2 | 8;
  auto& c1 = static_cast<TestColumn&>(grid->columns.add());
  c1.fieldName = "NAME";
  c1.title.caption = "Name";
  c1.title.font.style = Font::fsUnderline;
  c1.width = 120;
  auto& c2 = static_cast<TestColumn&>(grid->columns.add());
  c2.color = clInfoBk;
  c2.fieldName = "QTY";
  c2.pickList = {"1", "2"};

  auto* ds = new TestDataSource(form.get());
  ds->setName("dsLines");
  ds->setParentComponent(form.get());
  ds->autoEdit = false;
  ds->ratio = 1.25;
  // Set last because the data source is created after the grid. The text has the same order: the
  // grid names dsLines before that object appears, so the reader must resolve a forward reference.
  grid->dataSource = ds;
  return form;
}

// Makes hooks that take PixelsPerInch out of the load: its value goes to *seen and true is
// returned, while false leaves any other assignment to the reader. The lambda keeps the bare
// pointer, so the integer must outlive the hooks.
ReaderHooks skipPixelsPerInch(int* seen) {
  ReaderHooks hooks;
  hooks.onProperty = [seen](Persistent&, const PropertyAssignment& a) {
    if (a.path != "PixelsPerInch") return false;
    *seen = int(a.value.integer);
    return true;
  };
  return hooks;
}

TEST(FormReader, LoadsTheTreeThatIsBuiltByHand) {
  TestForm form;
  int pixelsPerInch = 0;
  readComponent(form, kForm, skipPixelsPerInch(&pixelsPerInch));
  auto expected = byHand();
  EXPECT_EQ(dump(form), dump(*expected));
  EXPECT_EQ(pixelsPerInch, 96);

  // The tree in detail, where the dump could hide a mistake.
  auto* grid = dynamic_cast<TestGrid*>(form.findComponent("GRDLINES"));
  // Searched in capitals although the text says grdLines: component lookup ignores letter case.
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->dataSource, form.findComponent("dsLines"));
  ASSERT_EQ(grid->columns.count(), 2);
  EXPECT_EQ(grid->columns.item(1).id(), 1);
  auto* edit = dynamic_cast<TestEdit*>(form.findComponent("edName"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->parentComponent()->name(), "pnlTop");
  EXPECT_EQ(edit->owner(), &form);
  // The loaded notification must come exactly once per component, and the loading state must be
  // over when readComponent returns.
  EXPECT_EQ(edit->loadedCalls, 1);
  EXPECT_FALSE(edit->isLoading());

  // A handler named in the text runs the form's published method.
  EventArgs args;
  args.sender = edit;
  args.key = 0x74;
  args.shift = 4;
  EXPECT_TRUE(fireEvent(edit->onKeyDown, args));
  // The arguments go by reference, so the handler can swallow the key by clearing it. The call log
  // shows what it received: 0x74 is 116.
  EXPECT_EQ(args.key, 0);
  EXPECT_EQ(form.calls, std::vector<std::string>{"xbKeyDown 116 4"});
}

// With no ready object to fill, the reader has to create the root from the class name in the text,
// so TForm is replaced by TTestForm. The 5 is the length of "TForm", whose first occurrence is in
// the top line. No owner is passed, so the unique_ptr takes the result.
TEST(FormReader, CreatesTheTopObjectByItsClass) {
  std::string text = kForm;
  text.replace(text.find("TForm"), 5, "TTestForm");
  int ppi = 0;
  std::unique_ptr<Component> made(readNewComponent(text, nullptr, skipPixelsPerInch(&ppi)));
  ASSERT_NE(dynamic_cast<TestForm*>(made.get()), nullptr);
  EXPECT_EQ(dump(*made), dump(*byHand()));
}

// One malformed text and the error it must give. Lines count from 1 over the whole text, including
// those that wrap() puts in front.
struct BadText {
  const char* name;
  std::string text;
  int line;
  const char* className;  // expected in the error, "" when none
  const char* property;
  const char* reason;     // part of the message
};

std::string wrap(const std::string& inner) {
  return "object f: TTestForm\n  Caption = 'x'\n" + inner + "end\n";
}

class FormReaderErrors : public ::testing::TestWithParam<BadText> {};

// The message is in Windows-1251 and the expected reasons are UTF-8 literals, hence the conversion
// before searching. The line number must be right both in the error object and in the text shown.
TEST_P(FormReaderErrors, NameTheLine) {
  const BadText& t = GetParam();
  TestForm form;
  try {
    readComponent(form, t.text);
    FAIL() << "no error";
  } catch (const FormError& e) {
    EXPECT_EQ(e.line(), t.line) << e.what();
    EXPECT_EQ(e.className(), t.className) << e.what();
    EXPECT_EQ(e.property(), t.property) << e.what();
    // Users see these texts: Russian, with the names of classes and properties kept.
    const std::string shown = zorv::base::cp1251ToUtf8(e.what());
    EXPECT_NE(shown.find(t.reason), std::string::npos) << shown;
    EXPECT_NE(shown.find("строка " + std::to_string(t.line)), std::string::npos) << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormReaderErrors,
    ::testing::Values(
        BadText{"UnknownClass", wrap("  object p: TTestPanel\n    object q: TNoSuch\n    end\n  end\n"), 4,
                "TNoSuch", "", "класс TNoSuch не найден"},
        BadText{"UnknownProperty", wrap("  object p: TTestPanel\n    Colour = clRed\n  end\n"), 4,
                "TTestPanel", "Colour", "свойства Colour нет в классе TTestPanel"},
        BadText{"UnknownNestedProperty", wrap("  Font.Weight = 3\n"), 3, "TTestForm", "Font.Weight",
                "нет в классе"},
        BadText{"TextForInteger", wrap("  Width = 'wide'\n"), 3, "TTestForm", "Width",
                "ожидается целое число для свойства Width"},
        BadText{"UnknownEnumValue",
                wrap("  object p: TTestPanel\n    Align = alSideways\n  end\n"), 4, "TTestPanel",
                "Align", "alSideways"},
        BadText{"UnknownSetElement",
                wrap("  object e: TTestEdit\n    Anchors = [akLeft, akMiddle]\n  end\n"), 4,
                "TTestEdit", "Anchors", "akMiddle"},
        BadText{"UnknownColour", wrap("  Color = clPlaid\n"), 3, "TTestForm", "Color", "clPlaid"},
        BadText{"ShortCutOutOfRange",
                wrap("  object e: TTestEdit\n    ClickKey = 70000\n  end\n"), 4, "TTestEdit",
                "ClickKey", "сочетание клавиш"},
        BadText{"UnknownHandler", wrap("  OnClose = NoSuchMethod\n"), 3, "TTestForm", "OnClose",
                "NoSuchMethod"},
        BadText{"MissingReference",
                wrap("  object g: TTestGrid\n    DataSource = dsNone\n  end\n"), 4, "TTestGrid",
                "DataSource", "dsNone"},
        BadText{"BadItemProperty",
                wrap("  object g: TTestGrid\n    Columns = <\n      item\n        Width = True\n"
                     "      end>\n  end\n"),
                6, "TTestColumn", "Width", "целое"},
        BadText{"DuplicateName",
                wrap("  object p: TTestPanel\n  end\n  object P: TTestPanel\n  end\n"), 5,
                "TTestPanel", "Name", "уже есть"},
        BadText{"ReadOnlyProperty",
                wrap("  object d: TTestDataSource\n    RecCount = 3\n  end\n"), 4,
                "TTestDataSource", "RecCount", "только для чтения"},
        BadText{"UnterminatedString", wrap("  Hint = 'abc\n"), 3, "", "", "незакрытая строка"},
        BadText{"MissingEnd", "object f: TTestForm\n  object p: TTestPanel\n  end\n", 4, "", "",
                "ожидается \"end\""},
        BadText{"OddBinary", wrap("  object i: TTestImage\n    Picture.Data = {ABC}\n  end\n"), 4,
                "", "", "нечётное число"},
        BadText{"BadCharCode", wrap("  Hint = #99999999\n"), 3, "", "", "код символа"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormReader, ErrorHookSkipsPropertiesAndMissingHandlers) {
  std::string text = wrap(
      "  Colour = clRed\n"
      "  Width = 'wide'\n"
      "  OnClose = NoSuchMethod\n"
      "  object e: TTestEdit\n"
      "    OnClick = xbNothing\n"
      "    Text = 'kept'\n"
      "  end\n");
  std::vector<int> lines;
  ReaderHooks hooks;
  hooks.onError = [&](const FormError& e) {
    lines.push_back(e.line());
    return true;
  };
  std::vector<std::string> missing;
  hooks.onMissingMethod = [&](Component&, std::string_view name) {
    missing.emplace_back(name);
    return true;
  };
  TestForm form;
  readComponent(form, text, hooks);
  EXPECT_EQ(lines, (std::vector<int>{3, 4}));
  EXPECT_EQ(missing, (std::vector<std::string>{"NoSuchMethod", "xbNothing"}));
  EXPECT_EQ(form.caption, "x");
  // A skipped handler must stay unassigned rather than hold a name that leads nowhere.
  EXPECT_FALSE(form.onClose.assigned());
  auto* edit = dynamic_cast<TestEdit*>(form.findComponent("e"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text, "kept");
}

// An inherited block fills the existing component of that name and adds no second one, so the
// count stays 1. When the form has no such component, the block is an error.
TEST(FormReader, InheritedBlocksReachComponentsTheRootAlreadyHas) {
  TestForm form;
  auto* designed = new TestEdit(&form);
  designed->setName("edDesigned");
  readComponent(form, wrap("  inherited edDesigned: TTestEdit\n    Text = 'set'\n  end\n"));
  EXPECT_EQ(designed->text, "set");
  EXPECT_EQ(form.components().size(), 1u);
  EXPECT_THROW(readComponent(form, wrap("  inherited edOther: TTestEdit\n  end\n")), FormError);
}

// Runs the parser alone, so TFrame1 need not be a known class.
TEST(FormReader, ValuesOfEveryKindParse) {
  ObjectNode node = parseFormText(
      "inline Frame1: TFrame1 [2]\n"
      "  A = -12\n  B = $FF\n  C = 1.5E2\n  D = 2.50s\n  E = ident.part\n"
      "  F = ( 1 'x' [a] )\n  G = {}\n  H = 'a' + 'b'#65 +\n'c'\n  I = []\n"
      "  Items = <>\n"
      "end");
  EXPECT_EQ(node.kind, ObjectNode::Kind::Inline);
  EXPECT_EQ(node.name, "Frame1");
  ASSERT_EQ(node.properties.size(), 10u);
  EXPECT_EQ(node.properties[0].value.integer, -12);
  EXPECT_EQ(node.properties[1].value.integer, 255);
  EXPECT_DOUBLE_EQ(node.properties[2].value.number, 150);
  EXPECT_DOUBLE_EQ(node.properties[3].value.number, 2.5);
  EXPECT_EQ(node.properties[4].value.text, "ident.part");
  ASSERT_EQ(node.properties[5].value.items.size(), 3u);
  EXPECT_EQ(node.properties[5].value.items[2].names, std::vector<std::string>{"a"});
  EXPECT_EQ(node.properties[6].value.type, FormValue::Type::Binary);
  // Quoted pieces, character codes and + join into one string, also across a line break: a, b,
  // code 65 (A), then c from the next line.
  EXPECT_EQ(node.properties[7].value.text, "abAc");
  EXPECT_EQ(node.properties[8].line, 11);
  EXPECT_EQ(node.properties[9].value.type, FormValue::Type::Collection);
}

// The ends and brackets balance in both texts, so it is the depth of 300 that must be refused, for
// nested objects and for nested lists alike.
TEST(FormReader, RefusesNestingBeyondTheLimit) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "object o: T\n";
  for (int i = 0; i < 300; ++i) text += "end\n";
  EXPECT_THROW(parseFormText(text), FormError);
  std::string list = "object o: T\n  A = " + std::string(300, '(') + std::string(300, ')') + "\nend";
  EXPECT_THROW(parseFormText(list), FormError);
}

}  // namespace
}  // namespace zorv::ui::test
