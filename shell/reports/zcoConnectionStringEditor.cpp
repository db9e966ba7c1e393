/*
 * Lets the user choose a database connection either as a data-link file or as a literal parameter
 * string, and converts between that choice and one text value. EditConnectionString drives the
 * sequence: load the text into the window, run it modally, then read the result back. A file is
 * represented by a "FILE NAME=" prefix; files from the standard folder are shown by bare name and
 * get the folder back on reading. The browse and build dialogs sit behind replaceable functions,
 * and an empty answer from either leaves the field as it was.
 */
#include "shell/reports/zcoConnectionStringEditor.h"

#include <algorithm>
#include <filesystem>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/report/preview.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/filedialogs.h"

namespace zorv {

using report::W;

namespace {

// Matched exactly and case-sensitively at the start of the text; any other spelling is treated as
// a parameter string.
constexpr std::string_view kFileName = "FILE NAME=";

QString Tq(const char* utf8) { return base::toQString(W(utf8)); }

// The folder as the strings of the window and of the report hold it: in the system's 8-bit text
// (the disk gives UTF-8), so a Cyrillic installation path is neither garbled on screen nor in the
// "FILE NAME=" string it goes into.
std::string DataLinkFolderText() { return base::diskNameTo1251(DataLinkFolder()); }

}  // namespace

// Returns a reference to the stored value, so assigning through it redirects later uses. An open
// window keeps the file list it read when it was constructed.
std::string& DataLinkFolder() {
  static std::string folder = base::joinPath(base::installationFolder(), "etc/datalinks");
  return folder;
}

std::function<std::string(QWidget*, const std::string&)>& TzcoConnectionStringEditor::BrowseHook() {
  static std::function<std::string(QWidget*, const std::string&)> hook = [](QWidget* parent, const std::string& start) {
    // Starts in the folder of the current entry if it contains a slash; a bare name such as
    // "a.udl" starts in the data-link folder.
    const std::string folder = start.find('/') != std::string::npos ? base::parentPath(start) : DataLinkFolderText();
    return base::fromQString(ui::openFileName(parent, QString(), base::toQString(folder),
                                                   Tq("Файлы Data Link (*.udl);;Все файлы (*)").split(";;")));
  };
  return hook;
}

std::function<std::string(QWidget*, const std::string&)>& TzcoConnectionStringEditor::BuildHook() {
  static std::function<std::string(QWidget*, const std::string&)> hook = [](QWidget* parent, const std::string& text) {
    bool ok = false;
    const QString answer = QInputDialog::getMultiLineText(parent, Tq("Строка параметров соединения"), QString(),
                                                          base::toQString(text), &ok);
    // The dialog accepts several lines but the target field has one, so line breaks and runs of
    // whitespace become single spaces. Cancelling and confirming an empty text both return an
    // empty string, which the caller takes as no change.
    return ok ? base::fromQString(answer.simplified()) : std::string();
  };
  return hook;
}

TzcoConnectionStringEditor::TzcoConnectionStringEditor(QWidget* parent) : QDialog(parent) {
  setObjectName("zcoConnectionStringEditor");
  setWindowTitle(Tq("Соединение с базой данных"));
  resize(472, 180);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(Tq(" Параметры соединения "), this);
  auto* grid = new QGridLayout(group);
  UseDataLinkFile = new QRadioButton(Tq("Использовать Data Link &файл"), group);
  UseDataLinkFile->setObjectName("UseDataLinkFile");
  DataLinkFile = new QComboBox(group);
  DataLinkFile->setObjectName("DataLinkFile");
  DataLinkFile->setEditable(true);
  Browse = new QPushButton(Tq("&Обзор..."), group);
  Browse->setObjectName("Browse");
  UseConnectionString = new QRadioButton(Tq("Использовать &строку параметров соединения"), group);
  UseConnectionString->setObjectName("UseConnectionString");
  ConnectionString = new QLineEdit(group);
  ConnectionString->setObjectName("ConnectionString");
  Build = new QPushButton(Tq("&Создать..."), group);
  Build->setObjectName("Build");
  grid->addWidget(UseDataLinkFile, 0, 0, 1, 2);
  grid->addWidget(DataLinkFile, 1, 0);
  grid->addWidget(Browse, 1, 1);
  grid->addWidget(UseConnectionString, 2, 0, 1, 2);
  grid->addWidget(ConnectionString, 3, 0);
  grid->addWidget(Build, 3, 1);
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OkB = new QPushButton(Tq("ОК"), this);
  OkB->setObjectName("OkB");
  OkB->setDefault(true);
  CancelB = new QPushButton(Tq("Отмена"), this);
  CancelB->setObjectName("CancelB");
  buttons->addWidget(OkB);
  buttons->addWidget(CancelB);
  layout->addLayout(buttons);
  connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
  OpenHelp = report::OpenHelpInViewer;
  auto* help = new QAction(this);
  help->setShortcut(Qt::Key_F1);
  addAction(help);
  // OpenHelp is read when F1 is pressed, not copied here, so a function assigned later is the one
  // used.
  connect(help, &QAction::triggered, this, [this] { report::ShowHelpTopic(report::FocusedHelpContext(this), OpenHelp); });

  // The data-link files of the folder, sorted.
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception, and the window still opens.
  for (const auto& entry : std::filesystem::directory_iterator(DataLinkFolder(), ec))
    if (entry.is_regular_file(ec)) files.push_back(base::diskNameTo1251(entry.path().filename().string()));
  // Directory iteration has no defined order, so the names are sorted to keep the list stable.
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) DataLinkFile->addItem(base::toQString(f));
  // Adding items to an empty combo box selects the first one. Clearing that keeps a file the user
  // never picked from being returned.
  DataLinkFile->setCurrentIndex(-1);

