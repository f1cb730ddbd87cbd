#include "builder/call_edges/call_resolution.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/call_site_resolver.hpp"
#include "builder/call_edges/import_binding.hpp"
#include "builder/call_edges/joined_values.hpp"
#include "builder/call_edges/julia_dispatch.hpp"
#include "builder/call_edges/receiver_reading.hpp"
#include "builder/shared/build_timing.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/parallel/parallel_sort.hpp"
#include "graph/parallel/thread_start.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::call_edges {

namespace {

constexpr std::array<std::string_view, 9> kResolutionNames = {
    "exact_qualified", "receiver", "inherited", "same_owner", "namespace_import",
    "same_file",       "unique_name", "lang_group", "global_fallback",
};

double seconds_since(BuildClock::time_point start) {
  const double seconds = std::chrono::duration<double>(BuildClock::now() - start).count();
  return seconds < 0 ? 0.0 : seconds;
}

// One folded (caller, callee) pair.
struct Fold {
  std::string_view caller;
  std::string_view callee;
  std::vector<std::uint32_t> lines;
  CallResolution resolution;
  std::uint64_t candidates;
};

// The matches of one function (one caller) folded by callee, in callee order.
std::vector<Fold> folds_by_callee(const std::vector<CallMatch>& matches) {
  std::vector<const CallMatch*> order;
  order.reserve(matches.size());
  for (const CallMatch& m : matches) order.push_back(&m);
  std::stable_sort(order.begin(), order.end(), [](const CallMatch* a, const CallMatch* b) { return a->callee < b->callee; });
  std::vector<Fold> folds;
  for (const CallMatch* m : order) {
    if (!folds.empty() && folds.back().callee == m->callee) {
      Fold& fold = folds.back();
      fold.lines.push_back(m->line);
      fold.resolution = std::min(fold.resolution, m->resolution);
      fold.candidates = std::min(fold.candidates, m->candidates);
      continue;
    }
    folds.push_back(Fold{m->caller, m->callee, {m->line}, m->resolution, m->candidates});
  }
  return folds;
}

// Joins each run of folds of one (caller, callee) pair, which sorted folds hold side by side, into its first.
void join_equal_folds(std::vector<Fold>& folds) {
  std::size_t kept = 0;
  for (Fold& fold : folds) {
    if (kept != 0 && folds[kept - 1].caller == fold.caller && folds[kept - 1].callee == fold.callee) {
      Fold& into = folds[kept - 1];
      into.lines.insert(into.lines.end(), fold.lines.begin(), fold.lines.end());
      into.resolution = std::min(into.resolution, fold.resolution);
      into.candidates = std::min(into.candidates, fold.candidates);
      continue;
    }
    if (&folds[kept] != &fold) folds[kept] = std::move(fold);
    ++kept;
  }
  folds.resize(kept);
}

}  // namespace

std::string_view call_resolution_name(CallResolution resolution) {
  return kResolutionNames[static_cast<std::size_t>(resolution)];
}

CallStats& CallStats::operator+=(const CallStats& other) {
  sites += other.sites;
  builtin_skipped += other.builtin_skipped;
  unresolved += other.unresolved;
  ambiguous += other.ambiguous;
  resolved += other.resolved;
  edges += other.edges;
  inherited += other.inherited;
  return *this;
}

