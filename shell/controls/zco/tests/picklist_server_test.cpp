// The pick list over the report store's real server data set: a folder class of a small
// installation, searched (F7, the next match, no more) and filtered by the server.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "platform/base/codepage.h"
#include "platform/dataserver/session.h"
#include "platform/dataserver/tests/fixture.h"
#include "shell/controls/zco/frmList.h"
#include "shell/controls/zco/tests/analyticsserver.h"
#include "shell/controls/zco/tests/fakedatasets.h"
#include "shell/reportstore/data/zdfdataset.h"

namespace zorv {
namespace {

using dataserver::test::fd;
using test::W;

// Apple and apple exercise case folding, and row 04 holds both kinds of quote. The library's rows
// function declares a KEYFIELD parameter but ignores it and returns the whole table, so a count
// below five comes from a filter.
struct Installation : test::AnalyticsInstallation {
  Installation() {
    inst.Table(inst.ent, "fruit", {fd("CODE", 'C', 4), fd("NAME", 'C', 30)},
               {{"01", "Apple"}, {"02", "Pear"}, {"03", "apple"}, {"04", "O'Neil \"Jr\""}, {"05", "Plum"}});
    inst.Library("lib_fruit",
                 "FUNCTION rows_PARAMS()\n"
                 "RETURN {{\"KEYFIELD\", 1, \"C\"}}\n"
                 "FUNCTION rows(cKey)\n"
                 "RETURN SQLRESULT(\"select * from fruit\")\n");
  }
};

// Members are destroyed in reverse order: the form goes first, then the message hooks, the data
// set and at last the installation.
struct ServerPickList : ::testing::Test {
  Installation server;
  TzalZDFDataSet ds;
  test::Answers answers;
  std::unique_ptr<TNVFormList> form;

  void SetUp() override {
    ds.SetDSClassName("lib_fruit.rows");
    ds.Open();
    form = std::make_unique<TNVFormList>();
    form->SetDataSet(&ds);
    form->SetColumnCaptions(W("Код;Наименование"));
    form->SetColumnFields("CODE;NAME");
    // Columns count from 0, so searches and filters go to NAME.
    form->SetDefaultColumn(1);
    form->show();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(form->ComboBox1->lineEdit(), key, mods);
  }
  std::string Code() { return ds.FieldByName("CODE").AsString(); }
};

TEST_F(ServerPickList, F7FindsTheFirstThenTheNextMatchThenNoMore) {
  form->SetSearchText("APPLE");
  Key(Qt::Key_F7);
  EXPECT_EQ(Code(), "01");
  Key(Qt::Key_F7);
  EXPECT_EQ(Code(), "03");
  EXPECT_TRUE(answers.boxes.empty());
  Key(Qt::Key_F7);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, W("Записей, удовлетворяющих критерию поиска, больше нет!"));
  EXPECT_EQ(Code(), "03");
  // After the "no more" message the search starts over at the first match.
  Key(Qt::Key_F7);
  EXPECT_EQ(Code(), "01");
  // A context find matches inside the text.
  form->SetSearchText("LU");
  Key(Qt::Key_F7, Qt::AltModifier);
  EXPECT_EQ(Code(), "05");
  EXPECT_TRUE(server.errorBoxes.empty());
}

TEST_F(ServerPickList, FiltersRunOnTheServerAndQuotesStayInOneLiteral) {
  // The text has a single and a double quote, so neither kind can enclose it whole; finding row 04
  // alone shows that it came through unbroken.
  form->SetSearchText("O'Neil \"Jr\"");
  Key(Qt::Key_F6);
  ASSERT_TRUE(ds.Filtered());
  EXPECT_EQ(ds.RecordCount(), 1);
  ds.First();
  EXPECT_EQ(Code(), "04");
  form->SetSearchText("'N");
  Key(Qt::Key_F6, Qt::AltModifier);
  EXPECT_FALSE(form->actFiltered->isChecked());
  EXPECT_EQ(ds.RecordCount(), 1);
  form->SetSearchText("p");
  Key(Qt::Key_F6, Qt::ControlModifier);
  Key(Qt::Key_F6, Qt::AltModifier);
  EXPECT_EQ(ds.RecordCount(), 4);  // Apple, Pear, apple, Plum
  // The data set is the fixture's and lives on; destroying the form must take its filter off,
  // which brings back all five rows.
  form.reset();
  EXPECT_FALSE(ds.Filtered());
  EXPECT_EQ(ds.RecordCount(), 5);
  EXPECT_TRUE(server.errorBoxes.empty());
}

}  // namespace
}  // namespace zorv
