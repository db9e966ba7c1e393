// The wire format between the desktop clients and the application server: frame headers, the reply
// status, pushes, typed values, stored-procedure requests and results, the listing lines and the
// table of command codes. Shared by the server and the desktop client; depends on nothing else.
// All text is Windows-1251 bytes in std::string; numbers travel as hexadecimal or decimal text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

// ---- Frames --------------------------------------------------------------------------------------

constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kStatusSize = 260;
constexpr std::size_t kStatusTextSize = 255;
constexpr int kMaxCode = 9999;  // four decimal digits on the wire

struct FrameHeader {
  uint32_t length = 0;  // body bytes after the header
  int code = 0;
  friend bool operator==(const FrameHeader&, const FrameHeader&) = default;
};

// "%08X00000000%04d": the server's header. Throws std::out_of_range for a code outside 0..9999.
std::string formatHeader(uint32_t length, int code);
// The client's header: length, "0000", its four-character session field, code.
std::string formatClientHeader(uint32_t length, int code, std::string_view session = "0000");
// Strict reading of 20 header characters: 8 hex digits, 8 characters not interpreted, 4 decimal
// digits. Anything else (wrong size, a non-hex length, a non-digit code) gives nullopt.
std::optional<FrameHeader> parseHeader(std::string_view header);

// ---- Reply status --------------------------------------------------------------------------------

struct ReplyStatus {
  uint32_t code = 0;  // 0 = no error
  int level = 9;
  std::string text;
  friend bool operator==(const ReplyStatus&, const ReplyStatus&) = default;
};

// "%04X%d% -255s" cut or padded to exactly 260 characters.
std::string formatStatus(const ReplyStatus& status);
// Four zeros, the digit 9 and 255 blanks: the status before every request.
const std::string& clearStatus();

// A reply body as the client reads it: status, then data from character 261 on.
struct ReplyBody {
  bool ok = false;     // false: shorter than 4 characters or a non-hex code
  ReplyStatus status;  // text trimmed of blanks on both sides
  std::string data;
};
ReplyBody parseReplyBody(std::string_view body);

// Header (260 + data length, code), the status (exactly 260 characters go out) and the data.
std::string buildReply(int code, std::string_view status, std::string_view data);
// Header with the text's length and the code, then the text; "" (nothing to send) for empty text.
std::string buildPush(int code, std::string_view text);
// A header of length 0 and no body (keep-alive, cut-off).
std::string buildBarePush(int code);

// Reply data is read as text up to its first NUL (handlers may answer in the request's buffer).
std::string_view textUpToNul(std::string_view data);

// ---- Command and push codes ----------------------------------------------------------------------

namespace cmd {
constexpr int Login = 464, Logout = 465, MenuTree = 2002, StoredProc = 2003, MessageToAll = 2004,
              DbPaths = 2007, Query = 2009, OpenDatabase = 2011, SendTable = 2012, SendRow = 2015,
              StoredProcToTable = 2016, NoHandler = 2017, CloseDatabase = 2019, AdminLogin = 2020,
              Workstations = 2022, DatabaseCount = 2023, CheckPath = 2025, BrokerMemory = 2027,
              LockList = 2029, Lock = 2030, CheckContainer = 2033, LabelNumber = 2034,
              ServerFolder = 2035, CutOff = 2037, MessageToOne = 2039, ScriptCall = 2040,
              IndustrySettings = 2041, Version = 2043, LockState = 2045, PasswordChange = 2050,
              ScriptProcedure = 3012;
}  // namespace cmd

namespace push {
constexpr int Progress = 300, Message = 301, Shutdown = 302, Stream = 303, Error = 2014,
              KeepAlive = 2036, CutOff = 2038, Callback1 = 2046, Callback2 = 2047,
              Callback3 = 2048, Callback4 = 2049;
}  // namespace push

// True for every code the client treats as a push (the server sends only 301, 2014, 2036, 2038).
bool isPushCode(int code);

// Push 300: three 8-digit hexadecimal numbers, minimum, maximum, position.
struct Progress {
  uint32_t minimum = 0, maximum = 0, position = 0;
  friend bool operator==(const Progress&, const Progress&) = default;
};
std::string formatProgress(const Progress& p);
std::optional<Progress> parseProgress(std::string_view body);
// Pushes 2046 and 2047: ten decimal digits, then (2046) a text.
struct NumberedText {
  uint32_t number = 0;
  std::string text;
  friend bool operator==(const NumberedText&, const NumberedText&) = default;
};
std::optional<NumberedText> parseNumberedText(std::string_view body);

// Who may send a request.
enum class Admission {
  BeforeLogin,    // accepted on a connection that has not logged in
  LocalPeer,      // accepted before log-in, but only from the server machine itself
  LoggedIn,       // needs a successful log-in
  Administrator,  // needs the administrator connection
  Disconnect,     // the server ends the connection without a reply
};