CallSiteResolver::CallSiteResolver(const ParsedFunction& function, const CallIndexes& idx, const NameSet& builtins,
                                   std::size_t max_candidates, StarReaches* star_reaches, FunctionCalls& out)
    : function(function),
      idx(idx),
      builtins(builtins),
      max_candidates(max_candidates),
      star_reaches(star_reaches),
      out(out),
      counters(out.counters),
      self(function.qualified_name),
      owner(find_in(idx.owner_of, self)),
      owner_short(find_in(idx.owner_short_of, self)),
      group(group_from_name(self)),
      nested_names(idx.by_name.nested(function.file_path)),
      nested_qualified(idx.by_qualified.nested(function.file_path)),
      imports(find_in(idx.imports_of_file, function.file_path)),
      dart(function, idx),
      dart_library(dart.library()),
      caller_cpp_file(idx.cpp_files.contains(function.file_path) ? std::optional<std::string_view>(function.file_path)
                                                                 : std::nullopt),
      caller_swift_target(find_in(idx.swift_target_of_file, function.file_path)),
      caller_package(find_in(idx.package_of_file, function.file_path)),
      caller_crate([&] {
        const rust_workspace::RustCrate* const* entry = find_in(idx.crate_of_file, function.file_path);
        return entry == nullptr ? nullptr : *entry;
      }()),
      rules(idx.rules_of(function.file_path)),
      dotted_heads_are_values(rules.binds_every_module_name || rules.dotted_calls_on_values),
      few_language_guesses(rules.few_language_guesses),
      is_cpp_file(rules.receivers == CallRules::Receivers::cpp),
      is_csharp_file(rules.receivers == CallRules::Receivers::csharp),
      is_php_file(rules.receivers == CallRules::Receivers::php),
      is_dart_file(rules.receivers == CallRules::Receivers::dart),
      is_r_file(rules.dotted_names),
      is_julia_file(rules.multiple_dispatch),
      site_count_(function.calls.size()),
      first_match(is_csharp_file ? site_count_ : 0),
      returned_by_call([this](std::size_t inner, std::string& type) {
        type.clear();
        if (inner >= site_count_ || inner == 0) return;
        const std::size_t begin = first_match[inner];
        csharp_returned_type(std::span(this->out.matches).subspan(begin, first_match[inner - 1] - begin), this->idx,
                             type);
      }) {
  if (const auto* found = find_in(idx.group_of_file, function.file_path)) group = *found;
}

std::size_t CallSiteResolver::narrow_to_free_or_constructors(Selection& list, std::string_view name) {
  scope_union.clear();
  const auto free = list.positions(idx.by_kind, name, CallIndexes::kFreeKind);
  const auto constructors = list.positions(idx.by_owner_short, name, name);
  scope_union.insert(scope_union.end(), free.begin(), free.end());
  scope_union.insert(scope_union.end(), constructors.begin(), constructors.end());
  return list.narrow(union_of(scope_union), [this, name](std::string_view c) {
    return !idx.methods.contains(c) || owned_by(name)(c);
  });
}

bool CallSiteResolver::enclosing_type_named(std::string_view type) {
  constructed_type.clear();
  if (owner == nullptr) return false;
  for (std::string_view scope = *owner; !scope.empty();) {
    constructed_type.assign(scope).append(".").append(type);
    if (idx.class_qualified_names.contains(constructed_type)) return true;
    const std::size_t dot = scope.rfind('.');
    scope = dot == std::string_view::npos ? std::string_view{} : scope.substr(0, dot);
  }
  constructed_type.clear();
  return false;
}

bool CallSiteResolver::read_site(std::size_t at) {
  // A Julia argument that is a call's value states its kind once the tree's functions are read (see
  // julia_read_call_values); the site's own record is kept as the parser wrote it.
  const CallSite* written = &function.calls[at];
  if (is_julia_file && julia_states_call_value(written->argument_types)) {
    julia_site = *written;
    julia_read_call_values(julia_site.argument_types, idx);
    written = &julia_site;
  }
  site_ = written;
  const CallSite& site = *written;
  in_module_scope = site.binding == CallBinding::module_scope;
  if (is_csharp_file) first_match[at] = out.matches.size();
  ++counters.sites;
  target = site.target;
  last_dot = is_r_file ? std::string_view::npos : target.rfind('.');
  last_piece = last_dot == std::string_view::npos ? target : target.substr(last_dot + 1);
  if (!site.library.empty()) dart.enter_prefixed_library(site.library, last_piece);
  ReceiverReading read{.type = site.receiver_type};
  if (is_cpp_file) {
    read = read_cpp_receiver(site.receiver_type, last_piece, idx, value_type);
    if (read.unknown_operand) {
      ++counters.unresolved;
      return true;
    }
  } else if (is_csharp_file) {
    read = read_csharp_receiver(site.receiver_type, at, owner_short, idx, returned_by_call, value_type);
  } else if (is_php_file) {
    read = read_php_receiver(site.receiver_type, idx);
  } else if (is_dart_file) {
    read = read_dart_receiver(site.receiver_type, idx);
    if (read.library_value) {
      ++counters.unresolved;
      return true;
    }
  }
  receiver_type = read.type;
  constant_receiver = read.constant;
  const bool on_inherited_member = read.of_other_value;
  const bool on_returned_value = read.on_returned_value;
  on_value = site.binding == CallBinding::member_of_value ||
                        site.binding == CallBinding::member_of_other_value || on_returned_value ||
                        on_inherited_member;
  // A call on a value other than the caller's own: its type, not the caller's, decides among the candidates.
  on_other_value =
      site.binding == CallBinding::member_of_other_value || on_returned_value || on_inherited_member;
  // A name the caller binds itself (a value, a class) is not a call of a same-named function elsewhere.
  bound_by_caller = site.binding == CallBinding::local_value || site.binding == CallBinding::class_name;
  // A C# call on a value of a stated type (`reader.Configuration.Build(..)`, written `Configuration.Build`)
  // goes through no namespace the file imports.
  const bool on_typed_csharp_value = is_csharp_file && on_other_value && !receiver_type.empty();
  imported = bound_by_caller || on_typed_csharp_value
                 ? std::nullopt
                 : follow_import_binding(target, function.file_path, idx, bound_name, star_reaches);
  return false;
}

