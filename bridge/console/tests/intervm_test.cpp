// The shell's session kept by the bridge, and the calls between a script thread's session and it:
// CALLGRAYFUNC through the shell's UI thread, RUNGRAYFROMBLUE waiting for the form's window and
// the form's answer through RETURNRESULTTOBLUE.
#include <condition_variable>
#include <functional>
#include <future>
#include <thread>

#include "bridge/console/ShellEntries.h"
#include "bridgetest.h"

namespace bridgetest {
namespace {

// The shell's UI thread as far as these calls need it: requests of other threads run here, one at
// a time, while the calling thread waits.
class UiThread {
 public:
  void Send(std::function<void()> work) {
    std::promise<void> done;
    auto finished = done.get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back([&] {
        work();
        done.set_value();
      });
    }
    ready_.notify_all();
    finished.wait();
  }
  // Serves requests until `until` is ready.
  template <class F>
  void ServeUntil(std::future<F>& until) {
    while (until.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, std::chrono::milliseconds(10), [&] { return !queue_.empty(); });
        if (queue_.empty()) continue;
        job = std::move(queue_.front());
        queue_.erase(queue_.begin());
      }
      job();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::function<void()>> queue_;
};

class BetweenSessions : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    DynVMSession** cell = nullptr;
    auto init = Library::Get().Fn<decltype(&::InitGraphicMode)>("InitGraphicMode");
    DynVMSession** answer = init(&cell, &gray, 0);
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(answer, cell);
    EXPECT_EQ(*cell, gray);
    DynVMSession* again = nullptr;
    EXPECT_EQ(init(&cell, &again, 0), answer);
    EXPECT_EQ(again, gray) << "one gray session per process";
  }
  void TearDown() override {
    auto close = Library::Get().Fn<decltype(&::CloseApplication)>("CloseApplication");
    EXPECT_EQ(close(), 1);
    EXPECT_EQ(close(), 1) << "a second close does nothing";
    BridgeTest::TearDown();
  }
  // Starts a blue script that opens a gray form in mode 1 (whose window the fake shell makes live)
  // and waits in it; answers the blue session's number once the form was asked for.
  std::string StartWaitingBlue(DynVMSession* blue, uint32_t window, const std::string& call,
                               std::future<std::string>* result) {
    auto started = std::make_shared<std::promise<std::string>>();
    auto id = started->get_future();
    fakeshell::Configure().runGray = [this, window, started](int32_t, const char*, const char* params, int32_t) {
      console.windows.insert(window);
      started->set_value(params ? params : "");
      return window;
    };
    *result = std::async(std::launch::async, [this, blue, call] { return Run(blue, call); });
    return id.get();
  }

  // Runs a call in a blue session on its own thread while this thread serves as the UI thread.
  std::string RunBlue(DynVMSession* blue, const std::string& call) {
    auto result = std::async(std::launch::async, [&] { return Run(blue, call); });
    ui.ServeUntil(result);
    return result.get();
  }

  DynVMSession* gray = nullptr;
  UiThread ui;
};

