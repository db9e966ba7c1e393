// The dimensions editor: rows from the server, the select data both ways, the summary, the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "shell/controls/zco/frmList.h"
#include "shell/controls/zco/zcoDimensions.h"
#include "shell/controls/zco/tests/fakedatasets.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using test::W;

const char kSep = '\x01';

// Dimensions "0001" Склад (codes of 2) and "0002" Отдел (codes of 3); codes "01" Главный, "001" Первый.
struct Server : test::FakeServer {
  std::vector<std::string> choiseParams;
  Server() {
    auto dims = [](const std::string& leaveOut, const std::string& one) {
      std::vector<std::vector<Value>> rows;
      for (auto [id, name, len] : {std::tuple{"0001", "Склад", 2}, std::tuple{"0002", "Отдел", 3}}) {
        if (leaveOut.find(id) != std::string::npos) continue;
        if (!one.empty() && one != id) continue;
        rows.push_back({Value(std::string(id)), Value(W(name)), Value(int64_t(len))});
      }
      return rows;
    };
    Define("analytics.dimension", [dims] {
      auto ds = std::make_unique<test::FakeNamedDataSet>(
          "dimension", std::vector<test::Column>{{"ID"}, {"Dimension"}, {"Len", FieldType::Integer}}, 1);
      ds->RowsFor = [dims](const data::Params& p) {
        return p[0].AsString() == "41" ? dims("", "") : std::vector<std::vector<Value>>{};
      };
      return ds;
    });
    Define("analytics.choise_dim", [this, dims] {
      auto ds = std::make_unique<test::FakeNamedDataSet>(
          "choise", std::vector<test::Column>{{"ID"}, {"Dimension"}, {"Len", FieldType::Integer}}, 2);
      ds->RowsFor = [this, dims](const data::Params& p) {
        choiseParams.push_back(p[0].AsString());
        return dims(p[0].AsString(), p[1].AsString());
      };
      return ds;
    });
    Define("analytics.sprav", [] {
      auto ds = std::make_unique<test::FakeNamedDataSet>("sprav", std::vector<test::Column>{{"CodeField"}, {"NameField"}}, 3);
      ds->RowsFor = [](const data::Params& p) {
        std::vector<std::vector<Value>> all;
        if (p[0].AsString() == "0001") all.push_back({Value(std::string("01")), Value(W("Главный"))});
        if (p[0].AsString() == "0002") all.push_back({Value(std::string("001")), Value(W("Первый"))});
        if (p[1].AsBoolean()) return all;
        std::vector<std::vector<Value>> one;
        for (auto& r : all)
          if (data::ValueToText(r[0]) == p[2].AsString()) one.push_back(r);
        return one;
      };
      return ds;
    });
  }
};

TEST(Dimensions, SelectDataOfTwoRowsByteForByte) {
  Server server;
  TzcoDimensions d;
  d.ShowOutput = true;
  const std::string text = std::string("0001") + kSep + "01" + kSep + "1" + kSep + "0\n" + "0002" + kSep + "***" +
                           kSep + "1" + kSep + "1\n";
  d.SetSelectData(text);
  ASSERT_EQ(d.Rows().RecordCount(), 2);
  EXPECT_EQ(d.GetSelectData(), text);
  EXPECT_EQ(d.GetShowValuesAsString(), W("Склад: 01 Главный; Отдел:  ; "));
  // A row that is not output gives exclamation marks of its length, whatever its code.
  d.Rows().First();
  d.Rows().Edit();
  d.Rows().FieldByName("OutPut").SetAsBoolean(false);
  d.Rows().Post();
  EXPECT_EQ(d.GetSelectData().substr(0, 9), std::string("0001") + kSep + "!!" + kSep + "0");
  EXPECT_EQ(d.GetShowValuesAsString(), W("Отдел:  ; "));
  d.SetSelectData("");
  EXPECT_EQ(d.GetSelectData(), "");
  EXPECT_EQ(d.GetShowValuesAsString(), "");
}

TEST(Dimensions, WithoutShowOutputEveryRowIsOutput) {
  Server server;
  TzcoDimensions d;
  d.SetSelectData(std::string("0001") + kSep + "!!" + kSep + "0" + kSep + "0\n");
  EXPECT_EQ(d.GetSelectData(), std::string("0001") + kSep + "**" + kSep + "1" + kSep + "0\n");
}

TEST(Dimensions, ABadLineLeavesTheRowsAsTheyWere) {
  Server server;
  TzcoDimensions d;
  const std::string good = std::string("0002") + kSep + "001" + kSep + "1" + kSep + "1\n";
  d.SetSelectData(good);
  EXPECT_THROW(d.SetSelectData(good + "0001" + kSep + "01\n"), data::DataError);
  EXPECT_EQ(d.GetSelectData(), good);
}

