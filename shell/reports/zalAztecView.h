// Aztec barcodes on tax forms: the report object that marks where a page carries barcode blocks,
// and the one manager that turns the data file into barcode bitmaps (libzint) and spreads them
// over the barcode objects of a prepared report.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "platform/report/objects.h"
#include "platform/report/render.h"

namespace zorv {

namespace report {
class TfrPreparedPages;
}

// Bytes of the data file one barcode block holds (a block stays well inside the largest symbol).
inline constexpr size_t kAztecBlockBytes = 1024;

// Writes the barcode blocks of `source` as 1-bit ".bmp" files into `folder` ("block0001.bmp" ...,
// name order = block order). 1 on success, 0 on failure (no source, an encoding or write error).
int CreateAztecBarCodeFiles(const std::string& source, const std::string& folder, int option);

class TZorvAztecView : public report::TfrView, public report::SelfDrawingView {
public:
  TZorvAztecView();
  ~TZorvAztecView() override;
  TZorvAztecView(const TZorvAztecView& other);

  int32_t Orientation = 1;  // 0: blocks turned and laid side by side from the right; 1: stacked from the top
  QImage Picture;           // the composed barcode; empty until the manager fills it

  // Composing the picture from blocks.
  void StartComposite();
  void AddBlock(const QImage& block);
  // Makes the picture 1-bit; false (the picture is kept) with more than three blocks.
  bool FinishComposite();
  int BlockCount() const { return blocks_; }

  std::string ClassName() const override { return "TZorvAztecView"; }
  std::string TypeName() const override { return "AztecView"; }
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<TZorvAztecView>(*this); }
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  void Draw(QPainter& painter, const report::RenderOptions& options) const override;

private:
  int blocks_ = 0;
  int offset_ = 0;
};

class TZorvAztecViewManeger {
public:
  TZorvAztecViewManeger();
  ~TZorvAztecViewManeger();  // the bitmaps and their folder go

  std::string SourceFile;
  std::string Folder;  // with a trailing "/"; empty when none
  int Option = 1;
  bool OutOfDate = true;
  std::vector<std::string> Files;  // full names, in name order

  // The encoder (source, folder, option) -> 1 success, 0 failure, 2 no such function, 3 no library;
  // tests replace it.
  std::function<int(const std::string&, const std::string&, int)> Encoder;
  // Shows a message to the user (a message box); tests replace it.
  std::function<void(const std::string&)> ShowMessage;

  void SetSourceFile(const std::string& name);
  // Produces the bitmaps when out of date. A failure leaves it out of date (the next run tries
  // again) and no files.
  void EnsureBitmaps();
  // Spreads the bitmaps over the barcode objects of the pages (in page and list order); objects
  // that get no bitmap are cleared. Writes the pages back.
  void ApplyToPages(report::TfrPreparedPages& pages);

private:
  void RemoveBitmaps();
};

// The one manager; made by StartReportModule (RegisterAztecView) and freed at its end.
TZorvAztecViewManeger* AztecManager();

void RegisterAztecView();
void UnRegisterAztecView();

}  // namespace zorv
