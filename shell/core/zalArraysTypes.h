/* Parameter records of the script-array codec's exports (zalArraysFuncs.h), as plain C records so
   that the bridge and other C callers fill them. Texts are Windows-1251 and may hold NUL bytes (an
   array string holds binary counts), so every text has its length. Texts the codec hands out
   belong to the codec and stay valid until the same thread's next call of a codec export. */
#ifndef ZORV_SHELL_ZALARRAYSTYPES_H
#define ZORV_SHELL_ZALARRAYSTYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A result value. VType: 0 empty (unassigned), 1 Null, 3 integer (Integer), 5 float (Double),
   7 date (Integer = Julian day number, 0 = the empty date), 11 logical (Integer 0 or 1),
   256 text (Text, TextLength). */
typedef struct TZorv5Variant {
  int32_t VType;
  int64_t Integer;
  double Double;
  const char* Text;
  size_t TextLength;
} TZorv5Variant;

enum { zvEmpty = 0, zvNull = 1, zvInteger = 3, zvDouble = 5, zvDate = 7, zvBoolean = 11, zvText = 256 };

typedef struct TZorv5StrToListArrayParams {
  const char* ArrayStr;
  size_t ArrayStrLength;
  TZorv5Variant* Result; /* the handle (integer) */
} TZorv5StrToListArrayParams;

typedef struct TZorv5ListArrayToStrParams {
  int32_t Handle;
  TZorv5Variant* Result; /* the array string (text) */
  const char* ArrayStr;  /* out: the array string, empty on failure */
  size_t ArrayStrLength;
} TZorv5ListArrayToStrParams;

typedef struct TZorv5GetListArrayElementParams {
  int32_t Handle;
  const int32_t* Indexes; /* the index path, counted from 1 */
  int32_t IndexCount;
  const char* TypeLetter; /* out: the element's type letter (NUL-terminated) */
  TZorv5Variant* Result;  /* the element's value as text; an array's element count */
} TZorv5GetListArrayElementParams;

typedef struct TZorv5SetListArrayElementParams {
  int32_t Handle;
  const int32_t* Indexes; /* the index path; a last index 0 names the array itself */
  int32_t IndexCount;
  const char* TypeLetter; /* in and out (NUL-terminated): "A" makes or resizes an array */
  const char* Value;      /* in and out: for "A" the element count */
  size_t ValueLength;
} TZorv5SetListArrayElementParams;

typedef struct TZorv5GetArrayValueOrCountParams {
  const char* ArrayStr;
  size_t ArrayStrLength;
  const int32_t* Indexes;
  int32_t IndexCount;
  uint8_t WantValue; /* 0: the element count of the array the path leads to */
  TZorv5Variant* Result;
} TZorv5GetArrayValueOrCountParams;

typedef struct TZorv5ArrayFuncsOptionParams {
  const char* OptionName;  /* LOG_FILE or RETURN_ERROR_IN_RESULT */
  const char* OptionValue;
  TZorv5Variant* Result;   /* the option's previous value */
} TZorv5ArrayFuncsOptionParams;

/* What the error window shows, and its answer. */
typedef struct TZorv5ArrayErrorParams {
  const char* RoutineName;
  const char* Message;
  const char* ArrayStr;
  size_t ArrayStrLength;
  int32_t Position; /* from 1; 0 = none */
  int32_t Answer;
} TZorv5ArrayErrorParams;

#ifdef __cplusplus
}
#endif
#endif
