#pragma once

#include "hashing/flat_hash.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/import_binding.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::call_edges {

// The strategy that decided a call; the enumerator order is the rank (lower wins when sites fold).
enum class CallResolution : std::uint8_t {
  exact_qualified,
  receiver,
  inherited,
  same_owner,
  namespace_import,
  same_file,
  unique_name,
  lang_group,
  global_fallback,
};

// The name stored on CALLS rows: "exact_qualified", "receiver", ...
std::string_view call_resolution_name(CallResolution resolution);

// The counters of a resolution run, in this order. Assembly transfer aggregation fills the same slots.
struct CallStats {
  std::uint64_t sites = 0;            // every call site, builtin ones included
  std::uint64_t builtin_skipped = 0;  // sites whose simple name is a builtin
  std::uint64_t unresolved = 0;       // sites without any candidate
  std::uint64_t ambiguous = 0;        // sites left with more candidates than the ceiling
  std::uint64_t resolved = 0;         // sites a strategy decided (self calls included)
  std::uint64_t edges = 0;            // CALLS rows returned
  std::uint64_t inherited = 0;        // sites decided by a single inherited candidate

  CallStats& operator+=(const CallStats& other);
  friend bool operator==(const CallStats&, const CallStats&) = default;
};

// One CALLS row, in the column order of the CALLS table.
struct CallEdge {
  std::string caller;
  std::string callee;
  std::string call_lines;  // distinct lines, ascending, joined with ","
  std::uint64_t call_count = 0;
  std::optional<std::string> raw_targets;
  std::optional<std::string> offsets;
  std::optional<std::string> via;
  std::optional<std::string> resolution;
  std::optional<std::uint64_t> candidates;
  std::optional<bool> import_backed;
  std::optional<std::string> address_lines;
  // Where the records of the caller and of the callee stand in the function list the calls were resolved
  // from (the record a qualified name finds: the later of two with one name); unset for an edge made of
  // other records, such as an assembly transfer.
  std::optional<std::uint32_t> caller_record;
  std::optional<std::uint32_t> callee_record;

  friend bool operator==(const CallEdge&, const CallEdge&) = default;
};

struct CallEdges {
  std::vector<CallEdge> edges;
  CallStats stats;
};

// One (call site, candidate) decision of one function; the texts are views of the input records.
struct CallMatch {
  std::string_view caller;
  std::string_view callee;
  std::uint32_t line = 0;
  CallResolution resolution = CallResolution::global_fallback;
  std::uint64_t candidates = 0;

  friend bool operator==(const CallMatch&, const CallMatch&) = default;
};

// The matches of one function in call-site order (and candidate order within a site) and its site counters
// (`edges` stays 0).
struct FunctionCalls {
  std::vector<CallMatch> matches;
  CallStats counters;
};

using NameSet = hashing::FlatHashSet<std::string_view>;
// (importing file, imported file) pairs of the file-to-file imports.
using FilePairSet = hashing::FlatHashSet<std::pair<std::string_view, std::string_view>>;

// Resolves the call sites of one function against the shared tables; `star_reaches` as for
// follow_import_binding, kept by the caller from one function to the next.
FunctionCalls resolve_function_calls(const ParsedFunction& function, const CallIndexes& indexes,
                                     const NameSet& builtins, std::size_t max_candidates,
                                     StarReaches* star_reaches = nullptr);

// Resolves every call site of every function (on the default data-parallel pool), folds the matches per
// (caller, callee) and returns the rows sorted by caller and callee with the counters. Writes the four
// "[calls]" timing lines when TESSEL_CODE_TREE_VERBOSE is set. A call in a Rust file of one of `crates` (null
// when no crate is known) reaches only the crates that crate can reach; a C++ call on a data member of a value
// (`pipe.write_end.close()`) reaches the class of the member `fields` declares; `classes` are the types the
// tree declares, the only ones that select a Julia method the tree adds to another module's function; a call
// on one of the `constants` of the caller's file whose declared type names no type of the tree is a library
// value's. Never fails; reads only its inputs.
CallEdges resolve_call_edges(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files,
                             const NameSet& builtins, std::size_t max_candidates,
                             std::span<const TypeRelation> type_relations, const FilePairSet& import_pairs,
                             const rust_workspace::RustWorkspace* crates, std::span<const ParsedField> fields = {},
                             std::span<const ParsedClass> classes = {}, std::span<const ParsedConstant> constants = {});

// The same, with the file import pairs asked of `import_pairs` only once every call site is resolved and folded,
// just before the edges are made: whatever computes them runs beside the index build and the resolution. It is
// called once, on the calling thread; a fault it raises leaves this call.
CallEdges resolve_call_edges(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files,
                             const NameSet& builtins, std::size_t max_candidates,
                             std::span<const TypeRelation> type_relations,
                             const std::function<const FilePairSet&()>& import_pairs,
                             const rust_workspace::RustWorkspace* crates, std::span<const ParsedField> fields = {},
                             std::span<const ParsedClass> classes = {}, std::span<const ParsedConstant> constants = {});

// The builtin call names of the languages the files are written in, as the loader hands them to
// resolve_call_edges; the views point into the language table.
NameSet builtin_names(std::span<const ParsedFile> files);

}  // namespace vantrel::ingest::call_edges
