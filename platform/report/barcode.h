// Linear barcodes for labels: EAN-13, EAN-8, Code 128 and Code 39 as rows of modules, and the
// report object that prints its text (an expression, as a memo's) as such a barcode. A value the
// kind cannot carry prints as a crossed box and is named in the report's message list.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/objects.h"
#include "platform/report/render.h"

namespace zorv::report {

enum class BarcodeKind : uint8_t { Ean13 = 0, Ean8 = 1, Code128 = 2, Code39 = 3 };

struct BarcodeSymbol {
  std::string modules;  // '1' a dark module, '0' a light one; no quiet zones
  std::string text;     // the human-readable line (EAN: all digits with the check digit)
  std::string error;    // why the value cannot be encoded (Windows-1251); empty when it can
};

// The symbol of a value. EAN takes its digits without the check digit (computed) or with it
// (verified); Code 128 takes printable ASCII (code sets B and C); Code 39 its 43 characters.
BarcodeSymbol EncodeBarcode(BarcodeKind kind, std::string_view value);
// The Code 128 symbol values of printable ASCII: the start, the data (code sets B and C), the check.
std::vector<int> Code128Values(std::string_view value);
// The check digit of EAN digits: weights 3 and 1 from the right, to the next multiple of ten.
int EanCheckDigit(std::string_view digits);

class TfrBarCodeView : public TfrView, public SelfDrawingView {
public:
  TfrBarCodeView();

  BarcodeKind Kind = BarcodeKind::Ean13;
  int32_t Angle = 0;     // 0, or 90: the bars run across the object, read upwards
  bool ShowText = true;  // the human-readable line under the bars

  // The value the object prints: its text with the blanks around it cut.
  std::string PrintedText() const;
  // The message for the report's list when the value cannot be printed; empty when it can (or
  // there is no value: an item without a barcode prints none).
  std::string PrintError() const;

  std::string ClassName() const override { return "TfrBarCodeView"; }
  std::string TypeName() const override { return "BarCode"; }
  void ReadFields(StreamReader& s, uint8_t version, const StreamMode& mode) override;
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override;
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrBarCodeView>(*this); }
  void DefineProperties(PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  void Draw(QPainter& painter, const RenderOptions& options) const override;
};

}  // namespace zorv::report
