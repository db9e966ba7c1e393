// The program's reference list against the real VM: the typed look-up, the list positioned on
// the edit's text, the chosen record copied back (its record number included), the faults, and
// the reference caller's list placed under its control.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "controlstest.h"
#include "formstest.h"
#include "platform/base/text.h"
#include "platform/ui/windowids.h"
#include "program/forms/ControlPaint.h"
#include "program/forms/fGridSearchVariant.h"
#include "program/forms/fRefer.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/GridSearch.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/controls/xbReferCaller.h"
#include "shell/scriptforms/tests/gridmenu.h"

namespace zorv::testing {
namespace {

// Drives the reference list with real key presses: Tab or F2 in the reference edit starts the
// look-up, a modal hook answers the list window in the user's place, and the chosen row is copied
// into the document's single row. The fixture builds that row, the reference edit and a
// neighbouring edit that takes the focus on leaving. Doc, shown, selects and cancels then tell
// what came back. The hook has to be set before the key press, because the list is opened and
// answered while the key is being handled.
class ReferListTest : public ProgramFormsTest {
protected:
  void SetUp() override {
    ProgramFormsTest::SetUp();
    // The single row starts as 0 and an empty name, so Doc() reads "0 " as long as nothing has
    // been copied back.
    docObject = NewRowTable({{"CLIENTID", 'N', 6, 0, ""}, {"CLIENTNAME", 'C', 20, 0, ""}}, {{int64_t(0), std::string("")}});
    objects.push_back(docObject);
    doc = OpenScriptDataset(docObject, false);
    docSource = new TDataSource(root.get());
    docSource->setName("srcDoc");
    docSource->SetDataSet(doc.ds.get());
    refer = new xbLabelEditRefer(root.get());
    refer->setName("edClient");
    refer->setParent(root.get());
    refer->setGeometry(0, 385, 300, 21);
    refer->SetVisibleButton(true);
    refer->ListDataSet = ds.get();
    refer->OutFieldsArray = "RECNO;NAME";
    // The two lists pair up by position: RECNO goes to CLIENTID and NAME to CLIENTNAME. Choosing
    // the second record therefore gives "2 Ivanov".
    refer->PutFieldsArray = "CLIENTID;CLIENTNAME";
    refer->SetDataSource(docSource);
    refer->Edit()->SetDataField("CLIENTNAME");
    refer->OnSelect = selects.Handler();
    refer->OnCancel = cancels.Handler();
    next = new xbEdit(root.get());
    next->setName("edNext");
    next->setParent(root.get());
    next->move(320, 385);
    next->show();
    refer->show();
    // A widget reports the focus only while its window is active, so without this the checks on
    // hasFocus() would fail.
    QApplication::setActiveWindow(root.get());
    refer->Edit()->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The hook goes first because it refers to the fixture and to locals of the finished test. The
    // window goes next, while the data set its controls are bound to still exists.
    ui::setModalHook(nullptr);
    root.reset();
    doc = {};
    ProgramFormsTest::TearDown();
  }
  // Answers the list window: `look` sees it, then `result`.
  void Answer(std::function<void(TfrmRefer&)> look, int result) {
    // The hook outlives this call, so look and result are captured by copy. It counts and answers
    // whatever dialog reaches it, while look is run for the list window alone.
    ui::setModalHook([=, this](QDialog& d) -> std::optional<int> {
      ++shown;
      if (auto* w = dynamic_cast<TfrmRefer*>(&d); w && look) look(*w);
      return result;
    });
  }
  std::string ListName(TfrmRefer& w) { return w.ListDataSet()->FieldByName("NAME").AsString().substr(0, 7); }
  // Gives the number, one blank and the name without its trailing blanks, for example "3 Sidorov".
  std::string Doc() {
    return std::to_string(doc.ds->FieldByName("CLIENTID").AsInteger()) + " " +
           std::string(base::trimRightBlanks(doc.ds->FieldByName("CLIENTNAME").AsString()));
  }

