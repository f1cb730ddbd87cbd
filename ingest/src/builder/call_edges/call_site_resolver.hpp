#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builder/call_edges/argument_labels.hpp"
#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/call_resolution.hpp"
#include "builder/call_edges/call_selection.hpp"
#include "builder/call_edges/candidate_selection.hpp"
#include "builder/call_edges/dart_call_scope.hpp"
#include "builder/call_edges/receiver_reading.hpp"
#include "builder/call_edges/stated_receiver.hpp"
#include "parsers/records/extra_properties.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::call_edges {

// The resolution of one caller's call sites. What the caller, its file and its language state is read once;
// each site is then read (its receiver, whether an import binds it) and handed to the ranked strategies of
// kCallStrategies in turn. A strategy either decides the site (an edge to each callee it keeps, or the site
// counted unresolved, ambiguous or builtin) or declines and leaves it to the next; the strategies after the
// name lookup narrow the candidates it gathered. Each strategy lives in its own file.
class CallSiteResolver {
 public:
  CallSiteResolver(const ParsedFunction& function, const CallIndexes& idx, const NameSet& builtins,
                   std::size_t max_candidates, StarReaches* star_reaches, FunctionCalls& out);
  CallSiteResolver(const CallSiteResolver&) = delete;
  CallSiteResolver& operator=(const CallSiteResolver&) = delete;

  std::size_t site_count() const { return site_count_; }
  // Resolves the `n`th site in resolution order.
  void resolve_site(std::size_t n);

  // The strategies, highest rank first. Each returns true once it decided the site.
  bool leaves_to_library();          // a builtin, a name the caller binds, a method every value has
  bool by_import();                  // what an import binding of the call's head names
  bool by_exact_name();              // functions whose qualified name the call writes
  bool gather_by_name();             // functions of the called name within the call's scope
  bool by_construction();            // the type a construction states it makes
  bool by_receiver_type();           // the type the receiver states
  bool by_unique_name();             // the one function of the name that takes the call
  bool by_owner();                   // the caller's own type, its ancestors, its owner and package
  bool by_guesses();                 // the caller's file, imports and language
  bool by_call_selection();          // the call's arguments, constness and reach among what is left

 private:
  // The calls on a receiver of a union type, or on a PHP class whose ancestors give it several methods of the
  // name, each edge recorded as found `found` (see by_receiver_type).
  bool by_union_receiver(CallResolution found);
  // Reads the site's receiver and what binds its head; true where that already decided the site.
  bool read_site(std::size_t at);
  // The reach of a name within the units of code the caller's language has: crates, package targets,
  // libraries (see language_reach.cpp).
  void narrow_by_language_reach();
  void narrow_to_caller_package_first();