void CallSiteResolver::resolve_site(std::size_t n) {
  if (read_site(is_csharp_file ? site_count_ - 1 - n : n)) return;
  for (const CallStrategy strategy : kCallStrategies) {
    if ((this->*strategy)()) return;
  }
}

FunctionCalls resolve_function_calls(const ParsedFunction& function, const CallIndexes& idx, const NameSet& builtins,
                                     std::size_t max_candidates, StarReaches* star_reaches) {
  FunctionCalls out;
  CallSiteResolver resolver(function, idx, builtins, max_candidates, star_reaches, out);
  for (std::size_t n = 0; n < resolver.site_count(); ++n) resolver.resolve_site(n);
  return out;
}


CallEdges resolve_call_edges(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files,
                             const NameSet& builtins, std::size_t max_candidates,
                             std::span<const TypeRelation> type_relations, const FilePairSet& import_pairs,
                             const rust_workspace::RustWorkspace* crates, std::span<const ParsedField> fields,
                             std::span<const ParsedClass> classes, std::span<const ParsedConstant> constants) {
  const std::function<const FilePairSet&()> given = [&import_pairs]() -> const FilePairSet& { return import_pairs; };
  return resolve_call_edges(functions, files, builtins, max_candidates, type_relations, given, crates, fields,
                            classes, constants);
}

