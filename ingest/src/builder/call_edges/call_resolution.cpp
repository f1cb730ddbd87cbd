#include "builder/call_edges/call_resolution.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

#include "builder/call_edges/argument_labels.hpp"
#include "builder/call_edges/builtin_calls.hpp"
#include "builder/call_edges/call_selection.hpp"
#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/candidate_selection.hpp"
#include "builder/call_edges/dart_call_scope.hpp"
#include "builder/call_edges/import_binding.hpp"
#include "builder/call_edges/joined_values.hpp"
#include "builder/call_edges/julia_dispatch.hpp"
#include "builder/call_edges/receiver_reading.hpp"
#include "builder/call_edges/scope_guesses.hpp"
#include "builder/call_edges/stated_receiver.hpp"
#include "builder/call_edges/returned_class.hpp"
#include "builder/call_edges/unit_reach.hpp"
#include "builder/shared/build_timing.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/parallel/parallel_sort.hpp"
#include "graph/parallel/thread_start.hpp"
#include "parsers/dart/dart_declared_types.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::call_edges {

namespace {

constexpr std::array<std::string_view, 9> kResolutionNames = {
    "exact_qualified", "receiver", "inherited", "same_owner", "namespace_import",
    "same_file",       "unique_name", "lang_group", "global_fallback",
};

// The methods every Dart object has (Object's): a call of one on a value of unknown type runs that value's
// own, most often a library type's (`date.day.toString()`), so the tree's one override of the name is no
// callee found by its name alone.
bool dart_object_method(std::string_view name) { return name == "toString" || name == "noSuchMethod"; }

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

FunctionCalls resolve_function_calls(const ParsedFunction& function, const CallIndexes& idx, const NameSet& builtins,
                                     std::size_t max_candidates, StarReaches* star_reaches) {
  FunctionCalls out;
  CallStats& counters = out.counters;
  const std::string_view self = function.qualified_name;
  const std::string_view* owner = find_in(idx.owner_of, self);
  const std::string_view* owner_short = find_in(idx.owner_short_of, self);
  std::uint8_t group = group_from_name(self);
  if (const auto* found = find_in(idx.group_of_file, function.file_path)) group = *found;
  const NameLists* nested_names = idx.by_name.nested(function.file_path);
  const NameLists* nested_qualified = idx.by_qualified.nested(function.file_path);
  const std::vector<std::string>* const* imports = find_in(idx.imports_of_file, function.file_path);
  // Unions of index lists; a selection may view them until the end of its site, so each step has its own.
  std::vector<std::uint32_t> ancestor_union;
  std::vector<std::uint32_t> import_union;
  std::vector<std::uint32_t> crate_union;
  std::vector<std::uint32_t> scope_union;
  std::vector<std::uint32_t> dart_scope_union;
  std::vector<std::uint32_t> library_union;
  std::vector<std::uint32_t> extension_union;
  std::vector<std::uint32_t> r_package_union;
  DartCallScope dart(function, idx);
  const std::string_view* dart_library = dart.library();
  const auto in_caller_library = [&dart](std::string_view c) { return dart.in_caller_library(c); };
  const auto private_to_caller = [&dart](std::string_view called) { return dart.private_name(called); };
  const auto in_prefixed_library = [&dart](std::string_view c) { return dart.in_prefixed_library(c); };
  // A candidate the call cannot reach by what it states: a top-level function or constructor outside a bare
  // Dart call's scope, a method the tree adds to another module's function (see reaches_added_method), one
  // whose argument labels the call's do not fit, a static method where the call is written on a value of no
  // stated type (`d.file(x).create()`: a static method is called through its type's name only), a deleted
  // function, a C# method private to another type, or a C++ definition another source file keeps to itself.
  const std::optional<std::string_view> caller_cpp_file =
      idx.cpp_files.contains(function.file_path) ? std::optional<std::string_view>(function.file_path) : std::nullopt;
  const auto unreachable_for = [&idx, &dart, self, caller_cpp_file](const CallSite& site) {
    return [&idx, &site, dart_bare = dart.is_bare_call(site), &dart, self, caller_cpp_file](std::string_view c) {
      if (dart_bare && dart.out_of_scope(site, c)) return true;
      const auto* record = find_in(idx.record_of, c);
      return record != nullptr &&
             (!reaches_added_method(**record, site, idx) || is_deleted(**record) ||
              private_to_other_type(**record, self, idx) ||
              (caller_cpp_file && hidden_in_other_source(**record, *caller_cpp_file, idx)) ||
              (site.argument_labels && !takes_labels(**record, *site.argument_labels, site.argument_types)) ||
              (site.binding == CallBinding::member_of_other_value &&
               (site.receiver_type.empty() || site.receiver_type.starts_with(kPropertyOfValueMark)) &&
               extra_flag((*record)->extra, "is_static")));
    };
  };
  const std::string_view* caller_swift_target = find_in(idx.swift_target_of_file, function.file_path);
  const std::string_view* caller_package = find_in(idx.package_of_file, function.file_path);
  const rust_workspace::RustCrate* const* caller_crate_entry = find_in(idx.crate_of_file, function.file_path);
  const rust_workspace::RustCrate* caller_crate = caller_crate_entry == nullptr ? nullptr : *caller_crate_entry;
  std::string bound_name;

  // A call of the caller itself is an edge (recursion) when the call names it: by its qualified name, by a
  // name no other function bears, through its own type, or by a bare name looked up in module scope that the
  // caller's own module or file defines once (the module's name is found before another module's). Among several
  // candidates, or when only a guess (the caller's owner, file or language) narrowed the call to it, it is the
  // other candidates the call may reach.
  bool in_module_scope = false;  // the current site is looked up in module scope
  const auto emit = [&](std::string_view callee, std::uint32_t line, CallResolution how, std::uint64_t count) {
    const bool names_itself =
        count == 1 && (how == CallResolution::exact_qualified || how == CallResolution::receiver ||
                       how == CallResolution::unique_name ||
                       (in_module_scope && (how == CallResolution::same_owner || how == CallResolution::same_file)));
    if (callee != self || names_itself) out.matches.push_back(CallMatch{self, callee, line, how, count});
  };
  // The candidates a site decides among, once the call itself has selected among them.
  std::vector<std::string_view> chosen;
  std::vector<std::string_view> in_scope;
  // Keeps the candidates of `name` that lie in one of `files` and pass `test`; how many were kept (0: unchanged).
  const auto narrow_to_files = [&idx, &library_union](Selection& list, std::string_view name,
                                                      std::span<const std::string_view> files, auto test) {
    library_union.clear();
    for (const std::string_view file : files) {
      const auto positions = CallIndexes::positions(idx.by_file, name, file);
      library_union.insert(library_union.end(), positions.begin(), positions.end());
    }
    return list.narrow(union_of(library_union), test);
  };
  const auto owned_by = [&idx](std::string_view wanted) {
    return [&idx, wanted](std::string_view c) {
      const auto* short_owner = find_in(idx.owner_short_of, c);
      return short_owner != nullptr && *short_owner == wanted;
    };
  };
  // Keeps the candidates of `name` that are free functions or constructors of a class `name`; how many were
  // kept (0: unchanged).
  const auto narrow_to_free_or_constructors = [&idx, &owned_by, &scope_union](Selection& list, std::string_view name) {
    scope_union.clear();
    const auto free = CallIndexes::positions(idx.by_kind, name, CallIndexes::kFreeKind);
    const auto constructors = CallIndexes::positions(idx.by_owner_short, name, name);
    scope_union.insert(scope_union.end(), free.begin(), free.end());
    scope_union.insert(scope_union.end(), constructors.begin(), constructors.end());
    return list.narrow(union_of(scope_union), [&idx, &owned_by, name](std::string_view c) {
      return !idx.methods.contains(c) || owned_by(name)(c);
    });
  };
  const CallRules& rules = idx.rules_of(function.file_path);
  // A dotted call whose head no import binds goes through a value where the parser binds every module name or
  // the language writes every dotted call on a value.
  const bool dotted_heads_are_values = rules.binds_every_module_name || rules.dotted_calls_on_values;
  const bool few_language_guesses = rules.few_language_guesses;
  const bool is_cpp_file = rules.receivers == CallRules::Receivers::cpp;
  const bool is_csharp_file = rules.receivers == CallRules::Receivers::csharp;
  const bool is_php_file = rules.receivers == CallRules::Receivers::php;
  // An R name's dots are part of the name (`read.fwf`, `.Rd_get_text`); R writes no call on a value with a dot.
  const bool is_r_file = rules.dotted_names;
  const bool is_julia_file = rules.multiple_dispatch;
  CallSite julia_site;
  // The type a C# construction of the simple name `type` makes: the first of the caller's enclosing types and
  // namespaces, innermost first, that declares a type of that name (`new TestClass()` in a test class that
  // nests its own `TestClass` is that one, not another test class's); empty where none does.
  std::string constructed_type;
  const auto enclosing_type_named = [&idx, owner, &constructed_type](std::string_view type) {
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
  };
  std::string value_type;  // the class a site's receiver value has, once read from the tree's functions

  // A C# call on the value another call returns comes before that call in the list (the outer call first): the
  // calls are resolved last to first, so that the inner call's callees are known when the outer call's receiver
  // is read. `first_match[i]` is where the matches of call i begin.
  const std::size_t site_count = function.calls.size();
  std::vector<std::size_t> first_match(is_csharp_file ? site_count : 0);
  const std::function<void(std::size_t, std::string&)> returned_by_call = [&](std::size_t inner,
                                                                                std::string& type) {
    type.clear();
    if (inner >= site_count || inner == 0) return;
    const std::size_t begin = first_match[inner];
    csharp_returned_type(std::span(out.matches).subspan(begin, first_match[inner - 1] - begin), idx, type);
  };

  for (std::size_t n = 0; n < site_count; ++n) {
    const std::size_t at = is_csharp_file ? site_count - 1 - n : n;
    // A Julia argument that is a call's value states its kind once the tree's functions are read (see
    // julia_read_call_values); the site's own record is kept as the parser wrote it.
    const CallSite* written = &function.calls[at];
    if (is_julia_file && julia_states_call_value(written->argument_types)) {
      julia_site = *written;
      julia_read_call_values(julia_site.argument_types, idx);
      written = &julia_site;
    }
    const CallSite& site = *written;
    in_module_scope = site.binding == CallBinding::module_scope;
    if (is_csharp_file) first_match[at] = out.matches.size();
    ++counters.sites;
    const std::string_view target = site.target;
    const std::size_t last_dot = is_r_file ? std::string_view::npos : target.rfind('.');
    const std::string_view last_piece = last_dot == std::string_view::npos ? target : target.substr(last_dot + 1);
    if (!site.library.empty()) dart.enter_prefixed_library(site.library, last_piece);
    ReceiverReading read{.type = site.receiver_type};
    if (is_cpp_file) {
      read = read_cpp_receiver(site.receiver_type, last_piece, idx, value_type);
      if (read.unknown_operand) {
        ++counters.unresolved;
        continue;
      }
    } else if (is_csharp_file) {
      read = read_csharp_receiver(site.receiver_type, at, owner_short, idx, returned_by_call, value_type);
    } else if (is_php_file) {
      read = read_php_receiver(site.receiver_type, idx);
    }
    std::string_view receiver_type = read.type;
    // A value a library type's method returned (see dart::kLibraryCallValueMark): its calls are the library's.
    if (receiver_type.starts_with(dart::kLibraryCallValueMark)) {
      if (!names_tree_type(receiver_type.substr(dart::kLibraryCallValueMark.size()), idx)) {
        ++counters.unresolved;
        continue;
      }
      receiver_type = {};
    }
    const bool constant_receiver = read.constant;
    const bool on_inherited_member = read.of_other_value;
    const bool on_returned_value = read.on_returned_value;
    const bool on_value = site.binding == CallBinding::member_of_value ||
                          site.binding == CallBinding::member_of_other_value || on_returned_value ||
                          on_inherited_member;
    // A call on a value other than the caller's own: its type, not the caller's, decides among the candidates.
    const bool on_other_value =
        site.binding == CallBinding::member_of_other_value || on_returned_value || on_inherited_member;
    // A name the caller binds itself (a value, a class) is not a call of a same-named function elsewhere.
    const bool bound_by_caller = site.binding == CallBinding::local_value || site.binding == CallBinding::class_name;
    // A C# call on a value of a stated type (`reader.Configuration.Build(..)`, written `Configuration.Build`)
    // goes through no namespace the file imports.
    const bool on_typed_csharp_value = is_csharp_file && on_other_value && !receiver_type.empty();
    const auto imported = bound_by_caller || on_typed_csharp_value
                              ? std::nullopt
                              : follow_import_binding(target, function.file_path, idx, bound_name, star_reaches);
    // A builtin name stays a builtin unless an import names what it calls (`fmt.Errorf`) or the tree defines it
    // where the call looks first (see calls_the_builtin).
    if (!imported && calls_the_builtin(function, site, last_piece, last_dot == std::string_view::npos, receiver_type,
                                       builtins, idx)) {
      ++counters.builtin_skipped;
      continue;
    }
    if (bound_by_caller || (dart_library != nullptr && on_other_value && receiver_type.empty() &&
                            dart_object_method(last_piece))) {
      ++counters.unresolved;
      continue;
    }
    if (imported) {
      chosen.assign(imported->begin(), imported->end());
      if (private_to_caller(last_piece)) std::erase_if(chosen, std::not_fn(in_caller_library));
      std::erase_if(chosen, unreachable_for(site));
      if (chosen.size() <= kSelectableCandidates) select_by_call(chosen, site, idx);
      if (chosen.empty()) {
        ++counters.unresolved;
      } else if (chosen.size() > max_candidates) {
        ++counters.ambiguous;
      } else {
        ++counters.resolved;
        for (const std::string_view c : chosen) emit(c, site.line, CallResolution::namespace_import, chosen.size());
      }
      continue;
    }

    const auto exact_top = idx.by_qualified.top(target);
    const auto exact_nested = FunctionNameIndex::in(nested_qualified, target);
    if (!exact_top.empty() || !exact_nested.empty()) {
      chosen.assign(exact_top.begin(), exact_top.end());
      chosen.insert(chosen.end(), exact_nested.begin(), exact_nested.end());
      // A member of a value or of the caller's base is a method some type owns: an initialiser the grammar cut
      // off from its type (named `init` alone) is no member of any value's type.
      if (on_value || site.binding == CallBinding::base_member) {
        std::erase_if(chosen, [&idx](std::string_view c) {
          return !idx.methods.contains(c) || find_in(idx.owner_of, c) == nullptr;
        });
      }
      if (!site.library.empty()) std::erase_if(chosen, std::not_fn(in_prefixed_library));
      if (private_to_caller(last_piece)) std::erase_if(chosen, std::not_fn(in_caller_library));
      std::erase_if(chosen, unreachable_for(site));
    }
    if (!chosen.empty() && (!exact_top.empty() || !exact_nested.empty())) {
      ++counters.resolved;
      if (chosen.size() <= kSelectableCandidates) select_by_call(chosen, site, idx);
      for (const std::string_view c : chosen) emit(c, site.line, CallResolution::exact_qualified, chosen.size());
      continue;
    }

    std::optional<std::string_view> receiver;
    std::string_view name = target;
    if (last_dot != std::string_view::npos) {
      receiver = target.substr(0, last_dot);
      name = last_piece;
    }
    // A call on a constant of the caller's file whose declared type names no type of the tree
    // (`GREETING.as_bytes()` on a `&str`) runs a method of a library type.
    if (receiver && receiver_type.empty() &&
        idx.library_constants.contains(std::pair<std::string_view, std::string_view>{function.file_path, *receiver})) {
      ++counters.unresolved;
      continue;
    }
    // A call through the standard library's namespace is the library's: the tree declares nothing there.
    if (receiver && site.binding == CallBinding::scope_qualified && !rules.library_namespace.empty() &&
        *receiver == rules.library_namespace) {
      ++counters.unresolved;
      continue;
    }
    std::span<const std::string_view> top = idx.by_name.top(name);
    std::span<const std::string_view> nested = FunctionNameIndex::in(nested_names, name);
    // A bare name that a function enclosing the caller defines is that function: it shadows the same name
    // elsewhere, nested functions of other functions included.
    if (!receiver && innermost_enclosing(nested, self, idx, in_scope)) {
      top = {};
      nested = in_scope;
    }
    Selection list(top, nested);
    // A name looked up in module scope reaches free functions only, never a method; a dotted call whose head
    // no import binds goes through a value and reaches methods only.
    if (!receiver && site.binding == CallBinding::module_scope &&
        list.narrow(CallIndexes::positions(idx.by_kind, name, CallIndexes::kFreeKind),
                    [&idx](std::string_view c) { return !idx.methods.contains(c); }) == 0) {
      list.clear();
    }
    // A bare name of a language whose names are package-scoped is the caller's package's function: the
    // package, not a guess, decides among what is left (the declarations of the name in build variants).
    bool package_scoped = false;
    if (!receiver && rules.package_scope && site.binding == CallBinding::module_scope && list.size() != 0) {
      const auto in_package = [&idx, caller_package](std::string_view c) {
        const auto* o = find_in(idx.owner_of, c);
        return o != nullptr && *o == *caller_package;
      };
      if (caller_package == nullptr ||
          list.narrow(CallIndexes::positions(idx.by_owner, name, *caller_package), in_package) == 0) {
        list.clear();
      } else {
        package_scoped = true;
      }
    }
    // A bare target written on a value or a type reaches methods only.
    if (on_value &&
        list.narrow(CallIndexes::positions(idx.by_kind, name, CallIndexes::kMethodKind),
                    [&idx](std::string_view c) { return idx.methods.contains(c); }) == 0) {
      list.clear();
    }
    // A call on the caller's base (`base.Dispose()` in an override of it) reaches what a type the caller's type
    // derives from defines, never the caller's type's own method of the name; a base outside the tree (a
    // library class) defines nothing the tree holds.
    if (site.binding == CallBinding::base_member && list.size() != 0) {
      const auto* ancestors = owner_short == nullptr ? nullptr : find_in(idx.ancestors, *owner_short);
      if (ancestors == nullptr || narrow_to_ancestors(list, name, *ancestors, idx, ancestor_union) == 0) list.clear();
    }
    // `ns::f(...)` where no type `ns` defines `f`: the namespace's free functions, or the constructors of a
    // type `f` it holds (`ns::Circle(1.0)`), never a method of another type.
    if (receiver && site.binding == CallBinding::scope_qualified && list.size() != 0) {
      bool owned = false;
      list.for_each([&](std::string_view c) { owned = owned || owned_by(*receiver)(c); });
      if (!owned && narrow_to_free_or_constructors(list, name) == 0) list.clear();
    }
    if (receiver && receiver_type.empty() && dotted_heads_are_values &&
        site.binding != CallBinding::scope_qualified &&
        list.narrow(CallIndexes::positions(idx.by_kind, name, CallIndexes::kMethodKind),
                    [&idx](std::string_view c) { return idx.methods.contains(c); }) == 0) {
      list.clear();
    }
    if (caller_crate != nullptr && list.size() != 0) {
      narrow_to_reachable_crates(list, name, receiver, *caller_crate, idx, crate_union);
    }
    if (caller_swift_target != nullptr && list.size() != 0) {
      narrow_to_reachable_targets(list, top, *caller_swift_target, imports == nullptr ? nullptr : *imports, idx,
                                  extension_union);
    }
    if (private_to_caller(name) && list.size() != 0) {
      const auto* files = find_in(idx.files_of_module, *dart_library);
      if (narrow_to_files(list, name, files == nullptr ? std::span<const std::string_view>{} : *files,
                          in_caller_library) == 0) {
        list.clear();
      }
    }
    if (!site.library.empty() && list.size() != 0 &&
        narrow_to_files(list, name, dart.prefixed_files(), in_prefixed_library) == 0) {
      list.clear();
    }
    if (dart.is_bare_call(site) && list.size() != 0) {
      const auto in_scope_of_site = [&](std::string_view c) { return !dart.out_of_scope(site, c); };
      dart_scope_union.clear();
      for (std::uint32_t p = 0; p < top.size(); ++p) {
        if (in_scope_of_site(top[p])) dart_scope_union.push_back(p);
      }
      if (list.narrow(dart_scope_union, in_scope_of_site) == 0) list.clear();
    }
    if (list.size() == 0) {
      ++counters.unresolved;
      continue;
    }

    CallResolution how = package_scoped ? CallResolution::same_owner : CallResolution::global_fallback;
    const auto narrow_as = [&](CallResolution as, std::span<const std::uint32_t> positions, auto test) {
      if (list.narrow(positions, test) == 0) return false;
      how = as;
      return true;
    };
    // A receiver whose type the source states reaches that type's methods and its ancestors' only: a method of
    // a built-in, standard-library or external type is no project method of the same name.
    bool by_receiver = false;
    bool by_stated_type = !receiver_type.empty();
    // The class whose own members of the name the receiver selected, for the members its `using` brings in.
    std::string_view receiver_class;
    // A C# construction states the type it makes, by the name it calls with the arity it writes.
    const bool constructs = is_csharp_file && receiver_type.starts_with(target) &&
                            (receiver_type.size() == target.size() || receiver_type[target.size()] == '`');
    if (constructs && enclosing_type_named(receiver_type)) {
      if (!narrow_as(CallResolution::receiver, CallIndexes::positions(idx.by_owner, name, constructed_type),
                     [&idx, &constructed_type](std::string_view c) {
                       const auto* o = find_in(idx.owner_of, c);
                       return o != nullptr && *o == constructed_type;
                     })) {
        ++counters.unresolved;
        continue;
      }
      by_receiver = true;
    } else if (constructs) {
      // Elsewhere the type of that name and arity: `new Options { }` makes the plain `Options`, not the generic
      // `Options<T>` it derives from, and calls no constructor the tree writes where `Options` declares none.
      const auto made_by = [&idx, &receiver_type](std::string_view c) {
        const auto* o = find_in(idx.owner_of, c);
        return o != nullptr && o->ends_with(receiver_type) &&
               (o->size() == receiver_type.size() || (*o)[o->size() - receiver_type.size() - 1] == '.');
      };
      scope_union.clear();
      for (std::uint32_t p = 0; p < top.size(); ++p) {
        if (made_by(top[p])) scope_union.push_back(p);
      }
      if (list.narrow(scope_union, made_by) == 0) {
        ++counters.unresolved;
        continue;
      }
    }
    if (by_stated_type && !by_receiver) {
      // An operator the class does not own (or owns only out of the caller's reach) may be a free one taking
      // its value first, found through the class's own scope as C++ looks operators up (a friend the class
      // body defines): whether one was linked.
      const bool operator_site =
          is_cpp_file && site.argument_count && name.starts_with("operator") && target.starts_with("value.");
      const auto linked_free_operator = [&] {
        if (!operator_site) return false;
        chosen = free_operators_taking(top, receiver_type, *site.argument_count,
                                       site.argument_types.empty() ? std::string_view() : site.argument_types.front(),
                                       function.file_path, idx);
        std::erase_if(chosen, unreachable_for(site));
        if (chosen.size() != 1) return false;
        ++counters.resolved;
        emit(chosen.front(), site.line, CallResolution::receiver, 1);
        return true;
      };
      switch (narrow_to_stated_type(list, name, top, receiver_type, on_other_value, rules, idx, ancestor_union,
                                    extension_union, self)) {
        case StatedType::unreachable:
          if (!linked_free_operator()) ++counters.unresolved;
          continue;
        case StatedType::inherited_once: {
          // The one ancestor's method is still out of reach where another source keeps its class to itself
          // (a class of a test's file that shares its simple name with the one an alias names), and an
          // ancestor's operator is another class's where it cannot take the other operand.
          bool reachable = true;
          list.for_each([&](std::string_view c) {
            reachable = reachable && !unreachable_for(site)(c) &&
                        !(operator_site && !site.argument_types.empty() &&
                          operator_refuses_operand(c, site.argument_types.front(), idx));
          });
          if (!reachable) {
            if (!linked_free_operator()) ++counters.unresolved;
            continue;
          }
          ++counters.resolved;
          ++counters.inherited;
          list.for_each([&](std::string_view c) { emit(c, site.line, CallResolution::inherited, 1); });
          continue;
        }
        case StatedType::owned:
          how = CallResolution::receiver;
          by_receiver = true;
          receiver_class = simple_part(receiver_type);
          break;
        case StatedType::inherited:
          how = CallResolution::inherited;
          by_receiver = true;
          break;
        case StatedType::added:
          by_stated_type = false;
          break;
      }
    }
    if (!by_stated_type && list.size() == 1) {
      // The one function of a name is the callee only when it takes the arguments the call passes:
      // `text.Trim()` on a string is no call of a project's `Trim(buffer, start, length)`.
      bool takes = true;
      if (site.argument_count) {
        list.for_each([&](std::string_view c) {
          const auto* record = find_in(idx.record_of, c);
          takes = record == nullptr || takes_arguments(**record, *site.argument_count);
        });
      }
      list.for_each([&](std::string_view c) {
        const auto* record = find_in(idx.record_of, c);
        takes = takes && (record == nullptr || !idx.rules_of((*record)->file_path).multiple_dispatch ||
                          julia_may_take(**record, site.argument_types, idx));
      });
      list.for_each([&](std::string_view c) { takes = takes && !unreachable_for(site)(c); });
      if (!takes) {
        ++counters.unresolved;
        continue;
      }
      ++counters.resolved;
      list.for_each([&](std::string_view c) { emit(c, site.line, CallResolution::unique_name, 1); });
      continue;
    }

    // A bare call in a method may reach its type's methods, named by the type's simple name; a bare call in a
    // free function reaches its own module's functions only (the same-owner step below), never those of
    // another module that ends in the same name (every `tests` module of a workspace).
    const std::optional<std::string_view> key =
        receiver ? receiver
                 : (owner_short && idx.methods.contains(self) && !on_other_value ? std::optional(*owner_short)
                                                                                  : std::nullopt);
    // The caller's own type, where it is nested in a class (Java `Vector.ListItr`), is that type alone: a
    // nested type of its simple name in another class (`LinkedList.ListItr`) is another type.
    const auto nested_in_class = [&idx](std::string_view type) {
      const std::size_t cut = type.rfind('.');
      return cut != std::string_view::npos && idx.class_qualified_names.contains(type.substr(0, cut));
    };
    if (!by_receiver && key && !receiver && owner != nullptr && rules.package_classes && nested_in_class(*owner)) {
      by_receiver = narrow_as(CallResolution::receiver, CallIndexes::positions(idx.by_owner, name, *owner),
                              [&idx, owner](std::string_view c) {
                                const auto* o = find_in(idx.owner_of, c);
                                return o != nullptr && *o == *owner;
                              });
    } else if (!by_receiver && key) {
      by_receiver =
          narrow_as(CallResolution::receiver, CallIndexes::positions(idx.by_owner_short, name, *key), owned_by(*key));
      if (by_receiver) receiver_class = *key;
    }
    if (!by_receiver && !receiver && owner_short && !on_other_value) {
      if (const auto* ancestors = find_in(idx.ancestors, *owner_short)) {
        const std::size_t kept = narrow_to_ancestors(list, name, *ancestors, idx, ancestor_union);
        if (kept == 1) {
          ++counters.resolved;
          ++counters.inherited;
          list.for_each([&](std::string_view c) { emit(c, site.line, CallResolution::inherited, 1); });
          continue;
        }
        if (kept >= 2) how = CallResolution::inherited;
      }
    }
    // A C++ or C# function of the caller's own scope or file that cannot take the call's arguments is another
    // overload, not the callee (`open_buffered_file()` in a file whose own `open_buffered_file(int&)` takes one;
    // `classMap.Map(type, member, true)` in a `Map(expression)` of a generic class map is the base's).
    const auto takes_site_arguments = [&idx, &site, is_cpp_file, is_csharp_file](std::string_view c) {
      if (!(is_cpp_file || is_csharp_file) || !site.argument_count) return true;
      const auto* record = find_in(idx.record_of, c);
      return record == nullptr || takes_arguments(**record, *site.argument_count);
    };
    if (owner && list.size() >= 2 && !on_other_value) {
      narrow_as(CallResolution::same_owner, CallIndexes::positions(idx.by_owner, name, *owner),
                [&](std::string_view c) {
                  const auto* o = find_in(idx.owner_of, c);
                  return o != nullptr && *o == *owner && takes_site_arguments(c);
                });
    }
    if (is_r_file && list.size() > 1 &&
        narrow_to_own_package(list, top, function.file_path, idx, r_package_union) != 0) {
      how = CallResolution::namespace_import;
    }
    // A bare C++ call looks its name up in the namespaces around the caller: where one of them holds a free
    // function of the name, a free function of a namespace that does not hold the caller (one nested beside
    // it: `adl_test::AllOf` seen from `testing::matchers_test`) is no callee, whichever file defines it. A
    // name with many candidates is left to the guesses below.
    if (is_cpp_file && !receiver && !by_receiver && site.binding == CallBinding::unknown && list.size() > 1 &&
        top.size() < kIndexedCandidates) {
      const std::string_view caller_scope = enclosing_scope(scope_path(digest_base(self).value_or(self)));
      const auto around_caller = [&idx, caller_scope](std::string_view c) {
        if (idx.methods.contains(c)) return false;
        const std::string_view scope = enclosing_scope(scope_path(digest_base(c).value_or(c)));
        if (scope.empty() || caller_scope == scope) return true;
        return caller_scope.starts_with(scope) && caller_scope.substr(scope.size()).starts_with("::");
      };
      bool any_around = false;
      list.for_each([&](std::string_view c) { any_around = any_around || around_caller(c); });
      if (any_around) {
        list.narrow({}, [&](std::string_view c) { return idx.methods.contains(c) || around_caller(c); });
      }
    }
    // Candidates a receiver's type selected are all that type's: imports, the file and the language guess
    // nothing among them, and the call itself selects by its arguments below. Where language guesses are
    // refused, a receiver's several candidates go through them still, so that they stay refused.
    if (list.size() > 1 && (!by_receiver || few_language_guesses)) {
      const bool arity_selects = (is_cpp_file || is_csharp_file) && site.argument_count;
      how = narrow_by_scope_guesses(list, name, function.file_path, group, imports == nullptr ? nullptr : *imports,
                                    arity_selects ? site.argument_count : std::nullopt, idx, import_union, how);
      // The language group keeps every candidate of a package-scoped name: it guessed nothing.
      if (package_scoped && how == CallResolution::lang_group) how = CallResolution::same_owner;
      if (list.size() > 1 && !receiver && !by_receiver && rules.package_classes && caller_package != nullptr) {
        const auto* files = find_in(idx.files_of_module, *caller_package);
        const auto constructs_in_package = [&idx, caller_package, name](std::string_view c) {
          const auto* file = find_in(idx.file_of, c);
          const auto* package = file == nullptr ? nullptr : find_in(idx.package_of_file, *file);
          const auto* short_owner = find_in(idx.owner_short_of, c);
          return package != nullptr && *package == *caller_package && short_owner != nullptr && *short_owner == name;
        };
        // The package names the class, not the constructor: `how` stays, so that the call's arguments must
        // still select one of them.
        if (files != nullptr) narrow_to_files(list, name, *files, constructs_in_package);
      }
    }
    if (list.size() > std::max(max_candidates, kSelectableCandidates)) {
      ++counters.ambiguous;
      continue;
    }
    chosen.clear();
    list.for_each([&](std::string_view c) { chosen.push_back(c); });
    // Argument labels choose among one type's overloads; where only the language narrowed the candidates, the
    // types they belong to are still a guess, refused when there are several.
    bool guessed_among_types = false;
    if (how == CallResolution::lang_group && few_language_guesses && site.argument_labels && chosen.size() > 1) {
      const auto* first_owner = find_in(idx.owner_of, chosen.front());
      guessed_among_types = std::any_of(chosen.begin() + 1, chosen.end(), [&](std::string_view c) {
        const auto* o = find_in(idx.owner_of, c);
        return o == nullptr || first_owner == nullptr || *o != *first_owner;
      });
    }
    // `using Base::name;` in the receiver's class puts the base's members of the name beside the class's own,
    // and the call's arguments select among them all.
    if (is_cpp_file && !receiver_class.empty()) {
      if (const auto* used = find_in(idx.using_members, receiver_class)) {
        for (const auto& [member, base] : *used) {
          if (member != name) continue;
          for (const std::string_view c : idx.by_name.top(name)) {
            if (owned_by(base)(c) && std::find(chosen.begin(), chosen.end(), c) == chosen.end()) chosen.push_back(c);
          }
        }
      }
    }
    if (is_cpp_file) add_member_definitions(chosen, idx);
    std::erase_if(chosen, unreachable_for(site));
    if (chosen.empty()) {
      ++counters.unresolved;
      continue;
    }
    // `ns::f(...)` looks `f` up in `ns`: a free function of another namespace (`detail::print` beside `print`
    // for `fmt::print`) is out of its reach, however well its parameters fit the arguments. A namespace that a
    // macro opens is not read, so a function outside any namespace may be one of `ns`'s.
    if (is_cpp_file && receiver && site.binding == CallBinding::scope_qualified && chosen.size() > 1) {
      const auto in_named_namespace = [&idx, qualifier = *receiver](std::string_view c) {
        if (idx.methods.contains(c)) return true;
        const std::string_view scope = enclosing_scope(scope_path(digest_base(c).value_or(c)));
        const std::size_t cut = scope.rfind("::");
        return scope.empty() || (cut == std::string_view::npos ? scope : scope.substr(cut + 2)) == qualifier;
      };
      if (std::any_of(chosen.begin(), chosen.end(), in_named_namespace)) {
        std::erase_if(chosen, std::not_fn(in_named_namespace));
      }
    }
    select_by_call(chosen, site, idx);
    // A C# construction that no constructor the tree writes can take runs one it does not write (a primary
    // constructor, `class Result(Code code, string? text)`).
    if (constructs && site.argument_count &&
        std::none_of(chosen.begin(), chosen.end(), [&](std::string_view c) {
          const auto* record = find_in(idx.record_of, c);
          return record == nullptr || takes_arguments(**record, *site.argument_count);
        })) {
      ++counters.unresolved;
      continue;
    }
    if (is_cpp_file && !receiver_type.empty()) {
      select_by_constness(chosen, constant_receiver, idx);
    } else if (is_cpp_file && !receiver && site.binding == CallBinding::unknown && idx.methods.contains(self)) {
      // A bare call in a method is made on `this`, as constant as the method is.
      select_by_constness(chosen, is_const_method(function), idx);
    }
    // A bare C++ call in a function that is no method runs a free function or makes an object of the class it
    // names: where the call's own selection leaves one that takes its arguments, no class's method is in its
    // reach (`Invoke(f)` under `using namespace testing` is not a class's `Invoke`).
    if (is_cpp_file && !receiver && site.binding == CallBinding::unknown && chosen.size() > 1 &&
        !idx.methods.contains(self)) {
      const auto reachable = [&](std::string_view c) {
        return (!idx.methods.contains(c) || owned_by(name)(c)) && takes_site_arguments(c);
      };
      if (std::any_of(chosen.begin(), chosen.end(), reachable)) std::erase_if(chosen, std::not_fn(reachable));
    }
    // C# extension methods of one name for different types (`GetCodeName(this Type)`, `GetCodeName(this
    // PropertyInfo)`) are told apart by the receiver's type alone: where that is not known, which one runs is a
    // guess, refused.
    if (is_csharp_file && receiver_type.empty() && chosen.size() > 1) {
      const auto extended_type = [&idx](std::string_view c) -> std::optional<std::string_view> {
        const auto* record = find_in(idx.record_of, c);
        if (record == nullptr || (*record)->parameters.empty() ||
            (*record)->parameters.front().kind != ParameterKind::receiver || !(*record)->parameters.front().type_annotation) {
          return std::nullopt;
        }
        return std::string_view(*(*record)->parameters.front().type_annotation);
      };
      const auto first = extended_type(chosen.front());
      if (first && std::any_of(chosen.begin() + 1, chosen.end(), [&](std::string_view c) {
            const auto other = extended_type(c);
            return other && *other != *first;
          })) {
        ++counters.ambiguous;
        continue;
      }
    }
    if (chosen.size() > max_candidates || guessed_among_types ||
        (rules.guesses_within_one_family && !by_receiver &&
         (how == CallResolution::lang_group || how == CallResolution::global_fallback) &&
         spans_unrelated_types(chosen, idx)) ||
        (how == CallResolution::lang_group && chosen.size() > kMostLanguageGuesses &&
         (few_language_guesses || (rules.few_unknown_receiver_guesses && !by_receiver)))) {
      ++counters.ambiguous;
      continue;
    }
    ++counters.resolved;
    for (const std::string_view c : chosen) emit(c, site.line, how, chosen.size());
  }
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
