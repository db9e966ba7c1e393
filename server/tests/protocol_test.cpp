/*
 * Pins the wire format of the protocol by comparing encoders with literal strings and feeding
 * those strings, or damaged ones, to the decoders. The tests climb from frame headers and the
 * status block through typed values to stored procedure calls, listing lines and request payloads,
 * each layer reusing the ones below. The last test covers the command table: who may send a code
 * and what is answered by default. A changed literal here means a changed format for every peer.
 */
#include <gtest/gtest.h>

#include "server/protocol/protocol.h"

using namespace zorv;

namespace {

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// A header has 20 characters: the length as eight hex digits, eight filler characters and the code
// as four decimal digits. So 814 becomes 0000032E while code 464 stays 0464.
TEST(Frames, HeadersAreGoldenBothWays) {
  struct Case {
    uint32_t length;
    int code;
    const char* server;
    const char* client;
  } cases[] = {
      {0, 2043, "00000000000000002043", "00000000000000002043"},
      {0x10A, 2043, "0000010A000000002043", "0000010A000000002043"},
      {3, 301, "00000003000000000301", "00000003000000000301"},
      {814, 464, "0000032E000000000464", "0000032E000000000464"},
      {0xFFFFFFFF, 9999, "FFFFFFFF000000009999", "FFFFFFFF000000009999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatHeader(c.length, c.code), c.server);
    EXPECT_EQ(formatClientHeader(c.length, c.code), c.client);
    EXPECT_EQ(parseHeader(c.server), (FrameHeader{c.length, c.code})) << c.server;
  }
  // The third argument fills characters 9-16, right-aligned with zeros: AB12 becomes 0000AB12.
  EXPECT_EQ(formatClientHeader(5, 2030, "AB12"), "000000050000AB122030");
  // Characters 9-16 are not interpreted; lower-case hex is still hex.
  EXPECT_EQ(parseHeader("0000ab0cxxxxxxxx0465"), (FrameHeader{0xAB0C, 465}));
  // The code field has four digits; a fifth would shift the frame, so 10000 throws instead of
  // being cut.
  EXPECT_THROW(formatHeader(0, 10000), std::out_of_range);
}

// The blanks matter because common number parsers skip leading ones; here each position must hold
// a digit, and the size must be exactly 20.
TEST(Frames, MalformedHeadersAreRefused) {
  const char* bad[] = {
      "0000000G000000002043",  // non-hex length
      " 0000003000000000301",  // blank in the length
      "00000003000000000 01",  // blank in the code
      "0000000300000000030x",  // non-digit code
      "0000000300000000030",   // 19 characters
      "000000030000000003011", // 21 characters
      "",
  };
  for (const char* h : bad) EXPECT_FALSE(parseHeader(h)) << '"' << h << '"';
}

TEST(Frames, StatusIsExactly260CharactersBothWays) {
  // Error 0 in four hex digits, level 9, then blank text: 4 + 1 + 255 = 260.
  EXPECT_EQ(clearStatus(), "00009" + blanks(255));
  // The code is written in hex and the level in decimal. For 0x12345 the parts are 5 + 1 + 1 + 254
  // = 261 characters, so the last blank is cut; clients find the data by position, and a longer
  // block would shift it.
  struct Case {
    ReplyStatus status;
    std::string wire;
  } cases[] = {
      {{4, 9, "abc"}, "00049abc" + blanks(252)},
      {{0x30, 1, "x"}, "00301x" + blanks(254)},
      // More than four hex digits or a level above 9 push the text; the wire keeps 260.
      {{0x12345, 9, "t"}, ("123459t" + blanks(254)).substr(0, 260)},
      {{1, 12, std::string(300, 'z')}, ("000112" + std::string(300, 'z')).substr(0, 260)},
  };
  for (const auto& c : cases) {
    std::string s = formatStatus(c.status);
    EXPECT_EQ(s.size(), kStatusSize);
    EXPECT_EQ(s, c.wire);
  }
  // Blanks on both sides of the text are dropped, and the data starts right after character 260.
  auto back = parseReplyBody(formatStatus({4, 9, "  broker down"}) + "DATA");
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.status, (ReplyStatus{4, 9, "broker down"}));
  EXPECT_EQ(back.data, "DATA");
  // Four hex digits are the least a body needs. "0000" alone is accepted, with empty data.
  EXPECT_FALSE(parseReplyBody("000").ok);
  EXPECT_FALSE(parseReplyBody("00G09").ok);
  auto shortBody = parseReplyBody("0000");
  EXPECT_TRUE(shortBody.ok);
  EXPECT_EQ(shortBody.data, "");
}

TEST(Frames, RepliesAndPushesAreGolden) {
  // Version request answered with SPS 0.
  EXPECT_EQ(buildReply(2043, clearStatus(), formatVersionReply(0)),
            "0000010A000000002043" + clearStatus() + "030300");
  // An empty reply is exactly 280 bytes with length 104.
  std::string empty = buildReply(2019, clearStatus(), "");
  // 20 characters of header and 260 of status; the declared length 0x104 = 260 leaves out the
  // header.
  EXPECT_EQ(empty.size(), 280u);
  EXPECT_EQ(empty.substr(0, 20), "00000104000000002019");
  EXPECT_EQ(buildPush(push::Message, "abc"), "00000003000000000301abc");
  EXPECT_EQ(buildPush(push::Error, "\xCE\xF8"), std::string("00000002000000002014\xCE\xF8"));
  // An empty text gives no frame at all, not a header of length 0. Pushes without a body are made
  // by buildBarePush.
  EXPECT_EQ(buildPush(push::Message, ""), "");
  EXPECT_EQ(buildBarePush(push::KeepAlive), "00000000000000002036");
  EXPECT_EQ(buildBarePush(push::CutOff), "00000000000000002038");
  // The explicit length 11 carries the NUL and the tail into the call; a plain literal would
  // already end at the NUL.
  EXPECT_EQ(textUpToNul(std::string_view("Y{abc}\0rest", 11)), "Y{abc}");

  // Three pairs of decimal digits: 03, 03, 12.
  auto v = parseVersionReply("030312");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 3);
  EXPECT_EQ(v->minor, 3);
  EXPECT_EQ(v->servicePack, 12u);
  EXPECT_FALSE(parseVersionReply("0303"));

