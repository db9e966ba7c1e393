// Commands of the run-time form, showing, closing, filters, choice mode and the tools.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QPushButton>
#include <QTest>

#include "formtest.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "platform/ui/dialogs.h"
#include "scriptrows.h"
#include "shell/core/NewDataset.h"

namespace zorv::testing {
namespace {

class CommandTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    ScriptSessionTest::Load("rowtable");
  }
  void TearDown() override {
    ui::setModalHook(nullptr);
    FormTest::TearDown();
  }
  // Binds the form's data set tbDocs to a row table of NAME and SUMMA and opens it.
  TZorvDataset* OpenRows(TfrmUnit& f) {
    int32_t rows = NewRowTable({{"NAME", 'C', 10, 0, {}}, {"SUMMA", 'N', 10, 2, {}}}, {{std::string("a"), 1.5}, {std::string("b"), 2.0}});
    objects.push_back(rows);
    auto* ds = static_cast<TZorvDataset*>(f.findComponent("tbDocs"));
    ds->xbsClassPointer = rows;
    ds->Open();
    return ds;
  }
  // Shows the form modally; `inside` runs while it is up, then it closes with Cancel.
  void RunModal(TfrmUnit& f, const std::function<void()>& inside) {
    ui::setModalHook([&](QDialog& d) -> std::optional<int> {
      if (&d != &f) return std::nullopt;
      inside();
      return ui::mrCancel;
    });
    f.SetModalVisible(true, false);
    ui::setModalHook(nullptr);
  }
  std::vector<std::string> Methods() const {
    std::vector<std::string> out;
    for (const VmCall& c : VmCalls()) out.push_back(c.method);
    return out;
  }
};

TEST_F(CommandTest, AModalShowLetsTheFormsOwnReferenceEditsWork) {
  auto f = Open(FixturePath("doc.dfm"));
  // A reference shows its list form modally while its call is still running.
  xbLabelEditRefer::ReferenceRunning() = true;
  bool runningInside = true;
  RunModal(*f, [&] { runningInside = xbLabelEditRefer::ReferenceRunning(); });
  EXPECT_FALSE(runningInside);
}

TEST_F(CommandTest, SaveKeyPostsAnEditedRowFirstThenAsksTheScript) {
  auto f = Open(FixturePath("doc.dfm"));
  TZorvDataset* ds = OpenRows(*f);
  auto* grid = static_cast<xbGrid*>(f->findComponent("Grid1"));
  RunModal(*f, [&] {
    EXPECT_TRUE(f->UseInterfaces);
    f->SetActiveControl(grid);
    ds->Edit();
    ds->FieldByName("NAME").SetAsString("z");
    QTest::keyClick(grid, Qt::Key_F10);
    EXPECT_EQ(ds->State(), data::DataSetState::Browse);
    EXPECT_EQ(TakeLog(), "CheckRights 31;");
    QTest::keyClick(grid, Qt::Key_F10);
    EXPECT_EQ(TakeLog(), "CheckRights 31;ActionSave .F.;");
  });
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "z");
}

TEST_F(CommandTest, PrintOfAFormInEditModeSavesFirst) {
  auto f = Open(FixturePath("doc.dfm"));
  static_cast<TBObject*>(f->findComponent("bo"))->xbsClassPointer = script;
  Set("editmode", XbsArg::Int(1));
  Set("guid", XbsArg::Text(" {C0FFEE00-0000-0000-0000-000000000001} "));
  RunModal(*f, [&] {
    f->SetActiveControl(f->findComponent("edName"));
    QTest::keyClick(f->findComponent("edName")->widget(), Qt::Key_F9);
  });
  EXPECT_EQ(TakeLog(),
            "CheckRights 39;Form_InnerEvent 39;bIgnoreClose .T.;CheckRights 31;ActionSave .T.;bIgnoreClose .F.;"
            "DocChanged;Edit;RefreshForReport;");
  EXPECT_EQ(host.reports, std::vector<std::string>{"PrintDefault {C0FFEE00-0000-0000-0000-000000000001} "
                                                   "{00000000-0000-0000-0000-000000000000} 0"});
  EXPECT_FALSE(f->IgnoreClose);
  EXPECT_FALSE(PrintSaveActive);
}

