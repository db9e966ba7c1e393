/*
 * Copies a table file into a formatted .xlsx workbook and starts the desktop's program on it.
 * StartXLS drives the whole path: it finds the file, reads columns and records into memory through
 * a TZorvTable, closes the table, has WriteSheet save them under a free name in the temporary
 * folder and passes that path to the installed opener. Deleting the source comes last, so a
 * failure before that leaves the table file in place. Cell text stays in Windows-1251 until
 * WriteSheet converts it to UTF-8. The opener is a single object for the whole process, so a
 * replacement must be installed before the StartXLS call that should use it.
 */
#include "shell/scriptforms/fExcel.h"

#include <xlsxwriter.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "shell/core/DataModule.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"

namespace zorv {
namespace {

TSpreadsheetOpener DesktopOpener() {
  // Searched for at each call, so a program installed while the shell runs is noticed.
  return {[] { return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty(); },
          [](const std::vector<std::string>& argv) {
            // argv[0] is the program; the others go over as separate arguments, so blanks or
            // quotes in a path need no escaping.
            QStringList args;
            for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
            // True means only that the process started. It runs detached, and nothing here waits
            // for the workbook to appear.
            return QProcess::startDetached(QString::fromStdString(argv[0]), args);
          }};
}

TSpreadsheetOpener& Opener() {
  // Built on first use, so it does not depend on the order in which static objects are
  // initialised.
  static TSpreadsheetOpener opener = DesktopOpener();
  return opener;
}

// Delphi's quoting of a name in a message: single quotes, inner ones doubled.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  // For example, it's.dbf becomes 'it''s.dbf'.
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The session's folder as the disk names it: the session record spells Russian letters in 1251.
std::filesystem::path TempFolder() {
  if (ActiveConfig.TempPath.empty()) return QDir::tempPath().toStdString();
  // The spelling found on disk wins; when nothing is found the converted path is returned all the
  // same, and the folder may not exist.
  if (auto found = base::findExisting(ActiveConfig.TempPath)) return *found;
  return base::toLinuxPath(ActiveConfig.TempPath);
}

// Only the session's own files go: those in its temporary folder and the server's {GUID} tables.
bool SessionOwned(const std::filesystem::path& file) {
  std::error_code ec;
  // Both paths are made canonical first, so links and ".." parts do not make the same folder look
  // different.
  auto folder = std::filesystem::weakly_canonical(TempFolder(), ec);
  auto parent = std::filesystem::weakly_canonical(file, ec).parent_path();
  // The file must lie directly in the folder: one in a subfolder has another parent and falls
  // through to the name test.
  if (!ec && parent == folder) return true;
  return base::isGuidText(file.stem().string());
}

// Tries stem.xlsx, then stem-1.xlsx, stem-2.xlsx and so on, so a workbook from an earlier call,
// perhaps still open, is not overwritten. The name is only tested, not reserved.
std::string FreeName(const std::filesystem::path& folder, const std::string& stem) {
  for (int i = 0;; ++i) {
    auto p = folder / (stem + (i ? "-" + std::to_string(i) : std::string()) + ".xlsx");
    if (!std::filesystem::exists(p)) return p.string();
  }
}

// Qt keeps override cursors on a stack, so each set needs its restore; the destructor gives it on
// exceptions too.
struct Cursor {
  Cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Cursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

void SetSpreadsheetOpener(TSpreadsheetOpener opener) {
  // Both functions are needed: an opener with only one of them set brings back the desktop's, just
  // as an empty one does.
  Opener() = opener.Available && opener.Launch ? std::move(opener) : DesktopOpener();
}

void WriteSheet(const std::string& xlsxPath, const std::vector<TSheetColumn>& columns,
                const std::vector<std::vector<TSheetCell>>& rows) {
  lxw_workbook* book = workbook_new(xlsxPath.c_str());
  if (!book) throw std::runtime_error(W("Не удалось создать книгу ") + base::diskNameTo1251(xlsxPath));
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  auto makeFormat = [&](bool header) {
    // Formats belong to the workbook and are released with it in workbook_close.
    lxw_format* f = workbook_add_format(book);
    format_set_font_name(f, "Tahoma");
    format_set_font_size(f, 8);
    format_set_border(f, LXW_BORDER_THIN);
    if (header) {
      format_set_bold(f);
      format_set_bg_color(f, 0x99CCFF);  // colour index 37 of the default palette
    }
    return f;
  };
  lxw_format* head = makeFormat(true);
  lxw_format* cell = makeFormat(false);
  for (size_t c = 0; c < columns.size(); ++c) {
    auto col = lxw_col_t(c);
    worksheet_write_string(sheet, 0, col, base::cp1251ToUtf8(columns[c].name).c_str(), head);
    // The 1251 name has one byte per character, so its size is its length. A 4-letter name with
    // data size 10 gives width 11; data size 254 is cut to 60.
    int width = std::min<int>(60, std::max<int>(columns[c].dataSize, int(columns[c].name.size())) + 1);
    worksheet_set_column(sheet, col, col, width, nullptr);
  }
  // Record r goes to sheet row r + 1, because row 0 holds the header. Cells beyond the last column
  // are dropped.
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size() && c < columns.size(); ++c) {
      const TSheetCell& v = rows[r][c];
      auto row = lxw_row_t(r + 1);
      auto col = lxw_col_t(c);
      // The null test comes first, as a null cell's number and text mean nothing. The blank is
      // written with the cell format so that it keeps its border.
      if (v.null)
        worksheet_write_blank(sheet, row, col, cell);
      else if (columns[c].logical)
        worksheet_write_boolean(sheet, row, col, v.number != 0, cell);
      else if (columns[c].numeric)
        worksheet_write_number(sheet, row, col, v.number, cell);
      else
        worksheet_write_string(sheet, row, col, base::cp1251ToUtf8(v.text).c_str(), cell);
    }
  // The file is produced here, so write errors such as a full disk show up only now. The call also
  // frees the book, which must not be used afterwards.
  lxw_error err = workbook_close(book);
  if (err != LXW_NO_ERROR)
    throw std::runtime_error(W("Не удалось записать книгу ") + base::diskNameTo1251(xlsxPath) + W(" (код ") +
                             std::to_string(int(err)) + ")");
}

void StartXLS(const std::string& fileName) {
  try {
    auto found = base::findExisting(base::toLinuxPath(fileName));
    if (!found) throw Z5ShowWarning(W("Не найден файл ") + Quoted(fileName));
    // Destroyed when the try block is left, so the normal cursor is back before the handler
    // reports an error.
    Cursor cursor;
    // Asked before any reading, so that no workbook is written that nothing could open.
    if (!Opener().Available())
      throw std::runtime_error(W("Не найдена программа, открывающая электронные таблицы (xdg-open)."));

    TZorvTable local;
    TZorvTable& table = DM ? DM->TmpTB : local;
    // TmpTB is shared and may still carry a table and filter from its last use; a filter left on
    // would drop records from the workbook.
    table.Close();
    table.SetFilterText({});
    table.SetFiltered(false);
    // The table takes names in the system's text, as its messages do: the disk's UTF-8 name would
    // reach the user garbled. A name that does not lead back to the same file stays as the disk has it.
    std::string name = base::diskNameTo1251(*found);
    if (base::findExisting(name) != found) name = *found;
    table.SetTableName(name);
    table.Open();
    std::vector<TSheetColumn> columns;
    for (int i = 0; i < table.FieldCount(); ++i) {
      data::Field& f = table.Fields(i);
      using T = data::FieldType;
      T t = f.DataType();
      // Types outside this list, other than Boolean, go into the sheet as the text AsString gives.
      bool numeric = t == T::SmallInt || t == T::Integer || t == T::LargeInt || t == T::Float || t == T::Currency;
      columns.push_back({f.DisplayName(), f.DataSize(), numeric, t == T::Boolean});
    }
    // The rows are collected as the table gives them, whatever its record count says.
    std::vector<std::vector<TSheetCell>> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::vector<TSheetCell> row;
      for (int i = 0; i < table.FieldCount(); ++i) {
        data::Field& f = table.Fields(i);
        TSheetCell c;
        c.null = f.IsNull();
        if (!c.null) {
          // A logical value as a boolean cell, not the field's English text "True" or "False".
          if (columns[size_t(i)].logical)
            c.number = f.AsBoolean() ? 1 : 0;
          else if (columns[size_t(i)].numeric)
            c.number = f.AsFloat();
          else
            c.text = f.AsString();
        }
        row.push_back(std::move(c));
      }
      rows.push_back(std::move(row));
    }
    // Everything needed is in memory by now; the table has to let go of the file before it is
    // deleted below.
    table.Close();

    std::filesystem::path source(*found);
    std::string xlsx = FreeName(TempFolder(), source.stem().string());
    WriteSheet(xlsx, columns, rows);
    if (!Opener().Launch({"xdg-open", xlsx}))
      throw std::runtime_error(W("Не удалось открыть книгу ") + base::diskNameTo1251(xlsx));
    // Reached only after a successful launch. The workbook itself stays, since the started program
    // still has to read it.
    if (SessionOwned(source)) std::filesystem::remove(source);
  } catch (...) {
    ReportException("StartXLS");
  }
}

}  // namespace zorv
