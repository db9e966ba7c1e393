// The posting-template editor: its queries, the codes and operators it inserts, and the text it
// hands back through the export; and a script's template edited over the real server's tables.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/ui/dialogs.h"
#include "serverscript.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/fProvEditor.h"

namespace zorv::testing {
namespace {

class FakeData : public TProvEditorData {
public:
  std::vector<std::pair<std::string, std::string>> queries;
  std::vector<TProvRow> Select(const std::string& table, const std::string& condition) override {
    queries.emplace_back(table, condition);
    if (table == "oper_head")
      return {{{"REC_ID", "{A}"}, {"PCODE", "SALE  "}, {"ENAME", " Sale"}, {"RNAME", W("Продажа ")}},
              {{"REC_ID", "x' or 1=1"}, {"PCODE", "BUY"}, {"ENAME", "Buy"}, {"RNAME", W("Покупка у поставщика по договору")}}};
    if (table == "oper_prm") return {{{"REC_ID", "{P1}"}, {"PCODE", "SUM "}, {"PNAME", W("Сумма")}}, {{"REC_ID", "{P2}"}}};
    return {};
  }
};

class ProvEditorTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetProvEditorData(&data);
  }
  void TearDown() override {
    ui::setModalHook(nullptr);
    SetProvEditorData(nullptr);
    ShellTest::TearDown();
  }
  // Runs the export over `text`; `inside` works the editor and gives the modal result.
  int32_t Run(int32_t editable, std::string& text, const std::function<int(TfrmProvEditor&)>& inside) {
    ui::setModalHook([&](QDialog& d) -> std::optional<int> {
      auto* editor = dynamic_cast<TfrmProvEditor*>(&d);
      if (!editor) return std::nullopt;
      return inside(*editor);
    });
    std::vector<char> buffer(32768, '\0');
    std::copy(text.begin(), text.end(), buffer.begin());
    int32_t answer = dshowprovodkaeditorSized(editable, 5, buffer.data(), uint32_t(buffer.size()));
    text = buffer.data();
    return answer;
  }
  static std::string Text(TfrmProvEditor& e) { return e.ProvodkaText->toPlainText().toStdString(); }

  FakeData data;
};

TEST_F(ProvEditorTest, QueriesTreeAndInsertedCodes) {
  std::string text = "A\r\nB";
  int32_t answer = Run(1, text, [&](TfrmProvEditor& e) -> int {
    EXPECT_EQ(e.windowTitle(), QString::fromUtf8("Редактор типовых проводок"));
    EXPECT_EQ(data.queries.size(), 1u);
    EXPECT_EQ(data.queries[0], (std::pair<std::string, std::string>{"oper_head", "where jrn_id == 5 or jrn_id == 0 order by Ename"}));
    EXPECT_EQ(e.tvClasses->topLevelItemCount(), 2);
    QTreeWidgetItem* sale = e.tvClasses->topLevelItem(0);
    EXPECT_EQ(sale->text(0), QString::fromUtf8("Sale (Продажа)"));
    sale->setExpanded(true);
    sale->setExpanded(false);
    sale->setExpanded(true);  // a kind expanded once keeps its children
    EXPECT_EQ(data.queries.size(), 2u);
    EXPECT_EQ(data.queries[1].first, "oper_prm");
    EXPECT_EQ(data.queries[1].second, "where head_id == \"{A}\" and (jrn_id == 5 or jrn_id == 0) order by PCode");
    EXPECT_EQ(sale->childCount(), 2);
    if (sale->childCount() != 2) return ui::mrCancel;
    EXPECT_EQ(sale->child(0)->text(0), QString::fromUtf8("SUM (Сумма)"));
    // A key that holds quotes stays inside its literal.
    e.tvClasses->topLevelItem(1)->setExpanded(true);
    EXPECT_EQ(data.queries[2].second, "where head_id == \"x' or 1=1\" and (jrn_id == 5 or jrn_id == 0) order by PCode");

    e.ProvodkaText->moveCursor(QTextCursor::End);
    e.tvClasses->setCurrentItem(sale);
    e.tvClassesDblClick();  // an operation kind inserts nothing
    e.tvClasses->setCurrentItem(sale->child(0));
    e.tvClassesDblClick();
    e.tvClasses->setCurrentItem(sale->child(1));
    e.tvClassesDblClick();  // a parameter without a code: the kind's code alone
    e.OperatorButtons[7]->click();
    EXPECT_EQ(Text(e), "A\nBSALE:SUM SALE :=");
    e.ProvodkaText->ToggleBreakPoint();
    EXPECT_TRUE(e.ProvodkaText->HasBreakPoint(1));
    e.ProvodkaText->ToggleBreakPoint();
    EXPECT_FALSE(e.ProvodkaText->HasBreakPoint(1));
    return int(ui::mrOk);
  });
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(text, "A\r\nBSALE:SUM SALE :=");
}

