/*
 * Shows a tool window on the running shell: the error log, open script forms, loaded modules, open
 * files and a panel of report settings. The refresh button, a tab change and the one-second timer
 * all lead to ShowTypeLoads, which reads everything anew. On the panel, DefaultReporterValues
 * fills the edits, and the TEST button gathers them into a TReporterValues again, which
 * ReporterXml turns into the text stored at ReporterXmlPath. `debugWindow` holds the current
 * window, and ShowDebugWindow removes an earlier one before it makes the next.
 */
#include "shell/core/fDebug.h"

#include <dirent.h>
#include <cerrno>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/components.h"
#include "shell/core/FormsList.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Form.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

class TfrmDebug;
// The window deletes itself when closed (WA_DeleteOnClose); the QPointer then turns null, which
// DebugWindowShown and CloseDebugWindow rely on.
QPointer<QWidget> debugWindow;

// A label of the test panel: a click fills its edit again from the session.
class TClickLabel : public QLabel {
public:
  TClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
      : QLabel(text, parent), onClick_(std::move(onClick)) {}

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The callback is tested because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && onClick_) onClick_();
    QLabel::mouseReleaseEvent(event);
  }

private:
  std::function<void()> onClick_;
};

// The session's value of a row the way its label's click fills it (rows 1 to 8).
std::string SessionValue(size_t row) {
  // Read anew at each call, so a click on a label picks up session changes made since the panel
  // was built. The order of `values` must match the first eight rows in BuildTestPanel; rows 8 and
  // 9, the reserve paths, have no session value and give an empty text.
  const TReporterValues v = DefaultReporterValues();
  const std::string* values[] = {&v.iduser, &v.login, &v.fio, &v.guid, &v.typetune, &v.basePath, &v.proFileName,
                                 &v.databaseFileName};
  return row < std::size(values) ? *values[row] : std::string();
}

// Escaping keeps a quote or ampersand in the value from breaking the markup: Attr("login", "a&b")
// gives login="a&amp;b".
std::string Attr(const char* name, const std::string& value) { return std::string(name) + "=\"" + XmlEscape(value) + "\""; }

