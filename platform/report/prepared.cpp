/*
 * Turns the objects of prepared pages into byte blocks and back, and the whole set of pages into
 * one stream. A page holds its objects only as such a block, so reading them decodes fresh copies,
 * and changes to those copies last only once they are written back. Saving copies the blocks as
 * they are, while loading decodes each one as a check.
 */
#include "platform/report/prepared.h"

#include "platform/base/codepage.h"
#include "platform/report/codec.h"
#include "platform/report/text.h"

namespace zorv::report {
namespace {

// Writing and reading have to use the same mode, or the records would not match.
const StreamMode kPrepared{true};

std::string WriteObjects(const std::vector<std::unique_ptr<TfrView>>& objects) {
  // The count is stored in 16 bits: 65536 objects would be written as 0.
  if (objects.size() > 0xFFFF) throw std::length_error("A prepared page holds more than 65535 objects");
  StreamWriter s;
  s.Word(uint16_t(objects.size()));
  for (const auto& o : objects) WriteObject(s, *o, kPrepared);
  return s.Take();
}

std::vector<std::unique_ptr<TfrView>> ReadObjects(std::string_view data) {
  StreamReader s(data);
  uint16_t count = s.Word();
  std::vector<std::unique_ptr<TfrView>> objects;
  for (uint16_t i = 0; i < count; ++i) objects.push_back(ReadObject(s, kPrepared));
  // Bytes left over mean the count and the records disagree, so the block is refused.
  if (!s.AtEnd()) throw ReportLoadError(W("Готовый отчёт не читается: после объектов страницы остались данные"));
  return objects;
}

}  // namespace

void TfrPreparedPages::AddPage(int32_t width, int32_t height, uint8_t orientation,
                               const std::vector<std::unique_ptr<TfrView>>& objects) {
  pages_.push_back({width, height, orientation, WriteObjects(objects)});
}

std::vector<std::unique_ptr<TfrView>> TfrPreparedPages::LoadObjects(int index) const {
  return ReadObjects(Page(index).Data);
}

void TfrPreparedPages::SaveObjects(int index, const std::vector<std::unique_ptr<TfrView>>& objects) {
  // Replaces the objects alone; the page keeps its size and orientation.
  pages_.at(size_t(index)).Data = WriteObjects(objects);
}

std::string TfrPreparedPages::SaveToString() const {
  StreamWriter s;
  s.Word(kStreamVersion);
  s.UInt(uint32_t(pages_.size()));
  for (const auto& p : pages_) {
    s.Int(p.Width);
    s.Int(p.Height);
    s.Byte(p.Orientation);
    // The length goes before the block, so LoadFromString can take it out whole before decoding
    // it.
    s.UInt(uint32_t(p.Data.size()));
    s.Bytes(p.Data);
  }
  return s.Take();
}

void TfrPreparedPages::LoadFromString(std::string_view data) {
  StreamReader s(data);
  uint16_t version = s.Word();
  if (version < kOldestStreamVersion || version > kStreamVersion)
    throw ReportLoadError(W("Готовый отчёт не читается: версия ") + std::to_string(version) + W(" не поддерживается"));
  uint32_t count = s.UInt();
  // Gathered aside and moved in at the end, so a failed load leaves the earlier pages as they
  // were.
  std::vector<TfrPreparedPage> pages;
  for (uint32_t i = 0; i < count; ++i) {
    TfrPreparedPage p;
    p.Width = s.Int();
    p.Height = s.Int();
    p.Orientation = s.Byte();
    p.Data = std::string(s.Bytes(s.UInt()));
    ReadObjects(p.Data);  // a damaged page fails the load, not a later reader
    pages.push_back(std::move(p));
  }
  pages_ = std::move(pages);
}

std::string TfrPreparedPages::Dump() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    out += "page " + std::to_string(i + 1) + " " + std::to_string(pages_[size_t(i)].Width) + "x" +
           std::to_string(pages_[size_t(i)].Height) + "\n";
    // Decodes the stored block, so the dump shows what was really kept.
    for (const auto& o : LoadObjects(i)) {
      std::string text;
      for (size_t l = 0; l < o->Memo.size(); ++l) text += (l ? "|" : "") + o->Memo[l];
      out += "  " + o->Name + " " + std::to_string(o->x) + "," + std::to_string(o->y) + " " + std::to_string(o->dx) +
             "x" + std::to_string(o->dy) + (o->Visible ? "" : " hidden") + " " + base::cp1251ToUtf8(text) + "\n";
    }
  }
  return out;
}

}  // namespace zorv::report
