/*
 * Finds the owner of a local client by looking up the client's own socket, not the server's. In
 * that socket's entry the ends are swapped: the peer's address is the source and ours the
 * destination. loopbackPeerUid takes both addresses from the descriptor, brings them to one form,
 * and goes on only for a loopback peer. It asks the kernel over netlink, then searches the text
 * tables if that gave no owner.
 */
#include "peercred.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace zorv {

namespace {

// One end of a connection as the kernel's tables name it.
struct End {
  int family = 0;
  // For IPv4 the other three words stay zero, so the whole array can be copied into a request.
  uint32_t addr[4] = {};  // network byte order; an IPv4 address in addr[0]
  uint16_t port = 0;      // host order
};

bool endOf(const sockaddr_storage& a, End& e) {
  if (a.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(a);
    e.family = AF_INET;
    e.addr[0] = in.sin_addr.s_addr;
    e.port = ntohs(in.sin_port);
    return true;
  }
  if (a.ss_family == AF_INET6) {
    const auto& in = reinterpret_cast<const sockaddr_in6&>(a);
    e.port = ntohs(in.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in.sin6_addr)) {  // an IPv4 client of a dual-stack listener
      e.family = AF_INET;
      std::memcpy(&e.addr[0], &in.sin6_addr.s6_addr[12], 4);
    } else {
      e.family = AF_INET6;
      std::memcpy(e.addr, &in.sin6_addr, 16);
    }
    return true;
  }
  return false;
}

bool loopback(const End& e) {
  if (e.family == AF_INET) return (ntohl(e.addr[0]) >> 24) == 127;
  static const in6_addr any = IN6ADDR_LOOPBACK_INIT;
  return std::memcmp(e.addr, &any, 16) == 0;
}

// The kernel's socket diagnostics: the one socket whose source is the peer and whose destination
// is us.
std::optional<uid_t> askKernel(const End& peer, const End& self) {
  int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return std::nullopt;
  struct {
    nlmsghdr h;
    inet_diag_req_v2 r;
  } req{};
  req.h.nlmsg_len = sizeof req;
  req.h.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without a dump flag this asks for the one socket with these addresses and ports, not for a
  // list.
  req.h.nlmsg_flags = NLM_F_REQUEST;
  req.r.sdiag_family = static_cast<uint8_t>(peer.family);
  req.r.sdiag_protocol = IPPROTO_TCP;
  req.r.idiag_states = ~0u;
  req.r.id.idiag_sport = htons(peer.port);
  req.r.id.idiag_dport = htons(self.port);
  std::memcpy(req.r.id.idiag_src, peer.addr, sizeof peer.addr);
  std::memcpy(req.r.id.idiag_dst, self.addr, sizeof self.addr);
  // No cookie is known here; this value tells the kernel to match without one.
  req.r.id.idiag_cookie[0] = req.r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> uid;
  if (::sendto(nl, &req, sizeof req, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof req) {
    alignas(nlmsghdr) char buf[8192];
    ssize_t n = ::recv(nl, buf, sizeof buf, 0);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf); n > 0 && NLMSG_OK(h, static_cast<unsigned>(n));
         h = NLMSG_NEXT(h, n)) {
      // An error answer has another message type and ends the loop with no owner, which sends the
      // caller on to the tables.
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) break;
      const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      // A listening socket on the peer's port has remote port 0 and so does not pass.
      if (ntohs(m->id.idiag_sport) == peer.port && ntohs(m->id.idiag_dport) == self.port) {
        uid = m->idiag_uid;
        break;
      }
    }
  }
  ::close(nl);
  return uid;
}

// The same from the text tables (/proc/net/tcp, tcp6) where the diagnostics are not offered.
std::optional<uid_t> readTables(const End& peer, const End& self) {
  auto hex = [](const End& e) {
    char b[64];
    if (e.family == AF_INET)
      std::snprintf(b, sizeof b, "%08X:%04X", e.addr[0], e.port);
    else
      std::snprintf(b, sizeof b, "%08X%08X%08X%08X:%04X", e.addr[0], e.addr[1], e.addr[2], e.addr[3], e.port);
    return std::string(b);
  };
  const std::string local = hex(peer), remote = hex(self);
  std::ifstream in(peer.family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
  std::string line;
  std::getline(in, line);  // the column titles
  while (std::getline(in, line)) {
    char l[64] = {}, r[64] = {};
    unsigned uid = 0;
    // Skipped fields are not counted, so a full match yields 3: both addresses and the uid. The
    // width 63 leaves room for the closing NUL.
    if (std::sscanf(line.c_str(), "%*d: %63s %63s %*x %*x:%*x %*x:%*x %*x %u", l, r, &uid) != 3) continue;
    if (local == l && remote == r) return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

}  // namespace

std::optional<uid_t> loopbackPeerUid(int fd) {
  sockaddr_storage p{}, s{};
  socklen_t pl = sizeof p, sl = sizeof s;
  End peer, self;
  // The order matters: endOf needs the addresses filled in, and loopback treats whatever is not
  // IPv4 as IPv6, so other families must be turned away before it.
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&p), &pl) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &sl) != 0 || !endOf(p, peer) || !endOf(s, self) ||
      peer.family != self.family || !loopback(peer))
    return std::nullopt;
  if (auto uid = askKernel(peer, self)) return uid;
  return readTables(peer, self);
}

}  // namespace zorv
