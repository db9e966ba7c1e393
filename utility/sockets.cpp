// A thin TCP client over plain sockets, and the data buffers it sends from and receives into.
#include "trimbo.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

static_assert(sizeof(sockaddr_in) == 16);
// The offsets are pinned so that a field moved or resized stops the build. From 28 to 92 there is
// room for at most 64 bytes of host name, and the 16 bytes of address end exactly where waiting
// begins, at 112.
static_assert(offsetof(sockClient, dotted) == 4 && offsetof(sockClient, host) == 28 &&
              offsetof(sockClient, port) == 92 && offsetof(sockClient, address) == 96 &&
              offsetof(sockClient, waiting) == 112 && offsetof(sockClient, error) == 120);
// With length at offset 8, the data pointer before it must be an eight-byte one.
static_assert(offsetof(sockData, length) == 8 && sizeof(sockData) == 24);

namespace {

constexpr int kCreatedBlock = 1024;

// Records made by sockCreate: only these are closed and freed by sockDestroy.
std::mutex createdLock;
std::unordered_set<sockClient*> created;

// The error field is sticky: once sockHostInfo or sockConnect stores a code, sending, receiving
// and connecting on that record are refused, and nothing here clears it.
bool usable(const sockClient* client) { return client && client->error == 0; }

// A zeroed block of `size` usable bytes and one zero byte past them.
char* newBlock(int size) { return static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1)); }

// A stored error of 0 would read as a usable client, so a zero errno is replaced by the fallback.
int lastError(int fallback) { return errno ? errno : fallback; }

}  // namespace

extern "C" {

// Nothing to start or end on this platform.
int sockInit(void) { return 1; }
int sockTerm(void) { return 1; }

sockClient* sockCreate(void) {
  auto* client = static_cast<sockClient*>(std::calloc(1, sizeof(sockClient)));
  if (!client) return nullptr;
  client->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client->socket < 0) {
    std::free(client);
    return nullptr;
  }
  std::lock_guard lock(createdLock);
  created.insert(client);
  return client;
}

// The result tells whether the socket field was nonzero, not whether anything was freed. A
// caller-made record with a socket gets 1, yet stays open and allocated.
int sockDestroy(sockClient* client) {
  if (!client) return 0;
  const int result = client->socket != 0 ? 1 : 0;
  bool ours = false;
  {
    std::lock_guard lock(createdLock);
    // Erased before the free, since another thread's sockCreate could otherwise be given the same
    // address and have its new entry removed.
    ours = created.erase(client) != 0;
  }
  if (ours) {
    ::close(client->socket);
    std::free(client);
  }
  return result;
}

// Bad arguments return 0 and leave error alone, while a failed lookup stores its code and makes
// the record unusable.
int sockHostInfo(sockClient* client, const char* host, int port) {
  if (!usable(client) || !host || port < 0 || port > 65535) return 0;
  in_addr address{};
  // Dotted text is parsed directly. Other names go to the resolver, limited to IPv4 because the
  // socket is AF_INET.
  if (::inet_pton(AF_INET, host, &address) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    errno = 0;
    const int rc = ::getaddrinfo(host, nullptr, &hints, &found);
    if (rc != 0 || !found) {
      // EAI_SYSTEM means the cause is in errno. Other resolver codes are stored as they are, so
      // error can hold either kind of number.
      client->error = rc == EAI_SYSTEM ? lastError(EHOSTUNREACH) : (rc ? rc : EHOSTUNREACH);
      if (found) ::freeaddrinfo(found);
      return 0;
    }
    // The first answer is taken, and copied out before the list is freed.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
  }
  std::memset(&client->address, 0, sizeof client->address);
  client->address.sin_family = AF_INET;
  client->address.sin_port = htons(static_cast<uint16_t>(port));
  client->address.sin_addr = address;
  return 1;
}

// Name, port and dotted address are recorded before the connection attempt, so they are filled
// even when it fails.
int sockConnect(sockClient* client, const char* host, int port) {
  if (!usable(client) || !sockHostInfo(client, host, port)) return 0;
  std::memset(client->host, 0, sizeof client->host);
  std::strncpy(client->host, host, sizeof client->host - 1);
  client->port = port;
  // The address is in network order, so its bytes in memory already read left to right: 7F 00 00
  // 01 prints as 127.0.0.1.
  const auto* a = reinterpret_cast<const unsigned char*>(&client->address.sin_addr);
  std::snprintf(client->dotted, sizeof client->dotted, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  errno = 0;
  if (::connect(client->socket, reinterpret_cast<const sockaddr*>(&client->address),
                sizeof client->address) != 0) {
    client->error = lastError(ECONNREFUSED);
    return 0;
  }
  return 1;
}

int sockSend(sockClient* client, sockData* buffer) {
  if (!usable(client) || !buffer) return 0;
  // Never read past the block the record says it holds.
  if (buffer->length < 0 || buffer->length > buffer->held || (buffer->length > 0 && !buffer->data))
    return 0;
  const size_t length = static_cast<size_t>(buffer->length);
  size_t sent = 0;
  while (sent < length) {
    // One call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(client->socket, buffer->data + sent, length - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  return sent == length ? 1 : 0;
}

// Blocks until exactly length bytes have come. An early close or an error returns 0, with the
// bytes received so far left in the block.
int sockRecive(sockClient* client, sockData* buffer) {
  if (!usable(client) || !buffer || buffer->length <= 0) return 0;
  if (buffer->held < buffer->wanted) {
    // The new block is obtained before the old one is freed, so a failed allocation leaves the
    // buffer as it was. Old contents are not carried over, and earlier pointers into data become
    // invalid.
    char* block = newBlock(buffer->wanted);
    if (!block) return 0;
    std::free(buffer->data);
    buffer->data = block;
    buffer->held = buffer->wanted;
  }
  // A length beyond the block is refused before anything is received.
  if (!buffer->data || buffer->length > buffer->held) return 0;
  std::memset(buffer->data, 0, static_cast<size_t>(buffer->held));
  const size_t length = static_cast<size_t>(buffer->length);
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::recv(client->socket, buffer->data + got, length - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got == length ? 1 : 0;
}

int sockServerState(sockClient* client) {
  if (!usable(client)) return 0;
  // Cleared first so that a failed query does not leave an old count behind. FIONREAD counts the
  // bytes ready to read without taking them.
  client->waiting = 0;
  int waiting = 0;
  client->stateResult = ::ioctl(client->socket, FIONREAD, &waiting);
  if (client->stateResult != 0) return 0;
  client->waiting = waiting;
  return 1;
}

sockData* sockDataCreate(void) {
  auto* buffer = static_cast<sockData*>(std::calloc(1, sizeof(sockData)));
  if (!buffer) return nullptr;
  buffer->data = newBlock(kCreatedBlock);
  if (!buffer->data) {
    std::free(buffer);
    return nullptr;
  }
  // A fresh buffer asks for the whole block, so set length before sending or receiving a shorter
  // message.
  buffer->length = kCreatedBlock;
  buffer->held = kCreatedBlock;
  return buffer;
}

int sockDataDestroy(sockData* buffer) {
  if (!buffer || !buffer->data) return 0;
  std::free(buffer->data);
  std::free(buffer);
  return 1;
}

}  // extern "C"
