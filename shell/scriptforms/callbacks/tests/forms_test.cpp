// Forms and properties by name: from a script thread on the UI thread, dead ids, the label edit's
// number format, grid columns, combo boxes, and the list of modal forms; on the real controls.
#include <QWidget>
#include <thread>

#include "fakemain.h"
#include "testform.h"
#include "platform/ui/components.h"
#include "shell/controls/xbComboBox.h"
#include "shell/controls/xbLabelEdit.h"
#include "shell/core/Z5Form.h"
#include "shell/core/tests/shelltest.h"
#include "shell/scriptforms/callbacks/Conventions.h"
#include "shell/scriptforms/callbacks/Exports.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/callbacks/Forms.h"

namespace zorv {
namespace {

using testing::OnScriptThread;
using testing::ShellTest;
using testing::TestForm;

// The controls' list of a combo box.
std::vector<std::string> Items(ui::Component& combo) {
  // The list is read through the published Items property, so the tests see what the callbacks
  // left in the control. The component passed in must publish Items, because the result is
  // dereferenced unchecked.
  ui::PropertyRef ref = ui::resolveProperty(combo, "Items");
  return ref.property->getList(*ref.object);
}

using HostForms = ShellTest;

// Follows one edit through its whole life: linked by name, changed and read by id, then deleted
// while the script still holds the id.
TEST_F(HostForms, PropertiesFromAScriptThreadActOnTheUiThread) {
  TestForm form;
  auto* edit = new xbLabelEdit(&form);
  edit->setName("edPrice");
  uint32_t formId = hostcb::ObjectIdOf(&form);
  uint32_t editId = OnScriptThread([&] { return dlinkcontrol("EDPRICE", formId, nullptr); });
  ASSERT_NE(editId, 0u) << "found in any letter case";
  EXPECT_EQ(editId, hostcb::ObjectIdOf(edit)) << "one id per component";

  OnScriptThread([&] {
    dsetintbyptr(formId, "spacing", 42);
    // Text goes in before the selection start, so that position 3 lies inside the five characters.
    dsetstrbyptr(editId, "Text", "12345");
    dsetintbyptr(editId, "selstart", 3);
    dsetstrbyptr(editId, "DisplayFormat", "#.##");
    return 0;
  });
  EXPECT_EQ(form.tagWidth, 42);
  EXPECT_EQ(form.setOn, std::this_thread::get_id()) << "widgets only on the UI thread";
  // The format does not read back as it was given: the edit holds the widened form, the one
  // LabelEditDisplayFormat produces for "#.##".
  EXPECT_EQ(edit->DisplayFormat(), "#############0.00");
  // Blanks around a property name do not matter, and neither does letter case: " SelStart " finds
  // the value set through "selstart".
  EXPECT_EQ(OnScriptThread([&] { return dgetintbyptr(editId, " SelStart "); }), 3);
  char* text = OnScriptThread([&] { return dgetstrbyptr(editId, "DISPLAYFORMAT"); });
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "#############0.00");
  // The text returned belongs to the caller and goes back through DFreeShellMemory, not through
  // free or delete.
  DFreeShellMemory(text);