TEST_F(BetweenSessions, CallGrayFuncRunsTheFunctionInTheGraySessionAndWritesBack) {
  auto doGray = Library::Get().Fn<decltype(&::DoGrayFunc)>("DoGrayFunc");
  fakeshell::Configure().callGray = [&](DynVMSession* caller) {
    ui.Send([&] { doGray(gray, caller); });
    return 0;
  };
  DynVMSession* blue = NewSession();
  EXPECT_EQ(RunBlue(blue, "Both(CALLGRAYFUNC(\"foo bar\", 21, @nB), nB)"), "C:C:foo 21 N:42");
  EXPECT_EQ(fakeshell::TakeCalls(), std::vector<std::string>{"DCallGrayFunc(vm)"});

  // arrays cross as copies: the caller's own array changes only through a reference
  EXPECT_EQ(RunBlue(blue, "(xA := {1, 2}, Both(CALLGRAYFUNC(\"Sum\", xA), Len(xA)))"), "C:N:3 N:2");
  EXPECT_EQ(RunBlue(blue, "(xA := {1, 2}, Both(CALLGRAYFUNC(\"Sum\", @xA), Len(xA)))"), "C:N:3 N:3");

  // an unknown function is an error of the gray session, and of the calling script, which the gray
  // session's error would otherwise pass by unseen; so is an error inside the gray function
  EXPECT_EQ(RunBlue(blue, "CALLGRAYFUNC(\"nosuch 1\")"), "E:1004 SYS");
  EXPECT_EQ(vmLastErrorCode(gray), 1004);
  EXPECT_NE(Utf8(vmLastError(gray)).find("DoGrayFunc. Не найдена функция NOSUCH"), std::string::npos)
      << Utf8(vmLastError(gray));
  EXPECT_EQ(RunBlue(blue, "Described('CALLGRAYFUNC(\"nosuch 1\")')"), "C:DoGrayFunc. Не найдена функция NOSUCH");
  EXPECT_EQ(RunBlue(blue, "CALLGRAYFUNC(\"fails\", 1)"), "E:1084 SYS");
  std::string said = RunBlue(blue, "Described('CALLGRAYFUNC(\"fails\", 1)')");
  EXPECT_TRUE(said.starts_with("C:DoGrayFunc FAILS: BASE/1084")) << said;
  dynvmSessionDestroy(blue);
}

TEST_F(BetweenSessions, RunGrayFromBlueWaitsForTheWindowAndTakesTheFormsAnswer) {
  DynVMSession* blue = NewSession();
  std::future<std::string> result;
  std::string id = StartWaitingBlue(
      blue, 77, "RUNGRAYFROMBLUE(1, \"Main\\\\frmPick\", LTrim(Str(GETVIRTUALMASHINE())), 3)", &result);
  EXPECT_EQ(Run(gray, "RETURNRESULTTOBLUE(" + id + ", \"готово\")"), "L:.T.");
  console.Close(77);
  EXPECT_EQ(result.get(), "C:готово");
  EXPECT_EQ(fakeshell::TakeCalls(),
            std::vector<std::string>{"DRunGrayFromBlue(1, \"Main\\\\frmPick\", \"" + id + "\", 3)"});

  // the blue session waits no more: nothing can be handed to it
  EXPECT_EQ(Run(gray, "RETURNRESULTTOBLUE(" + id + ", 1)"), "E:9997 CTRL");
  EXPECT_EQ(Run(gray, "RETURNRESULTTOBLUE(0, 1)"), "E:9997 CTRL");
  dynvmSessionDestroy(blue);
  EXPECT_EQ(Run(gray, "RETURNRESULTTOBLUE(" + id + ", 1)"), "E:9997 CTRL");
}

TEST_F(BetweenSessions, RunGrayFromBlueModes) {
  fakeshell::Configure().answers["DRunGrayFromBlue"] = 77;
  EXPECT_EQ(Run("RUNGRAYFROMBLUE(2, \"m\")"), "N:0") << "mode 2 answers at once";
  EXPECT_EQ(Run("RUNGRAYFROMBLUE(0, \"m\")"), "U") << "mode 0: the shell showed the form modally";
  EXPECT_EQ(Run("RUNGRAYFROMBLUE(1, \"m\")"), "U") << "window 77 is gone already";
  fakeshell::Configure().answers["DRunGrayFromBlue"] = 0;
  EXPECT_EQ(Run("RUNGRAYFROMBLUE(1, \"m\")"), "N:0") << "no window was opened";
  EXPECT_EQ(fakeshell::TakeCalls().size(), 4u);

  // a result without a value makes the waiting session's answer NIL
  DynVMSession* blue = NewSession();
  std::future<std::string> result;
  std::string id = StartWaitingBlue(blue, 78, "RUNGRAYFROMBLUE(1, \"m\", LTrim(Str(GETVIRTUALMASHINE())))", &result);
  EXPECT_EQ(Run(gray, "RETURNRESULTTOBLUE(" + id + ")"), "L:.F.");
  console.Close(78);
  EXPECT_EQ(result.get(), "U");
  dynvmSessionDestroy(blue);
}

