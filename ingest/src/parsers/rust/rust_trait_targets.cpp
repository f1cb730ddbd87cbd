/*
 * Decides whether the trait path of an impl header stays inside the crate, which gives its last
 * segment, or leads out of it, which gives the full path. The head segment passes through a fixed
 * order of rules: the crate keywords, the use bindings, the file's own traits and submodules, then
 * the prelude table. The first rule that fits wins, so a use declaration overrides a prelude name.
 */
#include "parsers/rust/rust_trait_targets.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "parsers/rust/rust_crate_paths.hpp"

namespace vantrel::ingest::rust {
namespace {

// The traits of the standard prelude that impls name without a use declaration.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kPreludeTraits = {{
    {"AsMut", "core::convert::AsMut"},
    {"AsRef", "core::convert::AsRef"},
    {"Clone", "core::clone::Clone"},
    {"Copy", "core::marker::Copy"},
    {"Default", "core::default::Default"},
    {"DoubleEndedIterator", "core::iter::DoubleEndedIterator"},
    {"Drop", "core::ops::Drop"},
    {"Eq", "core::cmp::Eq"},
    {"ExactSizeIterator", "core::iter::ExactSizeIterator"},
    {"Extend", "core::iter::Extend"},
    {"Fn", "core::ops::Fn"},
    {"FnMut", "core::ops::FnMut"},
    {"FnOnce", "core::ops::FnOnce"},
    {"From", "core::convert::From"},
    {"FromIterator", "core::iter::FromIterator"},
    {"Into", "core::convert::Into"},
    {"IntoIterator", "core::iter::IntoIterator"},
    {"Iterator", "core::iter::Iterator"},
    {"Ord", "core::cmp::Ord"},
    {"PartialEq", "core::cmp::PartialEq"},
    {"PartialOrd", "core::cmp::PartialOrd"},
    {"ToString", "alloc::string::ToString"},
    {"TryFrom", "core::convert::TryFrom"},
    {"TryInto", "core::convert::TryInto"},
}};

// The "::" in the prefix test keeps a crate called crate_utils from counting as local.
bool is_local_qualified(std::string_view path) { return path == "crate" || path.starts_with("crate::"); }

// The result points into the storage behind `bindings` and is valid only as long as that is; null
// means the name is unbound.
const NameBinding* binding_of(std::string_view name, std::span<const NameBinding> bindings) {
  // A later use of a name replaces an earlier one.
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

}  // namespace

std::string rust_trait_target(std::string_view path, const TraitNameScope& scope) {
  const std::size_t separator = path.find("::");
  const std::string_view head = path.substr(0, separator);
  // The rest keeps its leading "::", so it can be appended to a target as it is: with fmt bound to
  // std::fmt, fmt::Display becomes std::fmt::Display.
  const std::string_view rest = separator == std::string_view::npos ? std::string_view() : path.substr(separator);
  if (head == "crate" || head == "self" || head == "super") return std::string(last_path_segment(path));
  if (const NameBinding* bound = binding_of(head, scope.bindings)) {
    std::string full = bound->target + std::string(rest);
    return is_local_qualified(full) ? std::string(last_path_segment(full)) : full;
  }
  const std::string_view name = last_path_segment(path);
  const bool defined_here = std::any_of(scope.traits.begin(), scope.traits.end(),
                                        [&](const ParsedInterface& trait) { return trait.name == name; });
  if (!rest.empty()) {
    // A path through a module of this file (declared here or inline) stays in the crate.
    const bool through_module =
        defined_here || std::find(scope.submodules.begin(), scope.submodules.end(), head) != scope.submodules.end();
    return through_module ? std::string(name) : std::string(path);
  }
  // A trait of the file that shares a prelude name, say its own Default, shadows the table and
  // keeps its simple name.
  if (!defined_here) {
    for (const auto& [name, library_path] : kPreludeTraits) {
      if (name == head) return std::string(library_path);
    }
  }
  return std::string(head);
}

}  // namespace vantrel::ingest::rust
