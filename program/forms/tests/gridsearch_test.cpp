// The program's own grid search against the real VM: the variant chosen from the script's menu,
// one editor per field, the typed values in the variant's expression, the seek and its faults.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "formstest.h"
#include "platform/base/codepage.h"
#include "program/forms/fGridSearchVariant.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/xbComboBox.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEdit.h"
#include "shell/controls/xbLabelEditCalc.h"
#include "shell/controls/xbLabelEditCalend.h"
#include "shell/core/Z5ConstTyp.h"

namespace zorv::testing {
namespace {

using Fill = std::function<void(TfrmGridSearchVariant&)>;

// A search opens two windows in turn, the list of variants and then the editors. Answer() prepares
// replies to both before Find() starts the search.
class GridSearchTest : public ProgramFormsTest {
protected:
  // Answers the variant list with `variant` and the search window by filling it and `result`.
  void Answer(int variant, Fill fill, int result = ui::mrOk) {
    // Copies its arguments, because the hook runs long after Answer has returned. The variant list
    // is told from the search window by its list widget, and any other dialog is cancelled.
    ui::setModalHook([=, this](QDialog& d) -> std::optional<int> {
      if (auto* list = d.findChild<QListWidget*>("lbSortList")) {
        // Variants are numbered from 1 as in the script's menu, list rows from 0.
        list->setCurrentRow(variant - 1);
        return ui::mrOk;
      }
      if (auto* search = dynamic_cast<TfrmGridSearchVariant*>(&d)) {
        window = search;
        if (fill) fill(*search);
        return result;
      }
      return ui::mrCancel;
    });
  }
  static xbLabelEdit* EditAt(TfrmGridSearchVariant& s, size_t i) {
    return dynamic_cast<xbLabelEdit*>(s.Editors().at(i).widget);
  }
  // Types into the i-th editor as a user would, then leaves it.
  static void Type(TfrmGridSearchVariant& s, size_t i, const char* text) {
    xbEdit* edit = EditAt(s, i)->Edit();
    QTest::keyClicks(edit, text);
    bool cancel = false;
    // Key clicks alone do not leave the editor. The padding happens on leaving, so the exit check
    // is called by hand.
    EditAt(s, i)->CheckExit(cancel);
  }
  void Find() { grid->GridFind(0, form); }

