// The application server on a demo installation whose enterprise holds operation kinds and their
// parameters, and scripts of scripts/serverscript.prg in the real VM calling the shell through the
// real bridge, which binds this program as its host module, as the desktop binds it.
#pragma once
#include <functional>
#include <string>

#include "demo/dbfwrite.h"
#include "demo/tests/scriptbridge.h"
#include "platform/ui/dialogs.h"
#include "platform/vm/zorvvm.h"
#include "servertest.h"
#include "shell/scriptforms/fProvEditor.h"

namespace zorv::testing {

class ServerScriptTest : public ServerTest {
protected:
  // oper_head: kinds of journal 5, of all journals (0) and of journal 7; one key holds every kind
  // of quote. oper_prm: the parameters of SALE in those journals, one without a code.
  static void SetUpTestSuite() {
    StartServer([](const base::testing::TempDir& d) {
      const std::string sale = "{5D1A6C2E-0000-4000-8000-0000000AA001}", odd = "{x\"y'z]}";
      ASSERT_TRUE(demo::writeDbf(d / "data/DEMO/oper_head.dbf",
                                 {{"REC_ID", 'C', 38}, {"PCODE", 'C', 10}, {"ENAME", 'C', 20}, {"RNAME", 'C', 40},
                                  {"JRN_ID", 'N', 5}},
                                 {{sale, "SALE", "Sale", W("Продажа товара"), "5"},
                                  {"{B}", "BUY", "Buy", W("Покупка"), "0"},
                                  {"{M}", "MOVE", "Move", W("Перемещение"), "7"},
                                  {odd, "ODD", "Odd", W("Кавычки"), "5"}}));
      ASSERT_TRUE(demo::writeDbf(d / "data/DEMO/oper_prm.dbf",
                                 {{"REC_ID", 'C', 38}, {"HEAD_ID", 'C', 38}, {"PCODE", 'C', 10}, {"PNAME", 'C', 40},
                                  {"JRN_ID", 'N', 5}},
                                 {{"{P1}", sale, "VAT", W("НДС"), "5"},
                                  {"{P2}", sale, "SUM", W("Сумма"), "0"},
                                  {"{P3}", sale, "", W("Без кода"), "0"},
                                  {"{P4}", sale, "QTY", W("Количество"), "7"},
                                  {"{P5}", "{B}", "SUM", W("Сумма покупки"), "0"},
                                  {"{P6}", odd, "Q", W("Есть"), "0"}}));
    });
  }
  static void TearDownTestSuite() { StopServer(); }

  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_NE(ScriptBridge(), nullptr) << dlerror();
    vmSetScriptPath(ZORV_FORMS_TESTS "/scripts");
    vm = dynvmCreate(0, 2);
    ASSERT_NE(vm, nullptr);
    ASSERT_EQ(RunBdllFunction(vm, "serverscript.prg Loaded"), 1) << vmLastError(vm);
  }
  void TearDown() override {
    ui::setModalHook(nullptr);
    if (vm) dynvmSessionDestroy(vm);
    ServerTest::TearDown();
  }

  // A function of the module with text arguments ("%i" for numbers); its text answer.
  std::string Call(const char* function, const char* format, intptr_t a0, intptr_t a1 = 0, intptr_t a2 = 0) {
    int32_t area = 0;
    auto answer = reinterpret_cast<const char*>(
        ExecuteMethod(vm, &area, nullptr, function, format, a0, a1, a2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    return area && answer ? answer : "failed: " + std::string(vmLastError(vm));
  }
  // The script's EditTemplate; `inside` works the editor the user sees and gives its modal result.
  std::string EditTemplate(int32_t editable, int32_t journal, const std::string& text,
                           const std::function<int(TfrmProvEditor&)>& inside) {
    ui::setModalHook([&](QDialog& d) -> std::optional<int> {
      auto* editor = dynamic_cast<TfrmProvEditor*>(&d);
      if (!editor) return std::nullopt;
      return inside(*editor);
    });
    return Call("EditTemplate", "%i%i%s", editable, journal, reinterpret_cast<intptr_t>(text.c_str()));
  }

  DynVMSession* vm = nullptr;
};

}  // namespace zorv::testing