// The memo and the test panel share one place in the layout, and ShowTypeLoads shows one of them
// at a time. The child widgets belong to the window through their Qt parents, so the raw pointers
// stay valid as long as it lives.
class TfrmDebug : public QWidget {
public:
  TfrmDebug() : QWidget(nullptr, Qt::Tool) {
    setObjectName("frmDebug");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Q(W("Диспетчер задач ЗОРВ-5")));
    resize(585, 538);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("PageLoad");
    // ShowTypeLoads goes by the tab's index, 0 for the log to 4 for the test panel, so a change of
    // order here must be made there too.
    for (const char* t : {"Errors.log", "Открытые графические формы", "Загруженные DLL", "Открытые файлы", "FastReport3"})
      tabs_->addTab(Q(W(t)));
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("MMemo");
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    panel_ = new QWidget(this);
    panel_->setObjectName("Panel1");
    BuildTestPanel();
    layout->addWidget(tabs_);
    layout->addWidget(memo_, 1);
    layout->addWidget(panel_, 1);
    auto* bottom = new QHBoxLayout;
    auto* refresh = new QPushButton(Q(W("Обновить")), this);
    refresh->setObjectName("Button1");
    auto* autoRefresh = new QCheckBox(Q(W("АвтоОбновление")), this);
    autoRefresh->setObjectName("chkRefresh");
    clear_ = new QPushButton(Q(W("Очистить")), this);
    clear_->setObjectName("btnClear");
    auto* onTop = new QCheckBox(Q(W("Поверх всех окон")), this);
    onTop->setObjectName("chkOnTop");
    auto* kill = new QPushButton("X", this);
    kill->setObjectName("Button4");
    kill->setToolTip(Q(W("Закрыть без лишних базаров")));
    for (QWidget* w : {static_cast<QWidget*>(refresh), static_cast<QWidget*>(autoRefresh), static_cast<QWidget*>(clear_),
                       static_cast<QWidget*>(onTop), static_cast<QWidget*>(kill)})
      bottom->addWidget(w);
    layout->addLayout(bottom);
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { ShowTypeLoads(); });
    QObject::connect(refresh, &QPushButton::clicked, this, [this] { ShowTypeLoads(); });
    // Connected only after the tabs exist: adding the first one makes it current and emits
    // currentChanged, which would run ShowTypeLoads before memo_, panel_ and clear_ are set.
    QObject::connect(tabs_, &QTabBar::currentChanged, this, [this] { ShowTypeLoads(); });
    QObject::connect(autoRefresh, &QCheckBox::toggled, this, [this](bool on) {
      if (on) timer_->start();
      else timer_->stop();
    });
    QObject::connect(onTop, &QCheckBox::toggled, this, [this](bool on) {
      // Changing a window flag hides a visible window in Qt, so it has to be shown again.
      setWindowFlag(Qt::WindowStaysOnTopHint, on);
      show();
    });
    QObject::connect(clear_, &QPushButton::clicked, this, [this] { ClearLog(); });
    QObject::connect(kill, &QPushButton::clicked, this, [] { EndProcess(); });
  }

  void ShowTypeLoads() {
    try {
      int t = tabs_->currentIndex();
      clear_->setVisible(t == 0);
      memo_->setVisible(t != 4);
      panel_->setVisible(t == 4);
      memo_->clear();
      QStringList lines;
      if (t == 0) {
        // The log is decoded as UTF-8; when it cannot be read, the memo simply stays empty.
        if (auto text = base::readFile(ErrorLogPath())) lines << QString::fromUtf8(text->data(), qsizetype(text->size()));
      } else if (t == 1) {
        TFormsList& list = FormsList();
        for (int i = 0; i < list.Count(); ++i)
          if (QWidget* w = list.Item(i); WindowKindOf(w) == TWindowKind::ScriptForm) {
            // A form built from form text keeps its name as a component, not as the Qt object's.
            auto* component = dynamic_cast<const ui::Component*>(w);
            lines << (component ? Q(component->name()) : w->objectName());
          }
      } else if (t == 2) {
        for (const std::string& m : LoadedModules()) lines << QString::fromStdString(m);
      }
      // Gathered whichever tab is current, because the caption of tab 3 carries the number of open
      // files.
      std::vector<std::string> files = OpenFiles();
      if (t == 3)
        for (size_t i = 0; i < files.size(); ++i) lines << QString("%1 %2").arg(i + 1).arg(QString::fromStdString(files[i]));
      tabs_->setTabText(3, Q(W("Открытые файлы: ") + std::to_string(files.size())));
      memo_->setPlainText(lines.join("\n"));
    } catch (const std::exception& e) {
      // Caught here because this runs as a slot, and Qt does not support exceptions passing
      // through its event loop.
      LogError("TfrmDebug.ShowTypeLoads: " + std::string(e.what()));
    }
  }

