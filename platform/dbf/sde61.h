// The sx_ calls of libsde61.so: work areas over the table engine, chosen with sx_Select and
// addressed by number or alias; text is zero-terminated Windows-1251. Texts returned stay valid
// until the next call of the same function on the same thread. Functions that fail return 0
// (or an empty text); sx_LastError tells why.
#pragma once
#include <cstdint>

#define SX_EXPORT extern "C" __attribute__((visibility("default")))

// Open modes, drivers, commit levels.
enum { SX_SHARED = 0, SX_READONLY = 1, SX_EXCLUSIVE = 2 };
enum { SX_NTX = 1, SX_CDX = 2, SX_NSX = 3, SX_NSX_DBT = 4 };
// Value kinds of sx_Replace (what `value` points to).
enum {
  SX_R_INTEGER = 2,    // int
  SX_R_DOUBLE = 8,     // double
  SX_R_LONG = 16,      // int32_t
  SX_R_JULIAN = 32,    // int32_t Julian day
  SX_R_DTOS = 64,      // "YYYYMMDD"
  SX_R_LOGICAL = 128,  // int (non-zero = true)
  SX_R_CHAR = 1024,    // text
  SX_R_MEMO = 3072     // text
};
// sx_EvalTest results.
enum { SX_EVAL_BAD = 0, SX_EVAL_CHAR = 1, SX_EVAL_NUMBER = 2, SX_EVAL_LOGICAL = 3, SX_EVAL_DATE = 4 };
// sx_IndexType results.
enum { SX_INDEX_STANDARD = 1, SX_INDEX_UNIQUE = 2, SX_INDEX_CONDITIONAL = 3, SX_INDEX_CONDITIONAL_UNIQUE = 4 };
// sx_SysProp codes.
enum {
  SX_SP_GET_SEEK_MATCH = 1002,  // 0 partial keys match, 1 whole keys only
  SX_SP_SET_SEEK_MATCH = 1003,
  SX_SP_GET_DELETED = 1006,
  SX_SP_GET_OPTIMISTIC = 1008,
  SX_SP_SET_OPTIMISTIC = 1009,
  SX_SP_ORDER_COUNT = 3000,
  SX_SP_ORDER_DESCENDING = 3002
};

SX_EXPORT int sx_Select(int area);
SX_EXPORT int sx_UseEx(const char* file, const char* alias, int openMode, int driver, int commitLevel);
SX_EXPORT int sx_CreateNew(const char* file, const char* alias, int driver, int fieldCount);
SX_EXPORT int sx_CreateField(const char* name, const char* type, int width, int decimals);
SX_EXPORT int sx_CreateExec(void);
SX_EXPORT void sx_Close(void);
SX_EXPORT void sx_CloseAll(void);
SX_EXPORT int sx_WorkArea(const char* alias);
SX_EXPORT const char* sx_Alias(int area);
SX_EXPORT const char* sx_LastError(void);

SX_EXPORT int sx_FieldCount(void);
SX_EXPORT int sx_RecSize(void);
SX_EXPORT const char* sx_FieldName(int n);
SX_EXPORT const char* sx_FieldType(const char* field);
SX_EXPORT int sx_FieldWidth(const char* field);
SX_EXPORT int sx_FieldDecimals(const char* field);
SX_EXPORT int sx_FieldOffset(const char* field);

SX_EXPORT int sx_GetRecord(char* buffer);
SX_EXPORT int sx_PutRecord(const char* buffer);
SX_EXPORT int sx_AppendBlank(void);
SX_EXPORT int sx_Commit(void);
SX_EXPORT int sx_Delete(void);
SX_EXPORT int sx_Recall(void);
SX_EXPORT int sx_Deleted(void);
SX_EXPORT int sx_Rlock(int recno);
SX_EXPORT int sx_Flock(void);
SX_EXPORT int sx_Locked(int recno);
SX_EXPORT void sx_Unlock(int recno);
SX_EXPORT int sx_Replace(const char* field, int kind, const void* value);
SX_EXPORT char* sx_GetMemo(const char* field, int lineWidth);
SX_EXPORT void sx_MemDealloc(void* block);
SX_EXPORT int sx_GetBlob(const char* field, void* buffer);
// Copies at most `size` bytes of the blob; returns its whole length (more than `size` when it
// did not fit: call again with a larger buffer), -1 on failure.
SX_EXPORT int sx_GetBlobEx(const char* field, void* buffer, int size);
SX_EXPORT int sx_GetBlobLength(const char* field);
SX_EXPORT int sx_PutBlob(const char* field, const void* data, int length);
SX_EXPORT const char* sx_GetString(const char* field);
SX_EXPORT const char* sx_GetTrimString(const char* field);
SX_EXPORT const char* sx_GetDateString(const char* field);
SX_EXPORT int32_t sx_GetDateJulian(const char* field);
SX_EXPORT double sx_GetDouble(const char* field);
SX_EXPORT int sx_GetInteger(const char* field);
SX_EXPORT int sx_GetLogical(const char* field);