TEST(Dimensions, AccountRowsAreRebuiltOnlyOnChange) {
  Server server;
  TzcoDimensions d;
  d.SetDSName("zdf.analytics.dimension");
  d.SetAccount("41");
  EXPECT_EQ(d.Rows().RecordCount(), 2);
  EXPECT_EQ(server.Opens("analytics.dimension"), 1);
  d.SetAccount("41");
  EXPECT_EQ(server.Opens("analytics.dimension"), 1);
  EXPECT_EQ(d.GetSelectData(), std::string("0001") + kSep + "**" + kSep + "1" + kSep + "1\n" + "0002" + kSep +
                                   "***" + kSep + "1" + kSep + "1\n");
  d.SetAccount("");
  EXPECT_EQ(d.Rows().RecordCount(), 0);
}

TEST(DimensionForm, AddingStopsAtEightAndChoosesWithoutTheChosenOnes) {
  Server server;
  test::Answers answers;
  TzcoDimensions d;
  TzcoDimensionForm form(d);
  answers.modal = [](QDialog& dialog) {
    auto& list = dynamic_cast<TNVFormList&>(dialog);
    return list.DataSet()->IsEmpty() ? int(ui::mrCancel) : int(ui::mrOk);
  };
  form.AddDimension();
  form.AddDimension();
  EXPECT_EQ(server.choiseParams, (std::vector<std::string>{"", "0001"}));
  EXPECT_EQ(d.Rows().RecordCount(), 2);
  form.AddDimension();  // nothing left to choose: the new row goes again
  EXPECT_EQ(d.Rows().RecordCount(), 2);
  EXPECT_EQ(server.choiseParams.back(), "0001,0002");
  answers.modal = [](QDialog&) { return int(ui::mrCancel); };
  while (d.AppendRow()) {
  }
  EXPECT_EQ(d.Rows().RecordCount(), TzcoDimensions::kMaxRows);
  form.UpdateButtons();
  EXPECT_FALSE(form.btnAddDim->isEnabled());
  form.AddDimension();
  EXPECT_EQ(d.Rows().RecordCount(), TzcoDimensions::kMaxRows);
}

TEST(DimensionForm, CancelRestoresWhatTheEditorHeld) {
  Server server;
  test::Answers answers;
  TzcoDimensions d;
  d.ShowOutput = true;
  const std::string text = std::string("0001") + kSep + "01" + kSep + "1" + kSep + "0\n";
  d.SetSelectData(text);
  int clicks = 0;
  d.OnClick = [&] { ++clicks; };
  answers.modal = [&](QDialog& dialog) {
    auto& form = dynamic_cast<TzcoDimensionForm&>(dialog);
    EXPECT_FALSE(form.btnAddDim->isHidden());
    form.DeleteDimension();
    return int(ui::mrCancel);
  };
  d.ctrlButton->click();
  EXPECT_EQ(d.GetSelectData(), text);
  EXPECT_EQ(clicks, 0);
  answers.modal = [&](QDialog& dialog) {
    auto& form = dynamic_cast<TzcoDimensionForm&>(dialog);
    form.LookupCode(0, "01");
    return int(ui::mrOk);
  };
  d.ctrlButton->click();
  EXPECT_EQ(clicks, 1);
}

TEST(DimensionForm, TheGridsButtonsChooseAndEnterLooksTheTypedCodeUp) {
  Server server;
  test::Answers answers;
  TzcoDimensions d;
  d.ShowOutput = true;
  d.SetSelectData(std::string("0001") + kSep + kSep + "1" + kSep + "1\n");
  TzcoDimensionForm form(d);
  form.show();
  QApplication::processEvents();
  answers.modal = [](QDialog& dialog) {
    auto& list = dynamic_cast<TNVFormList&>(dialog);
    return list.DataSet()->IsEmpty() ? int(ui::mrCancel) : int(ui::mrOk);
  };
  auto clickButton = [&](int column) {
    QApplication::processEvents();  // the grid lays out the rows a choice has posted
    QRect cell = form.Grid->visualRect(form.Grid->model()->index(0, column));
    QTest::mouseClick(form.Grid->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 3, cell.center().y()));
  };
  auto row = [&] {
    return d.Rows().Fields(0).AsString() + "|" + d.Rows().Fields(1).AsString() + "|" + d.Rows().Fields(2).AsString();
  };
  ASSERT_EQ(row(), W("Склад||"));

  // The Name column's "...": the code choice of the row's dimension.
  clickButton(2);
  EXPECT_EQ(row(), W("Склад|01|Главный"));
  // The Dimension column's "...": the dimensions not yet chosen elsewhere.
  server.choiseParams.clear();
  clickButton(0);
  EXPECT_EQ(server.choiseParams, (std::vector<std::string>{"0001"}));
  EXPECT_EQ(d.Rows().Fields(0).AsString(), W("Отдел"));

  // Enter in the Code column looks the typed code up; a code that is not there keeps the old one.
  d.Rows().Edit();
  d.Rows().Fields(1).SetAsString("001");
  d.Rows().Fields(2).SetAsString("");
  d.Rows().Post();
  QApplication::processEvents();
  form.Grid->setCurrentIndex(form.Grid->model()->index(0, 1));
  QTest::keyClick(form.Grid, Qt::Key_Return);
  EXPECT_EQ(row(), W("Отдел|001|Первый"));
}