  // The id is a plain number and outlives the control. From here on reads through it must give 0
  // or null and a write must do nothing, on the script thread and on the UI thread alike.
  delete edit;
  EXPECT_EQ(OnScriptThread([&] { return dgetintbyptr(editId, "SelStart"); }), 0) << "a dead id answers 0";
  EXPECT_EQ(dgetstrbyptr(editId, "DisplayFormat"), nullptr);
  dsetintbyptr(editId, "SelStart", 1);  // nothing to touch
  EXPECT_EQ(dgetintbyptr(0, "SelStart"), 0);
  EXPECT_EQ(dlinkcontrol("form", formId, nullptr), 0u) << "only FORM in capitals is the form";
}

// A control of a linkable class that cannot keep the script object is refused, never reported as
// linked.
class UnlinkableEdit : public ui::Component {
  ZORV_UI_PUBLISHED(UnlinkableEdit)
public:
  using ui::Component::Component;
};

// The class info is written by hand to carry the class name xbEdit, directly under Component. By
// name the control passes for a linkable edit, while it has none of an edit's own properties. The
// static local gives every caller the same info object.
const ui::ClassInfo& UnlinkableEdit::staticClassInfo() {
  static auto* info = new ui::ClassInfo("xbEdit", &ui::Component::staticClassInfo());
  return *info;
}

// Both controls sit on one form and are asked for in the same way, so the difference in the
// answers comes from the control's class. The refusal is 0 to the script and a log line with the
// control's name and class.
TEST_F(HostForms, AControlThatCannotKeepTheScriptObjectIsRefused) {
  TestForm form;
  auto* edit = new xbLabelEdit(&form);
  edit->setName("edPrice");
  auto* old = new UnlinkableEdit(&form);
  old->setName("edOld");
  uint32_t formId = hostcb::ObjectIdOf(&form);
  EXPECT_EQ(OnScriptThread([&] { return dlinkcontrol("edPrice", formId, nullptr); }), hostcb::ObjectIdOf(edit));
  EXPECT_EQ(OnScriptThread([&] { return dlinkcontrol("edOld", formId, nullptr); }), 0u);
  EXPECT_NE(ErrorLog().find("dlinkcontrol: edOld (xbEdit) cannot be linked"), std::string::npos) << ErrorLog();
}

// Each # of the input becomes 0, and the result is filled on the left with # up to 17 characters.
// "#.##" turns into "0.00" and gets 13 of them, "###" turns into "000" and gets 14, and the empty
// format is 17 of them. The 19-character input is already longer and stays uncut.
TEST_F(HostForms, LabelEditNumberFormats) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"#.##", "#############0.00"}, {"###", "##############000"}, {"", "#################"},
               {"0123456789012345678", "0123456789012345678"}};
  for (const Case& c : cases) EXPECT_EQ(hostcb::LabelEditDisplayFormat(c.in), c.out) << c.in;
}

TEST_F(HostForms, ComboItems) {
  TestForm form;
  auto* combo = new xbComboBox(&form);
  uint32_t id = hostcb::ObjectIdOf(combo);
  dcomboadditem(id, "a");
  dcomboadditem(id, "b");
  EXPECT_EQ(Items(*combo), (std::vector<std::string>{"a", "b"}));
  // Index 5 is outside the two items: the answer is 0 and nothing is removed. Indexes count from
  // zero, so the next call takes out "a" and answers 1.
  EXPECT_EQ(dcombodelitem(id, 5), 0);
  EXPECT_EQ(dcombodelitem(id, 0), 1);
  EXPECT_EQ(Items(*combo), (std::vector<std::string>{"b"}));
  dcomboadditem(id, W("ОЧИСТИТЬ НАХ").c_str());
  EXPECT_TRUE(Items(*combo).empty()) << "the clear word empties the list and adds nothing";
  // The id is alive but names a form, so the callback has to check the kind of component as well
  // as the id.
  EXPECT_EQ(dcombodelitem(hostcb::ObjectIdOf(&form), 0), 0) << "no combo box";
}

