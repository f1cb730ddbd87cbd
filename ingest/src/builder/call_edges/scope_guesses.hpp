#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/call_resolution.hpp"
#include "builder/call_edges/candidate_selection.hpp"

namespace vantrel::ingest::call_edges {

// Whether one of `imports` (ascending without repeats: see CallIndexes::sorted_imports_of_file) names a
// namespace that holds the candidate: the candidate begins with it and goes on with "." or "::".
bool below_any_import(std::string_view candidate, std::span<const std::string_view> imports);

// The guesses a call goes through when its own text leaves several candidates, each tried only while more than
// one remains: the namespaces the caller's file imports (`imports`, ascending without repeats: see
// CallIndexes::sorted_imports_of_file; empty for none), then the caller's own file
// (where a candidate of it must take `argument_count` arguments, when given), then the caller's language group
// (`group`). Returns the resolution of the last guess that kept any candidate, else `how`.
CallResolution narrow_by_scope_guesses(Selection& list, std::string_view name, std::string_view caller_file,
                                       std::uint8_t group, std::span<const std::string_view> imports,
                                       std::optional<std::uint32_t> argument_count, const CallIndexes& idx,
                                       std::vector<std::uint32_t>& scratch, CallResolution how);

}  // namespace vantrel::ingest::call_edges