TEST_F(ProvEditorTest, ReadOnlyEditorInsertsNothing) {
  std::string text = "keep";
  int32_t answer = Run(0, text, [&](TfrmProvEditor& e) -> int {
    EXPECT_TRUE(e.ProvodkaText->isReadOnly());
    QTreeWidgetItem* sale = e.tvClasses->topLevelItem(0);
    sale->setExpanded(true);
    e.tvClasses->setCurrentItem(sale->child(0));
    e.tvClassesDblClick();
    for (QPushButton* b : e.OperatorButtons) b->click();
    e.FlatButton10Click(0);
    EXPECT_EQ(Text(e), "keep");
    return int(ui::mrOk);
  });
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(text, "keep");
}

TEST_F(ProvEditorTest, TemplatesCancelAndTheLengthLimit) {
  std::string text = "x";
  int32_t answer = Run(1, text, [&](TfrmProvEditor& e) -> int {
    e.ProvodkaText->moveCursor(QTextCursor::End);
    e.FlatButton10Click(3);
    EXPECT_NE(Text(e).find("xFOR /*<CounterVar> := <nStart>*/ TO //<nEnd> [STEP <nStep>]\n  //<SourceCode>..."),
              std::string::npos);
    return int(ui::mrCancel);
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(text, "x");  // the caller's text stays

  // The limit holds for the text as the caller gets it, each line break as CR LF.
  const QString tooLong[] = {QString(40000, QLatin1Char('a')), QStringLiteral("a\n").repeated(16000)};
  for (const QString& edited : tooLong) {
    boxes.clear();
    answer = Run(1, text, [&](TfrmProvEditor& e) -> int {
      e.ProvodkaText->setPlainText(edited);
      e.OkClick();  // refused: the window stays
      EXPECT_EQ(e.result(), 0);
      return int(ui::mrCancel);
    });
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ProvodkaTextLimitMessage());
  }

  // 8191 lines of "ab" joined by CR LF: 32762 bytes, which fit.
  const QString fits = QStringLiteral("ab\n").repeated(8190) + QStringLiteral("ab");
  boxes.clear();
  answer = Run(1, text, [&](TfrmProvEditor& e) -> int {
    e.ProvodkaText->setPlainText(fits);
    e.OkClick();
    return e.result();
  });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(text.size(), 32762u);
}

// Esc and the close box over a changed template ask first: "Нет" drops the changes, "Отмена" keeps
// the window, "Да" saves as OK does. An unchanged or read-only text closes unasked.
TEST_F(ProvEditorTest, EscapeAndTheCloseBoxAskBeforeTheyDropAChangedTemplate) {
  struct Case {
    int32_t editable;
    int answer;
    bool asked, ended;
    int32_t result;
    std::string text;
  };
  const Case cases[] = {
      {1, ui::mrCancel, true, false, 0, "x"}, {1, ui::mrNo, true, true, 0, "x"},
      {1, ui::mrYes, true, true, -1, "yx"},   {0, ui::mrCancel, false, true, 0, "x"},
  };
  for (bool byKey : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(byKey ? "Esc " : "close ") + std::to_string(c.editable) + " " + std::to_string(c.answer));
      boxes.clear();
      answerBox = [&c](const ui::MessageBoxParams&) { return c.answer; };
      std::string text = "x";
      int32_t answer = Run(c.editable, text, [&](TfrmProvEditor& e) -> int {
        QSignalSpy finished(&e, &QDialog::finished);
        e.show();
        QTest::keyClick(e.ProvodkaText, Qt::Key_Y);
        if (byKey) QTest::keyClick(e.ProvodkaText, Qt::Key_Escape);
        else e.close();
        EXPECT_EQ(boxes.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(finished.isEmpty(), !c.ended);
        const int result = e.result();
        e.ProvodkaText->document()->setModified(false);
        e.hide();
        return result;
      });
      EXPECT_EQ(answer, c.result);
      EXPECT_EQ(text, c.text);
    }
  // "Отмена" is the user's own choice to drop: it asks nothing.
  boxes.clear();
  std::string text = "x";
  EXPECT_EQ(Run(1, text, [](TfrmProvEditor& e) -> int {
              QTest::keyClick(e.ProvodkaText, Qt::Key_Y);
              e.btnCancel->click();
              return e.result();
            }),
            0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(text, "x");
}

// The operator and template buttons are speed buttons: a click leaves the focus in the editor, and
// none of them is the button Enter presses. Enter in the tree put a "+" into the text.
TEST_F(ProvEditorTest, EnterInTheTreePressesNoOperatorButton) {
  TfrmProvEditor e;
  e.Editable = 1;
  e.ProvodkaText->setPlainText("x");
  e.FillOperations();
  e.show();
  e.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
  e.tvClasses->setFocus();
  e.tvClasses->setCurrentItem(e.tvClasses->topLevelItem(0));
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(e.tvClasses, key);
  EXPECT_EQ(Text(e), "x");
  EXPECT_TRUE(e.isVisible());  // nor does it close the window
  for (QPushButton* b : e.OperatorButtons) EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->text().toStdString();
  EXPECT_EQ(e.btnTemplates->focusPolicy(), Qt::NoFocus);
  e.ProvodkaText->moveCursor(QTextCursor::End);
  QTest::mouseClick(e.OperatorButtons[2], Qt::LeftButton);
  EXPECT_EQ(Text(e), "x*");
  EXPECT_EQ(e.focusWidget(), e.ProvodkaText);
}

// Enter keeps the indent of the line it breaks; a name wider than the tree can be scrolled to.
TEST_F(ProvEditorTest, EnterKeepsTheIndentAndTheTreeShowsWholeNames) {
  struct Case {
    const char* text;
    bool readOnly;
    const char* after;
  } cases[] = {
      {"  IF x", false, "  IF x\n  "},
      {"\tDO CASE", false, "\tDO CASE\n\t"},
      {"ENDIF", false, "ENDIF\n"},
      {"  IF x", true, "  IF x"},
  };
  TfrmProvEditor e;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    e.ProvodkaText->setReadOnly(c.readOnly);
    e.ProvodkaText->setPlainText(QString::fromUtf8(c.text));
    e.ProvodkaText->moveCursor(QTextCursor::End);
    QTest::keyClick(e.ProvodkaText, Qt::Key_Return);
    EXPECT_EQ(Text(e), c.after);
  }
  // Shift+Enter and the keypad's Enter too.
  e.ProvodkaText->setReadOnly(false);
  e.ProvodkaText->setPlainText(QStringLiteral("  a"));
  e.ProvodkaText->moveCursor(QTextCursor::End);
  QTest::keyClick(e.ProvodkaText, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Text(e), "  a\n  ");

  e.FillOperations();
  e.show();
  QTreeWidgetItem* buy = e.tvClasses->topLevelItem(1);
  ASSERT_NE(buy, nullptr);
  EXPECT_GE(e.tvClasses->header()->sectionSize(0), e.tvClasses->fontMetrics().horizontalAdvance(buy->text(0)));
  EXPECT_GT(e.tvClasses->horizontalScrollBar()->maximum(), 0);
}

// A console task calls the editor from its script thread: the window is made and shown on the UI
// thread while the script waits, and the edited text comes back.
TEST_F(ProvEditorTest, AScriptThreadGetsTheWindowOnTheUiThread) {
  std::string text = W("Сумма");
  int32_t answer = 0;
  bool onUiThread = false;
  std::atomic<bool> done{false};
  std::thread script([&] {
    answer = Run(1, text, [&](TfrmProvEditor& e) -> int {
      onUiThread = QThread::currentThread() == qApp->thread();
      e.ProvodkaText->moveCursor(QTextCursor::End);
      e.OperatorButtons[0]->click();
      return int(ui::mrOk);
    });
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  script.join();
  EXPECT_TRUE(onUiThread);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(text, W("Сумма+"));
}

TEST_F(ProvEditorTest, NoRowsNoWindow) {
  struct Failing : TProvEditorData {
    std::vector<TProvRow> Select(const std::string&, const std::string&) override {
      throw std::runtime_error("no connection");
    }
  } failing;
  // The shell's own data without a data module says so in Russian, as the error box shows it.
  const std::pair<TProvEditorData*, std::string> cases[] = {
      {&failing, "no connection"}, {nullptr, W("Нет соединения с базой данных предприятия.")}};
  for (const auto& [source, message] : cases) {
    SetProvEditorData(source);
    std::filesystem::remove(dir / "state/zorv5/Errors.log");
    std::string text = "t";
    bool shown = false;
    EXPECT_EQ(Run(1, text, [&](TfrmProvEditor&) {
                shown = true;
                return int(ui::mrOk);
              }),
              0);
    EXPECT_FALSE(shown);
    EXPECT_EQ(text, "t");
    EXPECT_NE(ErrorLog().find("TfrmProvEditor.ShowProvodkaEditor: " + message), std::string::npos) << ErrorLog();
  }
}

// A script lets the user write a template: the tree holds the operation kinds of its journal and
// of all journals from the server's tables, a kind opened once asks the server for its parameters,
// and the codes chosen come back to the script in its variable.
TEST_F(ServerScriptTest, AScriptsTemplateTakesTheCodesOfItsJournalsOperations) {
  Connect();
  auto names = [](auto count, auto item) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << item(i)->text(0);
    return out;
  };
  std::string answer = EditTemplate(1, 5, "A\r\nB", [&](TfrmProvEditor& e) -> int {
    QTreeWidget* tree = e.tvClasses;
    EXPECT_EQ(names(tree->topLevelItemCount(), [&](int i) { return tree->topLevelItem(i); }),
              QStringList({QString::fromUtf8("Buy (Покупка)"), QString::fromUtf8("Odd (Кавычки)"),
                           QString::fromUtf8("Sale (Продажа товара)")}));
    if (tree->topLevelItemCount() != 3) return ui::mrCancel;
    QTreeWidgetItem *odd = tree->topLevelItem(1), *sale = tree->topLevelItem(2);
    sale->setExpanded(true);
    odd->setExpanded(true);  // a key with every kind of quote stays one value of the query
    EXPECT_EQ(names(sale->childCount(), [&](int i) { return sale->child(i); }),
              QStringList({QString::fromUtf8(" (Без кода)"), QString::fromUtf8("SUM (Сумма)"),
                           QString::fromUtf8("VAT (НДС)")}));
    EXPECT_EQ(names(odd->childCount(), [&](int i) { return odd->child(i); }), QStringList({QString::fromUtf8("Q (Есть)")}));
    if (sale->childCount() != 3) return ui::mrCancel;
    e.ProvodkaText->moveCursor(QTextCursor::End);
    e.tvClasses->setCurrentItem(sale->child(1));
    e.tvClassesDblClick();
    e.tvClasses->setCurrentItem(sale->child(0));
    e.tvClassesDblClick();
    e.OperatorButtons[8]->click();
    return ui::mrOk;
  });
  EXPECT_EQ(answer, "L:.T. A\r\nBSALE:SUM SALE ==");
  EXPECT_EQ(ErrorLog(), "");
  // Cancelled, the script's text stays as it was.
  EXPECT_EQ(EditTemplate(1, 5, "A", [](TfrmProvEditor& e) {
              e.OperatorButtons[0]->click();
              return int(ui::mrCancel);
            }),
            "L:.F. A");
}

}  // namespace
}  // namespace zorv::testing