  // Three numbers of eight hex digits each, 24 characters in all; one character fewer is refused
  // below.
  EXPECT_EQ(formatProgress({0, 0x64, 0x1F}), "00000000000000640000001F");
  EXPECT_EQ(parseProgress("00000000000000640000001F"), (Progress{0, 100, 31}));
  EXPECT_FALSE(parseProgress("00000000000000640000001"));
  // Ten decimal digits and then the text, which may be empty. The number is decimal here, unlike
  // the hex lengths elsewhere.
  EXPECT_EQ(parseNumberedText("0000000042text"), (NumberedText{42, "text"}));
  EXPECT_EQ(parseNumberedText("0000000042"), (NumberedText{42, ""}));
  EXPECT_FALSE(parseNumberedText("00000x0042"));
  EXPECT_FALSE(parseNumberedText("9999999999"));  // beyond 32 bits
  for (int c : {300, 301, 302, 303, 2014, 2036, 2038, 2046, 2047, 2048, 2049})
    EXPECT_TRUE(isPushCode(c)) << c;
  // 2045 sits right beside the push code 2046, which would catch a range test that starts too
  // early.
  for (int c : {464, 2003, 2043, 2045, 3012}) EXPECT_FALSE(isPushCode(c)) << c;
}

TEST(WireValues, GoldenBothWays) {
  // Two hex digits of kind, two of direction, eight of text length, then the text. integer(-5) is
  // 01 01 00000002 -5, and the ten digits of 4294967296 give length 0000000A. An empty date is
  // sent as eight blanks, so its length stays 8.
  struct Case {
    WireValue value;
    std::string wire;
  } cases[] = {
      {WireValue::integer(-5), "010100000002-5"},
      {WireValue::integer(4294967296LL, WireDirection::Result), "01040000000A4294967296"},
      {WireValue::string("\xC0\xC1 c", WireDirection::Output), "020200000004\xC0\xC1 c"},
      {WireValue::string(""), "020100000000"},
      {WireValue::number(1.5, WireDirection::InOut), "0303000000031.5"},
      {WireValue::number(-0.25), "030100000005-0.25"},
      {WireValue::date({2024, 1, 31}), "04010000000820240131"},
      {WireValue::date({}), "040100000008        "},
      {WireValue::logical(true), "050100000001Y"},
      {WireValue::logical(false, WireDirection::Unknown), "050000000001N"},
  };
  std::string stream;
  for (const auto& c : cases) {
    EXPECT_EQ(encodeWireValue(c.value), c.wire);
    // decodeWireValue reads from pos and moves it past the value, which lets callers walk through
    // values that follow each other.
    std::size_t pos = 0;
    auto back = decodeWireValue(c.wire, pos);
    ASSERT_TRUE(back) << c.wire;
    EXPECT_EQ(*back, c.value);
    EXPECT_EQ(pos, c.wire.size());
    stream += c.wire;
  }
  // Values run together without separators.
  std::size_t pos = 0;
  // One position runs through the whole stream, so a value that consumed too much or too little
  // would spoil the next one.
  for (const auto& c : cases) EXPECT_EQ(decodeWireValue(stream, pos), c.value);
  EXPECT_EQ(pos, stream.size());

  EXPECT_EQ(WireValue::integer(-5).asInteger(), -5);
  // An empty integer text reads as 0, whereas a decimal comma in a float below gives no value at
  // all.
  EXPECT_EQ((WireValue{WireKind::Integer, WireDirection::Input, ""}).asInteger(), 0);
  EXPECT_EQ(WireValue::number(1.5).asNumber(), 1.5);
  EXPECT_EQ((WireValue{WireKind::Float, WireDirection::Input, "1,5"}).asNumber(), std::nullopt);
  EXPECT_EQ(WireValue::date({2024, 1, 31}).asDate(), (WireDate{2024, 1, 31}));
  EXPECT_EQ(WireValue::date({}).asDate(), WireDate{});
  EXPECT_TRUE(WireValue::logical(true).asLogical());
  // "Y" is the letter for true; "T" reads as false.
  EXPECT_FALSE((WireValue{WireKind::Logical, WireDirection::Input, "T"}).asLogical());
}

