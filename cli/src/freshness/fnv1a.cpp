/*
 * Formats the running hash state as text.
 */
#include "freshness/fnv1a.hpp"

#include <cinttypes>
#include <cstdio>

namespace vantrel::cli::freshness {

std::string Fnv1a64::text() const {
  // Sixteen hex digits plus the terminating null.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016" PRIx64, state_);
  return std::string("fnv1a64:") + digits;
}

}  // namespace vantrel::cli::freshness
