// The script-array string codec: arrays of typed values (nested, as scripts have them) in one
// compact string that scripts and the report side exchange, "#52A" + the top array's count and
// offset table + element records, so that one element is read without parsing the whole string
// (ArrayValueOrCount). Parsed arrays (list arrays) live in a process-wide table of handles that
// callers read and change element by element; the six exports are how scripts (through the
// bridge) and the report side use it. Every export catches every error and reports it: shown in
// the error window, or (option RETURN_ERROR_IN_RESULT) answered as the error line.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/value.h"
#include "shell/core/zalArraysTypes.h"

#define ZORV_ZAL_API __attribute__((visibility("default")))

extern "C" {
ZORV_ZAL_API void DoZorv5StrToListArray(TZorv5StrToListArrayParams* params);
ZORV_ZAL_API void DoZorv5ListArrayToStr(TZorv5ListArrayToStrParams* params);
ZORV_ZAL_API void DoZorv5GetListArrayElement(TZorv5GetListArrayElementParams* params);
ZORV_ZAL_API void DoZorv5SetListArrayElement(TZorv5SetListArrayElementParams* params);
ZORV_ZAL_API void DoZorv5GetArrayValueOrCount(TZorv5GetArrayValueOrCountParams* params);
ZORV_ZAL_API void DoZorv5ArrayFuncsParams(TZorv5ArrayFuncsOptionParams* params);
}

namespace zorv {

// An error of the codec: the message, the routine that failed, the position in the array string
// (from 1; 0 = none) and the array string.
class EZorv5StrToArrException : public std::runtime_error {
public:
  EZorv5StrToArrException(const std::string& message, std::string routine, int64_t position, std::string arrayStr)
      : std::runtime_error(message), routine_(std::move(routine)), position_(position), arrayStr_(std::move(arrayStr)) {}
  const std::string& Routine() const { return routine_; }
  int64_t Position() const { return position_; }
  const std::string& ArrayStr() const { return arrayStr_; }

private:
  std::string routine_;
  int64_t position_;
  std::string arrayStr_;
};

// A parsed array: element texts are the type letter and the value ("Cab", "N5", "D20240131",
// "LT", "U"); an array element is "A" with its nested level.
struct ListArray;
struct ListElement {
  std::string text;
  std::unique_ptr<ListArray> nested;
};
struct ListArray {
  std::vector<ListElement> items;
};

// The array string of a list array (width 2). Raises EZorv5StrToArrException when it does not
// fit: 65536 or more elements in one array, or a record starting beyond position 65535.
std::string WriteArrayString(const ListArray& array);
// Parses an array string ("#52A" or "#54A", read with 2-byte counts and offsets).
std::unique_ptr<ListArray> ReadArrayString(std::string_view arrayStr);
// One element's value (or with wantValue false the element count of the array the path leads
// to; the last index is then not used) straight from an array string.
data::Value ArrayValueOrCount(std::string_view arrayStr, const std::vector<int32_t>& path, bool wantValue);

// The float text of the array string: up to 15 significant digits, "," as the decimal separator.
std::string ArrayFloatText(double value);

// The process-wide handle table (tests): the number of slots, free ones included.
size_t ListArrayTableCount();
// Releases every handle and clears the options, as at the end of the library.
void ResetArrayFuncs();

}  // namespace zorv
