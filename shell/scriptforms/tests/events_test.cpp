// The event forwarders: button clicks through the mouse-up, keys with their write-back, the
// events of the edit with buttons and the check list; script objects linked to the form's edits.
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <set>

#include "formtest.h"
#include "platform/ui/keys.h"
#include "shell/controls/DBTreeView.h"
#include "shell/controls/Registration.h"
#include "shell/controls/xbLabelEditAnalitRefer.h"
#include "shell/controls/zco/NVDBCheckLst.h"
#include "shell/controls/zco/zcoFrameEditButton.h"
#include "shell/controls/zco/zcoRegister.h"
#include "shell/scriptforms/callbacks/Conventions.h"
#include "shell/scriptforms/callbacks/Exports.h"

namespace zorv::testing {
namespace {

// A form shown and active, as the user meets it.
class ShownFormTest : public FormTest {
protected:
  void Show(const std::string& source) {
    form = Open(source);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override {
    form.reset();
    FormTest::TearDown();
  }
  template <class T>
  T* Get(const char* name) {
    return dynamic_cast<T*>(form->findComponent(name));
  }
  std::unique_ptr<TfrmUnit> form;
};

class EventTest : public ShownFormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    Show(FixturePath("doc.dfm"));
  }
  xbButton* Button(const char* name) { return static_cast<xbButton*>(form->findComponent(name)); }
};

TEST_F(EventTest, ButtonClickRunsOnceWithTheButtonDisabled) {
  xbButton* save = Button("btnSave");
  std::vector<bool> enabledDuring;
  DuringCall() = [&](const VmCall& c) {
    if (c.method == "btnSave_Click") enabledDuring.push_back(save->isEnabled());
  };
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(TakeLog(), "btnSave_Click O;");
  EXPECT_EQ(enabledDuring, std::vector<bool>{false});
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(save->hasFocus());
  EXPECT_FALSE(save->OnMouseUp.assigned());
  EXPECT_FALSE(form->ClickPending);
  EXPECT_TRUE(form->ForwardMouseUp);
  auto clicks = CallsOf("btnSave_Click");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].format, "%p");
}

TEST_F(EventTest, ButtonWithMouseUpMethodClicksFromItsMouseUp) {
  xbButton* up = Button("btnUp");
  ASSERT_TRUE(up->OnMouseUp.assigned());
  QTest::mouseClick(up, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(5, 7));
  EXPECT_EQ(TakeLog(), "btnUp_Click;btnUp_MouseUp 0 24576 5 7;");
  EXPECT_TRUE(up->OnMouseUp.assigned());
  EXPECT_TRUE(up->isEnabled());
}

TEST_F(EventTest, KeyDownCarriesShortCutBitsAndAZeroedKeyStopsThere) {
  auto* grid = static_cast<xbGrid*>(form->findComponent("Grid1"));
  struct Case {
    Qt::KeyboardModifiers mods;
    bool zero;
    const char* log;
    int passed;
  } cases[] = {
      {Qt::ShiftModifier | Qt::ControlModifier, false, "Grid1_KeyDown 40 24576;", 1},
      {Qt::AltModifier, false, "Grid1_KeyDown 40 32768;", 1},
      {Qt::NoModifier, true, "Grid1_KeyDown 40 0;", 0},
  };
  for (const Case& c : cases) {
    Set("zerokey", XbsArg::Bool(c.zero));
    int before = grid->keysPassed;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, c.mods);
    QApplication::sendEvent(grid, &press);
    EXPECT_EQ(TakeLog(), c.log);
    EXPECT_EQ(grid->keysPassed - before, c.passed) << c.log;
  }
  auto calls = CallsOf("Grid1_KeyDown");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].format, "%p%pi%i");
}

TEST_F(EventTest, EventsOffCallsNothing) {
  form->EventsOff = true;
  QTest::mouseClick(Button("btnSave"), Qt::LeftButton);
  QTest::keyClick(form->findComponent("Grid1")->widget(), Qt::Key_Down);
  form->EventsOff = false;
  EXPECT_EQ(TakeLog(), "");
}

