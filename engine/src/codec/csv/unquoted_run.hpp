#pragma once

#include <cstdint>

// The scan of an unquoted field: the bytes taken literally up to the next delimiter or line end, looked for
// eight at a time so that a field is found in one pass and copied whole.
namespace tessel::codec::csv {

// The first byte in [from, to) that is `delimiter`, LF or CR; `to` when there is none. Reads no byte at or
// past `to`.
const char* unquoted_run_end(const char* from, const char* to, std::uint8_t delimiter) noexcept;

}  // namespace tessel::codec::csv