// The list keeps the order of opening, and ModalForm is its last entry. Opening a and b makes b
// active, and closing b goes back to a. With a, b and c open, closing a leaves c active.
TEST_F(HostForms, ClosingModalFormsKeepsTheOthers) {
  TestForm first, second, third;
  uint32_t a = hostcb::ObjectIdOf(&first), b = hostcb::ObjectIdOf(&second), c = hostcb::ObjectIdOf(&third);
  // The list is shared by the whole process, so entries left by an earlier test would change which
  // form counts as the last.
  hostcb::ClearModalForms();
  OnScriptThread([&] {
    DSetModalVisible(a, 1, 0);
    DSetModalVisible(b, 1, 0);
    return 0;
  });
  EXPECT_EQ(ActiveConfig.ModalForm, &second);
  DCloseForm(b);
  EXPECT_EQ(ActiveConfig.ModalForm, &first) << "the later one closed: the earlier one";
  DSetModalVisible(b, 1, 0);
  DSetModalVisible(c, 1, 0);
  DCloseForm(a);
  EXPECT_EQ(ActiveConfig.ModalForm, &third) << "the first one closed: the last one left";
  {
    // This form is destroyed at the end of the block without DCloseForm, so its destruction alone
    // must take it off the list. Otherwise the list would keep a dangling pointer.
    TestForm gone;
    DSetModalVisible(hostcb::ObjectIdOf(&gone), 1, 0);
  }
  EXPECT_EQ(hostcb::ModalForms(), (std::vector<QWidget*>{&second, &third})) << "freed forms leave the list";
  DCloseForm(b);
  DCloseForm(c);
  EXPECT_EQ(ActiveConfig.ModalForm, nullptr);
  EXPECT_FALSE(ActiveConfig.ModalActive);
  EXPECT_EQ(DSetModalVisible(0, 1, 1), 0);
  EXPECT_TRUE(hostcb::ModalForms().empty());
}


// A run-time form's state as the form callbacks set and read it.
class FakeScriptForm : public hostcb::ScriptForm {
public:
  // The widget is borrowed, not owned, and must outlive this object.
  explicit FakeScriptForm(QWidget* w) : w_(w) {}
  QWidget* Widget() override { return w_; }
  void SetHBForm(int32_t object) override { hbForm = object; }
  bool IgnoreClose() const override { return ignoreClose; }
  bool Closing() const override { return false; }
  void SetCloseAllowed(bool value) override { closeAllowed = value; }
  void SetEventsOff(bool value) override { eventsOff = value; }
  void SetModalVisible(bool, bool visible) override { w_->setVisible(visible); }
  bool UpdateBeforeClose() override { return true; }
  // The 7 is an arbitrary number that can't be confused with the refusal, -1, so the test can tell
  // that the answer came from here.
  int32_t AddHotKey(const std::string& shortcut) override { return shortcut.empty() ? -1 : 7; }
  void SetIdentity(const std::string& c, const std::string& s, const std::string& n) override {
    code = c, subsystem = s, node = n;
  }
  std::string SubsystemCode() const override { return code; }
  std::string SubsystemId() const override { return subsystem; }
  std::string NodeId() const override { return node; }

  // Starts at -1 so that a SetHBForm(0) can be told from no call at all.
  int32_t hbForm = -1;
  bool ignoreClose = false, closeAllowed = false, eventsOff = false;
  std::string code, subsystem, node;

private:
  QWidget* w_;
};

TEST_F(HostForms, ScriptFormStateAndIdentity) {
  TestForm form;
  FakeScriptForm script(&form);
  // The services are global and these lambdas hold references to locals of the test, so
  // ResetCallbackServices has to run before the test returns.
  hostcb::CallbackServices().AsScriptForm = [&](QWidget* w) -> hostcb::ScriptForm* {
    return w == &form ? &script : nullptr;
  };
  hostcb::CallbackServices().ActiveChild = [&]() -> QWidget* { return &form; };
  uint32_t id = hostcb::ObjectIdOf(&form);
  EXPECT_EQ(dlinkcontrol("FORM", id, nullptr), id);
  EXPECT_EQ(script.hbForm, 0) << "no script object: none";

  OnScriptThread([&] {
    dsetboolbyptr(id, "bclosing", 0);
    return 0;
  });
  EXPECT_FALSE(script.closeAllowed) << ".F. does not allow the close";
  dsetboolbyptr(id, "BCLOSING", 1);
  EXPECT_TRUE(script.closeAllowed);
  EXPECT_TRUE(script.eventsOff);

  dsetstrbyptr(id, "CodeSubsystem", "SK");
  // SetIdentity takes all three parts together, while a script sets them one by one. Setting the
  // node must therefore pass the code on unchanged; if it did not, the "SK" read below would be
  // gone.
  dsetstrbyptr(id, "IDSTARTNODE", "{N}");
  char buffer[8];
  int32_t length = -1;
  OnScriptThread([&] {
    GetCodeSubsystemActiveFormSized(buffer, sizeof buffer, &length);
    return 0;
  });
  EXPECT_EQ(length, 2);
  EXPECT_STREQ(buffer, "SK");
  // "{N}" needs four bytes with its closing zero, so a room of three gives length 0 and not a
  // shortened text.
  GetIDStartNodeActiveFormSized(buffer, 3, &length);
  EXPECT_EQ(length, 0) << "does not fit";
  // The variant without a size can't be told how much room there is, so the caller must provide
  // kTextCapacity bytes.
  char room[dsfunc::kTextCapacity];
  GetIDStartNodeActiveForm(room, &length);
  EXPECT_EQ(length, 3) << "the catalogue's room";
  EXPECT_STREQ(room, "{N}");
  EXPECT_EQ(DAddHotKey(id, "Ctrl+S"), 7);
  EXPECT_EQ(DAddHotKey(0, "Ctrl+S"), -1);
  EXPECT_EQ(UpdateBeforeSave(id), -1);

  script.ignoreClose = true;
  form.show();
  DCloseForm(id);
  EXPECT_TRUE(form.isVisible()) << "a form that ignores closing stays";
  script.ignoreClose = false;
  DCloseForm(id);
  EXPECT_FALSE(form.isVisible());
  hostcb::ResetCallbackServices();
}

