// The labelled edit and the edit with button: the shown caption, the layout, the forwarded
// properties and events, the short cuts that press the button and the clear action.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controlstest.h"
#include "platform/data/memdataset.h"
#include "platform/ui/components.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/PopupList.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEditButton.h"

namespace zorv::testing {
namespace {

std::string Repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// "Сумма"
const std::string kSumma = "\xD1\xF3\xEC\xEC\xE0";

using LabelEditTest = ControlsTest;

// The shown caption is the caption followed by 50 copies of the extender's piece, long enough to
// fill the label up to the edit. With ceNone and ceBottomLine nothing is appended.
TEST_F(LabelEditTest, ShownCaptionByExtender) {
  xbLabelEdit e;
  EXPECT_EQ(e.CaptionExtender(), xbLabelEdit::ceSpaceDot);
  e.SetCaption(kSumma);
  EXPECT_EQ(e.ShownCaption(), kSumma + Repeat(" .", 50));
  e.SetCaptionExtender(xbLabelEdit::ceNone);
  EXPECT_EQ(e.ShownCaption(), kSumma);
  // The custom text counts only once its extender is chosen.
  e.SetCaptionCustomText("_");
  EXPECT_EQ(e.ShownCaption(), kSumma);
  e.SetCaptionExtender(xbLabelEdit::ceCustomText);
  e.SetCaptionCustomText("_");
  EXPECT_EQ(e.ShownCaption(), kSumma + Repeat("_", 50));
  // Choosing another extender also drops the custom text, so it would have to be set again after a
  // return to ceCustomText.
  e.SetCaptionExtender(xbLabelEdit::ceBottomLine);
  EXPECT_EQ(e.CaptionCustomText(), "");
  EXPECT_EQ(e.ShownCaption(), kSumma);
}

TEST_F(LabelEditTest, BottomLineDrawsNoText) {
  xbLabelEdit e;
  e.SetCaption("WWWW");
  e.SetLabelWidth(100);
  e.SetCaptionExtender(xbLabelEdit::ceBottomLine);
  QImage shot = e.grab().toImage();
  int dark = 0;
  // The bottom row is left out because the line itself is drawn there. The 100 columns are the
  // label's width, so the edit's own pixels do not count.
  for (int y = 0; y < e.height() - 1; ++y)
    for (int x = 0; x < 100; ++x) dark += qGray(shot.pixel(x, y)) < 100;
  EXPECT_EQ(dark, 0);
  EXPECT_LT(qGray(shot.pixel(50, e.height() - 1)), 100);
  // The same caption without the line has to give dark pixels. This proves that the zero above
  // means missing text and not a threshold too strict to see it.
  e.SetCaptionExtender(xbLabelEdit::ceNone);
  shot = e.grab().toImage();
  for (int y = 0; y < e.height() - 1; ++y)
    for (int x = 0; x < 100; ++x) dark += qGray(shot.pixel(x, y)) < 100;
  EXPECT_GT(dark, 0);
}

TEST_F(LabelEditTest, Layout) {
  xbLabelEdit plain;
  EXPECT_EQ(plain.size(), QSize(212, 21));
  plain.SetLabelWidth(100);
  // The edit takes what the label leaves: 212 - 100 = 112.
  EXPECT_EQ(plain.Edit()->geometry(), QRect(100, 0, 112, 21));

  xbLabelEditButton b;
  b.show();  // sizes reach a hidden widget only when it is shown
  b.SetLabelWidth(100);
  EXPECT_FALSE(b.VisibleButton());
  EXPECT_EQ(b.Edit()->geometry(), QRect(100, 0, 112, 21));
  b.SetVisibleButton(true);
  // The button is 17 wide and sits at the right end, 212 - 17 = 195. The edit runs from 100 to 196
  // and so overlaps the button by one pixel; after the resize to 300 the same holds with 283 and
  // 284.
  EXPECT_EQ(b.Button()->geometry(), QRect(195, 0, 17, 21));
  EXPECT_EQ(b.Edit()->geometry(), QRect(100, 0, 96, 21));
  b.resize(300, 25);
  EXPECT_EQ(b.Button()->geometry(), QRect(283, 0, 17, 25));
  EXPECT_EQ(b.Edit()->geometry(), QRect(100, 0, 184, 25));
}

// The edit's button has no caption: it shows three points, and a button with a caption does not.
TEST_F(LabelEditTest, TheEditsButtonShowsItsPoints) {
  xbLabelEditButton b;
  b.show();
  b.SetVisibleButton(true);
  // Counts dark pixels inside a margin of 3 on each side, which keeps the button's frame out of
  // the count.
  auto darkInMiddle = [](QWidget& w) {
    QImage shot = w.grab().toImage();
    int dark = 0;
    for (int y = 3; y < shot.height() - 3; ++y)
      for (int x = 3; x < shot.width() - 3; ++x) dark += qGray(shot.pixel(x, y)) < 100;
    return dark;
  };
  EXPECT_GE(darkInMiddle(*b.Button()), 3);
  xbButton plain;
  plain.SetRoundedButton(false);
  // The size is the one the edit's button has by default, so both counts are taken over the same
  // area.
  plain.resize(17, 21);
  plain.show();
  EXPECT_EQ(darkInMiddle(plain), 0) << "only an edit's button has the points";
}

TEST_F(LabelEditTest, PublishedDefaultsAndForwarding) {
  xbLabelEditButton e;
  EXPECT_EQ(ui::getPropertyText(e, "CaptionExtender"), "ceSpaceDot");
  EXPECT_EQ(ui::getPropertyOrdinal(e, "ClickKey"), 113);
  EXPECT_EQ(ui::getPropertyOrdinal(e, "ClearButtonClickKey"), 16430);
  EXPECT_EQ(ui::getPropertyText(e, "ClickKeysAlternate"), "F2;Alt+Down");
  EXPECT_EQ(ui::getPropertyText(e, "CaptionAlignment"), "taLeftJustify");
  // The write is accepted without an error but has no effect: the property still reads as left
  // justified.
  ui::setPropertyText(e, "CaptionAlignment", "taCenter");
  EXPECT_EQ(ui::getPropertyText(e, "CaptionAlignment"), "taLeftJustify");

  ui::setPropertyText(e, "Text", "abc");
  EXPECT_EQ(TextOf(e.Edit()->text()), "abc");
  ui::setPropertyText(e, "MaxLength", "5");
  EXPECT_EQ(e.Edit()->MaxLength(), 5);
  ui::setPropertyText(e, "BannedChars", "#");
  EXPECT_EQ(e.Edit()->BannedChars, "#");
  // While the control is loading, DisplayFormat becomes the inner edit's mask. Outside loading,
  // with a data field bound, the same property sets the field's format instead, as
  // ScriptDisplayFormatSetsTheFieldsDecimals shows.
  e.setLoading(true);
  ui::setPropertyText(e, "DisplayFormat", "999");
  e.setLoading(false);
  EXPECT_EQ(e.Edit()->EditMask(), "999");
  ui::setPropertyText(e, "ReadOnly", "True");
  EXPECT_TRUE(e.Edit()->ReadOnly());

  // A stored EnabledColor leaves the scheme's focused colour; a script's write takes.
  ui::Color schemed = e.Edit()->ColorFocused;
  e.setLoading(true);
  ui::setPropertyOrdinal(e, "EnabledColor", 0x123456);
  e.setLoading(false);
  EXPECT_EQ(e.Edit()->ColorFocused, schemed);
  ui::setPropertyOrdinal(e, "EnabledColor", 0x123456);
  EXPECT_EQ(e.Edit()->ColorFocused, ui::Color(0x123456));

  // LabelFont shows the control's font; writing through it changes nothing.
  e.Font.height = -13;
  EXPECT_EQ(ui::getPropertyText(e, "LabelFont.Height"), "-13");
  ui::setPropertyText(e, "LabelFont.Height", "-20");
  EXPECT_EQ(e.Font.height, -13);

  e.SetScriptObject(77);
  EXPECT_EQ(e.GetScriptObject(), 77);
  // Disabling the labelled edit has to reach the inner edit, which is a separate widget and the
  // one that takes the typing.
  ui::setPropertyText(e, "Enabled", "False");
  EXPECT_FALSE(e.Edit()->isEnabled());
}

// A window with a labelled edit with button, a second edit to leave it for, and an event log.
class EditButtonTest : public ControlsTest {
protected:
  // Both controls are children of the window, which deletes them as a Qt parent does, so no
  // TearDown is needed. The window must be active before setFocus, or the inner edit would not
  // really get the focus.
  void SetUp() override {
    ControlsTest::SetUp();
    field = new xbLabelEditButton(nullptr);
    field->setName("edtSum");
    field->setParent(&window);
    field->SetLabelWidth(80);
    other = new xbEdit(nullptr);
    other->setParent(&window);
    other->move(0, 40);
    window.resize(300, 100);
    ASSERT_TRUE(ShowActive(window));
    field->Activate = log.Handler();
    // A press of the button and a clear both write the sender's name into the same log. "edtSum;"
    // alone therefore does not tell which of them fired; each test has to know it from the key it
    // sends.
    field->OnClearButtonClick = {&log, "Note"};
    field->Edit()->setFocus();
    QApplication::processEvents();
  }
  // Sends one key to the inner edit and returns what it caused. The log is emptied first so that
  // entries from earlier steps are not taken for this key's.
  std::string PressedBy(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    log.log.clear();
    QTest::keyClick(field->Edit(), key, mods);
    return log.Take();
  }