TEST(WireValues, MalformedValuesAreRefusedWithoutMoving) {
  const char* bad[] = {
      "060100000001x",   // kind outside 01-05
      "000100000001x",   // kind 00
      "01050000000112",  // direction above 04
      "0101000000055",   // declares more text than it holds
      "01010000000",     // length cut short
      "0G0100000001x",   // non-hex kind
      "01010000000Zx",   // non-hex length
  };
  for (const char* b : bad) {
    std::size_t pos = 0;
    EXPECT_FALSE(decodeWireValue(b, pos)) << b;
    // On failure the position stays put, so the caller still knows where the bad value starts.
    EXPECT_EQ(pos, 0u);
  }
}

TEST(StoredProcedures, RequestAndResultBothWays) {
  // The wire has the database and procedure names padded to 255 characters each, a count of eight
  // hex digits, and for each parameter a name padded to 20 and a wire value. The GUID text has 38
  // characters, hence length 00000026.
  ProcRequest req{"ZORV5PRO", "sp_getlabel",
                  {{"pGuid", WireValue::string("{00000000-0000-0000-0000-000000000000}")},
                   {"pCount", WireValue::integer(7, WireDirection::Output)}}};
  std::string wire = encodeProcRequest(req);
  std::string expect = "ZORV5PRO" + blanks(247) + "sp_getlabel" + blanks(244) + "00000002" +
                       "pGuid" + blanks(15) + "020100000026{00000000-0000-0000-0000-000000000000}" +
                       "pCount" + blanks(14) + "0102000000017";
  EXPECT_EQ(wire, expect);
  EXPECT_EQ(decodeProcRequest(wire), req);
  // Both name fields end at 2 x 255 = 510, so without parameters just the count remains.
  EXPECT_EQ(encodeProcRequest({"db", "p", {}}).substr(510), "00000000");

  // A result has four hex digits of error, 255 characters of message, the count and then the
  // parameters in the same form as in a request.
  ProcResult ok{0, "", {{"Result", WireValue::logical(true, WireDirection::Result)}}};
  std::string okWire = encodeProcResult(ok);
  EXPECT_EQ(okWire, "0000" + blanks(255) + "00000001Result" + blanks(14) + "050400000001Y");
  EXPECT_EQ(decodeProcResult(okWire), ok);

  // The server's own failure answer reads as error 0x30 with its text.
  auto failed = decodeProcResult(serverRunFailedText());
  // This text ends after the message (4 + 255 = 259 characters) and has no count; the decoder must
  // take that as no parameters, not as a short answer.
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, 0x30u);
  // The message is 28 characters long once its blank padding is removed.
  EXPECT_EQ(failed->message, serverRunFailedText().substr(4, 28));
  EXPECT_TRUE(failed->params.empty());

  // Short means the data ended before what it promised; Malformed means the characters present
  // cannot be valid, such as kind 09 or a Z in the error. Data that stops within the count is
  // Short, although data without any count is accepted.
  struct Bad {
    std::string data;
    ProcResultError why;
  } bad[] = {
      {"00", ProcResultError::Short},
      {"0000" + blanks(100), ProcResultError::Short},
      {"0000" + blanks(255) + "0000", ProcResultError::Short},
      // The count promises more parameters than the data holds.
      {"0000" + blanks(255) + "7FFFFFFF" + "x" + blanks(19) + "050400000001Y", ProcResultError::Short},
      {"0000" + blanks(255) + "00000001" + "x" + blanks(19) + "05040000000", ProcResultError::Short},
      {"0000" + blanks(255) + "00000001" + "x" + blanks(19) + "090400000001Y", ProcResultError::Malformed},
      {"00Z0" + blanks(255), ProcResultError::Malformed},
  };
  for (const auto& b : bad) {
    // Reset for each case, so that a reason left from the one before cannot pass for this one.
    ProcResultError why = ProcResultError::None;
    EXPECT_FALSE(decodeProcResult(b.data, &why)) << b.data;
    EXPECT_EQ(why, b.why) << b.data;
  }
}

