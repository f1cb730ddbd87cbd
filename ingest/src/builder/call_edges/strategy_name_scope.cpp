#include "builder/call_edges/call_selection.hpp"
#include "builder/call_edges/call_site_resolver.hpp"
#include "builder/call_edges/stated_receiver.hpp"

namespace vantrel::ingest::call_edges {

// The functions of the called name that the call's scope reaches; the strategies after this one narrow them.
bool CallSiteResolver::gather_by_name() {
  const CallSite& site = *site_;
  receiver.reset();
  name = target;
  if (last_dot != std::string_view::npos) {
    receiver = target.substr(0, last_dot);
    name = last_piece;
  }
  // A call on a constant of the caller's file whose declared type names no type of the tree
  // (`GREETING.as_bytes()` on a `&str`) runs a method of a library type.
  if (receiver && receiver_type.empty() &&
      idx.library_constants.contains(std::pair<std::string_view, std::string_view>{function.file_path, *receiver})) {
    ++counters.unresolved;
    return true;
  }
  // A call through the standard library's namespace is the library's: the tree declares nothing there.
  if (receiver && site.binding == CallBinding::scope_qualified && !rules.library_namespace.empty() &&
      *receiver == rules.library_namespace) {
    ++counters.unresolved;
    return true;
  }
  top = idx.by_name.top(name);
  nested = FunctionNameIndex::in(nested_names, name);
  // A bare name that a function enclosing the caller defines is that function: it shadows the same name
  // elsewhere, nested functions of other functions included.
  if (!receiver && innermost_enclosing(nested, self, idx, in_scope)) {
    top = {};
    nested = in_scope;
  }
  Selection& list = selection.emplace(top, nested);
  // A name looked up in module scope reaches free functions only, never a method; a dotted call whose head
  // no import binds goes through a value and reaches methods only.
  if (!receiver && site.binding == CallBinding::module_scope &&
      list.narrow(list.positions(idx.by_kind, name, CallIndexes::kFreeKind),
                  [&](std::string_view c) { return !idx.methods.contains(c); }) == 0) {
    list.clear();
  }
  // A bare name of a language whose names are package-scoped is the caller's package's function: the
  // package, not a guess, decides among what is left (the declarations of the name in build variants).
  package_scoped = false;
  if (!receiver && rules.package_scope && site.binding == CallBinding::module_scope && list.size() != 0) {
    const auto in_package = [&](std::string_view c) {
      const auto o = idx.owner_of(c);
      return o.has_value() && *o == *caller_package;
    };
    if (caller_package == nullptr ||
        list.narrow(list.positions(idx.by_owner, name, *caller_package), in_package) == 0) {
      list.clear();
    } else {
      package_scoped = true;
    }
  }
  // A bare target written on a value or a type reaches methods only.
  if (on_value &&
      list.narrow(list.positions(idx.by_kind, name, CallIndexes::kMethodKind),
                  [&](std::string_view c) { return idx.methods.contains(c); }) == 0) {
    list.clear();
  }
  // A call on the caller's base (`base.Dispose()` in an override of it) reaches what a type the caller's type
  // derives from defines, never the caller's type's own method of the name; a base outside the tree (a
  // library class) defines nothing the tree holds.
  if (site.binding == CallBinding::base_member && list.size() != 0) {
    const auto* ancestors = !owner_short.has_value() ? nullptr : find_in(idx.ancestors, *owner_short);
    if (ancestors == nullptr || narrow_to_ancestors(list, name, *ancestors, idx, ancestor_union) == 0) list.clear();
  }
  // `ns::f(...)` where no type `ns` defines `f`: the namespace's free functions, or the constructors of a
  // type `f` it holds (`ns::Circle(1.0)`), never a method of another type.
  if (receiver && site.binding == CallBinding::scope_qualified && list.size() != 0) {
    // The positions under the type's simple name are the candidates split_qualifier gives that owner; a PHP
    // method named under its class has none, so a tree that holds one has every candidate tested.
    bool owned = false;
    if (idx.backslash_named_methods.empty()) {
      owned = list.any_kept(list.positions(idx.by_owner_short, name, *receiver), owned_by(*receiver));
    } else {
      list.for_each([&](std::string_view c) { owned = owned || owned_by(*receiver)(c); });
    }
    if (!owned && narrow_to_free_or_constructors(list, name) == 0) list.clear();
  }
  if (receiver && receiver_type.empty() && dotted_heads_are_values &&
      site.binding != CallBinding::scope_qualified &&
      list.narrow(list.positions(idx.by_kind, name, CallIndexes::kMethodKind),
                  [&](std::string_view c) { return idx.methods.contains(c); }) == 0) {
    list.clear();
  }
  narrow_by_language_reach();
  if (list.size() == 0) {
    ++counters.unresolved;
    return true;
  }
  how = package_scoped ? CallResolution::same_owner : CallResolution::global_fallback;
  // A receiver whose type the source states reaches that type's methods and its ancestors' only: a method of
  // a built-in, standard-library or external type is no project method of the same name.
  by_receiver = false;
  by_stated_type = !receiver_type.empty();
  // The class whose own members of the name the receiver selected, for the members its `using` brings in.
  receiver_class = {};
  return false;
}

}  // namespace vantrel::ingest::call_edges
