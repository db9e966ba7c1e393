#include "program/price/PriceHookup.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <cstdlib>
#include <filesystem>

#include "platform/base/paths.h"
#include "program/price/fPrMain.h"
#include "shell/core/FormsList.h"
#include "shell/core/Neighbours.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/fMainConsole.h"

namespace zorv::price {

namespace {
std::string PriceFolder() {
  if (const char* dir = std::getenv("ZORV_PRICE_DIR"); dir && *dir == '/') return dir;
  return base::joinPath(base::userFolder(base::UserFolder::Data), "price");
}

void OpenPriceWindow(QWidget*) {
  static QPointer<TPR_MAIN> window;  // cleared when the window is destroyed
  TfrmMainConsole* main = MainConsole();
  if (!window) {
    std::string folder = PriceFolder();
    std::error_code ec;
    std::filesystem::create_directories(base::joinPath(folder, "DB"), ec);
    std::filesystem::create_directories(base::joinPath(folder, "FRF"), ec);
    window = new TPR_MAIN(folder, ActiveConfig.DB_WORK_PATH);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // As the main window's reports do: an environment a reindex or an archive reset is set up again.
    window->PrepareReports = [] { return Neighbours().SetReportEnvironment(); };
    if (main && main->MdiArea()) {
      // Sized before the area places it: left to its own size the frame takes the window's minimum
      // (its row of filter controls is wider than most main windows), and the area puts a frame
      // wider than itself at a negative position, mostly out of sight.
      auto* sub = new QMdiSubWindow;
      sub->setWidget(window);
      sub->setAttribute(Qt::WA_DeleteOnClose);
      sub->resize(QSize(1000, 650).boundedTo(main->MdiArea()->viewport()->size()));
      main->MdiArea()->addSubWindow(sub);
      // A tab in the main window's task bar and an item in its window menu, as every task window
      // has; the area activates the next window itself when this one goes.
      FormsList().Add(window);
      main->FormsCountChanged();
      window->OnDestroy = [](TPR_MAIN& gone) {
        FormsList().Remove(&gone);
        if (TfrmMainConsole* console = MainConsole()) console->FormsCountChanged();
      };
    }
  }
  window->show();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
    sub->show();
    if (main && main->MdiArea()) main->MdiArea()->setActiveSubWindow(sub);
  }
}
}  // namespace

void InstallPriceLabels() { Neighbours().Admin.PriceLabels = OpenPriceWindow; }

}  // namespace zorv::price
