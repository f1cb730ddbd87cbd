#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/candidate_selection.hpp"

namespace vantrel::ingest::call_edges {

// The units a language packages code in (crates, package targets, packages) bound what a call can reach. Each
// step keeps the candidates of `name` in `list` that the caller's unit reaches, with `scratch` holding the
// positions the selection may view until the end of the site; a step that keeps none empties the list, except
// where it says otherwise.

// A Rust call reaches only crates its crate can reach, and there only what they make public; a path through a
// crate's name (`other::f`, the `receiver` "other") reaches that crate.
void narrow_to_reachable_crates(Selection& list, std::string_view name, std::optional<std::string_view> receiver,
                                const rust_workspace::RustCrate& caller, const CallIndexes& idx,
                                std::vector<std::uint32_t>& scratch);

// A Swift call reaches the caller's own package target and those its file imports (`imports`, null for none),
// and code outside any target; another target's functions are out of its reach. `top` is the name's top-level
// candidate list.
void narrow_to_reachable_targets(Selection& list, std::span<const std::string_view> top, std::string_view caller_target,
                                 const std::vector<std::string>* imports, const CallIndexes& idx,
                                 std::vector<std::uint32_t>& scratch);

// An R call looks in its own package's namespace first: a name that package defines is that definition, not
// another package's of the same name (`file_test` of tools, not of utils, from tools' code). Leaves the list
// as it is where the caller's package defines none; returns how many were kept (0: unchanged).
std::size_t narrow_to_own_package(Selection& list, std::span<const std::string_view> top, std::string_view caller_file,
                                  const CallIndexes& idx, std::vector<std::uint32_t>& scratch);

}  // namespace vantrel::ingest::call_edges
