// Report streams from the shared template database and from files: the bytes read as a report
// template and as prepared pages (every page's objects), a template that reads saved and read
// again; the same bytes, line by line, as memo text with bracketed expressions. ReportLoadError and
// ExprError are the fine ways to refuse.
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmake/fuzz_file.h"
#include "platform/report/expr.h"
#include "platform/report/prepared.h"
#include "platform/report/report.h"
#include "platform/report/stream.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Pictures and fonts in a template need the Qt application; no window is shown.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorv::report;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  try {
    TfrReport report;
    report.LoadFromString(in);
    const std::string saved = report.SaveToString();
    TfrReport again;
    again.LoadFromString(saved);
  } catch (const ReportLoadError&) {
  }
  try {
    TfrPreparedPages pages;
    pages.LoadFromString(in);
    for (int i = 0; i < pages.Count(); ++i) (void)pages.LoadObjects(i);
  } catch (const ReportLoadError&) {
  }
  for (std::string_view line : zorv::fuzz::lines(in)) {
    try {
      (void)SplitBrackets(line);
    } catch (const ExprError&) {
    }
  }
  return 0;
}
