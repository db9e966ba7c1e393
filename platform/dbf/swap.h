// Replacing a table's files together (PACK, ZAP): each new file is written whole under a
// temporary name beside the one it replaces and flushed; a journal naming the pairs is put in
// place (flushed, folder synced) before the first rename. A process that stops anywhere leaves
// either the old files (no journal yet: the temporary files are ignored) or a journal that the
// next open carries out, so a table is always seen whole, old or new.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace zorv::dbf {

std::string swapJournalPath(const std::string& tablePath);
std::string swapTempPath(const std::string& target);

class SwapJournal {
public:
  // Writes the journal for (temporary, target) pairs and holds it locked until destroyed.
  SwapJournal(const std::string& tablePath, std::vector<std::pair<std::string, std::string>> pairs);
  ~SwapJournal();
  SwapJournal(const SwapJournal&) = delete;
  SwapJournal& operator=(const SwapJournal&) = delete;
  // Renames each temporary file over its target and syncs the folder.
  void apply();
  // Removes the journal: the swap is complete.
  void finish();

private:
  std::string path_;
  int fd_ = -1;
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// Carries out a journal left by a swap that stopped half-way; nothing when there is none.
void recoverSwap(const std::string& tablePath);

// Called between the steps of a swap (tests stop the process there); null in normal use.
extern void (*swapStepHook)(int step);
inline void swapStep(int step) {
  if (swapStepHook) swapStepHook(step);
}

}  // namespace zorv::dbf
