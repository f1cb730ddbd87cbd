#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel::text {

// The parts in order with the separator between each two; empty for no parts.
inline std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace tessel::text
