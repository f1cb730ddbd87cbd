#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferrule::compact {

// An element store is a JSON object from element id to element record ({"type", "content", ...}) plus the counter
// "_n", the number of the last element allocated. Compaction puts there what it cuts out of a payload, and leaves
// the id behind so that an agent can ask for it. Every compactor takes the store as optional (nullptr): without
// one the text still shrinks, but nothing can be fetched back.

// The next element number: "_n" + 1 (1 when "_n" is missing or not an unsigned integer), written back.
std::uint64_t allocate_element_number(nlohmann::json& store);

// The lines of a text, split at "\n" only: a final "\n" gives a final empty line and a "\r" stays with its line, so
// joining with "\n" gives the text back.
std::vector<std::string_view> split_lines(std::string_view text);
std::string join_lines(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to);
std::uint64_t line_count(std::string_view text);

}  // namespace ferrule::compact