  // Whether a candidate lies in the caller's Dart library, or in the library the site's prefix stands for.
  struct InCallerLibrary {
    const DartCallScope* dart;
    bool operator()(std::string_view c) const { return dart->in_caller_library(c); }
  };
  struct InPrefixedLibrary {
    const DartCallScope* dart;
    bool operator()(std::string_view c) const { return dart->in_prefixed_library(c); }
  };
  bool private_to_caller(std::string_view called) const { return dart.private_name(called); }
  // A candidate the call cannot reach by what it states: a top-level function or constructor outside a bare
  // Dart call's scope, a method the tree adds to another module's function (see reaches_added_method), one
  // whose argument labels the call's do not fit, a static method where the call is written on a value of no
  // stated type (`d.file(x).create()`: a static method is called through its type's name only), a deleted
  // function, a C# method private to another type, or a C++ definition another source file keeps to itself.
  auto unreachable_for(const CallSite& site) {
    return [this, &site, dart_bare = dart.is_bare_call(site)](std::string_view c) {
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
  }
  // A call of the caller itself is an edge (recursion) when the call names it: by its qualified name, by a
  // name no other function bears, through its own type, or by a bare name looked up in module scope that the
  // caller's own module or file defines once (the module's name is found before another module's). Among several
  // candidates, or when only a guess (the caller's owner, file or language) narrowed the call to it, it is the
  // other candidates the call may reach.
  void emit(std::string_view callee, std::uint32_t line, CallResolution how, std::uint64_t count) {
    const bool names_itself =
        count == 1 && (how == CallResolution::exact_qualified || how == CallResolution::receiver ||
                       how == CallResolution::unique_name ||
                       (in_module_scope && (how == CallResolution::same_owner || how == CallResolution::same_file)));
    if (callee != self || names_itself) out.matches.push_back(CallMatch{self, callee, line, how, count});
  }
  // Keeps the candidates of `name` that lie in one of `files` and pass `test`; how many were kept (0: unchanged).
  template <typename Test>
  std::size_t narrow_to_files(Selection& list, std::string_view name, std::span<const std::string_view> files,
                              Test test) {
    library_union.clear();
    if (const NamePositions::NameSlice by_file = list.slice(idx.by_file, name); !by_file.keys.empty()) {
      for (const std::string_view file : files) {
        const auto positions = NamePositions::find(by_file, file);
        library_union.insert(library_union.end(), positions.begin(), positions.end());
      }
    }
    return list.narrow(union_of(library_union), test);
  }
  auto owned_by(std::string_view wanted) const {
    return [&idx = idx, wanted](std::string_view c) {
      const auto* short_owner = find_in(idx.owner_short_of, c);
      return short_owner != nullptr && *short_owner == wanted;
    };
  }
  // Keeps the candidates of `name` that are free functions or constructors of a class `name`; how many were
  // kept (0: unchanged).
  std::size_t narrow_to_free_or_constructors(Selection& list, std::string_view name);
  // The type a C# construction of the simple name `type` makes: the first of the caller's enclosing types and
  // namespaces, innermost first, that declares a type of that name (`new TestClass()` in a test class that
  // nests its own `TestClass` is that one, not another test class's), into constructed_type; empty where none
  // does.
  bool enclosing_type_named(std::string_view type);
  // Narrows the site's candidates and records `as` as the resolution where at least one is kept.
  template <typename Test>
  bool narrow_as(CallResolution as, std::span<const std::uint32_t> positions, Test test) {
    if (selection->narrow(positions, test) == 0) return false;
    how = as;
    return true;
  }
  // A C++ or C# function of the caller's own scope or file that cannot take the call's arguments is another
  // overload, not the callee (`open_buffered_file()` in a file whose own `open_buffered_file(int&)` takes one;
  // `classMap.Map(type, member, true)` in a `Map(expression)` of a generic class map is the base's).
  bool takes_site_arguments(std::string_view c) const {
    if (!(is_cpp_file || is_csharp_file) || !site_->argument_count) return true;
    const auto* record = find_in(idx.record_of, c);
    return record == nullptr || takes_arguments(**record, *site_->argument_count);
  }

  // What the caller states, read once.
  const ParsedFunction& function;
  const CallIndexes& idx;
  const NameSet& builtins;
  const std::size_t max_candidates;
  StarReaches* const star_reaches;
  FunctionCalls& out;
  CallStats& counters;
  const std::string_view self;
  const std::string_view* const owner;
  const std::string_view* const owner_short;
  std::uint8_t group;
  const NameLists* const nested_names;
  const NameLists* const nested_qualified;
  const std::vector<std::string>* const* const imports;
  // Unions of index lists; a selection may view them until the end of its site, so each step has its own.
  std::vector<std::uint32_t> ancestor_union;
  std::vector<std::uint32_t> import_union;
  std::vector<std::uint32_t> crate_union;
  std::vector<std::uint32_t> scope_union;
  std::vector<std::uint32_t> dart_scope_union;
  std::vector<std::uint32_t> library_union;
  std::vector<std::uint32_t> extension_union;
  std::vector<std::uint32_t> r_package_union;
  DartCallScope dart;
  const std::string_view* const dart_library;
  const InCallerLibrary in_caller_library{&dart};
  const InPrefixedLibrary in_prefixed_library{&dart};
  const std::optional<std::string_view> caller_cpp_file;
  const std::string_view* const caller_swift_target;
  const std::string_view* const caller_package;
  const rust_workspace::RustCrate* const caller_crate;
  std::string bound_name;
  bool in_module_scope = false;  // the current site is looked up in module scope
  // The candidates a site decides among, once the call itself has selected among them.
  std::vector<std::string_view> chosen;
  std::vector<std::string_view> in_scope;
  std::vector<std::string_view> union_scope;  // what a union receiver's site gathered by name
  const CallRules& rules;
  // A dotted call whose head no import binds goes through a value where the parser binds every module name or
  // the language writes every dotted call on a value.
  const bool dotted_heads_are_values;
  const bool few_language_guesses;
  const bool is_cpp_file;
  const bool is_csharp_file;
  const bool is_php_file;
  const bool is_dart_file;
  // An R name's dots are part of the name (`read.fwf`, `.Rd_get_text`); R writes no call on a value with a dot.
  const bool is_r_file;
  const bool is_julia_file;
  CallSite julia_site;
  std::string constructed_type;
  std::string value_type;  // the class a site's receiver value has, once read from the tree's functions
  // A C# call on the value another call returns comes before that call in the list (the outer call first): the
  // calls are resolved last to first, so that the inner call's callees are known when the outer call's receiver
  // is read. `first_match[i]` is where the matches of call i begin.
  const std::size_t site_count_;
  std::vector<std::size_t> first_match;
  const std::function<void(std::size_t, std::string&)> returned_by_call;

  // What one site states, read by read_site and by the strategies before the one that decides it.
  const CallSite* site_ = nullptr;
  std::size_t last_dot = 0;
  std::string_view target;
  std::string_view last_piece;
  std::string_view receiver_type;
  bool constant_receiver = false;
  bool on_value = false;
  // A call on a value other than the caller's own: its type, not the caller's, decides among the candidates.
  bool on_other_value = false;
  // A name the caller binds itself (a value, a class) is not a call of a same-named function elsewhere.
  bool bound_by_caller = false;
  std::optional<std::span<const std::string_view>> imported;
  std::optional<std::string_view> receiver;
  std::string_view name;
  std::span<const std::string_view> top;
  std::span<const std::string_view> nested;
  std::optional<Selection> selection;
  bool package_scoped = false;
  CallResolution how = CallResolution::global_fallback;
  bool by_receiver = false;
  bool by_stated_type = false;
  // The class whose own members of the name the receiver selected, for the members its `using` brings in.
  std::string_view receiver_class;
  // A C# construction states the type it makes, by the name it calls with the arity it writes.
  bool constructs = false;
};

// The ranked strategies, highest first; the first to decide a site ends its resolution.
using CallStrategy = bool (CallSiteResolver::*)();
inline constexpr std::array<CallStrategy, 10> kCallStrategies = {
    &CallSiteResolver::leaves_to_library, &CallSiteResolver::by_import,        &CallSiteResolver::by_exact_name,
    &CallSiteResolver::gather_by_name,    &CallSiteResolver::by_construction,  &CallSiteResolver::by_receiver_type,
    &CallSiteResolver::by_unique_name,    &CallSiteResolver::by_owner,         &CallSiteResolver::by_guesses,
    &CallSiteResolver::by_call_selection,
};

}  // namespace vantrel::ingest::call_edges