SX_EXPORT int sx_GoTop(void);
SX_EXPORT int sx_GoBottom(void);
SX_EXPORT int sx_Skip(int n);
SX_EXPORT int sx_Go(int recno);
SX_EXPORT int sx_RecNo(void);
SX_EXPORT int sx_Bof(void);
SX_EXPORT int sx_Eof(void);
SX_EXPORT int sx_RecCount(void);
SX_EXPORT int sx_Count(void);
SX_EXPORT double sx_OrderPosGet(void);
SX_EXPORT int sx_OrderPosSet(double fraction);

SX_EXPORT int sx_IndexOpen(const char* file);
SX_EXPORT int sx_CloseIndexes(void);
SX_EXPORT int sx_Index(const char* file, const char* expr, int unique, int descending, const char* condition);
SX_EXPORT int sx_IndexTag(const char* file, const char* tag, const char* expr, int unique, int descending,
                          const char* condition);
SX_EXPORT int sx_TagDelete(const char* tag);
SX_EXPORT int sx_Reindex(void);
SX_EXPORT int sx_SetOrder(int order);
SX_EXPORT int sx_IndexOrd(void);
SX_EXPORT const char* sx_IndexName(int order);
SX_EXPORT const char* sx_TagName(int order);
SX_EXPORT int sx_TagArea(const char* tag);
SX_EXPORT const char* sx_IndexKey(void);
SX_EXPORT const char* sx_IndexKeyField(void);
SX_EXPORT int sx_IndexType(void);
SX_EXPORT const char* sx_IndexCondition(void);
SX_EXPORT int sx_Seek(const char* key);
SX_EXPORT int sx_Found(void);
SX_EXPORT int sx_SetScope(const char* low, const char* high);
SX_EXPORT const char* sx_GetScope(int which);
SX_EXPORT int sx_KeyCount(void);
SX_EXPORT int sx_Pack(void);
SX_EXPORT int sx_Zap(void);

SX_EXPORT int sx_EvalTest(const char* expr);
SX_EXPORT const char* sx_EvalString(const char* expr);
SX_EXPORT double sx_EvalNumeric(const char* expr);
SX_EXPORT int sx_EvalLogical(const char* expr);
SX_EXPORT int sx_Query(const char* expr);
SX_EXPORT int sx_QueryTest(const char* expr);
SX_EXPORT int sx_QueryRecCount(void);
SX_EXPORT const char* sx_DBFilter(void);

SX_EXPORT int sx_SetEpoch(int year);
SX_EXPORT int sx_SetDeleted(int hide);
SX_EXPORT int sx_SetCentury(int on);
SX_EXPORT int sx_SetMemoBlockSize(int size);
SX_EXPORT int sx_SetDateFormat(int format);
SX_EXPORT int sx_SetSoftSeek(int on);
SX_EXPORT int sx_SetExact(int on);
SX_EXPORT int sx_SetLockTimeout(int seconds);
SX_EXPORT int sx_ErrorLevel(int level);
SX_EXPORT int sx_SetTurboRead(int on);
// On a table marked CP866, translation makes every text of the calls Windows-1251: field values,
// whole records (character fields), seek and scope keys, query, evaluation and index expressions
// and what they give back.
SX_EXPORT int sx_SetTranslate(int on);
SX_EXPORT int sx_SetStringType(int type);
SX_EXPORT int sx_SetPassword(const char* password);
SX_EXPORT int sx_IsEncrypted(int area);
SX_EXPORT const char* sx_Version(void);
SX_EXPORT long sx_SysProp(int code, long value);