private:
  void BuildTestPanel() {
    const TReporterValues v = DefaultReporterValues();
    auto* grid = new QGridLayout(panel_);
    // The position in this table is the row number that the rest of the panel works with:
    // SessionValue, WriteTest and AddFolderButton all pick their values by it. A row inserted in
    // the middle shifts all three.
    const std::pair<const char*, std::string> rows[] = {
        {"ID_USER", v.iduser},           {"LOGIN", v.login},
        {"FIO", v.fio},                  {"DB_WORK_GUID", v.guid},
        {"TYPE_TUNE", v.typetune},       {"BASE_PATH", v.basePath},
        {"PRO_FILE_NAME", v.proFileName}, {"DATABASE_FILENAME", v.databaseFileName},
        {"RESERVED_DB_PATH", ""},        {"RESERVED_PRO_PATH", ""},
    };
    int row = 0;
    for (const auto& [label, value] : rows) {
      auto* edit = new QLineEdit(Q(value), panel_);
      edit->setObjectName(label);
      const size_t index = size_t(row);
      grid->addWidget(new TClickLabel(label, panel_, [edit, index] {
                        // The reserve paths (rows 8 and 9) are skipped, so a click on their labels
                        // does not wipe what was typed.
                        if (index < 8) edit->setText(Q(SessionValue(index)));
                      }),
                      row, 0);
      grid->addWidget(edit, row, 1);
      edits_.push_back(edit);
      // Rows 5 to 9 hold paths and get a folder button.
      if (row >= 5) AddFolderButton(row, edit);
      ++row;
    }
    grid->addWidget(new QLabel("ACTION", panel_), row, 0);
    action_ = new QComboBox(panel_);
    action_->setObjectName("ComboBox1");
    action_->addItems({"DesignReport", "ShowReport", "Print"});
    // After the loop `row` is 10, so the action goes to row 10, the report name to 11 and the
    // button to 12.
    grid->addWidget(action_, row++, 1);
    grid->addWidget(new QLabel("REPORT_FILENAME", panel_), row, 0);
    report_ = new QLineEdit(panel_);
    report_->setObjectName("REPORT_FILENAME");
    grid->addWidget(report_, row++, 1);
    auto* test = new QPushButton("TEST", panel_);
    test->setObjectName("Button3");
    grid->addWidget(test, row, 1);
    QObject::connect(test, &QPushButton::clicked, this, [this] { WriteTest(); });
  }

  // "<--" beside BASE_PATH (no start folder), PRO_FILE_NAME, DATABASE_FILENAME and the two reserve
  // paths (their own text): a folder chosen replaces the edit's text, a cancelled choice leaves it.
  void AddFolderButton(int row, QLineEdit* edit) {
    auto* button = new QPushButton("<--", panel_);
    // Row 5 gives Button9 and row 9 gives Button13, clear of Button1, Button3 and Button4 used
    // elsewhere in the window.
    button->setObjectName(QString("Button%1").arg(row + 4));
    button->setFixedWidth(32);
    grid()->addWidget(button, row, 2);
    QObject::connect(button, &QPushButton::clicked, this, [row, edit] {
      const TActiveConfig& c = ActiveConfig;
      // Evaluated at the click, so the dialog starts from the session's present folders or the
      // edit's present text.
      std::string start = row == 6 ? c.DB_PRO_PATH : row == 7 ? c.DbFolder : row >= 8 ? FromQ(edit->text()) : "";
      std::string chosen = ShowBrowseFolder(start);
      if (!chosen.empty()) edit->setText(Q(chosen));
    });
  }
  // The cast holds because BuildTestPanel installs a QGridLayout on panel_ before it adds any
  // folder button.
  QGridLayout* grid() const { return static_cast<QGridLayout*>(panel_->layout()); }

  void WriteTest() {
    TReporterValues v;
    // edits_ is filled in row order, so the index is the row in BuildTestPanel's table.
    auto text = [this](int i) { return FromQ(edits_[size_t(i)]->text()); };
    v.iduser = text(0);
    v.login = text(1);
    v.fio = text(2);
    v.guid = text(3);
    v.typetune = text(4);
    v.basePath = text(5);
    v.proFileName = text(6);
    v.databaseFileName = text(7);
    v.reservedDbPath = text(8);
    v.reservedProPath = text(9);
    v.action = FromQ(action_->currentText());
    v.reportFileName = FromQ(report_->text());
    std::string error, path = ReporterXmlPath();
    std::error_code ec;
    // The error code keeps this call from throwing on a file system error; it is not examined, and
    // a failure is left for the write below to report.
    std::filesystem::create_directories(base::parentPath(path), ec);
    if (!base::writeFileAtomic(path, ReporterXml(v), &error)) {
      // Saved first, since building the message may itself change errno before it is passed on.
      // ClearLog does the same.
      const int cause = errno;
      ShowWriteFailure("TfrmDebug.Button3Click", W("Не удалось записать файл ") + base::utf8ToCp1251(path), cause, error);
    }
  }

  void ClearLog() {
    try {
      std::string path = ErrorLogPath();
      // A log that does not exist is left that way; without this test the write below would create
      // an empty one.
      if (!base::fileExists(path)) return;
      memo_->clear();
      std::string error;
      if (!base::writeFileAtomic(path, "", &error)) {
        const int cause = errno;
        ShowWriteFailure("TfrmDebug.btnClearClick", W("Не удалось очистить файл ") + base::utf8ToCp1251(path), cause, error);
      }
    } catch (const std::exception& e) {
      LogError("TfrmDebug.btnClearClick: " + std::string(e.what()));
    }
  }

  // The button ends the program: asked first, then the shell closes in order.
  static void EndProcess() {
    if (ShowDialog({dbYes, dbNo}, dbNo, diQuestion, std::nullopt, W("Завершить работу программы без сохранения?")) !=
        kResultYes)
      return;
    // Both flags are raised before the window closes, so code that runs during the close already
    // finds them set. Without a main window the application is told to quit directly.
    QuitRequested = true;
    Shared(ActiveConfig.GlobalClose).store(true);
    if (auto* main = MainConsole()) main->close();
    else ui::quitApplication(0);
  }

  QTabBar* tabs_;
  QPlainTextEdit* memo_;
  QWidget* panel_;
  QPushButton* clear_;
  QTimer* timer_;
  // One edit per table row, indices 0 to 9; the action box and the report name are kept apart.
  std::vector<QLineEdit*> edits_;
  QComboBox* action_ = nullptr;
  QLineEdit* report_ = nullptr;
};

}  // namespace

