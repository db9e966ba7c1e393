// The server's string table and its fixed texts (Windows-1251 bytes).
#pragma once

namespace zorv {

// The numbered text (a printf format for some), or nullptr when the table has no such number.
const char* msgText(int number);

namespace msg {
extern const char* const kUsersFileError;
extern const char* const kRegistryReadError;
extern const char* const kRegistryEmptyValue;
extern const char* const kRegistryBadValue;
extern const char* const kDataLoadError;
extern const char* const kExpandError;
extern const char* const kNeedLogin;
extern const char* const kRestoreRunning;
extern const char* const kLoginParamsMissing;
extern const char* const kPasswordKeyMissing;
extern const char* const kPasswordRewriteFailed;
extern const char* const kOldPasswordWrong;
extern const char* const kPasswordTooLong;
extern const char* const kPasswordNotStored;
}  // namespace msg

}  // namespace zorv
