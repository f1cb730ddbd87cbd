#pragma once

// The text form of a multi-valued edge property: the values sorted, repeats removed, joined with "," and no
// blanks. The lists are sorted and cut in place, so the caller can count the distinct values afterwards.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest::call_edges {

// Lines ascending, in decimal ("12,30").
std::string join_distinct_lines(std::vector<std::uint32_t>& lines);

// Texts in byte order; an empty text takes part like any other.
std::string join_distinct_texts(std::vector<std::string_view>& texts);

}  // namespace vantrel::ingest::call_edges
