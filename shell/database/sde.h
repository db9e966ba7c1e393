// The DBF engine bound by name: libsde61.so ("SDE61.DLL") is loaded from the program folder on
// first need (a table opened or created, a setting applied) and its sx_ calls are bound once.
// Calls act on the work area chosen with sx_Select; text is zero-terminated Windows-1251.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

namespace zorv {

// name, result, parameters
#define ZORV_SX_CALLS(X)                                                                           \
  X(sx_Select, int, (int))                                                                         \
  X(sx_UseEx, int, (const char*, const char*, int, int, int))                                      \
  X(sx_CreateNew, int, (const char*, const char*, int, int))                                       \
  X(sx_CreateField, int, (const char*, const char*, int, int))                                     \
  X(sx_CreateExec, int, (void))                                                                    \
  X(sx_Close, void, (void))                                                                        \
  X(sx_WorkArea, int, (const char*))                                                               \
  X(sx_Alias, const char*, (int))                                                                  \
  X(sx_LastError, const char*, (void))                                                             \
  X(sx_FieldCount, int, (void))                                                                    \
  X(sx_RecSize, int, (void))                                                                       \
  X(sx_FieldName, const char*, (int))                                                              \
  X(sx_FieldType, const char*, (const char*))                                                      \
  X(sx_FieldWidth, int, (const char*))                                                             \
  X(sx_FieldDecimals, int, (const char*))                                                          \
  X(sx_FieldOffset, int, (const char*))                                                            \
  X(sx_GetRecord, int, (char*))                                                                    \
  X(sx_PutRecord, int, (const char*))                                                              \
  X(sx_AppendBlank, int, (void))                                                                   \
  X(sx_Commit, int, (void))                                                                        \
  X(sx_Delete, int, (void))                                                                        \
  X(sx_Deleted, int, (void))                                                                       \
  X(sx_Rlock, int, (int))                                                                          \
  X(sx_Unlock, void, (int))                                                                        \
  X(sx_Replace, int, (const char*, int, const void*))                                              \
  X(sx_GetMemo, char*, (const char*, int))                                                         \
  X(sx_MemDealloc, void, (void*))                                                                  \
  X(sx_GetBlobEx, int, (const char*, void*, int))                                                  \
  X(sx_GetBlobLength, int, (const char*))                                                          \
  X(sx_PutBlob, int, (const char*, const void*, int))                                              \
  X(sx_GetTrimString, const char*, (const char*))                                                  \
  X(sx_GetDateString, const char*, (const char*))                                                  \
  X(sx_GetDouble, double, (const char*))                                                           \
  X(sx_GetInteger, int, (const char*))                                                             \
  X(sx_GoTop, int, (void))                                                                         \
  X(sx_GoBottom, int, (void))                                                                      \
  X(sx_Skip, int, (int))                                                                           \
  X(sx_Go, int, (int))                                                                             \
  X(sx_RecNo, int, (void))                                                                         \
  X(sx_Bof, int, (void))                                                                           \
  X(sx_Eof, int, (void))                                                                           \
  X(sx_RecCount, int, (void))                                                                      \
  X(sx_Count, int, (void))                                                                         \
  X(sx_OrderPosGet, double, (void))                                                                \
  X(sx_OrderPosSet, int, (double))                                                                 \
  X(sx_IndexOpen, int, (const char*))                                                              \
  X(sx_CloseIndexes, int, (void))                                                                  \
  X(sx_Index, int, (const char*, const char*, int, int, const char*))                              \
  X(sx_IndexTag, int, (const char*, const char*, const char*, int, int, const char*))              \
  X(sx_SetOrder, int, (int))                                                                       \
  X(sx_IndexOrd, int, (void))                                                                      \
  X(sx_IndexName, const char*, (int))                                                              \
  X(sx_TagName, const char*, (int))                                                                \
  X(sx_TagArea, int, (const char*))                                                                \
  X(sx_IndexKey, const char*, (void))                                                              \
  X(sx_IndexKeyField, const char*, (void))                                                         \
  X(sx_IndexType, int, (void))                                                                     \
  X(sx_IndexCondition, const char*, (void))                                                        \
  X(sx_Seek, int, (const char*))                                                                   \
  X(sx_Found, int, (void))                                                                         \
  X(sx_SetScope, int, (const char*, const char*))                                                  \
  X(sx_GetScope, const char*, (int))                                                               \
  X(sx_Pack, int, (void))                                                                          \
  X(sx_EvalTest, int, (const char*))                                                               \
  X(sx_EvalString, const char*, (const char*))                                                     \
  X(sx_EvalNumeric, double, (const char*))                                                         \
  X(sx_EvalLogical, int, (const char*))                                                            \
  X(sx_Query, int, (const char*))                                                                  \
  X(sx_QueryTest, int, (const char*))                                                              \
  X(sx_QueryRecCount, int, (void))                                                                 \
  X(sx_DBFilter, const char*, (void))                                                              \
  X(sx_SetEpoch, int, (int))                                                                       \
  X(sx_SetDeleted, int, (int))                                                                     \
  X(sx_SetCentury, int, (int))                                                                     \
  X(sx_SetMemoBlockSize, int, (int))                                                               \
  X(sx_SetDateFormat, int, (int))                                                                  \
  X(sx_SetSoftSeek, int, (int))                                                                    \
  X(sx_SetExact, int, (int))                                                                       \
  X(sx_SetLockTimeout, int, (int))                                                                 \
  X(sx_ErrorLevel, int, (int))                                                                     \
  X(sx_SetTurboRead, int, (int))                                                                   \
  X(sx_SetTranslate, int, (int))                                                                   \
  X(sx_SetStringType, int, (int))                                                                  \
  X(sx_SetPassword, int, (const char*))                                                            \
  X(sx_IsEncrypted, int, (int))                                                                    \
  X(sx_Version, const char*, (void))                                                               \
  X(sx_SysProp, long, (int, long))

// One function pointer per entry of ZORV_SX_CALLS, under the engine's own name, so a call reads
// Sde().sx_GoTop(). The list drives three expansions that stay in step through it: these members,
// the compile-time signature check and the binding by name in sde.cpp. A new engine call therefore
// takes one new X line, but the loaded library must export that name: a single missing one makes
// Sde() fail as a whole. The struct holds nothing but pointers, so a copy is cheap and is valid
// only as long as the library stays loaded.
struct SdeApi {
// The parameter list brings its own parentheses from the X entry, so it can follow the pointer
// name directly. X(sx_Select, int, (int)) becomes int(*sx_Select)(int) = nullptr, and X(sx_Close,
// void, (void)) becomes void(*sx_Close)(void) = nullptr. Null means unbound, and calling through a
// null pointer is undefined behaviour, so callers need the filled table from Sde() and not a fresh
// SdeApi.
#define ZORV_SX_MEMBER(name, result, params) result(*name) params = nullptr;
  // Members come out in list order, but the check and the binding both go by name, so entries can
  // be moved or regrouped freely. A name listed twice does not compile, because it would declare
  // the same member twice.
  ZORV_SX_CALLS(ZORV_SX_MEMBER)
#undef ZORV_SX_MEMBER
};

// Engine constants the table uses.
namespace sde {
// These are plain ints, so the compiler cannot tell one group from another: Exclusive, EvalNumber
// and IndexUnique are all 2, and passing one where another belongs still compiles. Shared is 0, so
// it can be recognised only by comparing for equality, not by masking bits. The namespace keeps
// such short, general names out of zorv itself.
constexpr int Shared = 0, ReadOnly = 1, Exclusive = 2;
// The numbers must agree with the engine. The static check in sde.cpp compares function signatures
// and not constants, so a wrong value builds without complaint and shows up only at run time.
constexpr int ReplaceMemo = 3072;
// Only these two results have a name, so code that branches on them also needs a branch for other
// values. Mind the similar names: sde::EvalLogical is the number 3, while sx_EvalLogical is an
// engine call that takes text and returns an int.
constexpr int EvalNumber = 2, EvalLogical = 3;  // sx_EvalTest results
// The engine's index calls, sx_Index and sx_IndexTag, each take two neighbouring int parameters,
// so arguments in the wrong order still compile.
constexpr int IndexUnique = 2, IndexConditionalUnique = 4;
// Get and Set are separate numbers, one apart: SeekMatchGet is 1002 and SeekMatchSet 1003,
// OptimisticGet is 1008 and OptimisticSet 1009. A slip by one therefore names the other half of
// the pair instead of an unknown number. DeletedHidden, OrderCount and OrderDescending have no
// partner in this list.
constexpr int SeekMatchGet = 1002, SeekMatchSet = 1003, DeletedHidden = 1006, OptimisticGet = 1008,
              OptimisticSet = 1009, OrderCount = 3000, OrderDescending = 3002;
}  // namespace sde

// The bound engine; loads it on first call. When the library or one of its calls is missing, the
// text "Unable to load required Zorv DLL: SDE61.DLL" goes to the message box and a BExcept with
// it is raised (nothing is bound then; the next need tries again).
SdeApi& Sde();
// Tells whether the engine is bound without loading it or showing the message box. It takes the
// mutex that Sde() holds while loading, so it waits for a load in progress and then gives the
// outcome. The flag is set only after each call is bound, and nothing clears it: true stays true
// for the life of the process, whereas false can be out of date at once if another thread calls
// Sde(). A folder given to SetSdeFolder matters only while this is still false.
bool SdeLoaded();
// The folder to load from instead of the program folder (tests); empty = the program folder.
void SetSdeFolder(std::string folder);
// Engine calls of all tables go through this lock: work areas and the selection are process-wide.
std::recursive_mutex& SdeLock();

}  // namespace zorv
