/*
 * Narrows a name's candidates to those the caller's crate, package target or package can reach.
 * Each step gathers positions into `scratch`, then passes them to the selection with a predicate
 * that states the same rule for a single candidate. The two must agree, so a change to one needs
 * the same change in the other. Each step also clears `scratch`, so it must not be one that the
 * list still views from an earlier step.
 */
#include "builder/call_edges/unit_reach.hpp"

#include <algorithm>

#include "builder/call_edges/r_packages.hpp"

namespace vantrel::ingest::call_edges {

void narrow_to_reachable_crates(Selection& list, std::string_view name, std::optional<std::string_view> receiver,
                                const rust_workspace::RustCrate& caller, const CallIndexes& idx,
                                std::vector<std::uint32_t>& scratch) {
  const rust_workspace::RustCrate* through = receiver ? idx.crates->crate_named(caller, *receiver) : nullptr;
  if (through != nullptr) {
    list.narrow(CallIndexes::positions(idx.by_crate, name, through->directory),
                [&idx, through](std::string_view c) { return idx.crate_of_function(c) == through; });
  }
  scratch.clear();
  for (const std::string& reachable : caller.reachable) {
    const auto positions = CallIndexes::positions(idx.by_crate, name, reachable);
    scratch.insert(scratch.end(), positions.begin(), positions.end());
  }
  // Functions that belong to no crate stay candidates for every caller, matching the null-crate
  // case of the predicate below.
  const auto outside = CallIndexes::positions(idx.by_crate, name, CallIndexes::kNoCrate);
  scratch.insert(scratch.end(), outside.begin(), outside.end());
  // Another crate's free function is reached only where it is `pub`: one private to its module or
  // `pub(crate)` is a call the compiler refuses. (A method without `pub` may implement a public trait.)
  const auto reachable = [&idx, &caller](std::string_view c) {
    const rust_workspace::RustCrate* crate = idx.crate_of_function(c);
    // Crates are compared by address, so `caller` must be the very object the index holds, not a
    // copy. Inside it visibility is not tested: a private function stays a candidate.
    if (crate == nullptr || crate == &caller) return true;
    if (!rust_workspace::RustWorkspace::reaches(caller, *crate)) return false;
    const auto* record = find_in(idx.record_of, c);
    if (record == nullptr || idx.methods.contains(c)) return true;
    const std::string_view visibility = (*record)->visibility;
    return visibility != "private" && visibility != "pub(crate)";
  };
  union_of(scratch);
  const auto top = idx.by_name.top(name);
  // The crate index knows nothing of visibility, so its positions still include private functions
  // of other crates. Each position below top.size() is an index into the name's top-level list and
  // is tested here; larger ones are kept, as they have no entry there.
  std::erase_if(scratch, [&](std::uint32_t p) { return p < top.size() && !reachable(top[p]); });
  if (list.narrow(scratch, reachable) == 0) list.clear();
}

void narrow_to_reachable_targets(Selection& list, std::span<const std::string_view> top, std::string_view caller_target,
                                 const std::vector<std::string>* imports, const CallIndexes& idx,
                                 std::vector<std::uint32_t>& scratch) {
  const auto reachable = [&idx, caller_target, imports](std::string_view c) {
    const auto* record = find_in(idx.record_of, c);
    // What cannot be placed is kept: a function without a record, or one whose file has no target.
    if (record == nullptr) return true;
    const std::string_view* target = find_in(idx.swift_target_of_file, (*record)->file_path);
    return target == nullptr || *target == caller_target ||
           (imports != nullptr && std::find(imports->begin(), imports->end(), *target) != imports->end());
  };
  scratch.clear();
  // Positions are indexes into `top`: for a caller in App importing Core, candidates from Core,
  // Net and App give 0 and 2.
  for (std::uint32_t p = 0; p < top.size(); ++p) {
    if (reachable(top[p])) scratch.push_back(p);
  }
  if (list.narrow(union_of(scratch), reachable) == 0) list.clear();
}

std::size_t narrow_to_own_package(Selection& list, std::span<const std::string_view> top, std::string_view caller_file,
                                  const CallIndexes& idx, std::vector<std::uint32_t>& scratch) {
  const std::string_view own_package = r_package_directory(caller_file);
  const auto in_own_package = [&idx, own_package](std::string_view c) {
    const auto* file = idx.file_of_function(c);
    return file != nullptr && r_package_directory(*file) == own_package;
  };
  scratch.clear();
  for (std::uint32_t p = 0; p < top.size(); ++p) {
    if (in_own_package(top[p])) scratch.push_back(p);
  }
  // Zero is returned without clearing the list, so a name the package does not define keeps its
  // other candidates.
  return list.narrow(union_of(scratch), in_own_package);
}

}  // namespace vantrel::ingest::call_edges
