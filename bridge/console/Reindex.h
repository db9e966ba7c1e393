// Whether the enterprise's indexes need recovery: set when the main function answered 256 at
// login, cleared when a reindex ends in state 0.
#pragma once
#include <cstdint>

namespace zorv::bridge {

void LoginAnswered(int32_t answer);
void ReindexEnded(int32_t state);
bool ReindexPending();

}  // namespace zorv::bridge
