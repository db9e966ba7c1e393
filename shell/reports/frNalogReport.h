// The tax report object: a non-visual object of a dialog page that holds the report's section
// tree (sections, and under each the names of the external views that belong to it), and the
// tree itself as the editor and the electronic exports use it.
#pragma once
#include <string>
#include <vector>

#include "platform/report/objects.h"

namespace zorv {

class TfrExternalView;

class TfrNalogReport : public report::TfrNonVisualControl {
public:
  static constexpr uint32_t kFlag = 0x2000;  // added to the object flags at creation
  TfrNalogReport() { Flags |= kFlag; }

  std::string TreeText;  // one line per node, a tab per level, CR LF after each

  std::string ClassName() const override { return "TfrNalogReport"; }
  std::string TypeName() const override { return "NalogReport"; }
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<TfrNalogReport>(*this); }
  // The designer's editor of the object (a double click): the section tree editor.
  bool EditProperty(std::string_view name) override;
};

// The default section.
std::string DefaultSectionName();

struct SectionNode {
  SectionNode() = default;
  explicit SectionNode(std::string nodeText, TfrExternalView* nodeView = nullptr)
      : text(std::move(nodeText)), view(nodeView) {}
  std::string text;
  TfrExternalView* view = nullptr;  // objects: the external view the node stands for
  std::vector<SectionNode> children;
};

// External views with a tax code on the report's design pages; in reading order (page, top, left)
// when `byPosition`, else by name (both without regard to case).
std::vector<TfrExternalView*> TaxObjects(const report::TfrReport& report, bool byPosition);

class SectionTree {
public:
  std::vector<SectionNode> sections;

  // Loads a stored tree: an empty text gives the default section alone; object nodes whose object
  // is gone (or lost its tax code) are dropped; the rest are bound to their objects.
  void Load(const std::string& text, const report::TfrReport& report);
  std::string Text() const;
  // The default section, then one section per six-character code in reading order of the objects.
  void AutoFill(const report::TfrReport& report);

  SectionNode* FindSection(std::string_view text);  // exact text
  SectionNode& DefaultSection();
  // Moves the section's objects to the end of the default section and deletes it; false for the
  // default section or an unknown one.
  bool DeleteSection(size_t index);
};

// The tax report object of the report: the first such object of the last dialog page that has one.
TfrNalogReport* FindNalogReport(const report::TfrReport& report);

// A number as at least five digits, zeros in front (the return's row and cell codes).
std::string FiveDigits(int32_t n);

void RegisterNalogReport();
void UnRegisterNalogReport();

}  // namespace zorv
