// The tool progress windows as the data server drives them, and the engine tools over a data link.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "shell/admin/enginetools.h"
#include "shell/admin/toolprogress.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/tests/shelltest.h"

namespace zorv {
namespace {

using Kind = DispArg::Kind;
// A text argument travels in the DispArg's text field and leaves the value empty; Number below
// fills the value and leaves the text empty.
DispArg Text(const std::string& s) { return {Kind::Text, s, {}}; }
DispArg Number(int64_t n) { return {Kind::Value, {}, dataserver::Variant(n)}; }

class ToolProgress : public testing::ShellTest {};

// Names are matched without regard to case and must come singly: "setvalue" gives id 1, while a
// second name beside a correct one makes the whole lookup fail.
TEST_F(ToolProgress, DispatchAnswersByTheAutomationRules) {
  TzalToolProgressDispatch d(ToolProgressKind::Reorg, true);
  int32_t id = 0;
  EXPECT_EQ(d.GetIDsOfNames({"setvalue"}, &id), disp::S_OK_);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(d.GetIDsOfNames({"SetValues"}, &id), disp::UNKNOWNNAME);
  EXPECT_EQ(d.GetIDsOfNames({"SetValue", "x"}, &id), disp::UNKNOWNNAME);
  uint32_t count = 9;
  EXPECT_EQ(d.GetTypeInfoCount(&count), disp::S_OK_);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(d.GetTypeInfo(), disp::E_NOTIMPL_);

  // Each row breaks one rule of Invoke, listed in the order Invoke checks them. The row with one
  // named argument still has two arguments, so the named-argument rule answers and not the count;
  // the row with flags 2 has the right id but lacks the method bit.
  struct Case {
    int32_t id;
    uint16_t flags;
    std::vector<DispArg> args;
    size_t named;
    int32_t answer;
  } cases[] = {
      {2, disp::kMethod, {Text("ACTION"), Text("x")}, 0, disp::MEMBERNOTFOUND},
      {1, 2, {Text("ACTION"), Text("x")}, 0, disp::MEMBERNOTFOUND},
      {1, disp::kMethod, {Text("ACTION"), Text("x")}, 1, disp::NONAMEDARGS},
      {1, disp::kMethod, {Text("ACTION"), Text("x"), Text("y")}, 0, disp::BADPARAMCOUNT},
      {1, disp::kMethod, {Text("ACTION"), {Kind::Missing, {}, {}}}, 0, disp::PARAMNOTOPTIONAL},
      {1, disp::kMethod, {Number(1), Text("x")}, 0, disp::TYPEMISMATCH},
      {1, disp::kMethod, {Text("ACTION"), {Kind::Uncopyable, {}, {}}}, 0, disp::TYPEMISMATCH},
  };
  // The cast holds because d was built with the Reorg kind, which makes exactly this form; another
  // kind would need another cast.
  auto* form = static_cast<TzalReorgProgressForm*>(d.Window());
  for (const Case& c : cases) {
    bool result = false;
    EXPECT_EQ(d.Invoke(c.id, c.flags, c.args, c.named, &result), c.answer);
  }
  EXPECT_TRUE(form->lAction->text().isEmpty()) << "refused calls change nothing";

  bool result = false;
  // The lower-case name reaches the bar because the window upper-cases names before comparing
  // them.
  EXPECT_EQ(d.Invoke(1, disp::kMethod, {Text("progress_all"), Number(50)}, 0, &result), disp::S_OK_);
  EXPECT_TRUE(result);
  EXPECT_EQ(form->pbAll->value(), 50);
  EXPECT_EQ(d.Invoke(1, disp::kMethod, {Text("ACTION"), Text(W("Перенос"))}, 0, &result), disp::S_OK_);
  EXPECT_EQ(FromQ(form->lAction->text()), W("Перенос"));
  // The reorganisation window has no COLOR entry: the name is passed over, and the answer is still
  // true, so an unknown name does not look like a stop.
  EXPECT_EQ(d.Invoke(1, disp::kMethod, {Text("COLOR"), Number(3)}, 0, &result), disp::S_OK_);
  EXPECT_TRUE(result);
}

TEST_F(ToolProgress, ClosingAsksWhenCancellingIsAllowedAndIsRefusedOtherwise) {
  TzalToolProgressDispatch locked(ToolProgressKind::Upgrade, false);
  std::vector<dataserver::Variant> show{dataserver::Variant("SHOW"), dataserver::Variant()};
  EXPECT_TRUE(locked.Invoke("SetValue", show).asBool());
  ASSERT_TRUE(locked.Window()->isVisible());
  // Closing and Escape both end in closeEvent, which ignores them without asking when cancelling
  // is not allowed, so the window stays and no message box is recorded.
  locked.Window()->close();
  QTest::keyClick(locked.Window(), Qt::Key_Escape);
  EXPECT_TRUE(locked.Window()->isVisible());
  EXPECT_TRUE(boxes.empty());
  std::vector<dataserver::Variant> step{dataserver::Variant("PROGRESS_ARM"), dataserver::Variant(int64_t(7))};
  EXPECT_TRUE(locked.Invoke("SetValue", step).asBool());
  EXPECT_EQ(locked.Window()->pbTask->value(), 7);

  TzalToolProgressDispatch stoppable(ToolProgressKind::Reorg, true);
  EXPECT_TRUE(stoppable.Invoke("SetValue", show).asBool());
  // The click closes the window through the question. The fixture's recorded box counts as OK
  // here, which the false answer to the next value confirms.
  QTest::mouseClick(stoppable.Window()->bCancel, Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, W("Прервать выполнение?"));
  // The value is still applied after the stop; only the answer changes, which is how the driving
  // side finds out.
  std::vector<dataserver::Variant> next{dataserver::Variant("RESET_ALL"), dataserver::Variant()};
  EXPECT_FALSE(stoppable.Invoke("SetValue", next).asBool()) << "the data server hears that the user stopped";
}

// A data link that records what the tools ask of it.
class FakeLink : public ZdaDataLink {
public:
  std::vector<std::string> calls;
  // The database in use before a tool runs. A tool that switches away must bring this name back,
  // and the tests read it to see whether it did.
  std::string current = "work.dbc";
  bool transaction = false;
  bool failCreate = false;
  // The second argument is left out of the record; the user and rights texts are kept, so the test
  // can see that they come from the environment. The outcome 7 is what ZdaOpenDatabase must hand
  // back.
  void OpenDatabase(const std::string& f, const std::string&, int32_t& outcome, const std::string& u,
                    const std::string& r) override {
    calls.push_back("open " + f + " " + u + " " + r);
    outcome = 7;
  }
  void CloseDatabase(const std::string& f) override { calls.push_back("close " + f); }
  // Returns the database that was current before the switch, which gives the caller the name it
  // needs to switch back.
  std::string SetCurrentDatabase(const std::string& f) override {
    calls.push_back("switch " + f);
    std::string before = current;
    current = f;
    return before;
  }
  bool InTransaction() override { return transaction; }
  // The call is recorded with the current database before any failure, so the log shows on which
  // database it ran even when it throws.
  int32_t CreatePro(dataserver::IDispatchObject*) override {
    calls.push_back("create on " + current);
    if (failCreate) throw std::runtime_error("not available");
    return 5;
  }
  void AddTable(const std::string& f) override { calls.push_back("add " + f); }
  void CopyTable(const std::string& a, const std::string& b, const std::string&) override {
    calls.push_back("copy " + a + " " + b);
  }
  int32_t ChangeFields(const std::string&, dataserver::IDispatchObject*) override { return 3; }
  void CallFunction(const std::string& a, const std::string&, dataserver::Variant& values, int32_t& number,
                    dataserver::IDispatchObject*) override {
    calls.push_back("call " + a + " " + std::to_string(values.items().size()));
    number = 11;
  }
  void Szv4(const TTHVar&) override { calls.push_back("szv4"); }
};

class EngineTools : public testing::ShellTest {
protected:
  // The tools take their link and system database from the global environment, so each test
  // installs its own; the base fixture is set up first.
  void SetUp() override {
    ShellTest::SetUp();
    ZdaEnv() = {&link, "pro.dbc", "{U}", "{R}", {}};
  }
  void TearDown() override {
    // The environment points at this fixture's link member and must be cleared before the fixture
    // is destroyed, or the global would keep a dangling pointer.
    ZdaEnv() = {};
    ShellTest::TearDown();
  }
  FakeLink link;
};

// Return values come from two places: 5 and 7 are the link's own answers, while closing, adding
// and copying have no result in the link and report 1, and ZdaSzv4 reports 0.
TEST_F(EngineTools, ToolsRunOnTheLinkAndTheSystemDatabaseComesBack) {
  EXPECT_EQ(ZdaCreatePro(), 5);
  EXPECT_EQ(ZdaOpenDatabase("a.dbc", "x"), 7);
  EXPECT_EQ(ZdaCloseDatabase("a.dbc"), 1);
  EXPECT_EQ(ZdaAddTable("t.dbf"), 1);
  EXPECT_EQ(ZdaCopyTable("s", "t", 0, ""), 1);
  EXPECT_EQ(ZdaSzv4(TTHVar{}), 0);
  // Only the creation is wrapped in a switch to pro.dbc and back to work.dbc; the other calls go
  // to the link without changing the database.
  EXPECT_EQ(link.calls, (std::vector<std::string>{"switch pro.dbc", "create on pro.dbc", "switch work.dbc",
                                                  "open a.dbc {U} {R}", "close a.dbc", "add t.dbf", "copy s t", "szv4"}));
  // A failure between still switches back.
  link.calls.clear();
  link.failCreate = true;
  EXPECT_THROW(ZdaCreatePro(), std::runtime_error);
  EXPECT_EQ(link.current, "work.dbc");

  // An open transaction makes ZdaAddTable throw. ADD_FAILURE after the call catches the case where
  // nothing is thrown, which the catch block alone would let pass.
  link.transaction = true;
  try {
    ZdaAddTable("t.dbf");
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              W("Попытка сменить базу данных во время транзакции. Будет выполнен откат текущей транзакции"));
  }
  ZdaEnv().link = nullptr;
  try {
    ZdaAddTable("t.dbf");
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), W("Подсистема ZDA не инициализирована"));
  }
}

TEST_F(EngineTools, ServicePackNumberAndFunctionCallFailures) {
  // The number stays text, so "07" keeps its zero; letter case does not matter, digits end at the
  // first other character ("sp7x" gives "7"), and a path without a pack gives "*".
  for (auto [text, number] : {std::pair{"c:\\upd\\SP\\SP07\\x", "07"}, {"sp\\sp7x", "7"}, {"no pack", "*"}})
    EXPECT_EQ(ServicePackNumber(text), number) << text;
  EXPECT_EQ(ZdaChangeFields("SP\\SP07", 0), 3);
  // An array text the codec cannot read: the error is shown and the answer is -1.
  EXPECT_EQ(ZdaCallFunction("f", "g", "not an array"), -1);
  ASSERT_EQ(boxes.size(), 1u);
}

}  // namespace
}  // namespace zorv
