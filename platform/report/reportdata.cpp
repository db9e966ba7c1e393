/*
 * Keeps the header block of a report stream and translates names used by stored reports. The block
 * is optional on reading: when its magic is not found, the stream is put back to where it was, so
 * that the engine's data can be read from the same place. The page counter travels in the block,
 * so numbering continues after a load.
 */
#include "platform/report/reportdata.h"

#include <cstring>

#include "platform/base/codepage.h"
#include "platform/data/format.h"
#include "platform/report/report.h"
#include "platform/report/stream.h"
#include "platform/report/text.h"

namespace zorv::report {

void TNVReportData::Reset() {
  LastPageId = 1;
  HeaderVersion = 0;
}

void TNVReportData::SaveToStream(StreamWriter& s) const {
  s.Bytes(std::string_view(kHeaderMagic, sizeof kHeaderMagic));
  s.Byte(kHeaderVersion);
  s.Word(uint16_t(LastPageId));
}

void TNVReportData::LoadFromStream(StreamReader& s) {
  if (s.AtEnd()) return;
  size_t start = s.Position();
  char magic[sizeof kHeaderMagic];
  // Fewer bytes than the magic is no error here; the position is then restored below.
  size_t got = s.ReadSome(magic, sizeof magic);
  if (got == sizeof magic && std::memcmp(magic, kHeaderMagic, sizeof magic) == 0) {
    HeaderVersion = s.Byte();
    LastPageId = int16_t(s.Word());
    return;
  }
  s.Seek(start);
}

// Increments first, so LastPageId is always the number issued last, not the next free one.
int16_t TNVReportData::NextPageId() { return ++LastPageId; }

bool TNVReportData::HasVariant() const { return !VariantGuid.isNull() && VariantGuid != TemplateGuid; }

void FireDialogShow(TNVReportData& data, TfrPage* page) {
  if (data.OnDialogShow) data.OnDialogShow(page);
}

void FireDialogOk(TNVReportData& data, TfrPage* page) {
  if (data.OnDialogOk) data.OnDialogOk(page);
}

std::string MapFR3ClassName(std::string_view name) {
  if (base::equalNoCase1251(name, "TzalFRZDADataSet")) return "TZorvFrDataSet";
  if (base::equalNoCase1251(name, "TfrxGroupFrameControl")) return "TfrxGroupBoxControl";
  return std::string(name);
}

std::string EngineXmlClassName(std::string_view className) {
  std::string name(className);
  // Example: TfrSubreportView becomes TfrxSubreportView here and TfrxSubreport below. The prefix
  // is matched in any case, the names below exactly.
  if (name.size() >= 3 && base::equalNoCase1251(name.substr(0, 3), "Tfr")) name = "Tfrx" + name.substr(3);
  if (name == "TfrxSubreportView" || name == "TfrxSubReportView") return "TfrxSubreport";
  if (name == "TfrxDBLookupControl") return "TfrxDBLookupComboBox";
  return name;
}

TfrPage* FindPageByName(TfrReport* report, std::string_view name) {
  std::string upper = base::upper1251(name);
  // The length test comes first because upper[4] is read after it. A name such as PageHeader ends
  // here with nullptr, while a digit followed by text that is no integer raises an error below.
  if (upper.size() <= 4 || upper.compare(0, 4, "PAGE") != 0 || !std::isdigit(static_cast<unsigned char>(upper[4])))
    return nullptr;
  auto n = data::ParseInteger(upper.substr(4));
  if (!n) throw std::runtime_error("'" + upper.substr(4) + W("' не является целым числом"));
  // Numbers count from 1: PAGE1 is Pages[0], and PAGE0 gives nullptr.
  if (!report || *n < 1 || *n > int64_t(report->Pages.size())) return nullptr;
  return report->Pages[size_t(*n - 1)].get();
}

}  // namespace zorv::report
