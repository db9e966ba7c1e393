/*
 * Writes the source text of an export program for a report's tax views and offers it for editing,
 * loading and saving in a dialog. Generator holds the views still to be written and goes through
 * them by the report's section tree if it has one, otherwise in list order. A view that belongs to
 * a group or an array brings its companions into the same statement or block, and they leave the
 * list so that they are not written twice. Program texts are Windows-1251 in memory and code page
 * 866 on disk.
 */
#include "shell/reports/ToolWriteElectronic.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/report/render.h"
#include "platform/report/report.h"
#include "platform/report/text.h"
#include "platform/ui/filedialogs.h"
#include "shell/reports/frExternalView.h"
#include "shell/reports/frNalogReport.h"

namespace zorv {

using report::W;

namespace {

// Texts inside the program's quotes: a quote of the same kind would end the literal early (and let
// a template's text run as code), so it is written as a character call.
std::string SingleQuoted(std::string_view text) {
  // O'N placed between single quotes becomes 'O'+Chr(39)+'N'. Double quotes pass unchanged, so the
  // result fits only a single-quoted literal.
  std::string out;
  for (char c : text) out += c == '\'' ? std::string("'+Chr(39)+'") : std::string(1, c);
  return out;
}
// The counterpart for literals in double quotes; single quotes pass unchanged.
std::string DoubleQuoted(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '"' ? std::string("\"+Chr(34)+\"") : std::string(1, c);
  return out;
}

// Pads to two digits so that orders from 0 to 99 compare correctly as text in OrderKey: 2 becomes
// "02" and precedes "10".
std::string Two(int32_t n) {
  std::string digits = std::to_string(n);
  return digits.size() < 2 ? "0" + digits : digits;
}

// Gives the second argument of WriteStr with its quotes included. A single digit anywhere in the
// code is enough to choose the first letter.
std::string Kind(const std::string& code) {
  bool digit = std::any_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digit ? W("\"П\"") : W("\"О\"");
}

// The letter handed to GetData, from bits 24 to 27 of Format. Classes 2 and 3 share "D", and a
// class above 4 gives "U".
std::string TypeLetter(const TfrExternalView& v) {
  switch ((uint32_t(v.Format) >> 24) & 0x0F) {
    case 0: return "C";
    case 1: return "N";
    case 2:
    case 3: return "D";
    case 4: return "L";
    default: return "U";
  }
}

// In class 0 texts each CR LF becomes one blank. Add splits its text at CR LF, so a line end left
// in would tear the WriteStr statement in two.
std::string Constant(const TfrExternalView& v) {
  std::string text = report::JoinLines(v.Memo);
  if (((uint32_t(v.Format) >> 24) & 0x0F) != 0) return text;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string OrderKey(const TfrExternalView& v) { return v.NalogName + "#" + Two(v.ArrayOrder); }
// ArrayType 1 cells share one constant key, so all of them in an array form a single block
// wherever they stand. Other cells are kept apart by their top.
std::string RowKey(const TfrExternalView& v) { return v.ArrayType == 1 ? std::string("98765") : FiveDigits(v.y); }

// Collects the program in `lines`. The views in values_ are borrowed from the report, which must
// outlive the generator.
class Generator {
public:
  explicit Generator(const report::TfrReport& report) : report_(report), values_(TaxObjects(report, true)) {}

  std::vector<std::string> lines;

  void Run(const std::string& header) {
    if (!header.empty()) Add(header);
    Add("");
    for (const char* l : {"PRIVATE I", "PRIVATE ArrLen", "PRIVATE aArr", "PRIVATE cKolPokPosition"}) Add(l);
    Add(W("SetKolPokto(\"П\",0)"));
    Add("SetRound(2)");
    // The tree decides both order and content: a view that neither a tree node nor a group or
    // array block reaches gets no line. Without a tree every listed view is written.
    if (TfrNalogReport* nalog = FindNalogReport(report_)) TreeBody(*nalog);
    else ReadingOrderBody();
    Add("");
    Add("WriteStrEX(cKolPokPosition,GetKolPok())");
    Add("WriteSTR(\"@@@\",\"S\")");
    Add("WriteSTR(\"===\",\"S\")");
  }

private:
  // A text holding line ends becomes several lines; one ending in a line end leaves an empty one.
  void Add(const std::string& text) {
    // "a\r\nb" gives two lines, and an empty text gives one empty line, which is how the blank
    // lines of the program are made.
    size_t start = 0;
    while (true) {
      size_t end = text.find("\r\n", start);
      lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 2;
    }
  }

  bool Listed(const TfrExternalView* v) const { return std::find(values_.begin(), values_.end(), v) != values_.end(); }
  void Take(const TfrExternalView* v) { values_.erase(std::remove(values_.begin(), values_.end(), v), values_.end()); }

  void ReadingOrderBody() {
    std::string lastSection;
    bool lastWasArray = false;
    while (!values_.empty()) {
      // The front is read anew on each pass because LinesFor may remove other views too. Taking
      // the view itself afterwards guarantees that the loop ends.
      TfrExternalView* v = values_.front();
      lastWasArray = LinesFor(*v);
      if (!lastWasArray) lastSection = v->SectionCode();
      Take(v);
    }
    // The section is named only when the last thing written was not an array block; after an array
    // the name stays empty.
    Add(W("// Конец раздела ") + (lastWasArray ? std::string() : lastSection));
  }

  void TreeBody(const TfrNalogReport& nalog) {
    SectionTree tree;
    tree.Load(nalog.TreeText, report_);
    for (const SectionNode& section : tree.sections) {
      Add(W("// Начало раздела ") + section.text);
      for (const SectionNode& node : section.children) {
        // Members of a value or an array block written before have no lines of their own.
        if (!node.view || !Listed(node.view)) continue;
        // The view must still be listed during this call, since groups and array blocks collect
        // their members, this one included, from values_. It is taken only afterwards.
        LinesFor(*node.view);
        Take(node.view);
      }
      Add(W("// Конец раздела ") + section.text);
      Add("");
    }
  }

  // True when an array block was written.
  bool LinesFor(TfrExternalView& v) {
    const std::string code = SingleQuoted(v.NalogName);
    const std::string kind = Kind(v.NalogName);
    // A view that is not archived is written as a constant: its memo text goes into the program
    // itself and no GetData call is made.
    if (!v.SaveInArxiv) {
      Add("WriteStr('" + code + ":" + SingleQuoted(Constant(v)) + "'," + kind + ")");
      return false;
    }
    if (!v.IsArrayCell()) {
      // Order 0 means the view stands alone under its code: WriteStr('010:'+GetData('X','N'),"П").
      if (v.ArrayOrder == 0) {
        Add("WriteStr('" + code + ":'+GetData('" + SingleQuoted(v.Name) + "','" + TypeLetter(v) + "')," + kind + ")");
        return false;
      }
      // A nonzero order joins all remaining views of the same code, ignoring case, into one
      // statement.
      std::vector<TfrExternalView*> members;
      for (TfrExternalView* other : values_)
        if (other == &v || base::equalNoCase1251(other->NalogName, v.NalogName)) members.push_back(other);
      // The view itself stays listed, as the caller removes it.
      for (TfrExternalView* m : members)
        if (m != &v) Take(m);
      std::stable_sort(members.begin(), members.end(), [](auto* a, auto* b) { return OrderKey(*a) < OrderKey(*b); });
      std::string line = "WriteStr('" + code + ":'";
      // The comma is written as a literal between two calls. X of type C and Y of type N under 020
      // give WriteStr('020:'+GetData('X','C')+','+GetData('Y','N'),"П").
      for (size_t i = 0; i < members.size(); ++i)
        line += std::string(i ? "+','" : "") + "+GetData('" + SingleQuoted(members[i]->Name) + "','" +
                TypeLetter(*members[i]) + "')";
      Add(line + "," + kind + ")");
      return false;
    }
    ArrayBlock(v);
    return true;
  }

  // Writes one loop over the array's rows for all cells that share v's array number and row key.
  // Those cells are numbered first and only then grouped by code.
  void ArrayBlock(TfrExternalView& v) {
    struct Cell {
      TfrExternalView* view;
      int counter;
    };
    std::vector<Cell> cells;
    const std::string rowKey = RowKey(v);
    // The counter, from 1 in list order, becomes the column index in aArr[i][n]. It must be given
    // before the grouping and sorting below, which change positions but not columns.
    for (TfrExternalView* other : values_)
      if (base::equalNoCase1251(other->ArrayNum, v.ArrayNum) && RowKey(*other) == rowKey)
        cells.push_back({other, int(cells.size()) + 1});
    for (const Cell& c : cells)
      if (c.view != &v) Take(c.view);

    Add("");
    Add("WriteStr(\"###\",\"S\")");
    Add(W("// обработка массива"));
    Add("aArr := GetData(\"" + DoubleQuoted(v.ArrayNum) + "\",\"A\")");
    // The generated loop starts at element 2. cResult begins with a non-empty text so that the
    // first pass is entered; later passes depend on the row text computed at the end of the loop.
    for (const char* l : {"I := 2", "IF !EMPTY(aArr)", "ArrLen := LEN(aArr)", "cResult:= \"AAA\"",
                          "While (i <= ArrLen).AND.!EMPTY(Alltrim(cResult))"})
      Add(l);
    while (!cells.empty()) {
      // A copy, because the erasures below would invalidate a reference into the vector.
      Cell c = cells.front();
      const std::string kind = Kind(c.view->NalogName);
      // A cell of order 0 gets its own statement, and only that cell is removed; others with the
      // same code wait for their turn.
      if (c.view->ArrayOrder == 0) {
        Add("WriteStr(\"" + DoubleQuoted(c.view->NalogName) + ":\"+DoStr(aArr[i][" + std::to_string(c.counter) +
            "])," + kind + ")");
        cells.erase(cells.begin());
        continue;
      }
      std::vector<Cell> same;
      for (const Cell& o : cells)
        if (base::equalNoCase1251(o.view->NalogName, c.view->NalogName)) same.push_back(o);
      // Runs after the cells were copied to `same`. The current cell always matches its own code,
      // so the list shrinks and the loop ends.
      std::erase_if(cells, [&](const Cell& o) { return base::equalNoCase1251(o.view->NalogName, c.view->NalogName); });
      // Equal order keys fall back to the counter. With column 2 at order 2 and column 3 at order
      // 1 under 040, the statement reads aArr[i][3] before aArr[i][2].
      std::stable_sort(same.begin(), same.end(), [](const Cell& a, const Cell& b) {
        std::string ka = OrderKey(*a.view), kb = OrderKey(*b.view);
        return ka != kb ? ka < kb : a.counter < b.counter;
      });
      std::string line = "WriteStr('" + SingleQuoted(c.view->NalogName) + ":'";
      for (size_t i = 0; i < same.size(); ++i)
        line += std::string(i ? "+','" : "") + "+DoStr(aArr[i][" + std::to_string(same[i].counter) + "])";
      Add(line + "," + kind + ")");
    }
    Add("");
    // The generated IF keeps aArr[i] from being read past the last row once i has been raised. The
    // three closing words end that IF, the loop and the test for an empty array, in this order.
    for (const char* l : {"WriteSTR(\"###\",\"S\")", "i := i+1", "IF i <= ArrLen", "cResult:= ArrToString(aArr[i])",
                          "ENDIF", "ENDDO", "ENDIF"})
      Add(l);
    Add("");
  }

  const report::TfrReport& report_;
  std::vector<TfrExternalView*> values_;
};

}  // namespace

std::vector<std::string> GenerateExportProgram(const report::TfrReport& report, const std::string& headerText) {
  Generator g(report);
  g.Run(headerText);
  return g.lines;
}

// Returns nothing when the file cannot be read, which differs from an empty file.
std::optional<std::string> ReadProgramFile(const std::string& fileName) {
  std::optional<std::string> bytes = base::readFile(fileName);
  if (!bytes) return std::nullopt;
  return base::cp866ToCp1251(*bytes);
}

// SaveProgram reads errno after a false result, so no call that could change it may be added
// behind the write.
bool WriteProgramFile(const std::string& fileName, const std::string& text1251, std::string* error) {
  return base::writeFileAtomic(fileName, base::cp1251ToCp866(text1251), error);
}

// ---- The window -------------------------------------------------------------------------

namespace {

QString Qw(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TfrmToolWriteElectronic::TfrmToolWriteElectronic(const report::TfrReport& report, QWidget* parent)
    : QDialog(parent), report_(report) {
  setObjectName("frmToolWriteElectronic");
  setWindowTitle("frmToolWriteElectronic");
  resize(634, 434);
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  auto button = [&](const char* name, const char* hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setToolTip(Qw(hint));
    b->setText(Qw(hint));
    b->setAutoRaise(true);
    tools->addWidget(b);
    return b;
  };
  sbLoad = button("sbLoad", "Загрузить программу");
  sbSave = button("sbSave", "Сохранить программу");
  sbRun = button("sbRun", "Сформировать");
  tools->addStretch();
  layout->addLayout(tools);
  auto* headerRow = new QHBoxLayout;
  headerRow->addWidget(new QLabel(Qw("Файл заголовок :"), this));
  txtHeadFileName = new QLineEdit(this);
  txtHeadFileName->setObjectName("txtHeadFileName");
  txtHeadFileName->setReadOnly(true);
  headerRow->addWidget(txtHeadFileName, 1);
  auto* pick = new QPushButton("...", this);
  pick->setObjectName("btnHeadFile");
  headerRow->addWidget(pick);
  layout->addLayout(headerRow);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(Memo1, 1);

  // The handlers reach dialogs and messages through these three members, so they can be replaced
  // after construction. The filter arrives as one text and is split at ";;" into the list the file
  // dialogs take.
  AskOpenFile = [this](const QString& caption, const QString& filter) {
    return ui::openFileName(this, caption, QString(), filter.split(";;"));
  };
  AskSaveFile = [this](const QString& caption, const QString& filter) {
    return ui::saveFileName(this, caption, QString(), filter.split(";;"));
  };
  ShowMessage = [this](const std::string& caption, const std::string& text) {
    QMessageBox::warning(this, report::QText(caption), report::QText(text));
  };

  connect(sbRun, &QToolButton::clicked, this, &TfrmToolWriteElectronic::Generate);
  connect(sbLoad, &QToolButton::clicked, this, &TfrmToolWriteElectronic::LoadProgram);
  connect(sbSave, &QToolButton::clicked, this, &TfrmToolWriteElectronic::SaveProgram);
  connect(pick, &QPushButton::clicked, this, &TfrmToolWriteElectronic::ChooseHeaderFile);
}

// After the warning the caller receives an empty text and goes on: Generate then builds the
// program without a header, and LoadProgram empties the editor.
std::string TfrmToolWriteElectronic::ReadOrWarn(const QString& fileName) {
  if (std::optional<std::string> text = ReadProgramFile(fileName.toStdString())) return *text;
  ShowMessage(W("Нет файла"), W("Указанный Вами файл \"") + report::FromQText(fileName) + W("\" не существует!"));
  return {};
}

void TfrmToolWriteElectronic::ChooseHeaderFile() {
  QString file = AskOpenFile(Qw("Укажите файл заголовок"), Qw("Программы экспорта (*.prg);;Текстовые файлы (*.TXT)"));
  // Cancelling keeps the header file chosen before.
  if (!file.isEmpty()) txtHeadFileName->setText(file);
}

void TfrmToolWriteElectronic::Generate() {
  Memo1->setUpdatesEnabled(false);
  Memo1->clear();
  // The header file is asked for only while none is set; cancelling here still generates the
  // program, just without a header.
  if (txtHeadFileName->text().isEmpty()) {
    // The window may be closed from elsewhere while the dialog is up.
    QPointer<TfrmToolWriteElectronic> self = this;
    ChooseHeaderFile();
    // Once the window is gone no member may be touched, so this returns without turning the
    // editor's updates back on.
    if (!self) return;
  }
  std::string header;
  if (!txtHeadFileName->text().isEmpty()) header = ReadOrWarn(txtHeadFileName->text());
  // Lines joined by position, not by what is there so far: leading empty lines (the opening block
  // starts with one) were dropped.
  const std::vector<std::string> lines = GenerateExportProgram(report_, header);
  std::string text;
  // The separator depends on the index alone, so lines "" and "PRIVATE I" give "\nPRIVATE I" and
  // the leading empty line survives.
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  Memo1->setPlainText(report::QText(text));
  Memo1->setUpdatesEnabled(true);
}

void TfrmToolWriteElectronic::LoadProgram() {
  QString file = AskOpenFile(Qw("Выбирите файл"), Qw("Программы экспорта (*.prg)"));
  if (file.isEmpty()) return;
  Memo1->setPlainText(report::QText(ReadOrWarn(file)));
}

void TfrmToolWriteElectronic::SaveProgram() {
  QString file = AskSaveFile(Qw("Укажите файл для сохранения программы"), Qw("Программы экспорта (*.prg)"));
  if (file.isEmpty()) return;
  std::string text = report::FromQText(Memo1->toPlainText());
  std::string crlf;
  // The editor separates lines with LF alone, while the file gets CR LF: "a\nb" is saved as
  // "a\r\nb".
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The reason in the user's words, as the other exports give it; the system's text is English.
  if (!WriteProgramFile(file.toStdString(), crlf, nullptr)) {
    const int error = errno;  // the failed call's, before anything else runs
    ShowMessage(W("Ошибка"), W("Не удалось сохранить файл ") + report::FromQText(file) + "\n" + report::WriteFailureText(error));
  }
}

}  // namespace zorv