TEST(Lines, ConnectionAndLockLinesAreGolden) {
  // Two numbers of eight hex digits, user and workstation right-aligned in 50 characters each, a
  // 38-character GUID and a Y flag: 16 + 100 + 38 + 1 = 155.
  ConnectionLine l{0x1C, 0x2F0, "IVANOV", "WS-01", "{11111111-2222-3333-4444-555555555555}", true};
  std::string s = formatConnectionLine(l);
  EXPECT_EQ(s, "0000001C000002F0" + blanks(44) + "IVANOV" + blanks(45) + "WS-01" +
                   "{11111111-2222-3333-4444-555555555555}" + "Y");
  EXPECT_EQ(s.size(), kConnectionLineSize);
  EXPECT_EQ(parseConnectionLine(s), l);
  // One character short is refused, as the fields are found by position alone.
  EXPECT_FALSE(parseConnectionLine(s.substr(1)));

  std::string name(60, 'N');
  std::string lock = formatLockLine(4, 1, name);
  // Type and mode are right-aligned words of ten characters each. The name is cut from 60 to 50
  // and ends the line at 20 + 250 = 270.
  EXPECT_EQ(lock, "  DATABASE    SHARED" + blanks(200) + std::string(50, 'N'));
  EXPECT_EQ(lock.size(), kLockLineSize);
  // A type or mode without a word of its own prints NONE, so the columns stay in place.
  EXPECT_EQ(formatLockLine(9, 7, "X").substr(0, 20), "      NONE      NONE");
  EXPECT_EQ(formatLockLine(1, 2, "X").substr(0, 20), "    RECORD EXCLUSIVE");
}

