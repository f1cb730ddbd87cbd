#pragma once

// The declared types of the named fields of a file's structs, so that a method called on `self.field` (or on
// `self.a.b`) can carry the field's type: `self.entries.len()` on a `Vec` field is no call of the struct's
// own `len`.

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>

#include "hashing/flat_hash.hpp"

namespace vantrel::ingest::rust {

class RustFieldTypes {
 public:
  // The simple type name of `owner`'s field `field`; nothing when the file declares no such field or its type
  // names no nominal type (a type parameter of the struct, a tuple, a trait object ...).
  std::optional<std::string_view> find(std::string_view owner, std::string_view field) const;

  void add(std::string_view owner, std::string_view field, std::string type);

 private:
  hashing::FlatHashMap<std::string, std::string> types_;  // keyed "owner\nfield"; a name declared twice is dropped
};

// The field types of every struct item of the file, at its top level and in its inline modules (function
// bodies are not entered).
RustFieldTypes collect_rust_field_types(TSNode root, std::string_view source);

}  // namespace vantrel::ingest::rust
