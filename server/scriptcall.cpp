// Script calls: a VM session per connection, requests 2040 and 3012, and the restore state that a
// server-part restore holds for the length of its call.
#include <chrono>
#include <thread>

#include "core.h"
#include "messages.h"
#include "platform/base/codepage.h"
#include "xutil.h"

namespace zorv {

namespace {

bool isIdentifier(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    bool ok = ch == '_' || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (i > 0 && ch >= '0' && ch <= '9');
    if (!ok) return false;
  }
  return true;
}

// A module name may carry a file extension ("stock.prg").
bool isModuleName(std::string_view s) {
  auto dot = s.find('.');
  return dot == std::string_view::npos ? isIdentifier(s)
                                       : isIdentifier(s.substr(0, dot)) && isIdentifier(s.substr(dot + 1));
}

// True when `at` starts an argument marker: blank, quote, kind letter, quote, blank, quote.
bool markerAt(std::string_view t, std::size_t at) {
  return at + 6 <= t.size() && t[at] == ' ' && t[at + 1] == '"' && std::string_view("NDLC").find(t[at + 2]) != std::string_view::npos &&
         t[at + 3] == '"' && t[at + 4] == ' ' && t[at + 5] == '"';
}

}  // namespace

std::optional<ScriptCall> parseScriptCall(std::string_view t) {
  t = textUpToNul(t);
  ScriptCall call;
  auto blank = t.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  call.module = std::string(t.substr(0, blank));
  std::size_t at = blank + 1;
  auto end = t.find(' ', at);
  call.function = std::string(t.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
  if (!isModuleName(call.module) || !isIdentifier(call.function)) return std::nullopt;
  at = end == std::string_view::npos ? t.size() : end;
  // The desktop's calls put a second blank after the function name, before the first argument.
  if (at + 1 < t.size() && t[at] == ' ' && !markerAt(t, at) && markerAt(t, at + 1)) ++at;
  while (at < t.size()) {
    if (!markerAt(t, at)) return std::nullopt;
    char kind = t[at + 2];
    std::size_t from = at + 6;
    // The value ends at the quote that is followed by the next marker or by the end of the text.
    std::size_t close = std::string_view::npos;
    for (std::size_t q = t.find('"', from); q != std::string_view::npos; q = t.find('"', q + 1))
      if (q + 1 == t.size() || markerAt(t, q + 1)) {
        close = q;
        break;
      }
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view v = t.substr(from, close - from);
    switch (kind) {
      case 'N': call.args.push_back({WireKind::Float, WireDirection::Input, std::string(v)}); break;
      case 'D': call.args.push_back({WireKind::Date, WireDirection::Input, std::string(v)}); break;
      case 'L': call.args.push_back(WireValue::logical(base::equalNoCase1251(v, ".T.") || base::equalNoCase1251(v, "T")));
        break;
      default: call.args.push_back(WireValue::string(v)); break;
    }
    at = close + 1;
  }
  return call;
}

namespace {

char kindLetter(WireKind k) {
  switch (k) {
    case WireKind::Integer:
    case WireKind::Float: return 'N';
    case WireKind::Date: return 'D';
    case WireKind::Logical: return 'L';
    default: return 'C';
  }
}

std::optional<std::string> quotedArgument(std::string_view v) {
  if (v.find('"') == std::string_view::npos) return "\"" + std::string(v) + "\"";
  if (v.find('\'') == std::string_view::npos) return "'" + std::string(v) + "'";
  return std::nullopt;
}

bool restoresServerPart(const ScriptCall& call) {
  return base::equalNoCase1251(call.function, "Srv_Reindex") && call.args.size() >= 11 &&
         call.args[10].kind == WireKind::Logical && call.args[10].asLogical();
}

// A restore of the server part holds every other connection off while it runs.
class RestoreHold {
public:
  RestoreHold(xcrsec& registry, bool restore) : registry_(registry), restore_(restore) {
    if (restore_) registry_.setRestoring(true);
  }
  ~RestoreHold() {
    if (!restore_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    registry_.setRestoring(false);
  }
  RestoreHold(const RestoreHold&) = delete;
  RestoreHold& operator=(const RestoreHold&) = delete;

private:
  xcrsec& registry_;
  bool restore_;
};

}  // namespace

std::optional<std::string> scriptRequestText(const ScriptCall& call) {
  std::string t = call.module + " " + call.function;
  for (const auto& a : call.args) {
    std::string value = a.kind == WireKind::Logical ? (a.asLogical() ? ".T." : ".F.") : a.text;
    auto q = quotedArgument(value);
    if (!q) return std::nullopt;
    t += std::string(" \"") + kindLetter(a.kind) + "\" " + *q;
  }
  return t;
}

// A client calls only public functions of the installation's script modules: the VM's own
// functions (tables, files, memory variables) and native ones are not reachable from the wire.
std::optional<std::string> xserver::Core::callRefused(const ScriptCall& call) {
  if (parts.scripts && parts.scripts->clientMayCall(call.module, call.function)) return std::nullopt;
  return strformat(w1251("Функцию %s нельзя вызвать с рабочей станции: это не общая функция модулей сервера").c_str(),
                   call.function.c_str());
}

// A connection's script session is made by its first script call, and kept for the next ones.
// False with the client told why (push 301) when the connection has no session and none can be made.
bool xserver::Core::ensureSession(xconnection& c) {
  if (c.vm) return true;
  if (!parts.scripts) {
    c.send_msg_to_user(push::Message, w1251("Ошибка создания VM"));
    return false;
  }
  c.vm = guarded("CreateSVM", std::unique_ptr<IScriptSession>(), [&] { return parts.scripts->createSession(c.handle); });
  if (!c.vm) c.send_msg_to_user(push::Message, w1251("Ошибка создания virtual machine"));
  return c.vm != nullptr;
}

void xserver::Core::run_hbsp(xconnection& c) {
  std::string_view p = c.buffer().text();
  if (p.empty()) return;
  const bool wanted = p[0] == 'T';
  if (!ensureSession(c)) {
    c.send_empty_reply();
    return;
  }
  auto call = parseScriptCall(p.substr(1));
  if (!call) {
    c.send_msg_to_user(push::Message, w1251("Ошибка вызова функции сервера"));
    c.send_empty_reply();
    return;
  }
  if (auto refusal = callRefused(*call)) {
    c.send_msg_to_user(push::Message, *refusal);
    c.send_empty_reply();
    return;
  }
  if (auto why = reindexRefused(c, *call)) {
    c.send_msg_to_user(push::Message, *why);
    c.send_empty_reply();
    return;
  }
  RestoreHold hold(registry, restoresServerPart(*call));
  if (!wanted) c.send_empty_reply();
  auto result = guarded("run_hbsp", std::optional<std::string>(), [&] { return c.vm->call(*call); });
  // A script that failed has no result: its client hears why, not an empty text as if it were one.
  if (const std::string why = c.vm->lastCallError(); !why.empty()) {
    serverLog().debug_print(
        strformat("[SCRIPT] %s %s: %s\r\n", call->module.c_str(), call->function.c_str(), why.c_str()));
    c.send_msg_to_user(push::Error, strformat(w1251("Ошибка выполнения функции сервера %s: %s").c_str(),
                                              call->function.c_str(), why.c_str()));
    if (wanted) c.send_empty_reply();
    return;
  }
  if (wanted) sendReply(c, result.value_or(""));
}

// The index rebuild works on the folder a client names: only a folder of the installation's data
// (in either form; the script gets the server's), never any other place on the server. A user
// rebuilds the database of an enterprise he holds a role in (the desktop closes it first, so
// whether it is open does not count); the server part, another database and a restore of the
// server part take administration rights. The same on every road a client calls scripts by
// (2040, 3012).
std::optional<std::string> xserver::Core::reindexRefused(xconnection& c, ScriptCall& call) {
  if (!base::equalNoCase1251(call.function, "Srv_Reindex")) return std::nullopt;
  std::optional<std::string> folder;
  if (!call.args.empty() && call.args[0].kind == WireKind::String) folder = settings.dataPath(call.args[0].text);
  if (!folder) return w1251("Отказано в доступе");
  std::optional<std::string> why;
  if (restoresServerPart(call)) why = refused(c, AdminRule{"Srv_Reindex", {}}, call.function);
  else if (sameFolder(*folder, settings.dataPath(settings.values().localFolder)) || !holdsRoleIn(c, *folder))
    why = refused(c, reindexRule(), call.function);
  if (!why) call.args[0].text = *folder;
  return why;
}

void xserver::Core::svm_executesp(xconnection& c) {
  std::string reply = guarded("svm_executesp", std::string("N"), [&]() -> std::string {
    if (!ensureSession(c)) return "N";
    const ServerSettings& s = settings.values();
    if (c.vm->setServerSettings(s.localFolder, c.localFolder, s.netFolder, c.netFolder) != 1) return "N";
    // The request is read as a call and written anew, so that the VM gets names it may resolve
    // only inside its script folders and the values as values.
    auto call = parseScriptCall(c.buffer().text());
    if (!call) return "N";
    if (auto refusal = callRefused(*call)) return "N" + *refusal;
    if (auto refusal = reindexRefused(c, *call)) return "N" + *refusal;
    auto request = scriptRequestText(*call);
    if (!request) return "N";
    RestoreHold hold(registry, restoresServerPart(*call));
    int flag = 1;
    auto r = c.vm->executeFunc(*request, flag);
    if (!r) return "N";
    return (flag == 0 ? "Y" : "N") + *r;
  });
  sendReply(c, reply);
}

}  // namespace zorv