  EventLog selects, cancels;
  int32_t docObject = 0;
  ScriptDataset doc;
  TDataSource* docSource = nullptr;
  xbLabelEditRefer* refer = nullptr;
  xbEdit* next = nullptr;
  int shown = 0;
};

TEST_F(ReferListTest, AnExactTypedMatchFillsTheFieldsWithoutTheList) {
  refer->TypeFindFieldName = "NAME";
  // Should the list open after all, it would be cancelled and leave the fields unfilled, so the
  // check on Doc() cannot pass by way of the list.
  Answer(nullptr, ui::mrCancel);
  QTest::keyClicks(refer->Edit(), "ivanov");
  QTest::keyClick(refer->Edit(), Qt::Key_Tab);
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(Doc(), "2 Ivanov") << "the record number of the chosen record, though no column shows it";
  EXPECT_EQ(selects.Take(), "edClient;");
  EXPECT_TRUE(next->hasFocus());
}

TEST_F(ReferListTest, APartialTypedMatchOpensTheListOnThatRecord) {
  refer->TypeFindFieldName = "NAME";
  std::string positioned;
  // The position is read inside the hook, while the list is still open; the cancel that follows
  // must leave the document row untouched.
  Answer([&](TfrmRefer& w) { positioned = ListName(w); }, ui::mrCancel);
  QTest::keyClicks(refer->Edit(), "sid");
  QTest::keyClick(refer->Edit(), Qt::Key_Tab);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(positioned, "Sidorov");
  EXPECT_EQ(cancels.Take(), "edClient;");
  EXPECT_TRUE(refer->LookupCancelled()) << "leaving fires no exit event until the next look-up";
  EXPECT_EQ(Doc(), "0 ");

  // Chosen from the list: copied back.
  Answer([&](TfrmRefer& w) { positioned = ListName(w); }, ui::mrOk);
  refer->Edit()->setFocus();
  // Selecting the old text lets the new keys replace it; otherwise "koz" would be added to what is
  // already there.
  refer->Edit()->selectAll();
  QTest::keyClicks(refer->Edit(), "koz");
  QTest::keyClick(refer->Edit(), Qt::Key_Tab);
  EXPECT_EQ(positioned, "Kozlov");
  EXPECT_FALSE(refer->LookupCancelled());
  EXPECT_EQ(Doc(), "4 Kozlov");
}

TEST_F(ReferListTest, TheButtonOpensTheListOnTheFindField) {
  refer->FindFieldName = "NAME";
  refer->ReferCaption = "Clients";
  refer->ReferWidth = 640;
  // This text is what the list looks for in the find field, so it opens on the third record and
  // mrOk copies "3 Sidorov".
  refer->SetText("Sidorov");
  std::string positioned, caption;
  QSize size;
  Answer([&](TfrmRefer& w) {
    positioned = ListName(w);
    caption = Text(w.windowTitle());
    size = w.size();
    EXPECT_EQ(w.Grid()->name(), "xbGrid1");
    EXPECT_EQ(w.Grid()->IdGrid, TfrmRefer::kGridId);
    EXPECT_EQ(w.ScriptObject, form);
    EXPECT_TRUE(w.actUpdBtnOk->isEnabled());
    EXPECT_EQ(w.actSearch->shortcut(), QKeySequence(Qt::Key_F7));
  }, ui::mrOk);
  QTest::keyClick(refer->Edit(), Qt::Key_F2);
  EXPECT_EQ(positioned, "Sidorov");
  EXPECT_EQ(caption, "Clients");
  // The width is the ReferWidth set above; the height was not set here, so 400 is the window's
  // own.
  EXPECT_EQ(size, QSize(640, 400));
  EXPECT_EQ(Doc(), "3 Sidorov");
  EXPECT_EQ(selects.Take(), "edClient;");
}

// A list left without rows while it is open (its filter keeps none) offers no choice: "Выбрать"
// is greyed and pressing it copies nothing back; rows again make it choosable.
TEST_F(ReferListTest, AListFilteredToNothingOffersNoChoice) {
  // A first choice puts a known value into the document row, so that a later copy could be told
  // from no copy. Its select event is taken out of the log for the same reason.
  Answer(nullptr, ui::mrOk);
  QTest::keyClick(refer->Edit(), Qt::Key_F2);
  ASSERT_EQ(Doc(), "1 Petrov");
  selects.Take();
  bool buttonBefore = false, buttonEmpty = true, actionEmpty = true, buttonAgain = false;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    auto* w = dynamic_cast<TfrmRefer*>(&d);
    if (!w) return std::nullopt;
    auto* ok = w->findChild<QPushButton*>("btnOk");
    buttonBefore = ok->isEnabled();
    data::DataSet* list = w->ListDataSet();
    // The handler must be in place before filtering is switched on, and is removed further down
    // only after it is switched off again.
    list->OnFilterRecord = [](data::DataSet&, bool& accept) { accept = false; };
    list->SetFiltered(true);
    buttonEmpty = ok->isEnabled();
    actionEmpty = w->actUpdBtnOk->isEnabled();
    // The result starts as cancel, so if the button or the action still accepted the window,
    // answer would become something else. It is read before the rows return and the button is
    // enabled again.
    w->setResult(ui::mrCancel);
    ok->click();
    w->actUpdBtnOk->trigger();
    const int answer = w->result();
    list->SetFiltered(false);
    list->OnFilterRecord = nullptr;
    buttonAgain = ok->isEnabled();
    return answer;
  });
  QTest::keyClick(refer->Edit(), Qt::Key_F2);
  EXPECT_TRUE(buttonBefore);
  EXPECT_FALSE(buttonEmpty);
  EXPECT_FALSE(actionEmpty);
  EXPECT_TRUE(buttonAgain);
  EXPECT_EQ(Doc(), "1 Petrov");
  EXPECT_EQ(selects.Take(), "");
}

