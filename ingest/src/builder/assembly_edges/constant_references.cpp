/*
 * Builds the rows that link functions to constants, by two independent routes. One looks up the
 * names a function mentions in an index of simple constant names and writes a row at the first
 * mention. The other checks reference sites against the sets of qualified names, gathers them in
 * one SiteAggregate per pair, and turns the sorted pairs into rows. Both start a row with
 * name_row; only the second fills the optional fields.
 */
#include "builder/assembly_edges/constant_references.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <string_view>

#include "builder/assembly_edges/record_names.hpp"
#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/joined_values.hpp"

namespace vantrel::ingest::assembly_edges {
namespace {

// The switch in add matches these numbers against SymbolRef::access, so they have to stay equal to
// the values stored there.
enum AccessKind : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2, kAddress = 3, kUnknown = 4 };

struct SiteAggregate {
  std::vector<std::uint32_t> lines;
  std::vector<std::string_view> opcodes;
  bool saw_read = false;
  bool saw_write = false;
  bool saw_read_write = false;
  bool saw_address = false;
  bool saw_unknown = false;

  void add(const SymbolRef& site) {
    lines.push_back(site.line);
    opcodes.push_back(site.opcode);
    switch (site.access) {
      case kRead:
        saw_read = true;
        break;
      case kWrite:
        saw_write = true;
        break;
      case kReadWrite:
        // Such a site also counts as a read and as a write, so on its own it gives the text
        // "read,read_write,write" and sets both has_read and has_write.
        saw_read = saw_write = saw_read_write = true;
        break;
      case kAddress:
        saw_address = true;
        break;
      case kUnknown:
        saw_unknown = true;
        break;
      // Any other value sets no flag, but its line and opcode are already kept; a pair with only
      // such sites gets an empty accesses text.
      default:
        break;
    }
  }

  std::string accesses() const {
    const std::pair<bool, std::string_view> kinds[] = {{saw_address, "address"},
                                                       {saw_read, "read"},
                                                       {saw_read_write, "read_write"},
                                                       {saw_unknown, "unknown"},
                                                       {saw_write, "write"}};
    std::string text;
    for (const auto& [seen, name] : kinds) {
      if (!seen) continue;
      if (!text.empty()) text += ',';
      text += name;
    }
    return text;
  }
};

using NameSet = hashing::FlatHashSet<std::string_view>;

ReferenceEdge name_row(std::string_view function, std::string_view constant, std::uint32_t line) {
  ReferenceEdge row;
  row.function = function;
  row.constant = constant;
  row.line = line;
  return row;
}

}  // namespace

std::vector<ReferenceEdge> resolve_constant_references(std::span<const ParsedFunction> functions,
                                                       std::span<const ParsedConstant> constants) {
  std::vector<ReferenceEdge> out;
  if (constants.empty()) return out;
  call_edges::NameLists by_name;
  for (const ParsedConstant& c : constants) by_name[c.name].push_back(c.qualified_name);
  for (const ParsedFunction& f : functions) {
    if (f.constant_refs.empty()) continue;
    NameSet emitted;
    for (const NameRef& ref : f.constant_refs) {
      const auto* found = call_edges::find_in(by_name, ref.name);
      if (found == nullptr) continue;
      for (const std::string_view constant : *found) {
        if (emitted.insert(constant).second) out.push_back(name_row(f.qualified_name, constant, ref.line));
      }
    }
  }
  return out;
}

std::vector<ReferenceEdge> aggregate_reference_sites(std::span<const SymbolRef> references,
                                                     std::span<const ParsedFunction> functions,
                                                     std::span<const ParsedConstant> constants) {
  std::vector<ReferenceEdge> out;
  const NameSet function_names = qualified_names(functions);
  if (references.empty() || function_names.empty()) return out;
  const NameSet constant_names = qualified_names(constants);
  hashing::FlatHashMap<std::pair<std::string_view, std::string_view>, SiteAggregate, call_edges::ViewPairHash> sites;
  for (const SymbolRef& site : references) {
    if (!function_names.contains(site.function) || !constant_names.contains(site.constant)) continue;
    sites[{site.function, site.constant}].add(site);
  }
  // The pairs are sorted before the rows exist, so the sort moves two views and a pointer per row, not rows.
  std::vector<std::pair<std::pair<std::string_view, std::string_view>, SiteAggregate*>> order;
  order.reserve(sites.size());
  // The pointers lead into the map's own elements, so nothing may be inserted into or erased from
  // sites until the rows are built.
  for (auto& [key, aggregate] : sites) order.emplace_back(key, &aggregate);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.reserve(order.size());
  for (auto& [key, pointer] : order) {
    SiteAggregate& aggregate = *pointer;
    ReferenceEdge row = name_row(key.first, key.second, 0);
    row.reference_lines = call_edges::join_distinct_lines(aggregate.lines);
    // There is at least one line, because a pair enters sites only together with the add that
    // stores its first.
    row.line = aggregate.lines.front();
    row.reference_count = aggregate.lines.size();
    row.opcodes = call_edges::join_distinct_texts(aggregate.opcodes);
    row.accesses = aggregate.accesses();
    row.has_read = aggregate.saw_read;
    row.has_write = aggregate.saw_write;
    row.has_address = aggregate.saw_address;
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace vantrel::ingest::assembly_edges