  UseDataLinkFile->setChecked(true);
  // One connection covers both radio buttons: they exclude each other within the group, so
  // choosing either one toggles this one.
  connect(UseDataLinkFile, &QRadioButton::toggled, this, [this] { ChooseSource(); });
  connect(Browse, &QPushButton::clicked, this, [this] {
    const std::string chosen = BrowseHook()(this, base::fromQString(DataLinkFile->currentText()));
    if (!chosen.empty()) DataLinkFile->setEditText(base::toQString(chosen));
  });
  connect(Build, &QPushButton::clicked, this, [this] {
    const std::string built = BuildHook()(this, base::fromQString(ConnectionString->text()));
    if (!built.empty()) ConnectionString->setText(base::toQString(built));
  });
  // The initial check was made before the signal was connected, so the enabled states must be set
  // once by hand.
  ChooseSource();
}

// Enables the field and button of the selected source, disables the other pair and moves the focus
// to the active field. Text in the disabled field is kept, so switching back loses nothing.
void TzcoConnectionStringEditor::ChooseSource() {
  const bool file = UseDataLinkFile->isChecked();
  DataLinkFile->setEnabled(file);
  Browse->setEnabled(file);
  ConnectionString->setEnabled(!file);
  Build->setEnabled(!file);
  (file ? static_cast<QWidget*>(DataLinkFile) : ConnectionString)->setFocus();
}

// An empty text has no prefix, so it selects the parameter-string mode with an empty field.
void TzcoConnectionStringEditor::SetConnectionString(const std::string& text) {
  if (text.compare(0, kFileName.size(), kFileName) == 0) {
    // Keeps at most 260 bytes after the 10-byte prefix; anything longer is cut.
    std::string file = text.substr(kFileName.size(), 260);
    // The dummy "x" puts the standard folder through the same join and parent steps as the file's
    // path, so both sides have the same form. A file directly in that folder is shortened to its
    // name; one in a subfolder keeps its full path.
    if (base::diskNameTo1251(base::parentPath(file)) == base::parentPath(base::joinPath(DataLinkFolderText(), "x")))
      file = base::fileName(file);
    DataLinkFile->setEditText(base::toQString(file));
    UseDataLinkFile->setChecked(true);
  } else {
    ConnectionString->setText(base::toQString(text));
    UseConnectionString->setChecked(true);
  }
  // Needed even after setChecked, which emits no signal when the button was already checked.
  ChooseSource();
}

// Fails only in file mode with an empty name, and then leaves the output untouched. An empty
// parameter string is a valid result, so a connection can be cleared.
bool TzcoConnectionStringEditor::Result(std::string& text) const {
  if (UseConnectionString->isChecked()) {
    text = base::fromQString(ConnectionString->text());
    return true;
  }
  const std::string file = base::fromQString(DataLinkFile->currentText());
  if (file.empty()) return false;
  // Either slash counts as a folder and leaves the entry as typed. A bare "a.udl" becomes "FILE
  // NAME=" followed by the data-link folder and "a.udl", the reverse of the shortening in
  // SetConnectionString.
  const bool hasFolder = file.find('/') != std::string::npos || file.find('\\') != std::string::npos;
  text = std::string(kFileName) + (hasFolder ? file : base::joinPath(DataLinkFolderText(), file));
  return true;
}

// The caller's string changes only when true is returned. False covers both a cancel and an OK
// with no file name.
bool EditConnectionString(std::string& connectionString, QWidget* parent) {
  TzcoConnectionStringEditor editor(parent);
  editor.SetConnectionString(connectionString);
  if (ui::runModal(editor) != QDialog::Accepted) return false;
  std::string result;
  if (!editor.Result(result)) return false;
  connectionString = result;
  return true;
}

}  // namespace zorv