  QWidget window;
  xbLabelEditButton* field = nullptr;
  xbEdit* other = nullptr;
  EventLog log;
};

TEST_F(EditButtonTest, ClickKeys) {
  struct Case {
    const char* alternate;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool presses;
  } cases[] = {
      {"F2;Alt+Down", Qt::Key_F2, Qt::NoModifier, true},
      {"F2;Alt+Down", Qt::Key_Down, Qt::AltModifier, true},
      {"F2;Alt+Down", Qt::Key_F4, Qt::NoModifier, false},
      {"F4", Qt::Key_F4, Qt::NoModifier, true},
      {"F4", Qt::Key_F2, Qt::NoModifier, true},           // F2 whatever the list says
      {"F4", Qt::Key_Down, Qt::AltModifier, true},        // and Alt+Down
      {"f5; ctrl+enter", Qt::Key_F5, Qt::NoModifier, true},  // case and blanks ignored
      {"f5; ctrl+enter", Qt::Key_Return, Qt::ControlModifier, true},
      {"f5; ctrl+enter", Qt::Key_F6, Qt::NoModifier, false},
  };
  // The same field goes through all the cases, so each new list has to replace the one before: F4
  // presses only after it has been put into the list.
  for (const Case& c : cases) {
    field->SetClickKeysAlternate(c.alternate);
    EXPECT_EQ(PressedBy(c.key, c.mods), c.presses ? "edtSum;" : "") << c.alternate << " key " << c.key;
  }
  // The list still holds the last case's F5 and Ctrl+Enter, so F9 can only come from ClickKey. The
  // two properties work side by side.
  field->ClickKey = ui::textToShortCut("F9");
  EXPECT_EQ(PressedBy(Qt::Key_F9), "edtSum;");
}

// Sets Cancel in every event it receives.
class Canceller : public ui::Component {
  ZORV_UI_PUBLISHED(Canceller)
public:
  Canceller() : ui::Component(nullptr) {}
  int calls = 0;
};

// The class info is built once, at the first call, on top of the base class's info. Registering
// the method as "Cancel" is what lets an event be bound to the object by that name.
const ui::ClassInfo& Canceller::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("Canceller", &ui::Component::staticClassInfo());
    ui::ClassBuilder<Canceller>(*ci).method("Cancel", [](Canceller& c, ui::EventArgs& a) {
      ++c.calls;
      a.cancel = true;
    });
    return ci;
  }();
  return *info;
}

