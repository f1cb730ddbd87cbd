/*
 * One table of name and mode pairs serves both directions, parsing a text and naming a mode, each
 * by a linear scan that stops at the first match.
 */
#include "graph/mutation/conflict_handling.hpp"

#include <array>
#include <utility>

namespace tessel::graph::mutation {
namespace {

constexpr std::array<std::pair<std::string_view, ConflictHandling>, 5> kModes{{
    {"replace", ConflictHandling::Replace},
    {"skip", ConflictHandling::Skip},
    {"update", ConflictHandling::Update},
    {"preserve", ConflictHandling::Preserve},
    {"sum", ConflictHandling::Sum},
}};

}  // namespace

std::expected<ConflictHandling, std::string> parse_conflict_handling(std::optional<std::string_view> text) {
  if (!text) return ConflictHandling::Update;
  for (const auto& [name, mode] : kModes) {
    if (name == *text) return mode;
  }
  // These options are spelled out by hand rather than read from kModes, so a change to the table
  // has to be repeated here.
  return std::unexpected("Unknown conflict handling mode: '" + std::string(*text) +
                         "'. Valid options: 'update' (default), 'replace', 'skip', 'preserve', 'sum'");
}

std::string_view conflict_handling_name(ConflictHandling mode) noexcept {
  for (const auto& [name, known] : kModes) {
    if (known == mode) return name;
  }
  return "update";
}

}  // namespace tessel::graph::mutation
