#pragma once

// The trait an impl header names, written so that the type-relation builder, which looks a target up as an
// exact qualified name and else by its simple name, cannot take a trait from outside the crate for a local
// type that happens to share its last segment (`impl std::error::Error for E` beside a local `Error`).

#include <span>
#include <string>
#include <string_view>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::rust {

// What a file knows about the names its impl headers use.
struct TraitNameScope {
  std::span<const NameBinding> bindings;    // the file's use bindings, qualified ("crate::..." when local)
  std::span<const std::string> submodules;  // modules the file declares in other files
  std::span<const ParsedInterface> traits;  // traits the file defines
};

// The target of an impl of the trait written as `path`: its simple name when the path stays inside the crate
// (crate::, self::, super::, a local module, a name bound to a local path, a trait the file defines, any
// other lone name), else the full path it stands for (a name bound to std, core, alloc or another crate; a
// path through one of them; a standard prelude trait written alone, such as Default, which gets its
// library path).
std::string rust_trait_target(std::string_view path, const TraitNameScope& scope);

}  // namespace vantrel::ingest::rust