// A form of edits a script links its objects to, an edit with buttons and a check list.
class LinkTest : public ShownFormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    RegisterZcoClasses();
    Show(
        "object frmLinks: TForm\n"
        "  Width = 400\n  Height = 300\n"
        "  object edHead: xbLabelEdit\n    Left = 8\n    Top = 8\n    Width = 200\n    Height = 21\n"
        "    Caption = 'Head'\n  end\n"
        "  object edPlain: xbEdit\n    Left = 8\n    Top = 40\n    Width = 120\n    Height = 21\n  end\n"
        "  object edCode: xbLabelEditAnalitRefer\n    Left = 8\n    Top = 70\n    Width = 200\n    Height = 21\n"
        "  end\n"
        "  object ebPick: TNVEditButton\n    Left = 8\n    Top = 100\n    Width = 150\n    Height = 21\n  end\n"
        "  object edNext: xbEdit\n    Left = 8\n    Top = 130\n    Width = 120\n    Height = 21\n  end\n"
        "  object clKinds: TNVDBCheckListBox\n    Left = 8\n    Top = 160\n    Width = 150\n    Height = 60\n"
        "    Items.Strings = (\n      'One'\n      'Two')\n  end\n"
        "end\n");
  }
};

// LINKCONTROL's callback hands the script's object to every edit, so entering it asks the object
// for its help hint; a text linked for the control's number alone is asked nothing. The analytic
// edit keeps its object as well.
TEST_F(LinkTest, AnEditLinkedToAScriptObjectAsksItOnEntering) {
  auto formId = hostcb::ObjectIdOf(form.get());
  struct Case {
    const char* name;
    QWidget* entered;
    const char* variable;  // the script function that makes the linked variable
    size_t asked;
  } cases[] = {{"EDHEAD", Get<xbLabelEdit>("edHead")->Edit(), "LinkedEditNew", 1},
               {"edPlain", Get<xbEdit>("edPlain"), "LinkedEditNew", 1},
               {"edPlain", Get<xbEdit>("edPlain"), "LinkedText", 0}};
  for (const Case& c : cases) {
    int32_t variable = NewObject(c.variable);
    ASSERT_NE(variable, 0);
    auto id = dlinkcontrol(c.name, formId, xbsObjectItem(variable));
    EXPECT_EQ(id, hostcb::ObjectIdOf(form->findComponent(c.name))) << c.name;
    Get<xbEdit>("edNext")->setFocus(Qt::TabFocusReason);
    ClearCalls();
    c.entered->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(c.entered->hasFocus()) << c.name;
    EXPECT_EQ(CallsOf("ShowHint").size(), c.asked) << c.name << " " << c.variable;
    if (c.asked) {
      EXPECT_EQ(TakeLog(variable), "ShowHint;") << c.name;
    }
  }

  auto* code = Get<xbLabelEditAnalitRefer>("edCode");
  int32_t helper = NewObject("LinkedEditNew");
  ASSERT_NE(dlinkcontrol("edCode", formId, xbsObjectItem(helper)), 0u);
  EXPECT_NE(code->GetScriptObject(), 0);
  EXPECT_EQ(ui::getPropertyOrdinal(*code, "ScriptObject"), code->GetScriptObject());

  // A control that keeps no script object is still found (its properties are set by number).
  EXPECT_EQ(dlinkcontrol("ebPick", formId, xbsObjectItem(helper)), hostcb::ObjectIdOf(Get<ui::Component>("ebPick")));
}

// The edit with buttons: "..." and F2 say which button, leaving it asks the script, whose Cancel
// keeps the focus there; toggling a check-list item tells the script.
TEST_F(LinkTest, EditButtonsValidationAndCheckListReachTheScript) {
  auto* pick = Get<TNVEditButton>("ebPick");
  ASSERT_TRUE(pick->OnButtonClickEvent.assigned());
  QTest::mouseClick(pick->ctrlButton, Qt::LeftButton);
  pick->ctrlEdit->setFocus(Qt::TabFocusReason);
  QTest::keyClick(pick->ctrlEdit, Qt::Key_F2);
  EXPECT_EQ(TakeLog(), "ebPick_ButtonClick O 1;ebPick_ButtonClick O 1;");
  auto clicks = CallsOf("ebPick_ButtonClick");
  ASSERT_FALSE(clicks.empty());
  EXPECT_EQ(clicks[0].format, "%p%i");

  auto* next = Get<xbEdit>("edNext");
  struct Case {
    bool cancel;
    QWidget* focusAfter;
  } cases[] = {{true, pick->ctrlEdit}, {false, next}};
  for (const Case& c : cases) {
    Set("zerokey", XbsArg::Bool(c.cancel));
    pick->ctrlEdit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    TakeLog();
    next->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(TakeLog(), "ebPick_Validation .F.;") << c.cancel;
    EXPECT_EQ(QApplication::focusWidget(), c.focusAfter) << c.cancel;
  }
  auto checks = CallsOf("ebPick_Validation");
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks[0].format, "%p%pb");

  auto* kinds = Get<TNVDBCheckListBox>("clKinds");
  kinds->setFocus(Qt::TabFocusReason);
  kinds->setCurrentRow(1);
  TakeLog();
  QTest::keyClick(kinds, Qt::Key_Space);
  EXPECT_EQ(TakeLog(), "clKinds_ClickCheck O;");
  EXPECT_EQ(kinds->GetState(1), CheckState::Checked);
}

