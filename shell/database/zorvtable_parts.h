// What the files of TZorvTable share: the engine selected for a call, the record buffer with its
// memo marks, and small helpers over columns, keys and raw records.
#pragma once
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/paths.h"
#include "sde.h"
#include "zorvtable.h"

namespace zorv {

// The engine with this table's area selected, under the engine's lock for as long as it lives.
struct TZorvTable::Engine {
  std::unique_lock<std::recursive_mutex> lock;
  SdeApi* sx;
  SdeApi* operator->() const { return sx; }
};

namespace zorvtable {

using data::Bookmark;
using data::BookmarkFlag;
using data::FieldType;
using data::GetMode;
using data::GetResult;
using data::RecordBuffer;
using data::Value;

struct ZorvRecordBuffer : RecordBuffer {
  std::vector<bool> blobModified;  // by field index
  std::vector<bool> blobUnread;    // a memo the record refers to, not read from the engine yet
};

inline bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The file name of a path without folder and extension.
inline std::string BaseNameOf(const std::string& path) {
  std::string f = base::fileName(base::toLinuxPath(path));
  return f.substr(0, f.rfind('.'));
}

template <class T>
inline T ReadLE(const std::string& raw, int at) {
  T v{};
  if (at >= 0 && std::size_t(at) + sizeof(T) <= raw.size()) std::memcpy(&v, raw.data() + at, sizeof(T));
  return v;
}

template <class T>
inline void WriteLE(std::string& raw, int at, T v) {
  if (at >= 0 && std::size_t(at) + sizeof(T) <= raw.size()) std::memcpy(raw.data() + at, &v, sizeof(T));
}

inline bool IsMemoType(char t) { return t == 'M' || t == 'G' || t == 'P' || t == 'W'; }

// The dataset field of a DBF column, or Unknown for a column the table does not show.
FieldType FieldTypeOf(const TColumnInfo& c);

// Fields of an index key: UPPER(NAME)+DTOS(DOCDATE) gives NAME;DOCDATE, STR(CODE,10,0) gives CODE.
std::vector<std::string> KeyFields(const std::string& key);

inline std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string s;
  for (const auto& p : parts) s += (s.empty() ? "" : sep) + p;
  return s;
}

}  // namespace zorvtable

}  // namespace zorv
