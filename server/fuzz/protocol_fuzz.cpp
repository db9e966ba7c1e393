// Whatever a network peer sends, read the way the server and the desktop client read it: the first
// 20 bytes as a frame header, the rest as the body, through every payload and reply decoder. A
// decoder may refuse the bytes; it must not crash, hang or allocate more than the bytes announce.
// A typed value that reads also reads back the same after encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/protocol/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorv;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view body = in;
  if (in.size() >= kHeaderSize) {
    if (auto header = parseHeader(in.substr(0, kHeaderSize))) {
      body = in.substr(kHeaderSize);
      if (header->length < body.size()) body = body.substr(0, header->length);
      (void)commandInfo(header->code);
      (void)isPushCode(header->code);
    }
  }
  (void)parseReplyBody(body);
  (void)textUpToNul(body);
  (void)decodeLoginRequest(body);
  (void)loginRequestUser(body);
  (void)decodeAdminLoginRequest(body);
  (void)decodePasswordChange(body);
  (void)parseVersionReply(body);
  (void)decodeLockRequest(body);
  (void)lockReplyReason(body);
  (void)parseProgress(body);
  (void)parseNumberedText(body);
  (void)parseConnectionLine(body);
  (void)decodeRowChange(body);
  ProcResultError why = ProcResultError::None;
  (void)decodeProcResult(body, &why);
  if (auto request = decodeProcRequest(body)) (void)encodeProcRequest(*request);
  std::size_t pos = 0;
  while (auto value = decodeWireValue(body, pos)) {
    (void)value->asInteger();
    (void)value->asNumber();
    (void)value->asDate();
    (void)value->decimals();
    const std::string again = encodeWireValue(*value);
    std::size_t at = 0;
    auto back = decodeWireValue(again, at);
    if (!back || !(*back == *value) || at != again.size()) std::abort();
  }
  return 0;
}
