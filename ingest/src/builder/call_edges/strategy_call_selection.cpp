#include <algorithm>
#include <functional>

#include "builder/call_edges/call_selection.hpp"
#include "builder/call_edges/call_site_resolver.hpp"
#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/returned_class.hpp"

namespace vantrel::ingest::call_edges {

// The candidates left, selected by the call's own arguments, constness and reach; the last strategy, which
// decides every site it is given.
bool CallSiteResolver::by_call_selection() {
  const CallSite& site = *site_;
  Selection& list = *selection;
  chosen.clear();
  list.for_each([&](std::string_view c) { chosen.push_back(c); });
  // Argument labels choose among one type's overloads; where only the language narrowed the candidates, the
  // types they belong to are still a guess, refused when there are several.
  bool guessed_among_types = false;
  if (how == CallResolution::lang_group && few_language_guesses && site.argument_labels && chosen.size() > 1) {
    const auto first_owner = idx.owner_of(chosen.front());
    guessed_among_types = std::any_of(chosen.begin() + 1, chosen.end(), [&](std::string_view c) {
      const auto o = idx.owner_of(c);
      return !o.has_value() || !first_owner.has_value() || *o != *first_owner;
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
    return true;
  }
  // `ns::f(...)` looks `f` up in `ns`: a free function of another namespace (`detail::print` beside `print`
  // for `fmt::print`) is out of its reach, however well its parameters fit the arguments. A namespace that a
  // macro opens is not read, so a function outside any namespace may be one of `ns`'s.
  if (is_cpp_file && receiver && site.binding == CallBinding::scope_qualified && chosen.size() > 1) {
    const auto in_named_namespace = [&, qualifier = *receiver](std::string_view c) {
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
    return true;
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
    const auto extended_type = [&](std::string_view c) -> std::optional<std::string_view> {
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
      return true;
    }
  }
  if (chosen.size() > max_candidates || guessed_among_types ||
      (rules.guesses_within_one_family && !by_receiver &&
       (how == CallResolution::lang_group || how == CallResolution::global_fallback) &&
       spans_unrelated_types(chosen, idx)) ||
      (how == CallResolution::lang_group && chosen.size() > kMostLanguageGuesses &&
       (few_language_guesses || (rules.few_unknown_receiver_guesses && !by_receiver)))) {
    ++counters.ambiguous;
    return true;
  }
  ++counters.resolved;
  for (const std::string_view c : chosen) emit(c, site.line, how, chosen.size());
  return true;
}

}  // namespace vantrel::ingest::call_edges