// The form's own events, heard by a script object that has a method for each.
class FormEventTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    events = NewObject("FormEventsNew");
    form = Open(FixturePath("doc.dfm"), events).release();
  }
  void TearDown() override {
    DuringCall() = nullptr;
    delete form.data();
    FormTest::TearDown();
  }
  void ShowActive() {
    form->SetModalVisible(false, true);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
  }
  // What the script heard, paints left out (they come whenever the platform repaints).
  std::string Heard() {
    std::string log = TakeLog(events), kept;
    for (size_t at = 0, end; (end = log.find(';', at)) != std::string::npos; at = end + 1)
      if (log.compare(at, end - at, "Paint") != 0) kept += log.substr(at, end - at + 1);
    return kept;
  }
  // A point of the form that no control covers.
  QPoint EmptySpot() {
    for (int y = form->height() - 2; y > 0; y -= 3)
      for (int x = 2; x < form->width(); x += 3)
        if (!form->childAt(x, y)) return {x, y};
    ADD_FAILURE() << "no empty spot";
    return {};
  }
  int32_t events = 0;
  QPointer<TfrmUnit> form;
};

TEST_F(FormEventTest, MouseOnTheFormItselfReachesItsScriptMethods) {
  ShowActive();
  const QPoint spot = EmptySpot();
  Heard();
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* heard;
  } cases[] = {
      {"click", [&] { QTest::mouseClick(form, Qt::LeftButton, {}, spot); }, "MouseDown;Click;MouseUp;"},
      {"right click", [&] { QTest::mouseClick(form, Qt::RightButton, {}, spot); }, "MouseDown;MouseUp;"},
      // The second press of a double click: the double click, then its press, no click.
      {"double click second press", [&] { QTest::mouseDClick(form, Qt::LeftButton, {}, spot); }, "DblClick;MouseDown;"},
      {"its release", [&] { QTest::mouseRelease(form, Qt::LeftButton, {}, spot); }, "MouseUp;"},
      {"wheel down",
       [&] {
         QWheelEvent wheel(spot, form->mapToGlobal(spot), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
         QApplication::sendEvent(form, &wheel);
       },
       "MouseWheel;MouseWheelDown;"},
      {"wheel up",
       [&] {
         QWheelEvent wheel(spot, form->mapToGlobal(spot), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
         QApplication::sendEvent(form, &wheel);
       },
       "MouseWheel;MouseWheelUp;"},
      {"context menu",
       [&] {
         QContextMenuEvent menu(QContextMenuEvent::Mouse, spot, form->mapToGlobal(spot));
         QApplication::sendEvent(form, &menu);
       },
       "ContextPopup;"},
      // A control takes its own clicks: the form hears nothing of them.
      {"click on a control", [&] { QTest::mouseClick(form->findComponent("btnSave")->widget(), Qt::LeftButton); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(Heard(), c.heard);
  }
  // Each forwarder passes only the form object.
  auto calls = CallsOf("Form_MouseDown");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].format, "%p");
}

TEST_F(FormEventTest, ShowingSizingPaintingAndActivationReachTheScript) {
  ShowActive();
  EXPECT_NE(Heard().find("Activate;"), std::string::npos);
  form->resize(form->width() + 40, form->height() + 30);
  EXPECT_EQ(Heard(), "Resize;");
  form->repaint();
  EXPECT_NE(TakeLog(events).find("Paint;"), std::string::npos);
  // Another window taken to the front, then the form again.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_EQ(Heard(), "Deactivate;");
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
  EXPECT_EQ(Heard(), "Activate;");
  // Every key the form previews passes its short-cut step first.
  QTest::keyClick(form->findComponent("edName")->widget(), Qt::Key_F11);
  EXPECT_EQ(Heard(), "ShortCut;");
  // Hidden, the form is no longer the active window either.
  form->hide();
  EXPECT_EQ(Heard(), "Deactivate;Hide;");
}

// A script that closes the form (DCloseForm) from one of these events, from inside a window it
// opened: the form goes after the event, not under it.
TEST_F(FormEventTest, AFormClosedInsideItsClickGoesAfterTheEvent) {
  ShowActive();
  const QPoint spot = EmptySpot();
  Heard();
  bool aliveAfterBox = false;
  DuringCall() = [&](const VmCall& c) {
    if (c.method != "Form_Click") return;
    QEventLoop box;
    QTimer::singleShot(0, &box, [&] {
      form->AllowClose();
      QMetaObject::invokeMethod(&box, &QEventLoop::quit, Qt::QueuedConnection);
    });
    box.exec();
    aliveAfterBox = bool(form);
  };
  QTest::mouseClick(form, Qt::LeftButton, {}, spot);
  DuringCall() = nullptr;
  EXPECT_TRUE(aliveAfterBox);
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Heard(), "MouseDown;Click;");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form);
}

}  // namespace
}  // namespace zorv::testing

