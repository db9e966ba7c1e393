// A database folder while an enterprise is registered in it: one desktop's turn at it, and what a
// desktop killed part way left there.
#pragma once
#include <memory>
#include <string>

namespace zorv {

// The turn of one desktop at registering an enterprise in a folder: an exclusive lock on the
// folder's mark of an unfinished registration, the mark made when missing. The lock is the file
// system's, per open file, so two desktops exclude each other whether they are two programs or two
// cards of one; it ends with the desktop, killed or not, and the mark then stays for the next card.
// A mark made only to hold the lock says so in its text until it is kept: left by a desktop killed
// in its turn (a restore into a registered enterprise), it means nothing and goes with the next turn.
// The second desktop does not wait: it is told (Busy).
class RegistrationTurn {
public:
  enum class Outcome { Taken, Busy, Failed };
  // `markPath`: the mark's Linux path.
  explicit RegistrationTurn(std::string markPath);
  // A mark this turn made for itself and nobody kept goes again.
  ~RegistrationTurn();
  RegistrationTurn(const RegistrationTurn&) = delete;
  RegistrationTurn& operator=(const RegistrationTurn&) = delete;

  Outcome outcome() const { return outcome_; }
  const std::string& path() const { return path_; }
  // Whether the folder says its registration is unfinished: the mark was there before the turn,
  // or the turn has kept it since.
  bool Marked() const { return marked_; }
  // The mark now says the registration is unfinished: it stays when the turn ends. False (errno
  // set) when it could not be made durable.
  bool Keep();
  // The registration is complete: the mark goes (while the turn is still held). False, errno set,
  // when it could not be removed.
  bool Drop();
  // Whether `markPath` is the file this turn holds (any spelling of the folder that reaches it).
  bool Holds(const std::string& markPath) const;

private:
  bool UnlinkOurs();

  std::string path_;
  int fd_ = -1;
  Outcome outcome_ = Outcome::Failed;
  bool made_ = false, marked_ = false, kept_ = false;
};

// Whether the folder's mark at `markPath` (a Linux path) says its registration is unfinished: it is
// there and not a mark left by a turn that never kept it.
bool MarkedUnfinished(const std::string& markPath);

// Removes the staging folders ("{GUID}.is_tmp") that an unpacking killed part way left directly in
// `folder` (a Linux path), and nothing else; a restore's moves listed in one are made first. Gives
// the first one that could not be finished or removed (empty when every one went).
std::string RemoveStagingLeftovers(const std::string& folder);

// What a desktop is told when it cannot have its turn at a folder: `refused` opens every message
// (what will not be done), `busy` says what another desktop does there.
struct TurnRefusal {
  std::string refused, busy;
};
// The warning that another desktop holds the folder.
[[noreturn]] void RefuseBusyFolder(const TurnRefusal& texts);
// Takes this desktop's turn at the database folder whose mark is `markPath` (a Linux path) and
// clears what a killed unpacking left there; raises the warning that tells the user otherwise. A
// turn `lent` by the caller that holds the same mark is the turn (the caller's unpacking is over).
std::shared_ptr<RegistrationTurn> TakeFolderTurn(const std::string& markPath, const TurnRefusal& texts,
                                                 const std::shared_ptr<RegistrationTurn>& lent = {});

}  // namespace zorv
