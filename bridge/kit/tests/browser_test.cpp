// The browser control: local HTML by path or file: URL shows in the text browser; any other
// URL, a missing file or a folder answers 0 and shows nothing new.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <string>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

TEST(Browser, ShowsLocalHtmlAndNothingElse) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Help.html");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html><body><h1>Debugger help</h1><p>Press F8 to step.</p></body></html>");
  file.close();

  xsControl* form = test::newForm("Help", 500, 400);
  EXPECT_EQ(xsBrowserInit(form, nullptr), nullptr);
  EXPECT_EQ(xsBrowserInit(form, ""), nullptr);
  EXPECT_EQ(xsBrowserInit(nullptr, "b"), nullptr);
  xsControl* browser = xsBrowserInit(form, "help");
  xsControlMove(browser, 10, 10, 400, 300, 0);
  ASSERT_EQ(xsFormCreate(form), 1);
  xsBrowser* b = as<xsBrowser>(browser);
  ASSERT_NE(b->browser, nullptr);
  auto* view = static_cast<QTextBrowser*>(b->browser);
  EXPECT_EQ(view->size(), QSize(400, 300));
  auto shown = [&] { return view->toPlainText().toStdString(); };

  struct Case {
    std::string url;
    int result;
  };
  const std::string local = path.toStdString();
  std::string upper = local;
  upper.replace(upper.size() - 9, 4, "HELP");  // found without regard to letter case
  const Case refused[] = {{"http://example.com/", 0}, {"https://example.com/a.html", 0},
                          {"ftp://host/Help.html", 0}, {"about:blank", 0},
                          {dir.filePath("none.html").toStdString(), 0}, {dir.path().toStdString(), 0}};
  for (const Case& c : refused) EXPECT_EQ(xsBrowserNavigate(browser, c.url.c_str()), c.result) << c.url;
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(xsBrowserNavigate(browser, upper.c_str()), 1);
  EXPECT_NE(shown().find("Debugger help"), std::string::npos);
  view->clear();
  const std::string url = QUrl::fromLocalFile(path).toString().toStdString();
  EXPECT_EQ(xsBrowserNavigate(browser, url.c_str()), 1) << url;
  EXPECT_NE(shown().find("Press F8"), std::string::npos);
  EXPECT_EQ(xsBrowserNavigate(nullptr, url.c_str()), 0);

  MoveWindow(browser->hwnd, 10, 10, 300, 200, TRUE);  // the view fills the frame
  EXPECT_EQ(view->size(), QSize(300, 200));
  DestroyWindow(form->hwnd);
  test::drain();
}

}  // namespace
}  // namespace zorv::kit
