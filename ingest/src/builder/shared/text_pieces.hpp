#pragma once

#include <absl/strings/string_view.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest {

// The pieces of `text` between every occurrence of `separator`, empty pieces kept ("" gives one empty piece).
std::vector<std::string_view> split_all(std::string_view text, std::string_view separator);

// The pieces joined with `separator`.
std::string join(std::span<const std::string_view> pieces, std::string_view separator);

// A lookup key for the abseil containers keyed by std::string, whose heterogeneous lookup takes abseil's own
// string view on this platform.
inline absl::string_view lookup_key(std::string_view text) { return absl::string_view(text.data(), text.size()); }

// Appends `text` unless the list already holds it; candidate lists are short, so a scan is cheapest.
void add_unique(std::vector<std::string>& list, std::string text);

// `text` without Unicode white space at either end.
std::string_view trim(std::string_view text);

}  // namespace vantrel::ingest