// The save before a print calls no flag the document's object does not keep: it is saved and
// asked as any other.
TEST_F(CommandTest, PrintSaveCallsNoFlagTheScriptDoesNotKeep) {
  int32_t doc = NewObject("PlainDocNew");
  auto f = Open(FixturePath("doc.dfm"), doc);
  static_cast<TBObject*>(f->findComponent("bo"))->xbsClassPointer = doc;
  f->SetModalVisible(false, true);
  ClearCalls();
  f->DoCommand(39, {});
  EXPECT_TRUE(CallsOf("bIgnoreClose").empty());
  EXPECT_EQ(TakeLog(doc), "Form_InnerEvent 39;Form_InnerEvent 31;");
  EXPECT_FALSE(f->IgnoreClose);
}

TEST_F(CommandTest, ChangedDocumentIsNotPrinted) {
  auto f = Open(FixturePath("doc.dfm"));
  static_cast<TBObject*>(f->findComponent("bo"))->xbsClassPointer = script;
  Set("editmode", XbsArg::Int(1));
  Set("changed", XbsArg::Bool(true));
  Set("guid", XbsArg::Text("{C0FFEE00-0000-0000-0000-000000000001}"));
  f->SetModalVisible(false, true);
  f->DoCommand(39, {});
  EXPECT_EQ(TakeLog(),
            "CheckRights 39;Form_InnerEvent 39;bIgnoreClose .T.;CheckRights 31;ActionSave .T.;bIgnoreClose .F.;"
            "DocChanged;");
  EXPECT_TRUE(host.reports.empty());
}

TEST_F(CommandTest, ScriptHotKeyIsOnlyOffered) {
  auto f = Open(FixturePath("doc.dfm"));
  f->SetModalVisible(false, true);
  for (int i = 0; i < 13; ++i) f->AddHotKey("Ctrl+" + std::string(1, char('A' + i)));  // 1000 ... 1012
  ClearCalls();
  QTest::keyClick(f->findComponent("edName")->widget(), Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(Methods(), (std::vector<std::string>{"CheckRights", "Form_InnerEvent"}));
  EXPECT_EQ(VmCalls()[0].format, "%p%i");
  EXPECT_EQ(VmCalls()[1].format, "%p%pi");
  EXPECT_EQ(TakeLog(), "CheckRights 1012;Form_InnerEvent 1012;");
}

TEST_F(CommandTest, RefusedOrUnshownCommandsStop) {
  auto f = Open(FixturePath("doc.dfm"));
  f->DoCommand(1012, {});  // not shown yet
  EXPECT_EQ(TakeLog(), "CheckRights 1012;");
  f->SetModalVisible(false, true);
  Set("rights", XbsArg::Int(0));
  f->DoCommand(1012, {});
  EXPECT_EQ(TakeLog(), "CheckRights 1012;");
  f->EventsOff = true;  // nothing called: no answer is a refusal
  f->DoCommand(1012, {});
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(CommandTest, DeleteCommandAsksFirst) {
  auto f = Open(FixturePath("doc.dfm"));
  f->SetModalVisible(false, true);
  answerBox = [](const ui::MessageBoxParams&) { return ui::mrNo; };
  f->DoCommand(5, {});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, W("Удалить запись ?"));
  EXPECT_EQ(boxes[0].caption, W("ВОПРОС"));
  EXPECT_EQ(boxes[0].icon, ui::MessageIcon::Question);
  EXPECT_EQ(TakeLog(), "CheckRights 5;");
  answerBox = [](const ui::MessageBoxParams&) { return ui::mrYes; };
  f->DoCommand(5, {});
  EXPECT_EQ(TakeLog(), "CheckRights 5;Form_InnerEvent 5;");
}

TEST_F(CommandTest, NeverShownFormRefusesToClose) {
  QPointer<TfrmUnit> f = Open(FixturePath("doc.dfm")).release();
  f->Close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(f);
  EXPECT_EQ(TakeLog(), "");
  // Once shown, the close asks the script, which allows it.
  f->SetModalVisible(false, true);
  Set("use", XbsArg::Int(-1));
  f->SetModalVisible(false, true);
  EXPECT_FALSE(f->UseInterfaces);
  f->Close();
  EXPECT_EQ(TakeLog(), "Close 1;");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(f);  // the script did not allow it
  // A script that allows the close from inside its Close method (DCloseForm) closes it once.
  DuringCall() = [&](const VmCall& c) {
    if (c.method == "Close") f->AllowClose();
  };
  f->Close();
  EXPECT_EQ(TakeLog(), "Close 1;");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(f);
}

// While a modal window is up (one the script's click opened, the shell's question of a delete
// command), the form is closed (DCloseForm from that window's own handler): the window's loop must
// not free the form under the event or command still running.
TEST_F(CommandTest, AFormClosedWhileAModalWindowIsUpGoesAfterTheEventOrCommand) {
  for (const bool byCommand : {false, true}) {
    SCOPED_TRACE(byCommand ? "delete command" : "click");
    QPointer<TfrmUnit> f = Open(FixturePath("doc.dfm")).release();
    f->SetModalVisible(false, true);
    bool aliveAfterBox = false;
    auto closeInsideABox = [&] {
      QEventLoop box;
      QTimer::singleShot(0, &box, [&] {
        f->AllowClose();
        QMetaObject::invokeMethod(&box, &QEventLoop::quit, Qt::QueuedConnection);
      });
      box.exec();
      aliveAfterBox = bool(f);
    };
    if (byCommand) {
      answerBox = [&](const ui::MessageBoxParams&) {
        closeInsideABox();
        return ui::mrNo;
      };
      f->DoCommand(5, {});
      EXPECT_EQ(TakeLog(), "CheckRights 5;");
    } else {
      DuringCall() = [&](const VmCall& c) {
        if (c.method == "btnSave_Click") closeInsideABox();
      };
      static_cast<xbButton*>(f->findComponent("btnSave"))->click();
      DuringCall() = nullptr;
      EXPECT_EQ(TakeLog(), "btnSave_Click O;");
    }
    EXPECT_TRUE(aliveAfterBox);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f);
  }
}