// A list data set given to a component that keeps none is refused, and the user is told in Russian.
TEST_F(HostForms, AListDataSetForAComponentWithoutOne) {
  TestForm form;
  form.setName("frmGoods");
  uint32_t id = hostcb::ObjectIdOf(&form);
  // The form's own id serves as the data set too; the refusal depends on the receiving component,
  // which is named in the log with its class.
  EXPECT_EQ(OnScriptThread([&] { return DSetDataSetToRefer(id, id); }), 0);
  EXPECT_NE(ErrorLog().find(W("компонент frmGoods класса TTestScriptForm не принимает набор данных списка")),
            std::string::npos);
}

// The identity of the active window as the desktop's own windows keep it: a console script
// window answers the node it was started from, the tree its code, any other window nothing.
TEST_F(HostForms, IdentityOfTheActiveShellWindowByItsKind) {
  // Every window below gets the same three fields, so a differing answer comes from its kind. The
  // tree answers "01" from the TreeCodeSubsystem service and not its own "SK", and the notepad
  // answers nothing although its fields are filled.
  struct Case {
    TWindowKind kind;
    const char *code, *subsystem, *node;
  } cases[] = {
      {TWindowKind::ConsoleScript, "SK", "{S}", "{N}"},
      {TWindowKind::Tree, "01", "", ""},
      {TWindowKind::Notepad, "", "", ""},
  };
  hostcb::CallbackServices().TreeCodeSubsystem = [] { return std::string("01"); };
  for (const Case& c : cases) {
    TZ5Form window(nullptr, c.kind);
    window.SubsystemCode = "SK";
    window.SubsystemId = "{S}";
    window.NodeId = "{N}";
    // Set anew on each pass, because the lambda refers to this pass's window, which is gone when
    // the pass ends.
    hostcb::CallbackServices().ActiveChild = [&]() -> QWidget* { return &window; };
    char buffer[dsfunc::kTextCapacity];
    auto read = [&](void (*get)(char*, int32_t*)) {
      // Starting at -1 makes an untouched length read as an empty text, as a zero length does. The
      // buffer is reused between calls, so just the first length bytes count.
      int32_t length = -1;
      OnScriptThread([&] {
        get(buffer, &length);
        return 0;
      });
      return length > 0 ? std::string(buffer, size_t(length)) : std::string();
    };
    SCOPED_TRACE(int(c.kind));
    EXPECT_EQ(read(GetCodeSubsystemActiveForm), c.code);
    EXPECT_EQ(read(GetIDSubsystemActiveForm), c.subsystem);
    EXPECT_EQ(read(GetIDStartNodeActiveForm), c.node);
  }
  hostcb::ResetCallbackServices();
}

}  // namespace
}  // namespace zorv
