/*
 * Keeps the tax report's section tree as tab-indented text in the report stream and turns it into
 * nodes bound to the report's external views. TaxObjects gathers the views with a tax code; Load
 * matches stored names against them, AutoFill builds a new tree from their codes, and Text writes
 * the form that Load reads. The nodes hold plain pointers into the report's pages, so their views
 * must not be used after those objects are gone.
 */
#include "shell/reports/frNalogReport.h"

#include <algorithm>

#include <QApplication>

#include "platform/base/codepage.h"
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "platform/report/text.h"
#include "shell/reports/frExternalView.h"
#include "shell/reports/z5NalogTreeForm.h"

namespace zorv {

void TfrNalogReport::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrNonVisualControl::ReadFields(s, version, mode);
  TreeText = s.String();
}

void TfrNalogReport::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrNonVisualControl::WriteFields(s, mode);
  s.String(TreeText);
}

bool TfrNalogReport::EditProperty(std::string_view name) {
  const report::TfrReport* owner = Report();
  // Only an empty name opens the tree editor, and only with a report to take the views from; other
  // requests go to the base class.
  if (!name.empty() || !owner) return TfrNonVisualControl::EditProperty(name);
  return EditNalogReport(*this, *owner, QApplication::activeWindow());
}

std::string DefaultSectionName() { return report::W("Общий"); }

namespace {

bool IsBlankText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

std::string FiveDigits(int32_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return digits;
}

std::vector<TfrExternalView*> TaxObjects(const report::TfrReport& report, bool byPosition) {
  std::vector<std::pair<std::string, TfrExternalView*>> keyed;
  for (size_t p = 0; p < report.Pages.size(); ++p) {
    const auto& page = report.Pages[p];
    if (page->IsDialog()) continue;
    for (const auto& o : page->Objects) {
      auto* view = dynamic_cast<TfrExternalView*>(o.get());
      if (!view || view->NalogName.empty()) continue;
      // The padding makes text order match number order: page 0, top 120 and left 40 give
      // "000000012000040". This holds for values from 0 to 99999.
      std::string key = byPosition ? FiveDigits(int32_t(p)) + FiveDigits(view->y) + FiveDigits(view->x) : view->Name;
      keyed.emplace_back(std::move(key), view);
    }
  }
  // The stable sort keeps page and object order for equal keys.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return base::compareNoCase1251(a.first, b.first) < 0; });
  std::vector<TfrExternalView*> out;
  for (auto& k : keyed) out.push_back(k.second);
  return out;
}

SectionNode* SectionTree::FindSection(std::string_view text) {
  for (auto& s : sections)
    if (s.text == text) return &s;
  return nullptr;
}

SectionNode& SectionTree::DefaultSection() {
  for (auto& s : sections)
    if (base::equalNoCase1251(s.text, DefaultSectionName())) return s;
  // Inserting at the front moves the other nodes, so pointers and references into sections taken
  // earlier are invalid afterwards.
  sections.insert(sections.begin(), SectionNode{DefaultSectionName()});
  return sections.front();
}

void SectionTree::Load(const std::string& text, const report::TfrReport& report) {
  sections.clear();
  if (IsBlankText(text)) {
    DefaultSection();
    return;
  }
  std::vector<TfrExternalView*> objects = TaxObjects(report, false);
  for (const std::string& raw : report::SplitLines(text)) {
    size_t level = raw.find_first_not_of('\t');
    // Empty lines and lines of tabs alone carry no node.
    if (level == std::string::npos) continue;
    std::string name = raw.substr(level);
    if (level == 0) {
      sections.push_back(SectionNode{name});
      continue;
    }
    // Deeper levels are treated as one: any indented line belongs to the last section, and one
    // before the first section is dropped.
    if (sections.empty()) continue;
    // With duplicate names the first object in the order of TaxObjects is bound.
    auto found = std::find_if(objects.begin(), objects.end(),
                              [&](TfrExternalView* v) { return base::equalNoCase1251(v->Name, name); });
    if (found != objects.end()) sections.back().children.push_back(SectionNode{name, *found});
  }
}

std::string SectionTree::Text() const {
  std::string out;
  for (const auto& s : sections) {
    out += s.text + "\r\n";
    for (const auto& c : s.children) out += "\t" + c.text + "\r\n";
  }
  return out;
}

void SectionTree::AutoFill(const report::TfrReport& report) {
  sections.clear();
  DefaultSection();
  for (TfrExternalView* view : TaxObjects(report, true)) {
    std::string code = view->SectionCode();
    // Views with the codes "12345678" and "12345699" share the section "123456". After push_back
    // the pointer is taken anew, because growing the vector can move the nodes.
    SectionNode* section = FindSection(code);
    if (!section) {
      sections.push_back(SectionNode{code});
      section = &sections.back();
    }
    section->children.push_back(SectionNode{view->Name, view});
  }
}

bool SectionTree::DeleteSection(size_t index) {
  if (index >= sections.size() || sections[index].text == DefaultSectionName()) return false;
  // The children are taken out before the erase destroys them, and the default section is looked
  // up after it, because creating it at the front would shift the index.
  std::vector<SectionNode> moved = std::move(sections[index].children);
  sections.erase(sections.begin() + std::ptrdiff_t(index));
  SectionNode& target = DefaultSection();
  for (auto& c : moved) target.children.push_back(std::move(c));
  return true;
}

TfrNalogReport* FindNalogReport(const report::TfrReport& report) {
  TfrNalogReport* found = nullptr;
  for (const auto& page : report.Pages) {
    if (!page->IsDialog()) continue;
    for (const auto& o : page->Objects)
      if (auto* n = dynamic_cast<TfrNalogReport*>(o.get())) {
        found = n;
        // This leaves only the current page's loop, so a later dialog page with such an object
        // replaces the find.
        break;
      }
  }
  return found;
}

void RegisterNalogReport() {
  // A non-visual object of dialog pages, where the exports look for it.
  report::frRegisterControl("TfrNalogReport", [] { return std::make_unique<TfrNalogReport>(); }, "FR_Z5DIM", "??????????");
}

void UnRegisterNalogReport() { report::frUnRegisterObject("TfrNalogReport"); }

}  // namespace zorv
