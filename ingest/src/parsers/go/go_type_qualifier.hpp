#pragma once

#include <span>
#include <string>
#include <string_view>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::go {

// Writes a type named in a file as the qualified name the project gives the type's declaration: "T" of the
// file's own package as "<module>.T", "pkg.T" of an imported package as "<package's qualified name>.T". The
// simple name stays the last piece, so a comparison of simple names sees no difference; the whole text tells
// apart same-named types of different packages. Predeclared types and qualifiers no import binds stay as
// written.
class GoTypeQualifier {
 public:
  // `bindings` are the file's import bindings; both views must outlive the qualifier.
  GoTypeQualifier(std::string_view module, std::span<const NameBinding> bindings)
      : module_(module), bindings_(bindings) {}

  std::string qualify(std::string_view type) const;

  // Whether an import of the file binds `name` as a package.
  bool binds_package(std::string_view name) const;

 private:
  const NameBinding* binding_of(std::string_view package) const;

  std::string_view module_;
  std::span<const NameBinding> bindings_;
};

}  // namespace vantrel::ingest::go
