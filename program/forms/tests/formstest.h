// What the program forms' tests share: a shell session with the row table and scripts/ loaded,
// a script window (its object from searchform.prg) holding a grid over a script data set of
// CODE C6, NAME C20, SUM N10.2, DAT D, FLAG L and KIND N3, and the program's hooks installed.
#pragma once
#include <QApplication>
#include <QDialog>
#include <functional>
#include <memory>

#include "formroot.h"
#include "platform/base/codepage.h"
#include "platform/ui/dialogs.h"
#include "program/forms/SearchReferHookup.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/Registration.h"
#include "shell/controls/SearchReferHooks.h"
#include "shell/controls/Styles.h"
#include "shell/controls/xbGrid.h"
// Two directories joined by a semicolon through literal concatenation, so both macros have to be
// string literals. A test can append further directories in the same way.
#define ZORV_SHELL_SCRIPTS ZORV_FORMS_TESTS "/scripts;" ZORV_CORE_TESTS "/scripts"
#include "scriptrows.h"
#include "scriptsession.h"

namespace zorv::testing {

// Widgets hold Unicode while the tests compare cp1251 strings, so widget texts pass through here
// first.
inline std::string Text(const QString& s) { return base::utf8ToCp1251(s.toStdString()); }

class ProgramFormsTest : public ScriptSessionTest {
protected:
  void SetUp() override {
    ScriptSessionTest::SetUp();
    InitColorScheme();
    RegisterClasses();
    Load("rowtable");
    Load("searchform");
    InstallSearchAndReferForms();
    root = std::make_unique<ScriptFormRoot>();
    root->setName("frmDocs");
    root->resize(500, 400);
    form = NewObject("SearchFormNew");
    // Gives the script window its script object, to which the tests send their form calls.
    root->HBForm = form;
    rowsObject = NewObject("SearchRowsNew");
    for (auto [name, type, len, dec] : std::initializer_list<std::tuple<const char*, const char*, int, int>>{
             {"CODE", "C", 6, 0}, {"NAME", "C", 20, 0}, {"SUM", "N", 10, 2}, {"DAT", "D", 8, 0}, {"FLAG", "L", 1, 0},
             {"KIND", "N", 3, 0}})
      xbsCall(rowsObject, "AddField", {XbsArg::Text(name), XbsArg::Text(type), XbsArg::Int(len), XbsArg::Int(dec)});
    // The codes ascend and only the last begins with 12, so prefix searches and a seek past the
    // end have a single right answer.
    for (auto [code, name, kind] : std::initializer_list<std::tuple<const char*, const char*, int>>{
             {"000005", "Petrov", 1}, {"000012", "Ivanov", 2}, {"000120", "Sidorov", 1}, {"123456", "Kozlov", 2}})
      xbsCall(rowsObject, "AddRowOf",
              {XbsArg::Text(code), XbsArg::Text(name), XbsArg::Double(1.5), XbsArg::Date(2460311), XbsArg::Bool(false),
               XbsArg::Int(kind)});
    // The data set has no owner here, unlike the source and the grid, which belong to the root
    // window.
    ds = std::make_unique<TZorvDataset>(nullptr);
    ds->setName("dsDocs");
    ds->xbsClassPointer = rowsObject;
    ds->xbsClassName = "TSearchRows";
    ds->Open();
    source = new TDataSource(root.get());
    source->setName("srcDocs");
    source->SetDataSet(ds.get());
    grid = new xbGrid(root.get());
    grid->setName("gridDocs");
    grid->setParent(root.get());
    grid->setGeometry(0, 0, 480, 380);
    grid->SetDataSource(source);
    grid->SearchMenuNameVar = "oSearch";
    menu = NewObject("StandardMenu");
    xbsCall(form, "SetMenu", {XbsArg::Int(menu)}, "%p");
    root->show();
    QApplication::processEvents();
    // Message boxes are collected and answered OK, so no test waits on a window. Each text ends
    // with a semicolon, which the expected strings must include.
    ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
      messages += p.text + ";";
      return ui::mrOk;
    });
    // Throws away what the setup itself logged, so that a test sees only its own calls.
    SearchLog();
  }
  void TearDown() override {
    // The hooks can refer to the fixture and to locals of the test body, so they go before
    // anything they might touch.
    ui::setModalHook(nullptr);
    ui::setMessageBoxHook(nullptr);
    ProgramSearchReferHooks() = {};
    // Destroying the root takes the grid and the source with it while the data set they use still
    // exists; the session goes after all of them.
    root.reset();
    ds.reset();
    ScriptSessionTest::TearDown();
  }
  std::string SearchLog() { return xbsCallText(0, "TakeSearchLog"); }
  std::string Code() { return ds->FieldByName("CODE").AsString(); }
  // Hands over the collected texts and empties the store, so each check covers only the messages
  // since the last one.
  std::string TakeMessages() { return std::exchange(messages, {}); }

  std::unique_ptr<ScriptFormRoot> root;
  std::unique_ptr<TZorvDataset> ds;
  TDataSource* source = nullptr;
  xbGrid* grid = nullptr;
  int32_t form = 0, rowsObject = 0, menu = 0;
  std::string messages;
};

}  // namespace zorv::testing