// The list grid's filter menu filters the list itself, not a window behind it: a typed
// fragment (any case, "ё" in it) and then the current value narrow the rows, cancelling shows them
// all again; a fragment no row holds leaves no rows and nothing to choose. The list data set, which
// the edit's window keeps, gets its own filter back when the list goes.
TEST_F(ReferListTest, TheListsGridFilterMenuFiltersTheListItself) {
  xbsCall(rowsObject, "AddRowOf",
          {XbsArg::Text("000777"), XbsArg::Text(W("Жёлудев")), XbsArg::Double(1.5), XbsArg::Date(2460311),
           XbsArg::Bool(false), XbsArg::Int(1)});
  xbsCall(rowsObject, "AddRowOf",
          {XbsArg::Text("000778"), XbsArg::Text(W("Жёлоба")), XbsArg::Double(1.5), XbsArg::Date(2460311),
           XbsArg::Bool(false), XbsArg::Int(2)});
  // The rows were added through the script object, so the open data set has to be refreshed to
  // show them.
  ds->Refresh();
  auto rows = [](data::DataSet& list) {
    std::string out;
    // Walking the rows moves the current record and leaves it at the end of the list, so a step
    // that depends on the current record must position it again.
    for (list.First(); !list.Eof(); list.Next()) out += std::string(base::trimRightBlanks(list.FieldByName("NAME").AsString())) + ",";
    return out;
  };
  std::string fragment;
  std::vector<std::string> seen;
  bool choiceOnNothing = true;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    // Choosing the filter opens this window while the list's own hook call is still running, so
    // the hook is entered a second time. The fragment is shared by reference and must be set
    // before the menu item is chosen.
    if (auto* search = dynamic_cast<TfrmSearch*>(&d)) {
      seen.push_back(Text(search->windowTitle()));
      search->Edit()->setText(QtText(fragment));
      return ui::mrOk;
    }
    auto* w = dynamic_cast<TfrmRefer*>(&d);
    if (!w) return std::nullopt;
    w->show();
    data::DataSet& list = *w->ListDataSet();
    xbGrid& listGrid = *w->Grid();
    listGrid.setFocus();
    // Both filters work on the selected column; column 1 is the one holding the names.
    listGrid.SelectedIndex = 1;
    fragment = W("ЖЁЛ");
    ChooseFromGridMenu(listGrid, "xxxFilter");
    seen.push_back(rows(list));
    // Filtering by the current value needs the cursor on Жёлоба, the last row; the walk in rows()
    // has just moved it.
    list.Last();
    ChooseFromGridMenu(listGrid, "xxxContextFilterValue");
    seen.push_back(rows(list));
    ChooseFromGridMenu(listGrid, "xxxFilterCancel");
    seen.push_back(rows(list));
    // The letters of this fragment occur in the names only in the reverse order, so no row
    // matches.
    fragment = W("ёж");
    ChooseFromGridMenu(listGrid, "xxxFilter");
    seen.push_back(rows(list));
    choiceOnNothing = w->actUpdBtnOk->isEnabled();
    return ui::mrCancel;
  });
  QTest::keyClick(refer->Edit(), Qt::Key_F2);
  const std::string all = "Petrov,Ivanov,Sidorov,Kozlov," + W("Жёлудев,Жёлоба,");
  // The search window's title appears twice, once for each typed fragment; filtering by the
  // current value and cancelling the filter open no window.
  EXPECT_EQ(seen, (std::vector<std::string>{W("Контекстный фильтр"), W("Жёлудев,Жёлоба,"), W("Жёлоба,"), all,
                                            W("Контекстный фильтр"), ""}));
  EXPECT_FALSE(choiceOnNothing);
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_FALSE(ds->Filtered());
  EXPECT_EQ(rows(*ds), all);
}

