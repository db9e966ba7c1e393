// The report objects of electronic submissions: the external view (a memo whose printed value
// belongs to a submission: its row and column in the text data file, its archive flag, its array)
// and the cells view (an external view printed one character per cell, as printed tax forms are).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include <QChar>

#include "platform/report/objects.h"
#include "platform/report/render.h"

namespace zorv {

class TfrExternalView : public report::TfrMemoView {
public:
  TfrExternalView();

  std::string ExportTxtRow;
  int32_t ExportTxtCol = 0;
  bool SaveInArxiv = true;
  std::string ArrayNum;
  int32_t ArrayType = 0;  // 0 horizontal, 1 vertical
  int32_t ArrayOrder = 0;
  // The text as printed, carried in prepared pages.
  std::string PrintedText;

  bool IsArrayCell() const { return !ArrayNum.empty(); }
  std::string SectionCode() const { return NalogName.substr(0, 6); }
  // Older templates coded these settings into the name and the tax code: "^05^^Base" with the
  // code "X#07" is Base, archived, array 05, vertical, order 7, code X.
  void ConvertLegacyName();

  std::string ClassName() const override { return "TfrExternalView"; }
  std::string TypeName() const override { return "ExternalView"; }
  uint8_t ObjectVersion() const override { return 5; }
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<TfrExternalView>(*this); }
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;

protected:
  void ReadExternalFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode);
};

class TfrCellsView : public TfrExternalView, public report::SelfDrawingView {
public:
  TfrCellsView();

  int32_t CellCount = 5;
  int32_t CellWidth = 19;
  uint8_t CellFillAlign = 0;  // 0 from the left, 1 from the right

  // Raise std::invalid_argument for n or w of 0 or less; the object keeps its values then.
  void SetCellCount(int32_t n);
  void SetCellWidth(int32_t w);

  // Offsets of the cell separators from the object's left (or top, for vertical text).
  std::vector<int32_t> SeparatorOffsets() const;
  // The characters of the first line and the cells (from 1) they go into.
  std::vector<std::pair<int, QChar>> CellCharacters(const QString& firstLine) const;
  // Frames and separators are drawn: at most 100 cells, and in prepared pages some frame line on.
  bool DrawsFrame(bool designer) const;

  std::string ClassName() const override { return "TfrCellsView"; }
  std::string TypeName() const override { return "CellsView"; }
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<TfrCellsView>(*this); }
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  void Draw(QPainter& painter, const report::RenderOptions& options) const override;

private:
  int32_t Span() const { return (Flags & report::flVertical) ? dy : dx; }
};

// Registers and unregisters both classes with the engine.
void RegisterExternalViews();
void UnRegisterExternalViews();

}  // namespace zorv
