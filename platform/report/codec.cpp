// The report stream: the header block, then the engine's part in our own layout.
#include "platform/report/codec.h"

#include "platform/report/report.h"
#include "platform/report/text.h"

namespace zorv::report {
namespace {

// A count of a 16-bit field; more would make a stream no reader can follow.
uint16_t Count16(size_t count, const char* what) {
  // 65535 still passes; 65536 throws, where the bare cast would have written 0.
  if (count > 0xFFFF) throw std::length_error(std::string("A report holds more than 65535 ") + what);
  return uint16_t(count);
}

}  // namespace

// The order of the writes is the format itself, and ReadObject takes the fields in the same order.
// Any change here needs its counterpart there, and both must be called with the same mode.
void WriteObject(StreamWriter& s, const TfrView& view, const StreamMode& mode) {
  s.Byte(view.Typ);
  // Add-ins share one type byte, so the class name that tells them apart follows it at once.
  if (view.Typ == gtAddIn) s.String(view.ClassName());
  s.String(view.Name);
  // Two versions follow each other: the first covers the common fields written here, the second
  // the class's own part from WriteFields.
  s.Byte(kViewRecordVersion);
  s.Byte(view.ObjectVersion());
  s.Int(view.x);
  s.Int(view.y);
  s.Int(view.dx);
  s.Int(view.dy);
  s.UInt(view.Flags);
  // The frame sides take bits 0 to 3 and the style bits 4 to 6: sides 15 with style 2 give 0x2F.
  s.Byte(uint8_t((view.FrameTyp & 0x0F) | ((view.FrameStyle & 0x07) << 4)));
  s.Int(view.FrameWidth);
  s.UInt(view.FrameColor);
  s.UInt(view.FillColor);
  s.Bool(view.Visible);
  s.Int(view.Format);
  s.String(view.FormatStr);
  s.StringList(view.Memo);
  s.StringList(view.Script);
  if (mode.prepared) s.Byte(uint8_t(view.ParentBandType));
  view.WriteFields(s, mode);
}

// Builds the object from its type first, so that its own ReadFields can finish the record. The
// result belongs to the caller and has no Parent yet.
std::unique_ptr<TfrView> ReadObject(StreamReader& s, const StreamMode& mode) {
  uint8_t typ = s.Byte();
  std::string className;
  if (typ == gtAddIn) className = s.String();
  std::unique_ptr<TfrView> view = CreateObject(typ, className);
  if (!view) {
    if (typ == gtAddIn) throw ReportLoadError(UnreadableTemplate("класс ") + className + W(" не зарегистрирован"));
    throw ReportLoadError(UnreadableTemplate("неизвестный тип объекта ") + std::to_string(typ));
  }
  // The name comes before the version checks so that their messages can tell which object failed.
  view->Name = s.String();
  uint8_t base = s.Byte();
  if (base != kViewRecordVersion)
    throw ReportLoadError(UnreadableTemplate("объект ") + view->Name + W(" записан в версии ") + std::to_string(base));
  uint8_t version = s.Byte();
  // An older record is accepted, and its version is handed to ReadFields, which has to know which
  // fields it holds.
  if (version > view->ObjectVersion())
    throw ReportLoadError(UnreadableTemplate("объект ") + view->Name + W(" более новой версии ") + std::to_string(version));
  view->StreamedVersion = version;
  view->x = s.Int();
  view->y = s.Int();
  view->dx = s.Int();
  view->dy = s.Int();
  view->Flags = s.UInt();
  const uint8_t frame = s.Byte();
  view->FrameTyp = frame & 0x0F;
  const uint8_t style = uint8_t(frame >> 4);
  view->FrameStyle = style <= uint8_t(fsDouble) ? style : uint8_t(fsSolid);  // a style we do not know: solid
  view->FrameWidth = s.Int();
  view->FrameColor = s.UInt();
  view->FillColor = s.UInt();
  view->Visible = s.Bool();
  view->Format = s.Int();
  view->FormatStr = s.String();
  view->Memo = s.StringList();
  view->Script = s.StringList();
  // Written as an unsigned byte; the cast brings negative values back, 255 becoming -1.
  if (mode.prepared) view->ParentBandType = int8_t(s.Byte());
  view->ReadFields(s, version, mode);
  return view;
}

// Writes the header, the engine settings, the pages with their objects, then the dictionary.
// LoadFromString reads the same sequence; the XML form leaves by its own path.
std::string TfrReport::SaveToString() const {
  if (StoreInXML) return SaveToXml();
  StreamWriter s;
  ReportData.SaveToStream(s);
  s.Word(kStreamVersion);
  s.Word(Count16(Pages.size(), "pages"));
  s.String(PrinterName);
  s.Byte(DoublePass ? 1 : 0);
  s.Byte(Permissions);
  const StreamMode mode{PrintingStream};
  for (const auto& page : Pages) {
    s.String(page->Name);
    s.Byte(uint8_t(page->Type));
    s.Int(page->Width);
    s.Int(page->Height);
    s.Int(page->MarginLeft);
    s.Int(page->MarginTop);
    s.Int(page->MarginRight);
    s.Int(page->MarginBottom);
    s.Byte(page->Orientation);
    s.String(page->Caption);
    s.StringList(page->Script);
    s.Word(Count16(page->Objects.size(), "objects on a page"));
    for (const auto& object : page->Objects) WriteObject(s, *object, mode);
    s.Word(page->PageId);
  }
  s.Word(Count16(Dictionary.Variables.size(), "variables"));
  for (const auto& [name, expression] : Dictionary.Variables) {
    s.String(name);
    s.String(expression);
  }
  s.Word(Count16(Dictionary.BandDataSources.size(), "band data sources"));
  for (const auto& name : Dictionary.BandDataSources) s.String(name);
  return s.Take();
}

// The report is cleared before the data is looked at, so its old content is lost even when loading
// fails. Callers who need it back must take a copy first.
void TfrReport::LoadFromString(std::string_view data) {
  Clear();
  try {
    StreamReader s(data);
    ReportData.LoadFromStream(s);
    uint16_t version = s.Word();
    if (version < kOldestStreamVersion || version > kStreamVersion)
      throw ReportLoadError(UnreadableTemplate("версия ") + std::to_string(version) + W(" не поддерживается"));
    uint16_t pageCount = s.Word();
    PrinterName = s.String();
    DoublePass = (s.Byte() & 1) != 0;
    Permissions = s.Byte();
    const StreamMode mode{PrintingStream};
    for (uint16_t p = 0; p < pageCount; ++p) {
      auto page = std::make_unique<TfrPage>();
      page->Report = this;
      page->Name = s.String();
      uint8_t type = s.Byte();
      if (type > uint8_t(PageType::Dialog)) throw ReportLoadError(UnreadableTemplate("неизвестный тип страницы ") + std::to_string(type));
      page->Type = PageType(type);
      page->Width = s.Int();
      page->Height = s.Int();
      page->MarginLeft = s.Int();
      page->MarginTop = s.Int();
      page->MarginRight = s.Int();
      page->MarginBottom = s.Int();
      page->Orientation = s.Byte();
      page->Caption = s.String();
      page->Script = s.StringList();
      uint16_t count = s.Word();
      for (uint16_t i = 0; i < count; ++i) {
        std::unique_ptr<TfrView> object = ReadObject(s, mode);
        object->Parent = page.get();
        if (auto* nv = dynamic_cast<TfrNonVisualControl*>(object.get())) nv->SetVMHandle(VMHandle);
        page->Objects.push_back(std::move(object));
      }
      // With header version 0 there is no page id in the stream, so reading a word here would
      // swallow the start of the next page; a new id is given out instead.
      page->PageId = ReportData.HeaderVersion != 0 ? s.Word() : uint16_t(ReportData.NextPageId());
      Pages.push_back(std::move(page));
    }
    uint16_t variables = s.Word();
    for (uint16_t i = 0; i < variables; ++i) {
      // Read in a statement of its own, because C++ does not fix the order in which two arguments
      // of one call are evaluated.
      std::string name = s.String();
      Dictionary.Variables.emplace_back(std::move(name), s.String());
    }
    uint16_t sources = s.Word();
    for (uint16_t i = 0; i < sources; ++i) Dictionary.BandDataSources.push_back(s.String());
  } catch (...) {
    // Drops the half-read pages, so a failed load leaves an empty report; the caller still gets
    // the original exception.
    Clear();
    throw;
  }
  // AfterLoad waits until all pages and the dictionary are in place, so an object may look up
  // another that came later in the stream.
  PassVMHandle();
  for (const auto& page : Pages)
    for (const auto& object : page->Objects)
      if (auto* nv = dynamic_cast<TfrNonVisualControl*>(object.get())) nv->AfterLoad();
}

}  // namespace zorv::report