// What the dispatcher sends when the handler owed a reply and sent none.
enum class DefaultReply {
  None,      // no reply at all
  Data,      // a reply with `defaultData`
  RunAgain,  // run the handler once more, then the reply as it stands
};

// The most a request's payload can need: names, GUIDs and fixed fields; a text (a statement, a
// message, a script call); or values of any size (procedure parameters, a row's memo fields),
// bounded only by the server's own limit.
constexpr uint32_t kSmallPayload = 8u << 10;
constexpr uint32_t kTextPayload = 1u << 20;
constexpr uint32_t kLargePayload = UINT32_MAX;

struct CommandInfo {
  int code = 0;
  bool known = false;  // false: a code without a handler ("??? : icmd %04d")
  Admission admission = Admission::LoggedIn;
  DefaultReply reply = DefaultReply::None;
  std::string_view defaultData;
  uint32_t maxPayload = kSmallPayload;  // a request declaring more is not read: the connection ends
};

// The table entry of any code (unknown codes get the rule of their range).
CommandInfo commandInfo(int code);

// What the server knows about the sender when a request's header has arrived.
struct Caller {
  bool loggedIn = false;
  bool administrator = false;  // the administrator connection
  bool localPeer = false;      // connected from the server machine itself
};
// True when the caller may send the request; checked before its payload is read.
bool admits(Admission admission, const Caller& caller);
// "??? : icmd %04d": the data of the reply to an unknown code up to 3000.
std::string unknownCommandText(int code);
// "0030" and the server's failure text padded with blanks to 259 characters.
const std::string& serverRunFailedText();

// ---- Request payloads ----------------------------------------------------------------------------

constexpr std::size_t kFieldSize = 255;
constexpr std::size_t kGuidTextSize = 38;
constexpr std::size_t kWorkstationNameSize = 15;

// Pads with blanks on the right to `width`, cutting a longer value.
std::string padRight(std::string_view text, std::size_t width);
std::string trimRight(std::string_view text);  // trailing blanks only

struct LoginRequest {
  std::string password;
  std::string user;          // upper-cased by the client
  std::string workstation;   // computer name
  std::string buildDate;     // "yyyymmdd"
  std::string workstationGuid;
};
// 814 bytes: password, user, workstation (255 each), build date (8), GUID (38), 05 03 04.
std::string encodeLoginRequest(const LoginRequest& request);
// The server's reading: each field without trailing blanks, the workstation name cut to 15;
// fields the payload does not reach are empty.
LoginRequest decodeLoginRequest(std::string_view payload);
// The user name alone, as decodeLoginRequest reads it.
std::string loginRequestUser(std::string_view payload);

// 2020: workstation name padded to 255, then the workstation GUID (38), then, when the caller
// proves itself by the administrator's password rather than by its user on the server machine,
// that password padded to 255.
std::string encodeAdminLoginRequest(std::string_view workstation, std::string_view guid,
                                    std::string_view password = {});
struct AdminLoginRequest {
  std::string workstation;  // first 15 characters, trailing blanks cut
  std::string workstationGuid;
  std::string password;     // empty when not given
};
AdminLoginRequest decodeAdminLoginRequest(std::string_view payload);

// 2050: the logged-in user's old and new password, each padded to 255. The answer is "Y", or "N"
// and the reason.
std::string encodePasswordChange(std::string_view oldPassword, std::string_view newPassword);
struct PasswordChangeRequest {
  std::string oldPassword, newPassword;  // trailing blanks cut, as a log-in reads a password
};
PasswordChangeRequest decodePasswordChange(std::string_view payload);

// 2023: the payload the server demands.
constexpr std::string_view kDatabaseCountPayload = "533";

// 2043: "%02d%02d%02d" with the major and minor version and the service-pack number.
constexpr int kVersionMajor = 3;
constexpr int kVersionMinor = 3;
std::string formatVersionReply(uint32_t servicePack);
struct VersionReply {
  int major = 0, minor = 0;
  uint32_t servicePack = 0;
};
std::optional<VersionReply> parseVersionReply(std::string_view data);

// 2030: a mode digit and the name.
enum class LockMode : int { Drop = 0, Shared = 1, Exclusive = 2 };
std::string encodeLockRequest(int mode, std::string_view name);
struct LockRequest {
  int mode = 0;  // a non-digit first character counts as 0
  std::string name;
};
std::optional<LockRequest> decodeLockRequest(std::string_view payload);  // nullopt when empty
namespace lockreply {
constexpr std::string_view Granted = "Y0", ExclusiveRefused = "N1", SharedRefused = "N2",
                           Refused = "N3";
}
// The refusal reason of a 2030 reply: 0 granted, else characters 2-4 as a number (3 when unreadable).
int lockReplyReason(std::string_view reply);

// ---- Typed wire values ---------------------------------------------------------------------------