// The base action fires Activate whatever BeforeButtonClick answered; descendants stop on it.
TEST_F(EditButtonTest, ActivateFiresWhateverBeforeButtonClickAnswers) {
  Canceller canceller;
  field->BeforeButtonClick = {&canceller, "Cancel"};
  // The handler's answer comes back through this variable, so the caller sees the cancel although
  // Activate has fired all the same.
  bool cancel = false;
  field->DoButtonClick(cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(canceller.calls, 1);
  EXPECT_EQ(log.Take(), "edtSum;");
}

TEST_F(EditButtonTest, MouseClickPressesOnlyWhenTheButtonAndParentAreEnabled) {
  field->SetVisibleButton(true);
  // The focus is moved away first, so that finding it in the inner edit afterwards shows that the
  // press brought it there.
  other->setFocus();
  QApplication::processEvents();
  QTest::mouseClick(field->Button(), Qt::LeftButton);
  EXPECT_EQ(log.Take(), "edtSum;");
  EXPECT_TRUE(field->Edit()->hasFocus());

  window.setEnabled(false);
  // The button's own flag has not been touched: a disabled parent alone makes it read as disabled.
  EXPECT_FALSE(field->EnabledButton());
  // Click() is called directly because Qt does not pass mouse input to a disabled widget. The
  // refusal tested here is the control's own.
  field->Button()->Click();
  EXPECT_EQ(log.Take(), "");
  // The parent is enabled again so that in the next step only the button's own flag can refuse.
  window.setEnabled(true);
  field->SetEnabledButton(false);
  field->Button()->Click();
  EXPECT_EQ(log.Take(), "");
}

// Ctrl+Delete clears in any case, and plain Delete when the whole text is selected or there is
// none. Backspace clears only an empty edit; otherwise it deletes one character and no event
// fires.
TEST_F(EditButtonTest, ClearKeysWithoutDataSet) {
  struct Case {
    const char* text;
    bool selectAll;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool clears;
    const char* left;
  } cases[] = {
      {"12345", false, Qt::Key_Delete, Qt::ControlModifier, true, ""},
      {"12345", true, Qt::Key_Delete, Qt::NoModifier, true, ""},
      {"", false, Qt::Key_Delete, Qt::NoModifier, true, ""},
      {"", false, Qt::Key_Backspace, Qt::NoModifier, true, ""},
      {"12345", false, Qt::Key_Backspace, Qt::NoModifier, false, "1234"},
  };
  for (const Case& c : cases) {
    field->Edit()->setText(QtText(c.text));
    // With the caret at the end Backspace has a character to take: "12345" becomes "1234".
    field->Edit()->setCursorPosition(int(std::string(c.text).size()));
    if (c.selectAll) field->Edit()->selectAll();
    EXPECT_EQ(PressedBy(c.key, c.mods), c.clears ? "edtSum;" : "") << c.text << " key " << c.key;
    EXPECT_EQ(TextOf(field->Edit()->text()), c.left);
  }
  // Part of the text selected: Delete deletes it, nothing more.
  field->Edit()->setText("12345");
  // Two characters from position 1 are "23", so "145" is left.
  field->Edit()->setSelection(1, 2);
  EXPECT_EQ(PressedBy(Qt::Key_Delete), "");
  EXPECT_EQ(TextOf(field->Edit()->text()), "145");
}

TEST_F(EditButtonTest, ScriptDisplayFormatSetsTheFieldsDecimals) {
  data::MemDataSet table;
  table.GetFieldDefs().Add("SUMMA", data::FieldType::Float);
  table.Open();
  // The record holds 12.5, and First() makes it current before the edit is bound to it.
  table.AppendRecord({12.5});
  table.First();
  TDataSource source;
  source.SetDataSet(&table);
  field->SetDataSource(&source);
  // The field has to be bound before the format is written, since the format goes to the bound
  // field.
  ui::setPropertyText(*field, "DataField", "SUMMA");
  ui::setPropertyText(*field, "DisplayFormat", "#############0.000");
  EXPECT_EQ(table.FieldByName("SUMMA").DisplayFormat, "#############0.000");
  // Three digits after the point in the format give three decimals, so 12.5 is shown as "12.500".
  // The mask stays empty because the format went to the field.
  EXPECT_EQ(field->Edit()->Decimals(), 3);
  EXPECT_EQ(field->Edit()->EditMask(), "");
  EXPECT_EQ(TextOf(field->Edit()->text()), "12.500");
}

// Clearing follows the field's type: a string becomes empty, a number 0 and a boolean false.
TEST_F(EditButtonTest, ClearFieldsByType) {
  data::MemDataSet table;
  table.GetFieldDefs().Add("NAME", data::FieldType::String, 20);
  table.GetFieldDefs().Add("SUMMA", data::FieldType::Float);
  table.GetFieldDefs().Add("QTY", data::FieldType::Integer);
  table.GetFieldDefs().Add("OK", data::FieldType::Boolean);
  table.GetFieldDefs().Add("KEEP", data::FieldType::String, 5);
  table.Open();
  table.AppendRecord({std::string("abc"), 12.5, int64_t(3), true, std::string("x")});
  table.First();
  TDataSource source;
  source.SetDataSet(&table);
  field->SetDataSource(&source);
  ui::setPropertyText(*field, "DataField", "NAME");
  EXPECT_EQ(TextOf(field->Edit()->text()), "abc");

  // Names are split at semicolons and blanks around them are dropped. A name the data set lacks is
  // passed over without stopping the rest, and KEEP is not listed, so it must survive.
  field->ClearFields = "NAME; SUMMA;QTY;  OK;NOSUCH";
  // A read-only edit (a posted document) is cleared neither by Ctrl+Delete nor by Delete over
  // the whole text, and neither are the fields cleared with it.
  field->Edit()->SetReadOnly(true);
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers()}) {
    // The whole text is selected in both rounds, so that plain Delete too would clear if the edit
    // were not read-only.
    field->Edit()->selectAll();
    EXPECT_EQ(PressedBy(Qt::Key_Delete, mods), "") << mods;
    EXPECT_EQ(table.FieldByName("NAME").AsString(), "abc");
    EXPECT_EQ(table.FieldByName("QTY").AsInteger(), 3);
    // Still in Browse means that no edit of the record was even begun, which is more than the
    // values being unchanged.
    EXPECT_EQ(table.State(), data::DataSetState::Browse);
    EXPECT_EQ(TextOf(field->Edit()->text()), "abc");
  }
  field->Edit()->SetReadOnly(false);
  // One log entry for the whole clear: the event fires once, not once for each field.
  EXPECT_EQ(PressedBy(Qt::Key_Delete, Qt::ControlModifier), "edtSum;");
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "");
  EXPECT_EQ(table.FieldByName("SUMMA").AsFloat(), 0.0);
  EXPECT_EQ(table.FieldByName("QTY").AsInteger(), 0);
  EXPECT_FALSE(table.FieldByName("OK").AsBoolean());
  EXPECT_EQ(table.FieldByName("KEEP").AsString(), "x");
  EXPECT_EQ(table.State(), data::DataSetState::Browse);  // posted by the refresh
  EXPECT_EQ(TextOf(field->Edit()->text()), "");

  // A closed set clears nothing and keeps the edit's text.
  table.Close();
  // The text is put in by hand, since a closed set gives the edit none. It has to be there still
  // after ClearAction.
  field->Edit()->setText("zz");
  field->ClearAction();
  EXPECT_EQ(TextOf(field->Edit()->text()), "zz");

  // Nor is an unbound read-only edit's own text cleared.
  field->SetDataSource(nullptr);
  field->Edit()->SetReadOnly(true);
  field->Edit()->selectAll();
  EXPECT_EQ(PressedBy(Qt::Key_Delete, Qt::ControlModifier), "");
  EXPECT_EQ(TextOf(field->Edit()->text()), "zz");
}

