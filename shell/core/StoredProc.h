// Stored procedures of the server's database "DATA": one call for the shell's own code, and the
// call scripts make through the bridge with a typed parameter block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/database/ZrvServerDLL.h"

namespace zorv {

// The values go as input-output parameters x0 .. x<high> on the system (onSystem) or the work
// connection; afterwards they hold what came back. False (after a message) when the procedure
// failed; raises when the connection is not open.
bool CallServerProc(const std::string& name, bool onSystem, std::vector<data::Value>& values, int high);

// The parameter block: `count` entries of a type letter, a 32-bit little-endian length and the
// value ('C' text and a NUL, 'D' "yyyymmdd", 'L' one byte, 'N' an 8-byte double).
// Reads the entries as input-output parameters "x1" ...; raises when an entry does not fit the
// block or has a letter of no kind.
std::vector<TParam> ReadProcBlock(const uint8_t* block, size_t capacity, int32_t count);
// The parameters written back in the same form; raises for a value of no kind.
std::string WriteProcBlock(const std::vector<TParam>& params);

// The bridge's call: 1 when the procedure ran and the block holds its answers, 0 otherwise (the
// failure logged). Answers longer than the block's capacity go whole into *whole, the block left
// as it was; without `whole` they are a failure.
int32_t DExecuteSP(int32_t onSystem, const char* name, int32_t count, uint8_t* block, size_t capacity,
                   std::string* whole = nullptr);

}  // namespace zorv
