// Putting a restored enterprise's files in place so that a desktop killed on the way leaves no mix
// of old and new files. The archive is unpacked whole into a staging folder "{GUID}.is_tmp" inside
// the enterprise's folder; then the list of moves is written there as a journal and the moves are
// made. Whoever later has the turn at the folder (the next restore or card there, the next opening
// of the enterprise) finds the journal and makes the moves that are left: from the journal on, the
// restore only goes forward.
#pragma once
#include <string>

namespace zorv {

class RestoreStaging {
public:
  // `target`: the enterprise's existing folder (a Linux path). errno() tells when the staging
  // folder could not be made.
  explicit RestoreStaging(const std::string& target);
  // Removes the staging folder unless its journal says its moves are to be made.
  ~RestoreStaging();
  RestoreStaging(const RestoreStaging&) = delete;
  RestoreStaging& operator=(const RestoreStaging&) = delete;

  int error() const { return error_; }
  // The folder the archive is unpacked into.
  const std::string& UnpackInto() const { return fresh_; }
  // Moves everything unpacked into the target (a file there under any letter case is replaced):
  // 0, or the errno of the step that failed. Before the journal is written the target is untouched;
  // after it, what a failure left is finished at the next turn at the folder.
  int Place();

private:
  std::string target_, folder_, fresh_;
  int error_ = 0;
  bool journaled_ = false;
};

// Makes the moves a journal in the staging folder `staging` (a Linux path) lists and a desktop
// killed on the way left undone: true when none were left or all were made.
bool FinishPlacing(const std::string& staging);

// At the opening of an enterprise: when a restore a killed desktop left in `folder` (a Linux path)
// has its moves to make and no other desktop has its turn there, they are made. Gives the staging
// folder whose moves could not all be made (empty when none is left).
std::string FinishCutOffRestore(const std::string& folder);

}  // namespace zorv