TEST_F(CommandTest, OkButtonSavesThroughTheCloseQuery) {
  QPointer<TfrmUnit> f = Open("object frmOk: TForm\n  object BTNOK: xbButton\n    ModalResult = 1\n  end\nend\n").release();
  f->SetModalVisible(false, true);
  TakeLog();
  static_cast<xbButton*>(f->findComponent("BTNOK"))->click();
  // The click, then Esc's close: the script is asked to save, and keeps the form open.
  EXPECT_EQ(TakeLog(), "btnOK_Click;ActionSave NIL;");
  EXPECT_EQ(f->CloseReason, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(f);
  delete f.data();
}

TEST_F(CommandTest, ContextSearchNamesGridDataSetAndColumn) {
  auto f = Open(
      "object frmList: TForm\n"
      "  object gridDocs: xbGrid\n    DataSource = srcDocs\n    Columns = <\n      item\n        FieldName = 'NAME'\n"
      "      end\n      item\n        FieldName = 'SUMMA'\n      end>\n  end\n"
      "  object srcDocs: TDataSource\n    DataSet = dsDocs\n  end\n"
      "  object dsDocs: TZorvDataset\n  end\nend\n");
  auto* grid = static_cast<xbGrid*>(f->findComponent("gridDocs"));
  grid->SelectedIndex = 1;
  RunModal(*f, [&] {
    f->SetActiveControl(grid);
    ClearCalls();
    QTest::keyClick(grid, Qt::Key_F7, Qt::AltModifier);
  });
  auto calls = CallsOf("StartFrmContextFilter");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].format, "%p%s%s%s%s");
  EXPECT_EQ(calls[0].texts, (std::vector<std::string>{"", "gridDocs", "dsDocs", "SUMMA", "1"}));
  // Outside a grid the filter commands do nothing.
  f->SetActiveControl(nullptr);
  ClearCalls();
  f->DoCommand(17, {});
  EXPECT_TRUE(CallsOf("StartFrmContextFilter").empty());
}