TEST_F(ReferListTest, F7InTheListRunsTheProgramsSearchWithTheOpenersMenu) {
  refer->SearchMenuNameVar = "oSearch";
  std::string found;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    // The hook is entered again for the dialogs the search opens: first the list window, then the
    // choice of an order, then the search form. They are told apart by type or by a child's name,
    // and an unknown dialog is cancelled.
    if (auto* w = dynamic_cast<TfrmRefer*>(&d)) {
      EXPECT_EQ(w->Grid()->SearchMenuNameVar, "oSearch");
      w->actSearch->trigger();
      // The search dialogs run inside trigger(), so the list already stands on the found record
      // here.
      found = ListName(*w);
      return ui::mrOk;
    }
    if (auto* list = d.findChild<QListWidget*>("lbSortList")) {
      // The first entry is the CODE order, as the OrdKey in the search log confirms.
      list->setCurrentRow(0);
      return ui::mrOk;
    }
    if (auto* search = dynamic_cast<TfrmGridSearchVariant*>(&d)) {
      // The cast is unchecked and relies on the first editor being an xbLabelEdit.
      static_cast<xbLabelEdit*>(search->Editors().at(0).widget)->SetText("000120");
      return ui::mrOk;
    }
    return ui::mrCancel;
  });
  QTest::keyClick(refer->Edit(), Qt::Key_F2);
  EXPECT_EQ(found, "Sidorov");
  EXPECT_EQ(Doc(), "3 Sidorov");
  EXPECT_EQ(SearchLog(), "OrdKey CODE;Scope CODE;Seek \"000120\";");
}

// Leaving a required reference edit blank opens its list instead of leaving a blank value behind.
TEST_F(ReferListTest, ARequiredReferenceLeftBlankOpensItsList) {
  // The program's leaving of edits, as the desktop installs it at start.
  TControlVariants kept = ControlVariants();
  forms::InstallControlPaint();
  struct Case {
    bool required;
    const char* text;
    int lists;
    const char* doc;
  } cases[] = {{true, "", 1, "1 Petrov"}, {true, "Sidorov", 0, "0 Sidorov"}, {false, "", 0, "0 "}};
  for (const Case& c : cases) {
    // Cancel drops what the previous case wrote before the row is edited anew. With the number
    // back at 0, "0 Sidorov" proves that leaving a filled edit ran no look-up, as that would have
    // given 3.
    doc.ds->Cancel();
    doc.ds->Edit();
    doc.ds->FieldByName("CLIENTID").SetAsInteger(0);
    doc.ds->FieldByName("CLIENTNAME").SetAsString(c.text);
    refer->Edit()->Required = c.required;
    refer->Edit()->setFocus();
    refer->Edit()->setText(c.text);
    shown = 0;
    Answer(nullptr, ui::mrOk);
    QTest::keyClick(refer->Edit(), Qt::Key_Tab);
    // Pending events are run before the count is read, so a list opened by a posted event is
    // counted too.
    QApplication::processEvents();
    EXPECT_EQ(shown, c.lists) << c.required << " '" << c.text << "'";
    EXPECT_EQ(Doc(), c.doc) << c.required << " '" << c.text << "'";
    if (!c.lists) {
      EXPECT_TRUE(next->hasFocus()) << c.required << " '" << c.text << "'";
    }
  }
  // A window closing is no leaving for another field.
  refer->Edit()->Required = true;
  refer->Edit()->setFocus();
  refer->Edit()->setText("");
  shown = 0;
  // Hiding the window takes the focus away without giving it to another field, so even a required
  // blank edit must not open its list.
  root->hide();
  QApplication::processEvents();
  EXPECT_EQ(shown, 0);
  ControlVariants() = kept;
}

