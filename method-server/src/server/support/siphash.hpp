#pragma once

#include <cstdint>
#include <string_view>

namespace ferrule::support {

// SipHash-1-3 with both keys zero over `bytes` followed by one 0xFF byte: the fingerprint of a skill body and of a
// CSV export in its file name. The keys are fixed, so it tells texts apart but guards nothing.
std::uint64_t body_fingerprint(std::string_view bytes);

// SipHash-1-3 with both keys zero over `bytes` alone.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace ferrule::support