TEST_F(CommandTest, ChoiceButtonsWithoutOtherButtons) {
  xbReferCaller caller;
  ReferMode = true;
  PendingReferCaller = &caller;
  auto f = Open("object frmPick: TForm\n  Width = 300\n  Height = 200\nend\n");
  ReferMode = false;
  PendingReferCaller = nullptr;
  auto* select = f->findChild<QPushButton*>("ReferSelect");
  auto* cancel = f->findChild<QPushButton*>("ReferCancel");
  ASSERT_TRUE(select && cancel);
  EXPECT_EQ(select->text(), QString::fromUtf8("Выбрать"));
  EXPECT_EQ(cancel->text(), QString::fromUtf8("Отменить"));
  EXPECT_EQ(select->geometry(), QRect(8, 200 - 56, 75, 24));
  EXPECT_EQ(cancel->geometry(), QRect(8 + 75 + 8, 200 - 56, 75, 24));
  EXPECT_EQ(f->ReferCaller, &caller);
  // They keep to the bottom edge when the form is resized.
  f->show();
  for (int height : {260, 230}) {
    f->resize(300, height);
    QApplication::processEvents();
    EXPECT_EQ(select->geometry(), QRect(8, height - 56, 75, 24)) << height;
    EXPECT_EQ(cancel->geometry(), QRect(8 + 75 + 8, height - 56, 75, 24)) << height;
  }
}