TEST_F(ReferListTest, MoreOutFieldsThanPutFieldsCopiesNothing) {
  // Three out fields face two put fields. The list still opens and is accepted, but the mismatch
  // is reported by message and neither the copy nor the select event takes place.
  refer->OutFieldsArray = "RECNO;NAME;CODE";
  Answer(nullptr, ui::mrOk);
  QTest::keyClick(refer->Edit(), Qt::Key_F2);
  EXPECT_EQ(shown, 1);
  EXPECT_NE(TakeMessages().find("OutFieldsArray"), std::string::npos);
  EXPECT_EQ(Doc(), "0 ");
  EXPECT_EQ(selects.Take(), "");
}

TEST_F(ReferListTest, WithoutADataSourceTheTextTakesTheOutFields) {
  // With no record to write to, the out fields' texts are joined without a separator: "123456" and
  // "Kozlov" become "123456Kozlov".
  refer->SetDataSource(nullptr);
  refer->OutFieldsArray = "CODE;NAME";
  Answer([](TfrmRefer& w) { w.ListDataSet()->Last(); }, ui::mrOk);
  QTest::keyClick(refer->Edit(), Qt::Key_F2);
  EXPECT_EQ(refer->GetText(), "123456Kozlov");
}

TEST_F(ReferListTest, NothingOffAScriptOrSearchWindowAndNothingWithoutAContainer) {
  // The window is a bare form root, and the click on it must end without a list and without a
  // message window.
  FormRoot plain;
  auto* other = new xbLabelEditRefer(&plain);
  other->ListDataSet = ds.get();
  bool cancel = false;
  Answer(nullptr, ui::mrOk);
  other->DoButtonClick(cancel);
  EXPECT_EQ(shown, 0);

  // This data set was never opened, so the look-up stops with the message about the container
  // before a window appears.
  TZorvDataset closed(nullptr);
  refer->ListDataSet = &closed;
  QTest::keyClick(refer->Edit(), Qt::Key_F2);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(TakeMessages(), W("Нет указателя на контейнер!") + ";");
}

TEST_F(ReferListTest, TheCallersListOpensUnderItsControlOrAboveNearTheBottom) {
  QScreen* screen = QGuiApplication::primaryScreen();
  QRect area = screen->geometry();
  QWidget anchor;
  // The control starts 40 pixels above the screen's bottom and is 20 high, leaving 20 pixels below
  // it, too few for the list.
  anchor.setGeometry(area.x() + 600, area.y() + area.height() - 40, 120, 20);
  anchor.show();
  QApplication::processEvents();
  xbReferCaller caller(root.get());
  caller.ListDataSet = ds.get();
  caller.ControlHandle = ui::registerWindow(&anchor);
  caller.FindCondition = "NAME = 'Kozlov'";
  QRect placed;
  std::string positioned;
  Answer([&](TfrmRefer& w) {
    placed = w.geometry();
    positioned = ListName(w);
  }, ui::mrOk);
  EventLog events;
  caller.OnSelect = events.Handler();
  EXPECT_TRUE(caller.Execute());
  QRect at(anchor.mapToGlobal(QPoint(0, 0)), anchor.size());
  // QRect::bottom() is the last row inside the rectangle, so one more is the first row below the
  // list. A list ending on row 699 touches a control whose top is 700.
  EXPECT_EQ(placed.bottom() + 1, at.top()) << "above the control";
  EXPECT_EQ(placed.right(), at.right());
  EXPECT_EQ(positioned, "Kozlov");
  EXPECT_EQ(events.Take().empty(), false);

  // Without a list data set nothing opens, a table name or not.
  caller.ListDataSet = nullptr;
  caller.TableName = "CLIENTS";
  shown = 0;
  EXPECT_FALSE(caller.Execute());
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(SearchLog(), "");
  // The registered number must be given up while the widget still exists; it is destroyed when the
  // test returns.
  ui::unregisterWindow(caller.ControlHandle);
}

}  // namespace
}  // namespace zorv::testing