// Takes a snapshot of the session. The file names are appended without a separator, so both
// folders must already end in one: "/data/" gives "/data/zorv5.dbc". The reserve paths, action and
// report name are not set here.
TReporterValues DefaultReporterValues() {
  const TActiveConfig& c = ActiveConfig;
  TReporterValues v;
  v.iduser = c.UserId;
  v.login = c.SERVER_USER;
  v.fio = "FIO";
  v.guid = c.DB_WORK_GUID;
  v.typetune = c.DB_WORK_TYPE;
  v.basePath = c.APP_PATH;
  v.proFileName = c.DB_PRO_PATH + "zorv5pro.dbc";
  v.databaseFileName = c.DbFolder + "zorv5.dbc";
  return v;
}

// The header declares windows-1251 and nothing is converted here, so the values must already be in
// that code page; XmlEscape passes their other bytes through unchanged.
std::string ReporterXml(const TReporterValues& v) {
  const std::string eol = "\r\n";
  std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>" + eol;
  xml += "<ReportEnvironment >" + eol;
  xml += "<userinfo " + Attr("iduser", v.iduser) + " " + Attr("login", v.login) + " " + Attr("fio", v.fio) + "/>" + eol;
  xml += "<database " + Attr("typetune", v.typetune) + " " + Attr("guid", v.guid) + " " +
         Attr("ReservedDBPath", v.reservedDbPath) + " " + Attr("ReservedProPath", v.reservedProPath) + " " +
         Attr("ProFileName", v.proFileName) + " " + Attr("DatabaseFileName", v.databaseFileName) + " />" + eol;
  xml += "<action " + Attr("action", v.action) + " />" + eol;
  xml += "<report " + Attr("filename", v.reportFileName) + " />" + eol;
  xml += "</ReportEnvironment>" + eol;
  return xml;
}

// Empty when there is no configuration folder for the user.
std::string ReporterXmlPath() {
  std::string folder = base::userFolder(base::UserFolder::Config);
  return folder.empty() ? std::string() : base::joinPath(folder, "ZorvReporter.xml");
}

// Lists each file once, in the order of the memory map, though a file may have several executable
// mappings.
std::vector<std::string> LoadedModules() {
  std::vector<std::string> modules;
  std::set<std::string> seen;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    // Only code is a module: fonts, caches and data files are mapped too, but not executable.
    size_t perms = line.find(' ');
    // The permissions follow the first space, as in " r-xp", so the execute flag stands three
    // characters after it. Lines too short for that are skipped.
    if (perms == std::string::npos || perms + 3 >= line.size() || line[perms + 3] != 'x') continue;
    size_t slash = line.find('/');
    // Anonymous memory and entries such as [vdso] have no path.
    if (slash == std::string::npos) continue;
    std::string file = line.substr(slash);
    if (seen.insert(file).second) modules.push_back(file);
  }
  return modules;
}

// Goes through the process's own descriptors, so a file opened twice appears twice, and devices
// such as /dev/null are listed as well. When the folder cannot be opened the list is empty.
std::vector<std::string> OpenFiles() {
  std::vector<std::string> files;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return files;
  // Reading the folder takes a descriptor itself; it is left out of the list.
  int own = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
    char target[4096];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0 || target[0] != '/') continue;  // sockets, pipes and the like are no files
    // readlink writes no terminating zero, so the length must come from its answer. A target
    // longer than 4,095 bytes is cut.
    files.emplace_back(target, size_t(n));
  }
  ::closedir(dir);
  return files;
}

void ShowDebugWindow() {
  CloseDebugWindow();
  auto* w = new TfrmDebug();
  debugWindow = w;
  w->show();
  // Placed once its layout has given it its size.
  QRect frame = w->frameGeometry();
  frame.moveCenter(ui::screenWorkArea(w).center());
  w->move(frame.topLeft());
  w->ShowTypeLoads();
}

// Deletes at once instead of posting a close, so the old window is gone before ShowDebugWindow
// makes a new one. Without a window it does nothing.
void CloseDebugWindow() { delete debugWindow.data(); }

bool DebugWindowShown() { return debugWindow != nullptr; }

}  // namespace zorv
