// The engine's XML form of a report: one element per page and object, class names through the
// engine's map and then the system's (MapFR3ClassName). No header block is written.
#include <QXmlStreamWriter>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/report/qtext.h"
#include "platform/report/report.h"

namespace zorv::report {

// Builds the whole document in memory by walking the report once: root attributes, then variables,
// then the pages in their order, each with its objects nested inside. QXmlStreamWriter closes a
// start tag as soon as a child element begins, so the attributes of an element must all be written
// before its first child. The returned string holds the writer's UTF-8 bytes.
std::string TfrReport::SaveToXml() const {
  QByteArray bytes;
  QXmlStreamWriter w(&bytes);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  w.writeStartElement("TfrxReport");
  w.writeAttribute("Version", QString::number(25));
  if (!PrinterName.empty()) w.writeAttribute("PrintOptions.Printer", Q(PrinterName));
  if (DoublePass) w.writeAttribute("EngineOptions.DoublePass", "True");
  // A report without variables gets no Variables element at all, just as an empty printer name and
  // a false DoublePass leave out their attributes.
  if (!Dictionary.Variables.empty()) {
    w.writeStartElement("Variables");
    for (const auto& [name, expression] : Dictionary.Variables) {
      w.writeStartElement("item");
      w.writeAttribute("Name", Q(name));
      w.writeAttribute("Value", Q(expression));
      w.writeEndElement();
    }
    w.writeEndElement();
  }
  for (const auto& page : Pages) {
    w.writeStartElement(page->IsDialog() ? "TfrxDialogPage" : "TfrxReportPage");
    w.writeAttribute("Name", Q(page->Name));
    if (page->IsDialog()) {
      w.writeAttribute("Caption", Q(page->Caption));
      w.writeAttribute("Width", QString::number(page->Width));
      w.writeAttribute("Height", QString::number(page->Height));
    } else {
      w.writeAttribute("PaperWidth", QString::number(page->Width));
      w.writeAttribute("PaperHeight", QString::number(page->Height));
    }
    for (const auto& object : page->Objects) {
      w.writeStartElement(Q(MapFR3ClassName(EngineXmlClassName(object->ClassName()))));
      w.writeAttribute("Name", Q(object->Name));
      w.writeAttribute("Left", QString::number(object->x));
      w.writeAttribute("Top", QString::number(object->y));
      w.writeAttribute("Width", QString::number(object->dx));
      w.writeAttribute("Height", QString::number(object->dy));
      std::vector<std::pair<std::string, std::string>> attributes;
      // The object adds its own attributes after the five common ones. It must not give Name,
      // Left, Top, Width or Height again: an attribute repeated in one element makes the XML
      // malformed.
      object->XmlAttributes(attributes);
      for (const auto& [name, value] : attributes) w.writeAttribute(Q(name), Q(value));
      w.writeEndElement();
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndDocument();
  return bytes.toStdString();
}

}  // namespace zorv::report