  TfrmGridSearchVariant* window = nullptr;
};

TEST_F(GridSearchTest, AFilledCodeIsPaddedAndAnAsteriskSearchesTheBarePrefix) {
  xbsCall(0, "SetFill", {XbsArg::Text("T"), XbsArg::Text("0")});
  std::string shown;
  Answer(1, [&](TfrmGridSearchVariant& s) {
    Type(s, 0, "12");
    shown = EditAt(s, 0)->GetText();
  });
  Find();
  EXPECT_EQ(shown, "000012") << "padded when the edit is left";
  // The order is settled first, then the range, and the seek comes last because its result depends
  // on both.
  EXPECT_EQ(SearchLog(), "OrdKey CODE;Scope CODE;Seek \"000012\";");
  EXPECT_EQ(Code(), "000012");
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(grid->LastSearchField, 0);

  // The asterisk turns padding off and is itself dropped. The first code not below "12" is 123456;
  // with padding the search would have found 000012 again.
  Answer(1, [&](TfrmGridSearchVariant& s) { Type(s, 0, "12*"); });
  Find();
  EXPECT_EQ(SearchLog(), "OrdKey CODE;Scope CODE;Seek \"12\";");
  EXPECT_EQ(Code(), "123456");

  // Without the fill setting nothing is padded; a soft seek that runs off the end stays put.
  xbsCall(0, "SetFill", {XbsArg::Text("F"), XbsArg::Text("0")});
  Answer(1, [&](TfrmGridSearchVariant& s) { Type(s, 0, "9"); });
  Find();
  // The 9 is filled with blanks to the field's six characters. It sorts after the last code,
  // 123456, so the soft seek runs past the end.
  EXPECT_EQ(SearchLog(), "OrdKey CODE;Scope CODE;Seek \"9     \";");
  EXPECT_EQ(Code(), "123456") << "back on the record it had";
  EXPECT_EQ(TakeMessages(), W("Запись не найдена.") + ";");
}

TEST_F(GridSearchTest, TheEditorsFollowTheFieldTypesAndTheLayoutRule) {
  Answer(3, [&](TfrmGridSearchVariant& s) {
    ASSERT_EQ(s.Editors().size(), 3u);
    // The editor follows the field's type: a calculator for the number SUM, a calendar for the
    // date DAT and a check box for the logical FLAG.
    EXPECT_NE(dynamic_cast<xbLabelEditCalc*>(s.Editors()[0].widget), nullptr);
    EXPECT_NE(dynamic_cast<xbLabelEditCalend*>(s.Editors()[1].widget), nullptr);
    auto* box = dynamic_cast<xbCheckBox*>(s.Editors()[2].widget);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Text(box->text()), "FLAG") << "the column title falls back to the field";
    EXPECT_EQ(s.width(), 333 - 70);
    int top = 8;
    // The editors stand one under another with a gap of 8 around them. The running top, which
    // includes the last gap, plus the button panel must give the window's height.
    for (const auto& e : s.Editors()) {
      EXPECT_EQ(e.widget->geometry().topLeft(), QPoint(8, top));
      EXPECT_EQ(e.widget->width(), s.width() - 16);
      top += e.widget->height() + 8;
    }
    EXPECT_EQ(s.height(), top + TfrmGridSearch::kPanelHeight);
    // Focus can be expected only from a window on screen, and the modal hook may run before it is
    // shown.
    EXPECT_TRUE(EditAt(s, 0)->Edit()->hasFocus() || !s.isVisible());
  }, ui::mrCancel);
  Find();
  EXPECT_EQ(SearchLog(), "") << "cancelled: nothing sought";
}

TEST_F(GridSearchTest, BlankEditorsGiveZeroAndEmptyTexts) {
  // Only the check box is set. The blank number must enter the expression as 0 and the blank date
  // as an empty CTOD text, so that the expression still evaluates.
  Answer(3, [&](TfrmGridSearchVariant& s) { static_cast<xbCheckBox*>(s.Editors()[2].widget)->setChecked(true); });
  Find();
  std::string log = SearchLog();
  EXPECT_EQ(log.find("Seek STR(0)+DTOS(CTOD("), log.find("Seek ")) << log;
  EXPECT_NE(log.find("IIF(.T.,'T','F')"), std::string::npos) << log;

  Answer(2, nullptr);
  Find();
  EXPECT_EQ(SearchLog(), "StartFrmSearch self  2;Scope CODE;Seek \"\"+\"\";");
}

TEST_F(GridSearchTest, StartFrmSearchDecidesAndFalseLeavesTheDataSet) {
  // Starts from the last record, so that a move made in spite of the script's false would be
  // noticed.
  ds->Last();
  xbsCall(form, "SetGo", {XbsArg::Bool(false)});
  Answer(2, [&](TfrmGridSearchVariant& s) {
    // The trailing blank typed into the name is gone by the time the script and the expression
    // receive it.
    Type(s, 0, "000012");
    Type(s, 1, "ivanov ");
  });
  Find();
  EXPECT_EQ(SearchLog(), "StartFrmSearch self ivanov 2;");
  EXPECT_EQ(Code(), "123456");
  EXPECT_EQ(TakeMessages(), "");

  xbsCall(form, "SetGo", {XbsArg::Bool(true)});
  Find();
  // The hook from Answer is still in place, so the same values are typed again. The name is put in
  // upper case and filled to its 20 characters, as the key holds it.
  EXPECT_EQ(SearchLog(), "StartFrmSearch self ivanov 2;Scope CODE;Seek \"000012\"+\"IVANOV              \";");
}

TEST_F(GridSearchTest, ADropDownListShowsTheCaptionsAndPutsTheNumberOrNull) {
  // The text put in belongs to the item and is not its row: row 1, Wholesale, gives 2, and row 2,
  // None, gives the text "NULL".
  for (auto [row, expected] : std::initializer_list<std::pair<int, const char*>>{
           {1, "Seek STR(2);"}, {2, "Seek STR(\"NULL\");"}}) {
    Answer(4, [&, row = row](TfrmGridSearchVariant& s) {
      auto* combo = dynamic_cast<xbLabelCombo*>(s.Editors().at(0).widget);
      ASSERT_NE(combo, nullptr);
      EXPECT_EQ(combo->Combo()->Items(), (std::vector<std::string>{"Retail", "Wholesale", "None"}));
      EXPECT_EQ(combo->Combo()->currentIndex(), 0);
      combo->Combo()->setCurrentIndex(row);
    });
    Find();
    std::string log = SearchLog();
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // Only the expression matters here. Whether such a seek finds anything is not checked, so its
    // message is dropped.
    TakeMessages();
  }
  // Without tabs the items are the pieces and the shown text goes in.
  Answer(11, [&](TfrmGridSearchVariant& s) {
    auto* combo = dynamic_cast<xbLabelCombo*>(s.Editors().at(0).widget);
    EXPECT_EQ(combo->Combo()->Items(), (std::vector<std::string>{"Ivanov", "Petrov"}));
    combo->Combo()->setCurrentIndex(1);
  });
  Find();
  EXPECT_EQ(SearchLog(), "Scope NAME;Seek \"PETROV\";");
  // The field is padded to its size, hence only the first six characters are compared.
  EXPECT_EQ(ds->FieldByName("NAME").AsString().substr(0, 6), "Petrov");
}

TEST_F(GridSearchTest, AnUnknownTagIsAddedAsATemporaryOrder) {
  Answer(12, [&](TfrmGridSearchVariant& s) { Type(s, 0, "000120"); });
  Find();
  // The temporary order must exist before the range and the seek, which both work under it.
  EXPECT_EQ(SearchLog(), "TmpIndex TMPCODE;Scope TMPCODE;Seek \"000120\";");
  EXPECT_EQ(Code(), "000120");
}

TEST_F(GridSearchTest, EachFaultOfAVariantIsShownAndTheDataSetStays) {
  // Puts the data set on 000005, the record each faulty variant must leave it on.
  ds->First();
  struct Case {
    int variant;
    std::string message;
  } cases[] = {
      {5, W("Элемент меню не является массивом.")},
      {6, W("Элемент, содержащий список полей, не является массивом.")},
      {7, W("Не указано имя индекса по которому будет происходить поиск.")},
      {8, W("Поле \"NOPE\" не найдено.")},
      {9, W("Не указано имя класса бизнесс объекта.")},
      {10, W("Не создался ни один редактор значения.")},
  };
  for (const Case& c : cases) {
    bool shown = false;
    // Answer runs this filler only for the search window, so an unset flag proves that the fault
    // was found before any editor was shown.
    Answer(c.variant, [&](TfrmGridSearchVariant&) { shown = true; });
    Find();
    EXPECT_FALSE(shown) << c.variant;
    EXPECT_EQ(TakeMessages(), c.message + ";") << c.variant;
    EXPECT_EQ(Code(), "000005");
    // A window left behind by an early fault would still be among the application's top-level
    // widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_EQ(dynamic_cast<TfrmGridSearchVariant*>(w), nullptr) << "the window is freed";
  }
  // Raised to the caller of the search itself.
  Answer(5, nullptr);
  // The search itself throws; it is GridFind that turns the fault into a message box. Direct
  // callers have to catch it themselves.
  EXPECT_THROW(ShowGridSearch(*grid, form, menu), std::runtime_error);
}

}  // namespace
}  // namespace zorv::testing
