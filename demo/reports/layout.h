// Pieces the demo's report templates share: numbers right-aligned with their decimals, bold
// texts and framed column headings.
#pragma once
#include <string>

#include "platform/base/codepage.h"
#include "platform/report/report.h"

namespace zorv::demo {

// Quantities print with the three decimals the tables keep: a good sold by weight leaves 46,500.
constexpr int kQtyDecimals = 3;

inline report::TfrMemoView* Number(report::TfrPage& page, const char* name, int x, int y, int width,
                                   const std::string& text, int decimals) {
  report::TfrMemoView* memo = page.AddMemo(name, x, y, width, 18, text);
  memo->Format = report::MakeFormat(report::fcNumber, 2, decimals, ',');
  memo->Alignment = report::alRight;
  return memo;
}

inline report::TfrMemoView* Bold(report::TfrMemoView* memo) {
  memo->FontStyle = 1;
  return memo;
}

// A column heading: framed, bold, centred; the text in UTF-8.
inline void Heading(report::TfrPage& page, const char* name, int x, int y, int width, const char* text) {
  report::TfrMemoView* memo = Bold(page.AddMemo(name, x, y, width, 20, base::utf8ToCp1251(text)));
  memo->Alignment = report::alCenter;
  memo->FrameTyp = 15;
}

}  // namespace zorv::demo
