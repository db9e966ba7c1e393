// The dimensions editor: rows from the server, the select data both ways, the summary, the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>

#include "shell/controls/zco/frmList.h"
#include "shell/controls/zco/zcoDimensions.h"
#include "shell/controls/zco/tests/analyticsserver.h"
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

// The account's dimensions from a server data set this installation does not have: the error
// names the data set the editor asked for, not an empty name.
TEST(Dimensions, AMissingServerDataSetIsNamed) {
  TzcoDimensions dims;
  dims.SetDSName("zdf.analytics.dimension");
  try {
    dims.SetAccount("41");
    ADD_FAILURE() << "rows read without a server";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("'zdf.analytics.dimension'"), std::string::npos) << e.what();
  }
}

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

// The dimensions' list cannot be opened (no such server data set here): the row added for the
// choice goes again and the error passes on.
TEST(DimensionForm, AFailedChoiceTakesBackItsRow) {
  TzcoDimensions d;
  TzcoDimensionForm form(d);
  EXPECT_THROW(form.AddDimension(), std::exception);
  EXPECT_EQ(d.Rows().RecordCount(), 0);
  EXPECT_FALSE(form.btnDelDim->isEnabled());
  EXPECT_TRUE(form.btnAddDim->isEnabled());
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

// ---- over the data server of a small installation -----------------------------------------------

// Two dimensions of account 41.1 with Russian names, their codes in the enterprise's books; the
// installation's "analytics" library answers the three classes the editor opens.
struct DimensionServer : test::AnalyticsInstallation {
  static constexpr const char* kStore = "0000000000000000000201";
  static constexpr const char* kGroup = "0000000000000000000202";

  DimensionServer() {
    using dataserver::test::fd;
    Books();
    inst.Table(inst.ent, "dims", {fd("ID", 'C', 22), fd("NAME", 'C', 40), fd("LEN", 'N', 3), fd("SCHET", 'C', 10)},
               {{kStore, W("Склад"), "3", "41.1"}, {kGroup, W("Группа товаров"), "2", "41.1"}});
    Library("FUNCTION dimension_PARAMS()\n"
            "RETURN {{\"CACCOUNT\", 1, \"C\"}}\n"
            "FUNCTION dimension(cAccount)\n"
            "RETURN SQLRESULT(\"select id, name as Dimension, len from dims where schet = ?\", {cAccount})\n"
            "FUNCTION choise_dim_PARAMS()\n"
            "RETURN {{\"CLEAVEOUT\", 1, \"C\"}, {\"CONE\", 1, \"C\"}}\n"
            "FUNCTION choise_dim(cLeaveOut, cOne)\n"
            "  IF !Empty(cOne)\n"
            "    RETURN SQLRESULT(\"select id, name as Dimension, len from dims where id = ?\", {cOne})\n"
            "  ENDIF\n"
            "RETURN SQLRESULT(\"select id, name as Dimension, len from dims where at(alltrim(id), ?) = 0\", "
            "{cLeaveOut + \" \"})\n"
            "FUNCTION sprav_PARAMS()\n"
            "RETURN {{\"CID\", 1, \"C\"}, {\"LALL\", 1, \"L\"}, {\"CCODE\", 1, \"C\"}}\n"
            "FUNCTION sprav(cId, lAll, cCode)\n"
            "  LOCAL cTable := IIF(AllTrim(cId) == \"" + std::string(kStore) + "\", \"sklad\", \"grtov\")\n"
            "  IF lAll\n"
            "    RETURN SQLRESULT(\"select kod as CodeField, naim as NameField from \" + cTable)\n"
            "  ENDIF\n"
            "RETURN SQLRESULT(\"select kod as CodeField, naim as NameField from \" + cTable + \" where kod = ?\", ;\n"
            "  {cCode})\n");
  }
};

// The form walked with its buttons: two dimensions added from the server's list (the second list
// without the first), a code chosen for one, the other removed again. Esc gives back the rows the
// editor held; OK keeps the choice, and the select data read back through the server gives the
// same rows with their Russian names.
TEST(ServerDimensionForm, AddChooseRemoveThenEscOrOk) {
  DimensionServer server;
  test::Answers answers;
  TzcoDimensions d;
  d.SetDSName("zdf.analytics.dimension");
  std::vector<int> offered;
  bool accept = false;
  auto pick = [&](TNVFormList& list, const char* field, const std::string& value) {
    offered.push_back(list.DataSet()->RecordCount());
    EXPECT_TRUE(list.DataSet()->Locate(field, {Value(value)})) << value;
    return int(ui::mrOk);
  };
  std::function<int(TNVFormList&)> listAnswer;
  answers.modal = [&](QDialog& dialog) {
    if (auto* list = dynamic_cast<TNVFormList*>(&dialog)) return listAnswer(*list);
    auto& form = dynamic_cast<TzcoDimensionForm&>(dialog);
    form.show();
    QApplication::setActiveWindow(&form);
    EXPECT_FALSE(form.btnAddDim->isHidden());
    listAnswer = [&](TNVFormList& l) { return pick(l, "Dimension", W("Склад")); };
    QTest::mouseClick(form.btnAddDim, Qt::LeftButton);
    listAnswer = [&](TNVFormList& l) { return pick(l, "Dimension", W("Группа товаров")); };
    QTest::mouseClick(form.btnAddDim, Qt::LeftButton);
    EXPECT_EQ(d.Rows().RecordCount(), 2);
    // The first row's code from the warehouse list, by the Name column's "..." button.
    listAnswer = [&](TNVFormList& l) { return pick(l, "CodeField", "002"); };
    QApplication::processEvents();  // the grid lays out the rows the choices posted
    const QRect name = form.Grid->visualRect(form.Grid->model()->index(0, 2));
    QTest::mouseClick(form.Grid->viewport(), Qt::LeftButton, {}, QPoint(name.right() - 3, name.center().y()));
    // The second row goes again.
    form.Grid->setCurrentIndex(form.Grid->model()->index(1, 0));
    d.Rows().Last();
    QTest::mouseClick(form.btnDelDim, Qt::LeftButton);
    EXPECT_EQ(d.Rows().RecordCount(), 1);
    form.hide();
    return int(accept ? ui::mrOk : ui::mrCancel);
  };
  d.ctrlButton->click();
  EXPECT_EQ(offered, (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(d.Rows().RecordCount(), 0) << "Esc gives back the empty editor";
  EXPECT_EQ(d.GetSelectData(), "");

  accept = true;
  d.ctrlButton->click();
  const std::string text = std::string(DimensionServer::kStore) + kSep + "002" + kSep + "1" + kSep + "1\n";
  EXPECT_EQ(d.GetSelectData(), text);
  EXPECT_EQ(d.GetShowValuesAsString(), W("Склад: 002 Склад «Ёлочка»; "));

  TzcoDimensions back;
  back.SetSelectData(text);
  EXPECT_EQ(back.GetSelectData(), text);
  EXPECT_EQ(back.GetShowValuesAsString(), W("Склад: 002 Склад «Ёлочка»; "));
  EXPECT_TRUE(server.errorBoxes.empty()) << server.errorBoxes[0];
}

// A code typed into the Code cell and left open: OK does not lose it (looked up on the server, the
// row takes its name); Esc, Esc closes the cell, then the form, and the editor keeps what it held.
TEST(ServerDimensionForm, ACodeTypedAndLeftOpenThenOkOrEsc) {
  DimensionServer server;
  test::Answers answers;
  const std::string held = std::string(DimensionServer::kStore) + kSep + "***" + kSep + "1" + kSep + "1\n";
  struct Case {
    bool ok;
    std::string data, shown;
  } cases[] = {
      {true, std::string(DimensionServer::kStore) + kSep + "001" + kSep + "1" + kSep + "1\n",
       W("Склад: 001 Основной склад; ")},
      {false, held, W("Склад:  ; ")},
  };
  for (const Case& c : cases) {
    TzcoDimensions d;
    d.SetSelectData(held);
    answers.modal = [&](QDialog& dialog) {
      auto& form = dynamic_cast<TzcoDimensionForm&>(dialog);
      form.show();
      QApplication::setActiveWindow(&form);
      QApplication::processEvents();
      const QModelIndex code = form.Grid->model()->index(0, 1);
      form.Grid->setCurrentIndex(code);
      form.Grid->edit(code);
      QWidget* editor = QApplication::focusWidget();
      EXPECT_NE(editor, form.Grid) << "an editor is open";
      QTest::keyClicks(editor, "001");
      if (c.ok) {
        QTest::mouseClick(form.btnOk, Qt::LeftButton);
      } else {
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(form.isVisible()) << "the first Esc closes the cell only";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      }
      QApplication::processEvents();
      EXPECT_FALSE(form.isVisible());
      return form.result();
    };
    d.ctrlButton->click();
    EXPECT_EQ(d.GetSelectData(), c.data) << c.ok;
    EXPECT_EQ(d.GetShowValuesAsString(), c.shown) << c.ok;
  }
  EXPECT_TRUE(server.errorBoxes.empty()) << server.errorBoxes[0];
}

// An account's own dimensions come from the server; the form then adds and removes none.
TEST(ServerDimensionForm, TheAccountsDimensionsComeFromTheServer) {
  DimensionServer server;
  test::Answers answers;
  TzcoDimensions d;
  d.SetDSName("zdf.analytics.dimension");
  d.SetAccount("41.1");
  EXPECT_EQ(d.GetSelectData(), std::string(DimensionServer::kStore) + kSep + "***" + kSep + "1" + kSep + "1\n" +
                                   DimensionServer::kGroup + kSep + "**" + kSep + "1" + kSep + "1\n");
  answers.modal = [&](QDialog& dialog) {
    auto& form = dynamic_cast<TzcoDimensionForm&>(dialog);
    EXPECT_TRUE(form.btnAddDim->isHidden());
    EXPECT_TRUE(form.btnDelDim->isHidden());
    return int(ui::mrCancel);
  };
  d.ctrlButton->click();
  EXPECT_TRUE(server.errorBoxes.empty()) << server.errorBoxes[0];
}

}  // namespace
}  // namespace zorv
