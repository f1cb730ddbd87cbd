/*
 * Turns a type name as a Go file writes it into the project's qualified name. The first dot
 * decides the path: an undotted name is checked against the predeclared types and otherwise gets
 * the module in front, while a dotted one has its package part looked up among the import
 * bindings.
 */
#include "parsers/go/go_type_qualifier.hpp"

#include <algorithm>
#include <array>

namespace vantrel::ingest::go {
namespace {

constexpr std::array<std::string_view, 22> kPredeclared = {
    "any",     "bool",   "byte",   "comparable", "complex128", "complex64", "error",  "float32",
    "float64", "int",    "int16",  "int32",      "int64",      "int8",      "rune",   "string",
    "uint",    "uint16", "uint32", "uint64",     "uint8",      "uintptr",
};

}  // namespace

std::string GoTypeQualifier::qualify(std::string_view type) const {
  if (type.empty()) return {};
  const std::size_t dot = type.find('.');
  if (dot == std::string_view::npos) {
    // Checked before the module is added: in module "app.store", "error" stays "error" while
    // "User" becomes "app.store.User".
    if (std::find(kPredeclared.begin(), kPredeclared.end(), type) != kPredeclared.end()) return std::string(type);
    std::string qualified(module_);
    qualified.append(".").append(type);
    return qualified;
  }
  const NameBinding* bound = binding_of(type.substr(0, dot));
  if (bound == nullptr) return std::string(type);
  std::string qualified = bound->target;
  // The suffix starts at the dot, so "models.User" with models bound to "app.models" gives
  // "app.models.User".
  qualified.append(type.substr(dot));
  return qualified;
}

bool GoTypeQualifier::binds_package(std::string_view name) const { return binding_of(name) != nullptr; }

const NameBinding* GoTypeQualifier::binding_of(std::string_view package) const {
  // A later binding of a name replaces an earlier one.
  const auto bound = std::find_if(bindings_.rbegin(), bindings_.rend(),
                                  [package](const NameBinding& binding) { return binding.name == package; });
  return bound == bindings_.rend() ? nullptr : &*bound;
}

}  // namespace vantrel::ingest::go
