#include "builder/call_edges/call_selection.hpp"

#include <algorithm>

namespace vantrel::ingest::call_edges {

namespace {

// Keeps the candidates that pass `test` when at least one does; otherwise leaves the list unchanged.
template <typename Test>
void keep_if_any(std::vector<std::string_view>& candidates, Test test) {
  const auto kept = static_cast<std::size_t>(std::count_if(candidates.begin(), candidates.end(), test));
  if (kept == 0 || kept == candidates.size()) return;
  std::erase_if(candidates, [&](std::string_view c) { return !test(c); });
}

bool is_void_placeholder(const ParsedParameter& parameter) {
  return parameter.name == "_" && parameter.type_annotation == "void";
}

// Whether `scope` is `caller` or a scope that holds it: the caller's name goes on after it with a separator.
bool encloses(std::string_view scope, std::string_view caller) {
  if (!caller.starts_with(scope)) return false;
  const std::string_view rest = caller.substr(scope.size());
  return rest.empty() || rest.front() == '.' || rest.front() == '/' || rest.starts_with("::");
}

// A parameter's type as an argument's stated type is written: without `?`, type arguments and namespace, the
// library names of built-in types by their keywords.
std::string_view plain_type_name(std::string_view type) {
  while (!type.empty() && (type.back() == '?' || type.back() == ' ')) type.remove_suffix(1);
  type = type.substr(0, type.find('<'));
  if (const std::size_t dot = type.rfind('.'); dot != std::string_view::npos) type.remove_prefix(dot + 1);
  if (type == "String") return "string";
  if (type == "Int32") return "int";
  if (type == "Boolean") return "bool";
  if (type == "Double") return "double";
  if (type == "Char") return "char";
  return type;
}

// How many of the call's stated argument types the function's parameters in the same places are declared with.
std::size_t stated_type_matches(const ParsedFunction& function, std::span<const std::string> argument_types) {
  std::size_t matches = 0;
  std::size_t position = 0;
  for (const ParsedParameter& parameter : function.parameters) {
    if (parameter.kind == ParameterKind::receiver) continue;
    if (parameter.kind != ParameterKind::positional || position >= argument_types.size()) break;
    const std::string& stated = argument_types[position++];
    if (!stated.empty() && parameter.type_annotation && plain_type_name(*parameter.type_annotation) == stated) {
      ++matches;
    }
  }
  return matches;
}

}  // namespace

bool innermost_enclosing(std::span<const std::string_view> nested, std::string_view caller, const CallIndexes& indexes,
                         std::vector<std::string_view>& out) {
  out.clear();
  std::size_t deepest = 0;
  for (const std::string_view c : nested) {
    const auto* owner = find_in(indexes.owner_of, c);
    // Only a function's scope encloses: a class body does not hold the names its methods call bare.
    if (owner == nullptr || !indexes.record_of.contains(*owner) || !encloses(*owner, caller) ||
        owner->size() < deepest) {
      continue;
    }
    if (owner->size() > deepest) out.clear();
    deepest = owner->size();
    out.push_back(c);
  }
  return !out.empty();
}

bool takes_arguments(const ParsedFunction& function, std::uint32_t count) {
  std::uint32_t required = 0;
  std::uint32_t most = 0;
  bool variadic = false;
  const auto& parameters = function.parameters;
  const bool no_parameters = parameters.size() == 1 && is_void_placeholder(parameters.front());
  for (const ParsedParameter& parameter : parameters) {
    if (no_parameters || parameter.kind == ParameterKind::receiver) continue;
    if (parameter.kind != ParameterKind::positional) {
      variadic = true;
      continue;
    }
    ++most;
    if (!parameter.default_value) ++required;
  }
  return count >= required && (variadic || count <= most);
}

void select_by_call(std::vector<std::string_view>& candidates, const CallSite& site, const CallIndexes& indexes) {
  if (candidates.size() < 2) return;
  const auto record = [&indexes](std::string_view c) {
    const auto* found = find_in(indexes.record_of, c);
    return found == nullptr ? nullptr : *found;
  };
  keep_if_any(candidates, [&](std::string_view c) {
    const ParsedFunction* f = record(c);
    return f == nullptr || !f->is_declaration;
  });
  if (!site.argument_count) return;
  keep_if_any(candidates, [&](std::string_view c) {
    const ParsedFunction* f = record(c);
    return f == nullptr || takes_arguments(*f, *site.argument_count);
  });
  if (site.argument_types.empty() || candidates.size() < 2) return;
  // Among overloads that take as many arguments, the ones declared with the most of the types the arguments
  // state: `new Reader(stream, CultureInfo.InvariantCulture)` is the (Stream, CultureInfo) constructor.
  std::size_t most = 0;
  for (const std::string_view c : candidates) {
    if (const ParsedFunction* f = record(c)) most = std::max(most, stated_type_matches(*f, site.argument_types));
  }
  if (most == 0) return;
  keep_if_any(candidates, [&](std::string_view c) {
    const ParsedFunction* f = record(c);
    return f != nullptr && stated_type_matches(*f, site.argument_types) == most;
  });
}

}  // namespace vantrel::ingest::call_edges