CallEdges resolve_call_edges(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files,
                             const NameSet& builtins, std::size_t max_candidates,
                             std::span<const TypeRelation> type_relations,
                             const std::function<const FilePairSet&()>& import_pairs_of,
                             const rust_workspace::RustWorkspace* crates, std::span<const ParsedField> fields,
                             std::span<const ParsedClass> classes, std::span<const ParsedConstant> constants) {
  const bool timing = std::getenv("TESSEL_CODE_TREE_VERBOSE") != nullptr;
  auto start = BuildClock::now();
  const CallIndexes idx = build_call_indexes(functions, files, type_relations, crates, fields, classes, constants);
  if (timing) std::fprintf(stderr, "[calls]     lookup build: %.3fs\n", seconds_since(start));
  start = BuildClock::now();

  // The matches of one function share its caller, so each function's are folded by callee beside its
  // resolution; every fold is then sorted by (caller, callee), where the folds of two records of one
  // qualified name meet and are joined. A fold's lines, counters and resolution do not depend on the order
  // its matches are folded in.
  struct ResolvedFunction {
    std::vector<Fold> folds;
    CallStats counters;
  };
  std::vector<ResolvedFunction> per_function(functions.size());
  // Functions resolved per claim: enough that claiming costs nothing next to the resolutions.
  constexpr std::size_t kFunctionsPerRange = 64;
  const unsigned threads = tessel::graph::parallel::available_parallelism();
  tessel::graph::parallel::for_each_range_parallel(
      functions.size(), kFunctionsPerRange, threads, [&](std::size_t begin, std::size_t end) {
        StarReaches star_reaches;
        for (std::size_t i = begin; i != end; ++i) {
          FunctionCalls calls = resolve_function_calls(functions[i], idx, builtins, max_candidates, &star_reaches);
          per_function[i] = {folds_by_callee(calls.matches), calls.counters};
        }
      });

  CallEdges result;
  std::size_t total_folds = 0;
  for (const ResolvedFunction& resolved : per_function) {
    result.stats += resolved.counters;
    total_folds += resolved.folds.size();
  }
  std::vector<Fold> folds;
  folds.reserve(total_folds);
  for (ResolvedFunction& resolved : per_function) {
    std::move(resolved.folds.begin(), resolved.folds.end(), std::back_inserter(folds));
  }
  per_function.clear();
  // The edge rows are made beside the sort and the join: value-initialising a hundred thousand rows is tens of
  // milliseconds of fresh pages on one thread. The join only shortens the list, so a row per fold is enough;
  // the spare rows go once the join is done. The task writes only `result.edges`, which nothing here reads
  // before the join.
  tessel::graph::parallel::SideTask edge_rows([&edges = result.edges, total_folds] { edges.resize(total_folds); });
  tessel::graph::parallel::stable_sort_parallel(folds, threads, [](const Fold& a, const Fold& b) {
    return a.caller != b.caller ? a.caller < b.caller : a.callee < b.callee;
  });
  join_equal_folds(folds);
  edge_rows.join();
  result.edges.resize(folds.size());
  if (timing) {
    std::fprintf(stderr, "[calls]     match loop:   %.3fs (%zu entries)\n", seconds_since(start), folds.size());
  }
  start = BuildClock::now();
  const FilePairSet& import_pairs = import_pairs_of();
  if (timing) std::fprintf(stderr, "[calls]     import wait:  %.3fs\n", seconds_since(start));
  start = BuildClock::now();

  // Each edge is made from its own fold alone, into its own slot, so the edges are made side by side and keep
  // the sorted order; a fold's lines are freed where they were read, on the same threads.
  constexpr std::size_t kEdgesPerRange = 256;
  tessel::graph::parallel::for_each_range_parallel(
      folds.size(), kEdgesPerRange, tessel::graph::parallel::available_parallelism(),
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i != end; ++i) {
          Fold& fold = folds[i];
          CallEdge& edge = result.edges[i];
          edge.caller = fold.caller;
          edge.callee = fold.callee;
          edge.call_lines = join_distinct_lines(fold.lines);
          edge.call_count = fold.lines.size();
          std::vector<std::uint32_t>().swap(fold.lines);
          edge.resolution = std::string(call_resolution_name(fold.resolution));
          edge.candidates = fold.candidates;
          // A function's file is its record's (both indexes keep the later record of a name).
          const ParsedFunction* const* caller = find_in(idx.record_of, fold.caller);
          const ParsedFunction* const* callee = find_in(idx.record_of, fold.callee);
          edge.import_backed = caller != nullptr && callee != nullptr &&
                               ((*caller)->file_path == (*callee)->file_path ||
                                import_pairs.contains(std::pair{std::string_view((*caller)->file_path),
                                                                std::string_view((*callee)->file_path)}));
          if (caller != nullptr) edge.caller_record = static_cast<std::uint32_t>(*caller - functions.data());
          if (callee != nullptr) edge.callee_record = static_cast<std::uint32_t>(*callee - functions.data());
        }
      });
  result.stats.edges = result.edges.size();
  if (timing) {
    const std::uint64_t considered =
        result.stats.sites > result.stats.builtin_skipped ? result.stats.sites - result.stats.builtin_skipped : 0;
    std::fprintf(stderr, "[calls]     output build: %.3fs (%llu edges, %llu/%llu call sites resolved)\n",
                 seconds_since(start), static_cast<unsigned long long>(result.stats.edges),
                 static_cast<unsigned long long>(result.stats.resolved), static_cast<unsigned long long>(considered));
  }
  return result;
}

NameSet builtin_names(std::span<const ParsedFile> files) {
  NameSet present;
  for (const ParsedFile& file : files) present.insert(file.language);
  NameSet names;
  for (const LanguageEntry& spec : LANGUAGE_ENTRIES) {
    if (!present.contains(spec.name)) continue;
    names.insert(spec.builtins.begin(), spec.builtins.end());
  }
  return names;
}

}  // namespace vantrel::ingest::call_edges
