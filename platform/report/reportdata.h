// The report's header object: the last page identifier it issued, the header version read, the
// run mode, the dialog events, the barcode flag and the template and variant GUIDs; and the
// nine-byte header block it writes in front of every report stream.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/guid.h"

namespace zorv::report {

class StreamReader;
class StreamWriter;
class TfrPage;
class TfrReport;

// The header block: 01h 'Z' 'o' 'r' 'V' 02h, the header version, the 16-bit last page identifier.
inline constexpr char kHeaderMagic[6] = {0x01, 'Z', 'o', 'r', 'V', 0x02};
inline constexpr uint8_t kHeaderVersion = 1;

class TNVReportData {
public:
  using DialogEvent = std::function<void(TfrPage* page)>;

  int16_t LastPageId = 1;
  uint8_t RunMode = 0;
  DialogEvent OnDialogOk;
  DialogEvent OnDialogShow;
  uint8_t HasAztecViews = 0;
  base::Guid TemplateGuid;
  base::Guid VariantGuid;
  uint8_t HeaderVersion = 0;

  // LastPageId 1, HeaderVersion 0; the rest stays.
  void Reset();
  void SaveToStream(StreamWriter& s) const;
  // Reads the block when the stream holds one at its position; otherwise leaves the position
  // where it was (HeaderVersion stays 0). A stream too short for the magic is a plain stream.
  void LoadFromStream(StreamReader& s);
  int16_t NextPageId();
  // The variant differs from the template and is not null: variant-only commands show.
  bool HasVariant() const;
};

void FireDialogShow(TNVReportData& data, TfrPage* page);
void FireDialogOk(TNVReportData& data, TfrPage* page);

// The system's part of the engine's XML class-name map (compared without regard to case).
std::string MapFR3ClassName(std::string_view name);
// The engine's own step before it: "Tfr" -> "Tfrx", and its two renamed classes.
std::string EngineXmlClassName(std::string_view className);

// "PAGE<n>" (any case, a digit after PAGE) -> page n - 1 of the report; nullptr otherwise or when
// the report has no such page.
TfrPage* FindPageByName(TfrReport* report, std::string_view name);

}  // namespace zorv::report