TEST(Payloads, LoginAdminLockAndVersion) {
  LoginRequest r{"secret", "IVANOV", "WORKSTATION-NAME-LONG", "20240131",
                 "{11111111-2222-3333-4444-555555555555}"};
  std::string p = encodeLoginRequest(r);
  // The size is fixed whatever the field contents, because each field has its own place; the last
  // three bytes are constants.
  ASSERT_EQ(p.size(), 814u);
  EXPECT_EQ(p.substr(811), "\x05\x03\x04");
  LoginRequest back = decodeLoginRequest(p);
  EXPECT_EQ(back.password, "secret");
  EXPECT_EQ(back.user, "IVANOV");
  EXPECT_EQ(back.workstation, "WORKSTATION-NAM");  // 15 characters
  EXPECT_EQ(back.buildDate, "20240131");
  EXPECT_EQ(back.workstationGuid, r.workstationGuid);
  // A short payload gives what it holds, nothing beyond.
  LoginRequest cut = decodeLoginRequest(p.substr(0, 300));
  EXPECT_EQ(cut.password, "secret");
  EXPECT_EQ(cut.user, "IVANOV");
  EXPECT_EQ(cut.workstation, "");
  EXPECT_EQ(cut.workstationGuid, "");

  std::string a = encodeAdminLoginRequest("HOST", "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(a.size(), 293u);
  auto ad = decodeAdminLoginRequest(a);
  EXPECT_EQ(ad.workstation, "HOST");
  EXPECT_EQ(ad.workstationGuid, "{11111111-2222-3333-4444-555555555555}");

  // The mode digit stands directly before the name, with no separator, so the name starts at the
  // second character.
  EXPECT_EQ(encodeLockRequest(2, "D:\\PRO\\"), "2D:\\PRO\\");
  EXPECT_FALSE(decodeLockRequest(""));
  EXPECT_EQ(decodeLockRequest("1NAME")->mode, 1);
  EXPECT_EQ(decodeLockRequest("1NAME")->name, "NAME");
  // A first character that is no digit gives mode 0 and is still taken off the name, instead of
  // making the request invalid.
  EXPECT_EQ(decodeLockRequest("XNAME")->mode, 0);
  EXPECT_EQ(decodeLockRequest("XNAME")->name, "NAME");
  // The number after the first letter is the reason and may have several digits, as in N12. When
  // it is missing or unreadable the reason is 3.
  struct {
    const char* reply;
    int reason;
  } reasons[] = {{"Y0", 0}, {"N1", 1}, {"N2", 2}, {"N3", 3}, {"N", 3}, {"Nx", 3}, {"N12", 12}};
  for (auto& c : reasons) EXPECT_EQ(lockReplyReason(c.reply), c.reason) << c.reply;
}

TEST(Commands, AdmissionAndDefaultReplies) {
  // An empty reply of kind Data differs from None, as 2012 and 2004 show, so kind and text are
  // compared separately.
  struct Case {
    int code;
    Admission admission;
    DefaultReply reply;
    std::string data;
  } cases[] = {
      {464, Admission::BeforeLogin, DefaultReply::Data,
       "N\316\362\352\340\347\340\355\356 \342 \344\356\361\362\363\357\345"},
      {465, Admission::BeforeLogin, DefaultReply::None, ""},
      {2020, Admission::LocalPeer, DefaultReply::None, ""},
      {2027, Admission::BeforeLogin, DefaultReply::Data, "N"},
      {2033, Admission::BeforeLogin, DefaultReply::Data, "N"},
      {2034, Admission::LoggedIn, DefaultReply::Data, "0"},
      {2035, Admission::BeforeLogin, DefaultReply::None, ""},
      {2002, Admission::LoggedIn, DefaultReply::Data, "N"},
      {2003, Admission::LoggedIn, DefaultReply::Data, serverRunFailedText()},
      {2017, Admission::LoggedIn, DefaultReply::Data, serverRunFailedText()},
      {2009, Admission::LoggedIn, DefaultReply::RunAgain, ""},
      {2016, Admission::LoggedIn, DefaultReply::RunAgain, ""},
      {2012, Admission::LoggedIn, DefaultReply::Data, ""},
      {2015, Admission::LoggedIn, DefaultReply::Data, "00000000"},
      {2023, Admission::LoggedIn, DefaultReply::Data, "-1"},
      {2043, Admission::LoggedIn, DefaultReply::Data, ""},
      {2004, Admission::LoggedIn, DefaultReply::None, ""},
      {2022, Admission::Administrator, DefaultReply::None, ""},
      {2029, Admission::Administrator, DefaultReply::None, ""},
      {2037, Admission::Administrator, DefaultReply::Data,
       "\315\345 \363\344\340\353\356\361\374 \357\360\345\360\373\342\340\362\374 \360\340\341"
       "\356\362\363 \357\356\353\374\347\356\342\340\362\345\353\377"},
      {3012, Admission::LoggedIn, DefaultReply::Data, "N"},
      {2040, Admission::LoggedIn, DefaultReply::Data, ""},
      {2099, Admission::LoggedIn, DefaultReply::None, ""},
      {2045, Admission::LoggedIn, DefaultReply::None, ""},
      {3100, Admission::Disconnect, DefaultReply::None, ""},
  };
  for (const auto& c : cases) {
    CommandInfo i = commandInfo(c.code);
    EXPECT_EQ(i.admission, c.admission) << c.code;
    EXPECT_EQ(i.reply, c.reply) << c.code;
    EXPECT_EQ(std::string(i.defaultData), c.data) << c.code;
  }
  // An unlisted code still gets the LoggedIn rule and no default reply, so this flag is what tells
  // it apart.
  EXPECT_FALSE(commandInfo(2099).known);

  // Who passes each rule: nobody yet, a remote logged-in user, a local peer, the administrator.
  const Caller nobody{}, user{true, false, false}, local{false, false, true}, admin{true, true, false};
  // The rules are not a ladder: LocalPeer turns away even an administrator who is not local, and
  // LoggedIn turns away a local peer who has not logged in. Disconnect admits nobody.
  struct Rule {
    Admission a;
    bool nobody, user, local, admin;
  } rules[] = {
      {Admission::BeforeLogin, true, true, true, true},
      {Admission::LocalPeer, false, false, true, false},
      {Admission::LoggedIn, false, true, false, true},
      {Admission::Administrator, false, false, false, true},
      {Admission::Disconnect, false, false, false, false},
  };
  for (const auto& r : rules) {
    EXPECT_EQ(admits(r.a, nobody), r.nobody);
    EXPECT_EQ(admits(r.a, user), r.user);
    EXPECT_EQ(admits(r.a, local), r.local);
    EXPECT_EQ(admits(r.a, admin), r.admin);
  }
  EXPECT_TRUE(commandInfo(2041).known);
  // Equal to 4 + 255, the error and message fields that decodeProcResult expects at the start of a
  // result.
  EXPECT_EQ(serverRunFailedText().size(), 259u);
  EXPECT_EQ(unknownCommandText(2099), "??? : icmd 2099");
  // The code is padded to four digits, as in the frame header.
  EXPECT_EQ(unknownCommandText(17), "??? : icmd 0017");
}

}  // namespace