// Values handed from one session to another belong to the receiving session alone: the sending
// session's thread goes on making and freeing its own values meanwhile.
TEST_F(BetweenSessions, ValuesHandedAcrossAreTheReceiversOwn) {
  DynVMSession* blue = NewSession();
  std::future<std::string> result;
  std::string id = StartWaitingBlue(
      blue, 79, "RUNGRAYFROMBLUE(1, \"m\", LTrim(Str(GETVIRTUALMASHINE())))", &result);
  EXPECT_EQ(Run(gray, "RETURNRESULTTOBLUE(" + id + ", {1, {2, \"два\"}})"), "L:.T.");
  console.Close(79);
  EXPECT_EQ(Run(gray, "Len(AEval(Array(3000), {|x, i| x := {i, {i}}}))"), "N:3000");
  EXPECT_EQ(result.get(), "A");

  // a function of the gray session called while the gray session waits inside a call of its own
  // (a modal form): its answer and the variables it wrote go back as the caller's
  auto doGray = Library::Get().Fn<decltype(&::DoGrayFunc)>("DoGrayFunc");
  std::future<std::string> blueCall;
  fakeshell::Configure().callGray = [&](DynVMSession* caller) {
    if (caller == gray) {
      blueCall = std::async(std::launch::async,
                            [&] { return Run(blue, "(xA := {}, Both(CALLGRAYFUNC(\"Sum\", @xA), Len(xA)))"); });
      ui.ServeUntil(blueCall);
      doGray(gray, gray);
      return 0;
    }
    ui.Send([&] { doGray(gray, caller); });
    return 0;
  };
  EXPECT_EQ(Run(gray, "CALLGRAYFUNC(\"Sum\", {})"), "N:0");
  EXPECT_EQ(Run(gray, "Len(AEval(Array(3000), {|x, i| x := {i, {i}}}))"), "N:3000");
  EXPECT_EQ(blueCall.get(), "C:N:0 N:1");
  dynvmSessionDestroy(blue);
}

TEST_F(BetweenSessions, SessionNumbersAreIdsNotAddresses) {
  DynVMSession* other = NewSession();
  std::string mine = Run("GETVIRTUALMASHINE()");
  EXPECT_EQ(Run("GETVIRTUALMASHINE()"), mine);
  EXPECT_NE(Run(other, "GETVIRTUALMASHINE()"), mine);
  EXPECT_LT(std::stoull(mine.substr(2)), 1u << 20) << "a small number, never an address";
  dynvmSessionDestroy(other);
}

TEST_F(BetweenSessions, CloseMashineStopsTheGraySession) {
  EXPECT_EQ(Library::Get().Fn<int32_t (*)()>("CloseMashine")(), 1);
  EXPECT_NE(gray->stopFlag, 0);
  EXPECT_NE(gray->quitFlag, 0);
  EXPECT_EQ(Library::Get().Fn<decltype(&::DestroyGrayVM)>("DestroyGrayVM")(), 1);
  DynVMSession** cell = nullptr;
  DynVMSession* fresh = nullptr;
  Library::Get().Fn<decltype(&::InitGraphicMode)>("InitGraphicMode")(&cell, &fresh, 0);
  EXPECT_NE(fresh, nullptr);
  EXPECT_EQ(*cell, fresh) << "after DestroyGrayVM the next start makes a session of its own";
  dynvmSessionDestroy(gray);
  gray = fresh;
}

}  // namespace
}  // namespace bridgetest