namespace zorv::testing {
namespace {

// Every event a form file may set on a registered class reaches the script through a forwarder
// named after it: binding asks for "xb" + the event's name, and a missing one clears the event.
TEST_F(FormTest, EveryPublishedEventHasAForwarderOfItsName) {
  RegisterClasses();
  RegisterZcoClasses();
  // Events no control raises here (cached updates, drawing, node images, the label's click, the
  // tree's record insertion and deletion) and the choice caller's, which a form file binds to the
  // form's own OnCallRefer: a script method for one of them clears it.
  const std::set<std::string> unforwarded = {"UpdateError",   "UpdateRecord",  "DrawColumnCell", "GetImageIndex",
                                             "LabelClick",    "InsertingNode", "DeletingNode",   "CallRefer"};
  std::set<std::string> missing;
  for (const ui::ClassInfo* ci : ui::registeredClasses())
    for (const ui::PropertyInfo* p : ci->events()) {
      std::string event = EventNameOf(p->name, false);
      if (!TfrmUnit::staticClassInfo().findMethod("xb" + event) && !unforwarded.count(event))
        missing.insert(ci->name() + "." + p->name);
    }
  EXPECT_EQ(missing, std::set<std::string>{});
}

// Through a form file: a control whose script has a method for its event hears it when the
// control raises it.
TEST_F(FormTest, AControlsEventReachesTheScriptMethodOfItsName) {
  RegisterZcoClasses();
  auto form = Open(
      "object frmTree: TForm\n"
      "  Width = 400\n  Height = 300\n"
      "  object tvTree: xbDBTreeView\n    Left = 8\n    Top = 8\n    Width = 200\n    Height = 120\n  end\n"
      "  object clKinds: TNVDBCheckListBox\n    Left = 8\n    Top = 140\n    Width = 150\n    Height = 60\n"
      "  end\n"
      "  object tbTree: TZorvDataset\n  end\n"
      "  object hdCols: TMyHeader\n    Left = 220\n    Top = 8\n    Width = 150\n    Height = 20\n  end\n"
      "end\n");
  struct Case {
    const char* component;
    const char* property;
    const char* heard;
  } cases[] = {{"tvTree", "OnRebuildTree", "tvTree_RebuildTree O;"},
               {"clKinds", "OnClickCheck", "clKinds_ClickCheck O;"},
               {"tbTree", "BeforeRefresh", "tbTree_BeforeRefresh O;"},
               {"tvTree", "OnChanging", "tvTree_Changing O;"},
               {"tvTree", "OnEditNode", "tvTree_EditNode O;"},
               {"hdCols", "OnSectionResize", "hdCols_SectionResize O;"}};
  for (const Case& c : cases) {
    ui::Component* component = form->findComponent(c.component);
    ASSERT_NE(component, nullptr) << c.component;
    const ui::PropertyInfo* p = component->classInfo().findProperty(c.property);
    ASSERT_NE(p, nullptr) << c.property;
    ui::EventHandler handler = p->getEvent(*component);
    EXPECT_TRUE(handler.assigned()) << c.property;
    ui::EventArgs args;
    args.sender = component;
    args.cancel = true;  // a var Allow the script is not asked for stays as it came
    TakeLog();
    ui::fireEvent(handler, args);
    EXPECT_EQ(TakeLog(), c.heard) << c.property;
    EXPECT_TRUE(args.cancel) << c.property;
  }
}

}  // namespace
}  // namespace zorv::testing