// A choice form shown beside its caller's form: the caller's form closed first, "Выбрать" only
// closes the choice form (nobody is left to hear it).
TEST_F(CommandTest, AChoiceFormOutlivingItsCallersFormOnlyCloses) {
  QPointer<TfrmUnit> owner =
      Open("object frmDoc: TForm\n  object rcGoods: xbReferCaller\n    OnSelect = xbSelect\n  end\nend\n").release();
  auto* caller = static_cast<xbReferCaller*>(owner->findComponent("rcGoods"));
  ASSERT_TRUE(caller && caller->OnSelect.assigned());
  ReferMode = true;
  PendingReferCaller = caller;
  QPointer<TfrmUnit> pick = Open("object frmPick: TForm\n  Width = 300\n  Height = 200\nend\n").release();
  ReferMode = false;
  PendingReferCaller = nullptr;
  ASSERT_EQ(pick->ReferCaller, caller);
  delete owner.data();
  EXPECT_EQ(pick->ReferCaller, nullptr);
  Set("use", XbsArg::Int(-1));
  pick->SetModalVisible(false, true);
  DuringCall() = [&](const VmCall& c) {
    if (c.method == "Close") pick->AllowClose();
  };
  ClearCalls();
  pick->findChild<QPushButton*>("ReferSelect")->click();
  EXPECT_TRUE(CallsOf("rcGoods_Select").empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(pick);
}

TEST_F(CommandTest, CurrencyRateGoesIntoANumericEdit) {
  auto f = Open(FixturePath("doc.dfm"));
  OpenRows(*f);
  auto* edit = static_cast<xbEdit*>(f->findComponent("edName"));
  f->SetActiveControl(edit);
  xbsCall(0, "SetRunFormAnswer", {XbsArg::Int(2856150)});
  edit->setText("1");
  QTest::keyClick(edit, Qt::Key_V, Qt::AltModifier);
  EXPECT_EQ(edit->text(), "28.5615");
  EXPECT_EQ(xbsCallText(0, "TakeRunFormLog"), "RunForm(sys\\frmVCurs_bsys,.T.);");
  edit->SetDataField("NAME");
  edit->setText("1");
  QTest::keyClick(edit, Qt::Key_V, Qt::AltModifier);
  EXPECT_EQ(edit->text(), "1");
  EXPECT_EQ(xbsCallText(0, "TakeRunFormLog"), "RunForm(sys\\frmVCurs_bsys,.F.);");
}

TEST_F(CommandTest, ScriptPlacementIsCentred) {
  QWidget main;
  host.main = &main;
  auto f = Open(FixturePath("doc.dfm"));
  ui::setPropertyText(*f, "Left", "0");
  EXPECT_EQ(f->x(), (800 - f->width()) / 2);
  EXPECT_EQ(f->y(), (600 - f->height()) / 2);
}

// A modal form of a scaled session is centred at its scaled size, as every placement of the form.
TEST_F(CommandTest, AScaledModalFormIsCentredAtItsNewSize) {
  QWidget main;
  host.main = &main;
  auto f = Open(FixturePath("doc.dfm"));
  const QSize designed = f->size();
  const int32_t scale = ActiveConfig.Scale;
  ActiveConfig.Scale = 14;
  QRect inside;
  RunModal(*f, [&] { inside = f->geometry(); });
  ActiveConfig.Scale = scale;
  EXPECT_EQ(inside.size(), designed * 1.4);
  EXPECT_EQ(inside.topLeft(), QPoint((800 - inside.width()) / 2, (600 - inside.height()) / 2));
}

TEST_F(CommandTest, PageMovesWrapAround) {
  auto f = Open(FixturePath("doc.dfm"));
  auto* pages = static_cast<xbPageControl*>(f->findComponent("Pages"));
  f->SetActiveControl(f->findComponent("edName"));
  QTest::keyClick(f->findComponent("edName")->widget(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(pages->currentIndex(), 1);
  QTest::keyClick(f->findComponent("edName")->widget(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(pages->currentIndex(), 0);
  QTest::keyClick(f->findComponent("edName")->widget(), Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(pages->currentIndex(), 1);
}

// Rows another user removes while the list is open: stepping onto one with the keys shows no box;
// the grid reads its rows anew and stands on the record now in that place (the next one shown,
// the last one when none follows).
TEST_F(CommandTest, AGridSteppingOntoARowAnotherUserRemovedStandsOnTheNextOne) {
  struct Case {
    const char* name;
    std::vector<int> removed;  // record numbers the other user removes
    int downs;                 // Down presses from the first row
    std::vector<std::string> rows;  // the grid's rows afterwards
    std::string current;  // the record the data set and the grid stand on
  } cases[] = {
      {"one in the middle", {3}, 2, {"a", "b", "d", "e"}, "d"},
      {"two together", {2, 3}, 1, {"a", "d", "e"}, "d"},
      {"the last one", {5}, 4, {"a", "b", "c", "d"}, "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = Open(FixturePath("doc.dfm"));
    int32_t rows = NewRowTable({{"NAME", 'C', 10, 0, {}}, {"SUMMA", 'N', 10, 2, {}}},
                               {{std::string("a"), 1.0}, {std::string("b"), 2.0}, {std::string("c"), 3.0},
                                {std::string("d"), 4.0}, {std::string("e"), 5.0}});
    objects.push_back(rows);
    auto* ds = static_cast<TZorvDataset*>(f->findComponent("tbDocs"));
    ds->xbsClassPointer = rows;
    ds->Open();
    auto* grid = static_cast<xbGrid*>(f->findComponent("Grid1"));
    f->SetModalVisible(false, true);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    f->SetActiveControl(grid);
    QApplication::processEvents();
    ASSERT_EQ(grid->Model()->rowCount(), 5);
    // What reading the form logged (once a program) is not the grid's.
    const std::string logged = ErrorLog();
    for (int recNo : c.removed) {
      xbsCall(rows, "Goto", {XbsArg::Int(recNo)});
      ASSERT_EQ(xbsCall(rows, "Delete"), 1);
    }
    xbsCall(rows, "GoTop");
    for (int i = 0; i < c.downs; ++i) QTest::keyClick(grid, Qt::Key_Down);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_EQ(ErrorLog(), logged);
    std::vector<std::string> shown;
    for (int r = 0; r < grid->Model()->rowCount(); ++r)
      shown.push_back(grid->Model()->data(grid->Model()->index(r, 0)).toString().toStdString());
    EXPECT_EQ(shown, c.rows);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), c.current);
    ASSERT_TRUE(grid->currentIndex().isValid());
    EXPECT_EQ(grid->Model()->data(grid->Model()->index(grid->currentIndex().row(), 0)).toString().toStdString(),
              c.current);
    // The keys go on from there.
    QTest::keyClick(grid, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ErrorLog(), logged);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), c.rows[size_t(grid->currentIndex().row())]);
    f.reset();
  }
}

}  // namespace
}  // namespace zorv::testing
