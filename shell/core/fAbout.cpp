/*
 * Puts up the start-up splash and the modal about window. ShowSplash and HideSplash form a pair:
 * each ShowSplash pushes one override cursor and HideSplash pops one, while `splash` carries the
 * window between them. ShowAbout builds its dialog afresh at each call, from AboutVersionText, the
 * system's name and memory figures read at that moment. A picture that is not found is left out,
 * and standard exceptions end in the error log instead of reaching the caller.
 */
#include "shell/core/fAbout.h"

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/base/paths.h"
#include "platform/ui/dialogs.h"
#include "shell/core/QtText.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/Z5Utils.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// Becomes null by itself when the widget is destroyed elsewhere, so SplashShown and HideSplash
// never see a dangling pointer.
QPointer<QWidget> splash;

std::string ImagePath(const char* name) {
  auto path = base::findExisting(base::joinPath(ActiveConfig.IMAGES_PATH, name));
  return path ? *path : std::string();
}

// Months count from 1: MonthYear(10, 2007) takes kMonths[9] and gives "Октябрь 2007". Any other
// month gives an empty text, which keeps the index inside the table.
std::string MonthYear(int month, int year) {
  static const char* const kMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                        "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  if (month < 1 || month > 12) return {};
  return W(kMonths[month - 1]) + " " + std::to_string(year);
}

}  // namespace

void ShowSplash() {
  try {
    // Set before the logo is looked for, so the wait cursor shows even when there is no splash
    // window.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string logo = ImagePath("Logo.bmp");
    if (logo.empty()) return;
    auto* w = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    w->setObjectName("frmSplash");
    QPixmap picture(QString::fromStdString(logo));
    auto* image = new QLabel(w);
    image->setObjectName("Image1");
    image->setPixmap(picture);
    w->resize(std::max(450, picture.width()), std::max(300, picture.height()));
    image->resize(w->size());
    auto* version = new QLabel(Q(ActiveConfig.CurrentVersion.empty() ? "3.4" : ActiveConfig.CurrentVersion), w);
    version->setObjectName("Label2");
    version->setFont(QFont("Tahoma", 16, QFont::Bold));
    version->setStyleSheet("color: #464646");
    version->move(409, 90);
    auto* year = new QLabel(QString::number(QDate::currentDate().year()), w);
    year->setObjectName("lblYear");
    year->setStyleSheet("background: #3A3A3A; color: #949494");
    year->move(96, 4);
    if (QScreen* s = QApplication::primaryScreen()) w->move(s->geometry().center() - w->rect().center());
    w->show();
    // Paints at once; start-up work may keep the event loop from delivering the ordinary paint
    // event.
    w->repaint();
    splash = w;
  } catch (const std::exception& e) {
    LogError("ShowSplash: " + std::string(e.what()));
  }
}

void HideSplash() {
  try {
    // Deleting null does nothing, so the cursor is still restored when no splash was made.
    delete splash.data();
    splash = nullptr;
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  } catch (const std::exception& e) {
    LogError("HideSplash: " + std::string(e.what()));
  }
}

bool SplashShown() { return splash != nullptr; }

std::string AboutVersionText() {
  const std::string& v = ActiveConfig.VerVer;
  // The size test keeps substr from throwing on a short version; a text that ends before 11
  // characters gives what there is.
  std::string text = v.size() > 2 ? v.substr(2, 11) : std::string();
  text += "\n";
  std::string sp = ReadRegValue("SP", kRootMachine, kKeyMachine, "");
  if (!sp.empty() && sp != "0") {
    int month = int(xbsCall(0, "GetMonthSP"));
    int year = int(xbsCall(0, "GetYearSP"));
    // The remainder lets the script answer with two or four digits: 7 and 2007 both become 2007. A
    // month outside 1 to 12 leaves the brackets empty.
    text += W("Пакет обновления №") + sp + " (" + MonthYear(month, 2000 + year % 100) + ")";
  } else {
    text += W("Дата выпуска: ") + MonthYear(10, 2007);
  }
  return text;
}

void ShowAbout() {
  try {
    QDialog about;
    about.setObjectName("frmAbout");
    about.setWindowTitle(Q(W("О программе")));
    auto* layout = new QVBoxLayout(&about);
    std::string background = ImagePath("About.jpg");
    if (!background.empty()) {
      auto* picture = new QLabel(&about);
      picture->setObjectName("imAbout");
      picture->setPixmap(QPixmap(QString::fromStdString(background)));
      layout->addWidget(picture);
    }
    auto label = [&](const char* name, const std::string& text) {
      auto* l = new QLabel(Q(text), &about);
      l->setObjectName(name);
      layout->addWidget(l);
      return l;
    };
    label("lblVersion", AboutVersionText());
    label("lWindows", GetFullWinVer());
    QLocale ru(QLocale::Russian);
    // Converted before multiplying, so the product cannot overflow an integer: 4,194,304 pages of
    // 4,096 bytes give 16,777,216 KB.
    double physical = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
    struct mallinfo2 heap = mallinfo2();
    std::string memory = W("Физическая память, доступная Windows: %1 КБайт");
    std::string held = W("Выделено в программе: %1 Кбайт");
    label("lMemory", FromQ(Q(memory).arg(ru.toString(physical, 'f', 0))));
    label("lHeapStatus", FromQ(Q(held).arg(ru.toString(double(heap.uordblks) / 1024.0, 'f', 2))));
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    QObject::connect(ok, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(ok);
    ui::runModal(about);
  } catch (const std::exception& e) {
    LogError("TfrmAbout.ShowAbout: " + std::string(e.what()));
  }
}

}  // namespace zorv
