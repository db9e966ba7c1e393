// Spreadsheets as users import them into report pages. The bytes are read twice: as the .xlsx file
// itself (the zip layer), and, cut at NUL bytes, as the workbook's parts (workbook, relationships,
// shared strings, styles, two sheets) packed into a sound zip, so the XML readers see every
// mutation. A workbook that reads shows every cell through its number format.
#include <zip.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cmake/fuzz_file.h"
#include "shell/reports/XlsxWorkbook.h"

namespace {

void readWorkbook(const std::string& path) {
  std::string error;
  auto book = zorv::XlsxWorkbook::Open(path, &error);
  if (!book) return;
  const zorv::NumberFormatLocale locale;
  for (const zorv::XlsxSheet& sheet : book->sheets) {
    (void)sheet.UsedRangeAddress();
    for (const auto& [at, cell] : sheet.cells) {
      (void)book->ShownText(cell, locale);
      (void)sheet.MergedAt(at.second, at.first);
    }
  }
}

// The parts as entries of a new zip file (stored, so the archive is always sound).
std::string packParts(std::string_view in) {
  static const char* const names[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                                      "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"};
  const std::string path = zorv::fuzz::runFolder() + "/parts.xlsx";
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) std::abort();
  std::vector<std::string> parts;
  for (size_t start = 0, n = 0; n < std::size(names); ++n) {
    size_t end = in.find('\0', start);
    if (end == std::string_view::npos) end = in.size();
    parts.emplace_back(in.substr(start < in.size() ? start : in.size(), end - std::min(start, end)));
    start = end + 1;
    if (end >= in.size()) break;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    zip_source_t* src = zip_source_buffer(za, parts[i].data(), parts[i].size(), 0);
    if (!src || zip_file_add(za, names[i], src, ZIP_FL_OVERWRITE) < 0) std::abort();
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) std::abort();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  readWorkbook(zorv::fuzz::inputFile("in.xlsx", in));
  readWorkbook(packParts(in));
  return 0;
}