// The Output and Detailed boxes switch by a click or by Space, and the select data follows.
TEST(DimensionForm, TheFlagBoxesSwitchByClickAndSpace) {
  Server server;
  test::Answers answers;
  TzcoDimensions d;
  d.ShowOutput = d.ShowDetailed = true;
  d.SetSelectData(std::string("0001") + kSep + kSep + "1" + kSep + "1\n");
  TzcoDimensionForm form(d);
  form.show();
  QApplication::processEvents();
  auto flags = [&] { return std::string(d.Rows().Fields(3).AsBoolean() ? "1" : "0") + (d.Rows().Fields(4).AsBoolean() ? "1" : "0"); };
  auto click = [&](int column) {
    QApplication::processEvents();
    const QRect cell = form.Grid->visualRect(form.Grid->model()->index(0, column));
    QTest::mouseClick(form.Grid->viewport(), Qt::LeftButton, {}, cell.center());
  };
  ASSERT_EQ(flags(), "11");
  click(3);
  EXPECT_EQ(flags(), "01");
  click(4);
  EXPECT_EQ(flags(), "00");
  QApplication::processEvents();  // the grid reads the posted row again
  form.Grid->setCurrentIndex(form.Grid->model()->index(0, 3));
  QTest::keyClick(form.Grid, Qt::Key_Space);
  EXPECT_EQ(flags(), "10");
  EXPECT_EQ(d.GetSelectData(), std::string("0001") + kSep + "**" + kSep + "1" + kSep + "0\n");
  EXPECT_EQ(server.Opens("analytics.sprav"), 1) << "a switched flag looks no code up";
}

// A code typed into the grid is looked up when its edit posts, while the form shows: found, the
// row takes the code and its name; not found, it gets back what it held when the cell was entered.
TEST(DimensionForm, APostOfATypedCodeLooksItUpWhileTheFormShows) {
  Server server;
  test::Answers answers;
  TzcoDimensions d;
  d.SetSelectData(std::string("0002") + kSep + kSep + "1" + kSep + "1\n");
  auto row = [&] { return d.Rows().Fields(1).AsString() + "|" + d.Rows().Fields(2).AsString(); };
  {
    // Not shown: a post is only a post.
    TzcoDimensionForm hidden(d);
    d.Rows().Edit();
    d.Rows().Fields(1).SetAsString("001");
    d.Rows().Post();
    EXPECT_EQ(row(), "001|");
  }
  TzcoDimensionForm form(d);
  form.show();
  QApplication::processEvents();
  auto type = [&](const char* text) {
    form.Grid->setCurrentIndex(form.Grid->model()->index(0, 1));
    form.Grid->edit(form.Grid->currentIndex());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  };
  struct Case {
    const char* typed;
    std::string want;
  } cases[] = {{"001", W("001|Первый")}, {"999", W("001|Первый")}, {"001", W("001|Первый")}};
  for (const Case& c : cases) {
    const int opens = server.Opens("analytics.sprav");
    type(c.typed);
    EXPECT_EQ(row(), c.want) << c.typed;
    EXPECT_EQ(server.Opens("analytics.sprav"), opens + 1) << "one lookup for the post of " << c.typed;
  }
}

// On an empty grid of the user's own rows the Dimension column's "..." adds a row and chooses its
// dimension; a cancelled choice takes the row away again.
TEST(DimensionForm, TheDimensionButtonOfAnEmptyGridAddsARow) {
  Server server;
  test::Answers answers;
  TzcoDimensions d;
  TzcoDimensionForm form(d);
  form.show();
  QApplication::processEvents();
  ASSERT_TRUE(form.EmptyGridButton()->isVisible());
  answers.modal = [](QDialog&) { return int(ui::mrCancel); };
  form.EmptyGridButton()->click();
  EXPECT_EQ(d.Rows().RecordCount(), 0);
  EXPECT_TRUE(form.EmptyGridButton()->isVisible());
  answers.modal = [](QDialog&) { return int(ui::mrOk); };
  form.EmptyGridButton()->click();
  ASSERT_EQ(d.Rows().RecordCount(), 1);
  EXPECT_EQ(d.Rows().Fields(0).AsString(), W("Склад"));
  EXPECT_FALSE(form.EmptyGridButton()->isVisible());

  // The account's own rows: no button even when it has none.
  TzcoDimensions account;
  account.SetDSName("zdf.analytics.dimension");
  account.SetAccount("60");
  TzcoDimensionForm accountForm(account);
  accountForm.show();
  QApplication::processEvents();
  EXPECT_EQ(account.Rows().RecordCount(), 0);
  EXPECT_FALSE(accountForm.EmptyGridButton()->isVisible());
}

}  // namespace
}  // namespace zorv
