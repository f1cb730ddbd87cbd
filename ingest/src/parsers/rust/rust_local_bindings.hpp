#pragma once

// The names a Rust function binds in its own body and parameters, with the nominal type the source states for
// each where it states one. Call sites use them twice: a call through a local name is never a call of a
// same-named item elsewhere, and a method call on a local of a stated type belongs to that type.

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>

#include "hashing/flat_hash.hpp"

namespace vantrel::ingest::rust {

class RustLocals {
 public:
  // Binds `name`; `type` is empty when unknown. A name bound twice keeps a type only when both agree, since
  // the set does not follow scopes and a conservative answer is better than a wrong one.
  void bind(std::string_view name, std::string_view type);

  // The stated type of a bound name ("" when unknown), or nothing when the function does not bind it.
  std::optional<std::string_view> find(std::string_view name) const;

 private:
  hashing::FlatHashMap<std::string, std::string> types_;
};

// The bindings of a "function_item": its parameters (but the receiver), and every let, if-let, while-let,
// match, for and closure pattern of its body, nested function items left out. `owner` is the simple name of
// the enclosing impl's type or trait, which "Self" stands for.
RustLocals collect_rust_locals(TSNode function, std::string_view source, std::optional<std::string_view> owner);

}  // namespace vantrel::ingest::rust
