/*
 * Links Python and Rust code through the marks and names on the parsed records alone, without
 * looking at bodies. Each resolver first gathers its Rust side, the pymethods or the pymodule
 * functions, and returns early when there are none. It then walks the records in input order, so
 * the order of the rows follows the order of the parse.
 */
#include "builder/binding_edges/binding_edges.hpp"

#include "hashing/flat_hash.hpp"

#include <utility>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/shared/text_pieces.hpp"
#include "parsers/records/extra_properties.hpp"

namespace vantrel::ingest::binding_edges {
namespace {

// The last two pieces of a name split at `separator`, or none for fewer than `min_pieces` pieces.
std::optional<std::pair<std::string_view, std::string_view>> owner_and_method(std::string_view name,
                                                                              std::string_view separator,
                                                                              std::size_t min_pieces) {
  const auto pieces = split_all(name, separator);
  if (pieces.size() < min_pieces) return std::nullopt;
  // The subtraction needs at least two pieces, which holds because the callers pass 2 and 3.
  // `pkg.mod.Graph.add` split at "." and `core::Graph::add` split at "::" both give (`Graph`,
  // `add`), and that shared key is what pairs them.
  return std::pair{pieces[pieces.size() - 2], pieces.back()};
}

template <typename Record>
std::string py_name_of(const Record& record) {
  return extra_string(record.extra, "py_name").value_or(record.name);
}

}  // namespace

std::vector<BindingPair> resolve_pyo3_bindings(std::span<const ParsedFunction> functions) {
  // (owner, method) to the number of Rust methods carrying it and the first one's name.
  hashing::FlatHashMap<std::pair<std::string_view, std::string_view>, std::pair<std::size_t, std::string_view>,
                      call_edges::ViewPairHash>
      index;
  for (const ParsedFunction& f : functions) {
    if (!extra_flag(f.extra, "is_pymethod")) continue;
    if (const auto key = owner_and_method(f.qualified_name, "::", 2)) {
      // An existing entry keeps the name it was made with and only its count grows, so a second
      // method with the same key brings it to 2 and fails the test for exactly 1 below.
      ++index.try_emplace(*key, 0, f.qualified_name).first->second.first;
    }
  }
  std::vector<BindingPair> out;
  if (index.empty()) return out;
  for (const ParsedFunction& f : functions) {
    if (!f.is_method || f.qualified_name.find('.') == std::string::npos) continue;
    const auto key = owner_and_method(f.qualified_name, ".", 3);
    if (!key) continue;
    const auto found = index.find(*key);
    if (found != index.end() && found->second.first == 1) {
      out.push_back({f.qualified_name, std::string(found->second.second)});
    }
  }
  return out;
}

std::vector<FfiExposure> resolve_ffi_exposures(std::span<const ParsedFunction> functions,
                                               std::span<const ParsedClass> classes) {
  std::vector<const ParsedFunction*> modules;
  for (const ParsedFunction& f : functions) {
    if (extra_flag(f.extra, "is_pymodule")) modules.push_back(&f);
  }
  std::vector<FfiExposure> out;
  if (modules.empty()) return out;
  // The exposed items once, as (target, Python name, label), then repeated under every module function.
  std::vector<FfiExposure> exposed;
  for (const ParsedClass& c : classes) {
    // The module name stays empty here and is filled in for each module below.
    if (extra_flag(c.extra, "is_pyclass")) exposed.push_back({{}, c.qualified_name, py_name_of(c), "Struct"});
  }
  for (const ParsedFunction& f : functions) {
    // An absent "ffi_kind" also compares unequal to "pyo3", so unmarked functions are skipped.
    if (f.is_method || extra_flag(f.extra, "is_pymodule") || extra_string(f.extra, "ffi_kind") != "pyo3") continue;
    exposed.push_back({{}, f.qualified_name, py_name_of(f), "Function"});
  }
  out.reserve(modules.size() * exposed.size());
  for (const ParsedFunction* module : modules) {
    for (const FfiExposure& item : exposed) {
      // Copied, since the next module needs the same item again; 2 modules and 3 items give 6
      // rows, grouped by module.
      FfiExposure row = item;
      row.module_fn = module->qualified_name;
      out.push_back(std::move(row));
    }
  }
  return out;
}

}  // namespace vantrel::ingest::binding_edges
