// Which operating-system user owns the other end of a loopback TCP connection: the kernel's socket
// tables know the owner of every local socket. Used to let the server's own user in as the
// administrator without a password.
#pragma once
#include <sys/types.h>

#include <optional>

namespace zorv {

// The owner of the peer socket of `fd`, when the peer is on this machine (a loopback address) and
// the kernel tells; nullopt otherwise.
std::optional<uid_t> loopbackPeerUid(int fd);

}  // namespace zorv