// The log holds senders and not event names, so the number of entries is what shows that each
// handler ran once.
TEST_F(EditButtonTest, EventsOfTheInnerEditFireAsTheLabelledEdit) {
  field->OnChange = log.Handler();
  field->OnKeyDown = log.Handler();
  field->OnKeyUp = log.Handler();
  field->OnBeforeExit = log.Handler();
  field->OnExit = log.Handler();
  QTest::keyClick(field->Edit(), 'a');
  // Key down, change, key up: each once, with the labelled edit as Sender.
  EXPECT_EQ(log.Take(), "edtSum;edtSum;edtSum;");
  other->setFocus();
  QApplication::processEvents();
  // Leaving the edit fires two events, OnBeforeExit and OnExit.
  EXPECT_EQ(log.Take(), "edtSum;edtSum;");
}

}  // namespace
}  // namespace zorv::testing

namespace zorv::testing {
namespace {

TEST_F(EditButtonTest, CompletionListFollowsTheWordBeforeTheCaret) {
  // Each write of this property adds an item and does not replace the ones before. A tab splits an
  // item into columns.
  ui::setPropertyText(*field, "PopupListAddItem", "apple\tfruit");
  ui::setPropertyText(*field, "PopupListAddItem", "apricot");
  ui::setPropertyText(*field, "PopupListAddItem", "banana");
  xbEdit* e = field->Edit();
  e->setText("");
  // The word before the caret is "a", without the "x " in front of it. It matches apple and
  // apricot but not banana.
  QTest::keyClicks(e, "x a");
  ASSERT_TRUE(e->PopupListShown());
  EXPECT_EQ(e->PopupList()->count(), 2);
  // In the list the tab is shown as blanks: "apple" is padded to 10 characters before the second
  // column.
  EXPECT_EQ(TextOf(e->PopupList()->item(0)->text()), "apple     fruit");
  QTest::keyClick(e, 'P');  // Latin letters match in any case
  EXPECT_EQ(e->PopupList()->count(), 2);
  QTest::keyClick(e, Qt::Key_Down);
  QTest::keyClick(e, Qt::Key_Down);  // held at the last item
  EXPECT_EQ(e->PopupList()->currentRow(), 1);
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_FALSE(e->PopupListShown());
  // Accepting replaces only the typed "aP", and "x " stays. The caret ends after the inserted
  // word, at 2 + 7 = 9.
  EXPECT_EQ(TextOf(e->text()), "x apricot");
  EXPECT_EQ(e->cursorPosition(), 9);
  QTest::keyClick(e, Qt::Key_Space);
  QTest::keyClick(e, 'q');
  EXPECT_FALSE(e->PopupListShown());  // no item starts so
  // The click key shows every item; clearing empties and hides.
  e->PopupListClickKey = ui::textToShortCut("Ctrl+Space");
  QTest::keyClick(e, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(e->PopupListShown());
  // All three items are there although the word before the caret is "q", which none of them starts
  // with.
  EXPECT_EQ(e->PopupList()->count(), 3);
  // The write itself does the clearing. It also hides a list that is open at that moment.
  ui::setPropertyText(*field, "PopupListClear", "");
  EXPECT_FALSE(e->PopupListShown());
  EXPECT_TRUE(e->PopupList()->SourceItems().empty());
}

// The whole list shown (the click key or the script's "POPUPLISTPOPUP") with the caret anywhere:
// Enter puts the item in place of the word before the caret, nothing else of the text moves.
TEST_F(EditButtonTest, AnAcceptedItemTakesThePlaceOfTheWordBeforeTheCaretOnly) {
  const std::string ivanov = "\xC8\xE2\xE0\xED\xEE\xE2";  // "Иванов"
  // The item has a second column, but the results below contain only the part before the tab: that
  // alone goes into the text.
  ui::setPropertyText(*field, "PopupListAddItem", ivanov + "\t\xE1\xF3\xF5");
  xbEdit* e = field->Edit();
  struct Case {
    std::string text;
    int caret;
    std::string result;
    int caretAfter;
  } cases[] = {
      {"abc def", 0, ivanov + "abc def", 6},
      {"abc def", 3, ivanov + " def", 6},
      {"abc def", 5, "abc " + ivanov + "ef", 10},
      {"abc def", 7, "abc " + ivanov, 10},
  };
  for (const Case& c : cases) {
    e->setText(QtText(c.text));
    e->setCursorPosition(c.caret);
    // The argument true asks for every item, whatever word stands before the caret. The item
    // matches none of these texts and would otherwise not be listed.
    e->ShowPopupList(true);
    ASSERT_TRUE(e->PopupListShown());
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(TextOf(e->text()), c.result) << c.text << " caret " << c.caret;
    EXPECT_EQ(e->cursorPosition(), c.caretAfter) << c.text << " caret " << c.caret;
  }

  // A read-only edit shows no list, and one shown before it became read-only puts nothing in.
  e->setText("abc");
  e->PopupListClickKey = ui::textToShortCut("Ctrl+Space");
  e->SetReadOnly(true);
  QTest::keyClick(e, Qt::Key_Space, Qt::ControlModifier);
  e->ShowPopupList(true);
  EXPECT_FALSE(e->PopupListShown());
  e->SetReadOnly(false);
  // The list is opened while the edit can still be written to, so read-only has to be checked
  // again when Enter accepts. Enter then closes the list and leaves the text alone.
  e->ShowPopupList(true);
  ASSERT_TRUE(e->PopupListShown());
  e->SetReadOnly(true);
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_FALSE(e->PopupListShown());
  EXPECT_EQ(TextOf(e->text()), "abc");
}

TEST_F(EditButtonTest, HelpHintKeyNamesTheControlAndItsForm) {
  ui::Component root;
  root.setName("frmGoods");
  field->setParentComponent(&root);
  // The key is the control's name and its form's name in upper case, joined by an underscore. It
  // uses the labelled edit's name, not one of the inner edit.
  EXPECT_EQ(field->Edit()->HelpHintKey(), "EDTSUM_FRMGOODS");
  // The root is local and is destroyed before the field, which lives until the fixture's window
  // goes. The link is cut here so that the field does not keep a parent that is gone.
  field->setParentComponent(nullptr);
}

}  // namespace
}  // namespace zorv::testing