enum class WireKind : int { Integer = 1, String = 2, Float = 3, Date = 4, Logical = 5 };
enum class WireDirection : int { Unknown = 0, Input = 1, Output = 2, InOut = 3, Result = 4 };

struct WireDate {
  int year = 0, month = 0, day = 0;  // all 0: the empty date
  friend bool operator==(const WireDate&, const WireDate&) = default;
};

struct WireValue {
  WireKind kind = WireKind::String;
  WireDirection direction = WireDirection::Input;
  std::string text;
  friend bool operator==(const WireValue&, const WireValue&) = default;

  static WireValue integer(int64_t v, WireDirection d = WireDirection::Input);
  static WireValue string(std::string_view v, WireDirection d = WireDirection::Input);
  static WireValue number(double v, WireDirection d = WireDirection::Input);
  static WireValue date(WireDate v, WireDirection d = WireDirection::Input);
  static WireValue logical(bool v, WireDirection d = WireDirection::Input);

  // Readings by kind; nullopt when the text does not read as that kind. Numbers may have blanks
  // around them and a blank text is zero; "." is the decimal separator whatever the locale.
  std::optional<int64_t> asInteger() const;
  std::optional<double> asNumber() const;
  // Digits after the point of a Float text ("12.50": 2); 0 for other texts.
  int decimals() const;
  std::optional<WireDate> asDate() const;   // eight blanks: the empty date; else a real YYYYMMDD day
  bool asLogical() const;                   // true only for "Y"
};

// Kind (2 hex), direction (2 hex), length (8 hex), text.
std::string encodeWireValue(const WireValue& value);
// Reads one value at `pos` and advances it; nullopt for a short or malformed value or a kind
// outside 01-05 (the position is then unchanged).
std::optional<WireValue> decodeWireValue(std::string_view in, std::size_t& pos);

// ---- Stored procedures ---------------------------------------------------------------------------

constexpr std::size_t kParamNameSize = 20;

struct ProcParam {
  std::string name;
  WireValue value;
  friend bool operator==(const ProcParam&, const ProcParam&) = default;
};

struct ProcRequest {
  std::string database;
  std::string procedure;
  std::vector<ProcParam> params;
  friend bool operator==(const ProcRequest&, const ProcRequest&) = default;
};
std::string encodeProcRequest(const ProcRequest& request);
std::optional<ProcRequest> decodeProcRequest(std::string_view payload);

struct ProcResult {
  uint32_t error = 0;
  std::string message;  // trailing blanks cut
  std::vector<ProcParam> params;
  friend bool operator==(const ProcResult&, const ProcResult&) = default;
};
std::string encodeProcResult(const ProcResult& result);
// The error of a procedure (and of a table change) the caller's rights do not admit; the message
// names the procedure and the administration tasks that would admit it.
constexpr uint32_t kProcRefused = 0x34;
enum class ProcResultError { None, Short, Malformed };
// Reads a 2003 result; `error` tells why it could not be read.
std::optional<ProcResult> decodeProcResult(std::string_view data, ProcResultError* error = nullptr);

// ---- Row changes (2015) -------------------------------------------------------------------------

struct RowField {
  std::string name;
  // Memo columns of some clients travel without a kind ("02" and a zero length) and carry no value.
  std::optional<WireValue> value;
  friend bool operator==(const RowField&, const RowField&) = default;
};
struct RowChange {
  std::string table;
  std::vector<RowField> fields;
  friend bool operator==(const RowChange&, const RowChange&) = default;
};
// Table (255), count (4 hex), per field: name (20) and its typed value.
std::string encodeRowChange(const RowChange& row);
// nullopt for a short or malformed text; names and the table lose their trailing blanks.
std::optional<RowChange> decodeRowChange(std::string_view payload);

// ---- Listing lines -------------------------------------------------------------------------------

struct ConnectionLine {
  uint32_t socket = 0;
  uint32_t thread = 0;
  std::string user;
  std::string workstation;
  std::string workstationGuid;
  bool administrator = false;
  friend bool operator==(const ConnectionLine&, const ConnectionLine&) = default;
};
// "%08X%08X% 50s% 50s% 38s%1s": 155 characters when the values fit.
std::string formatConnectionLine(const ConnectionLine& line);
std::optional<ConnectionLine> parseConnectionLine(std::string_view text);
constexpr std::size_t kConnectionLineSize = 155;

enum class LockKind : int { None = 0, Record = 1, Table = 2, Arm = 3, Database = 4 };
// "% 10s% 10s% 250s": kind word, mode word, the name cut to 50 characters.
std::string formatLockLine(int kind, int mode, std::string_view name);
constexpr std::size_t kLockLineSize = 270;
constexpr std::size_t kLockListNameSize = 50;
std::string_view lockKindWord(int kind);
std::string_view lockModeWord(int mode);

}  // namespace zorv
