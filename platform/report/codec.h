// Object records of report streams and prepared pages (docs/report-stream.md).
#pragma once
#include <memory>

#include "platform/report/objects.h"
#include "platform/report/stream.h"

namespace zorv::report {

// The engine stream version we write, and the oldest we read.
inline constexpr uint16_t kStreamVersion = 25;
inline constexpr uint16_t kOldestStreamVersion = 24;
// The version of the common view record.
inline constexpr uint8_t kViewRecordVersion = 1;

void WriteObject(StreamWriter& s, const TfrView& view, const StreamMode& mode);
// Raises ReportLoadError for an unknown type or class, or a record newer than we read.
std::unique_ptr<TfrView> ReadObject(StreamReader& s, const StreamMode& mode);

}  // namespace zorv::report
