#include "builder/call_edges/call_selection.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/csharp_library_types.hpp"
#include "builder/call_edges/julia_dispatch.hpp"
#include "builder/call_edges/returned_class.hpp"
#include "parsers/cpp/cpp_type_family.hpp"
#include "parsers/registry/language_table.hpp"
#include "parsers/shared/naming.hpp"

namespace vantrel::ingest::call_edges {

namespace {

// A call's candidates with the record of each beside its name (null for a name without one), in the same
// order: every selection step reads records, and each is looked up once instead of once a step.
class RecordedCandidates {
 public:
  RecordedCandidates(std::vector<std::string_view>& names, const CallIndexes& indexes) : names_(names) {
    entries_.reserve(names.size());
    for (const std::string_view c : names) {
      const auto* found = find_in(indexes.record_of, c);
      entries_.push_back(Entry{found == nullptr ? nullptr : *found, true});
    }
  }
  RecordedCandidates(const RecordedCandidates&) = delete;
  RecordedCandidates& operator=(const RecordedCandidates&) = delete;

  std::size_t size() const { return entries_.size(); }
  const ParsedFunction* record(std::size_t at) const { return entries_[at].record; }
  // The names, for a step that selects by name; the records no longer follow them after it.
  std::vector<std::string_view>& names() { return names_; }
  void clear() {
    names_.clear();
    entries_.clear();
  }
  // Keeps the candidates for which `test(record, position)` holds when at least one does; otherwise leaves
  // them unchanged. A position is the candidate's place before this step.
  template <typename Test>
  void keep_if_any(Test test) {
    std::size_t kept = 0;
    for (std::size_t at = 0; at < entries_.size(); ++at) {
      entries_[at].keep = test(entries_[at].record, at);
      kept += entries_[at].keep ? 1 : 0;
    }
    if (kept != 0 && kept != entries_.size()) keep_marked();
  }
  // Removes the candidates for which `test(record)` holds.
  template <typename Test>
  void erase_if(Test test) {
    bool any = false;
    for (Entry& entry : entries_) {
      entry.keep = !test(entry.record);
      any = any || !entry.keep;
    }
    if (any) keep_marked();
  }

 private:
  struct Entry {
    const ParsedFunction* record;
    bool keep;
  };
  // Compacts names and records alike to the marked candidates, in order.
  void keep_marked() {
    std::size_t out = 0;
    for (std::size_t at = 0; at < entries_.size(); ++at) {
      if (!entries_[at].keep) continue;
      names_[out] = names_[at];
      entries_[out] = entries_[at];
      ++out;
    }
    names_.resize(out);
    entries_.resize(out);
  }

  std::vector<std::string_view>& names_;
  std::vector<Entry> entries_;  // entries_[i] is the record of names_[i]
};

bool is_void_placeholder(const ParsedParameter& parameter) {
  return parameter.name == "_" && parameter.type_annotation == "void";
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

// Whether a C++ parameter of the family `declared` takes an argument of the family `stated`. A parameter's
// recorded type leaves out the pointer its declarator writes (`Square* shape` is recorded as `Square`), so a
// pointer argument (`new Square()`) is compared with the type it points at.
bool same_family(std::string_view declared, std::string_view stated) {
  if (declared.empty()) return false;
  if (declared == stated) return true;
  while (stated.ends_with('*')) stated.remove_suffix(1);
  return declared == stated;
}

// Whether a C++ family is one of the built-in kinds a literal states (text of some width, a number, a truth
// value, a character).
bool is_literal_family(std::string_view family) {
  constexpr std::array<std::string_view, 13> kLiteralFamilies = {
      "string", "wstring", "u16string", "u32string", "u8string", "int",    "double",
      "bool",   "char",    "wchar_t",   "char16_t",  "char32_t",  "char8_t"};
  return std::find(kLiteralFamilies.begin(), kLiteralFamilies.end(), family) != kLiteralFamilies.end();
}

// Whether a C++ parameter of the family `declared` cannot be what an argument of the built-in kind `stated`
// selects: another built-in kind (a wide format string for a narrow literal, `double` for an integer literal),
// or a class named in lower case as the standard library names its own (`locale_ref` for a text literal) that is
// no template parameter of the function. A class named otherwise, or a template parameter, may take it.
bool conflicts(const ParsedFunction& function, std::string_view declared, std::string_view stated) {
  if (declared.empty() || !is_literal_family(stated) || same_family(declared, stated)) return false;
  if (is_literal_family(declared)) return true;
  const char first = declared.front();
  return first >= 'a' && first <= 'z' && !names_template_parameter(function, declared);
}

// Whether a C++ parameter's type is a class template written with one of the function's own template
// parameters among its arguments (`const named_arg<T, char>&`): deduction takes only a value of that class
// template there, no conversion of another. (Through an alias template, `const StringLike<T>&`, the
// parameter is no deduced context; the caller asks only of a class the tree declares.)
bool deduced_from_arguments(const ParsedFunction& function, std::string_view type) {
  const std::size_t open = type.find('<');
  if (open == std::string_view::npos) return false;
  const std::string_view arguments = type.substr(open + 1);
  for (std::size_t at = 0; at < arguments.size();) {
    if (!(std::isalnum(static_cast<unsigned char>(arguments[at])) || arguments[at] == '_')) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < arguments.size() && (std::isalnum(static_cast<unsigned char>(arguments[end])) || arguments[end] == '_')) {
      ++end;
    }
    if (names_template_parameter(function, arguments.substr(at, end - at))) return true;
    at = end;
  }
  return false;
}

// Whether a C++ parameter's type `type` (of the family `declared`) names a class template rather than an
// alias template, through which no argument is deduced: a class the tree declares, or one of the library's
// written in its namespace other than its `_t` aliases (`std::reference_wrapper<T>`, not
// `std::type_identity_t<T>`).
bool names_class_template(std::string_view declared, std::string_view type, const CallIndexes& indexes) {
  if (indexes.class_names.contains(declared)) return true;
  while (type.starts_with("const ") || type.starts_with(' ')) type.remove_prefix(type.front() == ' ' ? 1 : 6);
  if (type.starts_with("::")) type.remove_prefix(2);
  const std::string_view name = type.substr(0, type.find('<'));
  return name.starts_with(cpp::kLibraryScope) && name.find("::", cpp::kLibraryScope.size()) == std::string_view::npos &&
         !name.ends_with("_t");
}

// Whether an argument's stated family is a class the text knows (of the tree or the library); a built-in
// kind, a call's value of unknown class, a pointer or nothing is none. (A literal may still be what a
// parameter written through an alias template takes, `const StringLike<T>&` standing for `std::string`.)
bool states_class(std::string_view stated, const CallIndexes& indexes) {
  return !is_literal_family(stated) &&
         (indexes.tree_type_names.contains(stated) || stated.starts_with(cpp::kLibraryScope));
}

// What a C++ template's head requires of the type its parameter `parameter` is deduced as, against the family
// an argument states: the head's tests of that parameter by the standard traits of numbers
// (`FMT_ENABLE_IF(std::is_integral<T>::value)`, `enable_if_t<!is_floating_point<T>::value>`), joined by `&&`.
enum class Requirement : std::uint8_t { none, met, failed };

// Whether the stated family is an integer (true), a floating number (false for integers, true for floating),
// or of neither kind the text can tell (nothing): a value of a class the tree declares, a text or a pointer
// is neither number; a class the tree does not declare may be an alias of one.
std::optional<bool> is_integer_family(std::string_view stated, const CallIndexes& indexes) {
  constexpr std::array<std::string_view, 7> kIntegers = {"int",      "bool",     "char",   "wchar_t",
                                                         "char16_t", "char32_t", "char8_t"};
  if (std::find(kIntegers.begin(), kIntegers.end(), stated) != kIntegers.end()) return true;
  if (stated == "double" || stated.ends_with('*') || (is_literal_family(stated) && stated.ends_with("string"))) {
    return false;
  }
  if (indexes.class_names.contains(stated)) return false;
  return std::nullopt;
}

Requirement template_requirement(const ParsedFunction& function, std::string_view parameter, std::string_view stated,
                                 const CallIndexes& indexes) {
  if (!function.type_parameters || parameter.empty() || stated == cpp::kCallValueFamily ||
      !names_template_parameter(function, parameter)) {
    return Requirement::none;
  }
  const std::string_view head = *function.type_parameters;
  // A disjunction holds when either side does, and a test negated as a whole says the opposite of its parts:
  // what one trait says decides nothing in them.
  for (const std::string_view joined : {"||", "!(", "! (", "negation<", "disjunction<"}) {
    if (head.find(joined) != std::string_view::npos) return Requirement::none;
  }
  const auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'; };
  const std::optional<bool> integer = is_integer_family(stated, indexes);
  bool met = false;
  bool unknown = false;
  for (std::size_t at = head.find('<'); at != std::string_view::npos; at = head.find('<', at + 1)) {
    std::size_t inner = at + 1;
    while (inner < head.size() && head[inner] == ' ') ++inner;
    if (head.compare(inner, parameter.size(), parameter) != 0) continue;
    std::size_t after = inner + parameter.size();
    while (after < head.size() && head[after] == ' ') ++after;
    if (after >= head.size() || head[after] != '>') continue;
    std::size_t start = at;
    while (start > 0 && is_word(head[start - 1])) --start;
    std::string_view trait = head.substr(start, at - start);
    if (const std::size_t scope = trait.rfind("::"); scope != std::string_view::npos) trait.remove_prefix(scope + 2);
    std::size_t before = start;
    while (before > 0 && head[before - 1] == ' ') --before;
    const bool negated = before > 0 && head[before - 1] == '!';
    std::optional<bool> holds;
    if (integer && (trait == "is_integral" || trait == "is_integral_v" || trait == "integral")) holds = *integer;
    if (integer && (trait == "is_floating_point" || trait == "is_floating_point_v" || trait == "floating_point")) {
      holds = !*integer && stated == "double";
    }
    if (!holds) {
      unknown = true;
      continue;
    }
    if (*holds == negated) return Requirement::failed;
    met = true;
  }
  return met && !unknown ? Requirement::met : Requirement::none;
}

// Visits each positional parameter's declared type with the type stated for the argument in its place, where
// the call states one and the parameter is declared with a type; `visit` also takes the parameter's position.
template <typename Visit>
void for_each_stated_parameter(const ParsedFunction& function, std::span<const std::string> argument_types,
                               Visit visit) {
  std::size_t position = 0;
  for (const ParsedParameter& parameter : function.parameters) {
    if (parameter.kind == ParameterKind::receiver) continue;
    if (parameter.kind != ParameterKind::positional || position >= argument_types.size()) break;
    const std::string& stated = argument_types[position++];
    if (!stated.empty() && parameter.type_annotation) {
      if constexpr (std::is_invocable_v<Visit, const std::string&, const std::string&, std::size_t>) {
        visit(*parameter.type_annotation, stated, position - 1);
      } else {
        visit(*parameter.type_annotation, stated);
      }
    }
  }
}

// Whether an argument of the stated family is no array an array reference can bind: a call's value, a number, a
// truth value, a character or a pointer. A string literal is an array of characters and binds.
bool never_an_array(std::string_view stated) {
  return stated == cpp::kCallValueFamily || stated == "int" || stated == "double" || stated == "bool" ||
         stated == "char" || stated == "wchar_t" || stated.ends_with('*');
}

// How well a C# parameter declared as `type` takes an argument of the `stated` type (its name, with the
// arity of a generic type: ``List`1``): 3 for the type itself, 2 for one it derives from or implements, which
// overload resolution takes where no overload takes the type itself (`new Parser(reader, config)` with a
// `CsvConfiguration` is the overload taking its interface); for a library collection the tree does not
// define, 2 for a generic interface it
// implements and 1 for a non-generic one, the less specific conversion; 0 otherwise. A generic type and a
// non-generic one of the same name are different types.
std::ptrdiff_t csharp_type_fit(std::string_view type, std::string_view stated, const CallIndexes& indexes) {
  const std::string_view declared = plain_type_name(type);
  const std::string_view stated_name = stated.substr(0, stated.find('`'));
  const bool generic_parameter = type.find('<') != std::string_view::npos;
  // The type itself is a better conversion than a type it derives from or implements.
  if (declared == stated_name) return generic_parameter == (stated_name.size() != stated.size()) ? 3 : 0;
  const auto* ancestors = find_in(indexes.ancestors, stated);
  if (ancestors == nullptr && stated_name.size() != stated.size()) ancestors = find_in(indexes.ancestors, stated_name);
  if (ancestors != nullptr) {
    // `IPolicy<T>` (``IPolicy`1``) is another type than the `IPolicy` a value's type implements.
    return std::any_of(ancestors->begin(), ancestors->end(),
                       [&](std::string_view a) {
                         const std::size_t arity = a.find('`');
                         return a.substr(0, arity) == declared &&
                                (arity != std::string_view::npos) == generic_parameter;
                       })
               ? 2
               : 0;
  }
  if (indexes.tree_type_names.contains(stated_name)) return 0;
  switch (csharp_library_conversion(stated_name, declared, generic_parameter)) {
    case LibraryConversion::generic: return 2;
    case LibraryConversion::non_generic: return 1;
    case LibraryConversion::none: return 0;
  }
  return 0;
}

// Whether a C# parameter's type is a delegate the library declares (`Func<T, bool>`, `Action<Context>`, an
// `Expression<Func<..>>`), which a lambda or a method group converts to and a plain value does not.
bool is_library_delegate(std::string_view type) {
  const std::string_view declared = plain_type_name(type);
  return declared == "Func" || declared == "Action" || declared == "Predicate" || declared == "Comparison" ||
         declared == "Converter" || (declared == "Expression" && type.find("Func<") != std::string_view::npos);
}

// Whether a C# parameter type is one of the function's own type parameters or one of its generic class's
// (`Outcome(TResult result)` in `Outcome<TResult>`), which take any value.
bool declared_with_type_parameter(const ParsedFunction& function, std::string_view declared,
                                  const CallIndexes& indexes) {
  if (names_template_parameter(function, declared)) return true;
  const auto owner = indexes.owner_of(function.qualified_name);
  const auto* class_parameters = !owner.has_value() ? nullptr : find_in(indexes.class_type_parameters, *owner);
  return class_parameters != nullptr && contains_word(*class_parameters, declared);
}

// The number of parameters a library delegate type takes (`Func<A, B, R>` two, `Action<A>` one, `Action` none,
// `Expression<Func<A, R>>` one); absent for any other type.
std::optional<std::size_t> delegate_parameter_count(std::string_view type) {
  const std::string_view declared = plain_type_name(type);
  const std::size_t open = type.find('<');
  if (declared == "Action" && open == std::string_view::npos) return 0;
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = type.rfind('>');
  if (close == std::string_view::npos || close <= open) return std::nullopt;
  const std::string_view arguments = type.substr(open + 1, close - open - 1);
  if (declared == "Expression") return delegate_parameter_count(arguments);
  std::size_t count = 1;
  int depth = 0;
  for (const char c : arguments) {
    depth += (c == '<' || c == '(') ? 1 : (c == '>' || c == ')') ? -1 : 0;
    count += c == ',' && depth == 0 ? 1 : 0;
  }
  if (declared == "Func") return count - 1;
  if (declared == "Action") return count;
  if (declared == "Predicate" || declared == "Converter") return 1;
  if (declared == "Comparison") return 2;
  return std::nullopt;
}

// How well a C# parameter of the function declared as `type` takes an argument of the `stated` type: a lambda
// or a method group (a member of a value the tree defines a function of that name for) fits a delegate only, a
// lambda one that takes as many parameters as it writes; a collection expression fits no delegate, no
// dictionary interface and no scalar; a value of a type parameter fits a parameter declared with a type
// parameter or `object`; a value of a stated type fits as csharp_type_fit says, else, less well, a parameter
// declared with one of the function's or its class's type parameters (`HandleResult<T>(T result)`), which
// takes any value.
std::ptrdiff_t csharp_argument_fit(const ParsedFunction& function, std::string_view type, std::string_view stated,
                                   const CallIndexes& indexes) {
  const std::string_view declared = plain_type_name(type);
  if (stated == kTypeParameterValue) {
    return declared == "object" || declared_with_type_parameter(function, declared, indexes) ? 1 : 0;
  }
  const bool delegate = is_library_delegate(type);
  if (stated == kCollectionExpression) {
    const bool refused = delegate || declared == "IDictionary" || declared == "IReadOnlyDictionary" ||
                         declared == "object" || declared == "string" || declared == "int" || declared == "bool" ||
                         declared == "double" || declared == "long";
    return refused ? 0 : 1;
  }
  if (stated.starts_with(kMethodGroupMark)) {
    if (indexes.by_name.top(stated.substr(kMethodGroupMark.size())).empty()) return 0;
    return delegate ? 2 : 0;
  }
  if (stated.starts_with(kImplicitLambdaArgument)) {
    if (!delegate) return 0;
    const std::string_view written = stated.substr(kImplicitLambdaArgument.size());
    const auto takes = delegate_parameter_count(type);
    if (!written.empty() && takes && std::to_string(*takes) != written) return 0;
    return 2;
  }
  if (const std::ptrdiff_t fit = csharp_type_fit(type, stated, indexes); fit != 0 || delegate) return fit;
  return declared_with_type_parameter(function, declared, indexes) ? 1 : 0;
}

// How well a C# function's `params T[]` parameter takes the arguments the call passes in its place, each as
// an element (see csharp_argument_fit), unless the one argument there is stated to be an array, which is passed whole.
std::ptrdiff_t csharp_params_fit(const ParsedFunction& function, std::span<const std::string> argument_types,
                                 const CallIndexes& indexes) {
  std::size_t position = 0;
  for (const ParsedParameter& parameter : function.parameters) {
    if (parameter.kind == ParameterKind::receiver) continue;
    if (parameter.kind == ParameterKind::positional) {
      ++position;
      continue;
    }
    if (parameter.kind != ParameterKind::variadic || !parameter.type_annotation ||
        !parameter.type_annotation->ends_with("[]")) {
      return 0;
    }
    std::string_view element = *parameter.type_annotation;
    element.remove_suffix(2);
    // One array in its place is passed as the array itself.
    if (argument_types.size() == position + 1 && argument_types[position].ends_with("[]")) {
      const std::string_view array = argument_types[position];
      return csharp_argument_fit(function, element, array.substr(0, array.size() - 2), indexes);
    }
    std::ptrdiff_t fit = 0;
    for (std::size_t at = position; at < argument_types.size(); ++at) {
      if (!argument_types[at].empty()) fit += csharp_argument_fit(function, element, argument_types[at], indexes);
    }
    return fit;
  }
  return 0;
}

// How well the function's parameters fit the call's stated argument types, in the same places: the number
// declared with them, less, for C++, the number that cannot take them (see conflicts). A C++ parameter's type is
// compared by its family (see cpp_type_family), which is what a C++ call states.
std::ptrdiff_t stated_type_fit(const ParsedFunction& function, std::span<const std::string> argument_types,
                               bool by_family, const CallIndexes& indexes) {
  const bool csharp = !by_family && indexes.csharp_files.contains(function.file_path);
  std::ptrdiff_t fit = csharp ? csharp_params_fit(function, argument_types, indexes) : 0;
  CppParameterFamilies read;
  const CppParameterFamilies* families = by_family ? &cpp_parameters_of(function, indexes, read) : nullptr;
  for_each_stated_parameter(function, argument_types, [&](const std::string& type, const std::string& stated,
                                                          std::size_t position) {
    if (!by_family) {
      const std::string_view declared = plain_type_name(type);
      if (csharp) {
        fit += csharp_argument_fit(function, type, stated, indexes);
        return;
      }
      // Elsewhere a parameter fits an argument stated with its type's own name, both read alike.
      fit += declared == plain_type_name(stated) ? 1 : 0;
      return;
    }
    if (position < 64 && ((families->array_references >> position) & 1) != 0 && never_an_array(stated)) {
      --fit;
      return;
    }
    const std::string& declared = families->by_position[position];
    // A class's value binds to a parameter of a class it derives from or an alias names
    // (`to_string(const basic_memory_buffer<Char, N>&)` takes a `memory_buffer`).
    const auto* ancestors = find_in(indexes.ancestors, stated);
    if (same_family(declared, stated) || (ancestors != nullptr && !declared.empty() && ancestors->contains(declared))) {
      ++fit;
    } else if (const Requirement required = template_requirement(function, declared, stated, indexes);
               required != Requirement::none) {
      // A template whose head admits the argument's kind fits it as well as a parameter of that type, one whose
      // head refuses it not at all: `to_string(42)` is the overload for integers, `to_string(1.5)` another.
      fit += required == Requirement::met ? 1 : -1;
    } else if (conflicts(function, declared, stated) ||
               (states_class(stated, indexes) && names_class_template(declared, type, indexes) &&
                deduced_from_arguments(function, type))) {
      --fit;
    }
  });
  return fit;
}

// The number of places where the call states an argument's type and the C++ function's parameter there is one
// of its own template parameters (`const T& value`), which takes that argument as it is.
// Whether the function's parameter list writes `name` followed by `*` (`T* const& pointer`): a parameter's
// recorded type leaves out the pointer its declarator writes.
bool writes_pointer_to(const ParsedFunction& function, std::string_view name) {
  const std::string_view signature = function.signature;
  const std::size_t open = signature.find('(');
  if (open == std::string_view::npos) return false;
  const auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = signature.find(name, open); at != std::string_view::npos; at = signature.find(name, at + 1)) {
    std::size_t end = at + name.size();
    if (!is_word(signature[at - 1]) && end < signature.size() && !is_word(signature[end])) {
      while (end < signature.size() && signature[end] == ' ') ++end;
      if (end < signature.size() && signature[end] == '*') return true;
    }
  }
  return false;
}

// A parameter that takes only pointers (`T* const& pointer`) counts half against one that takes any value
// (`const T& value`), unless the argument is stated to be a pointer (`new T`, a `T*` variable): a literal or a
// class value is no pointer.
std::size_t deduced_parameters(const ParsedFunction& function, std::span<const std::string> argument_types) {
  std::size_t deduced = 0;
  for_each_stated_parameter(function, argument_types, [&](const std::string& type, const std::string& stated) {
    if (stated == cpp::kCallValueFamily) return;  // a call's value states no pointer or value kind
    std::string declared = cpp::cpp_type_family(type);
    while (declared.ends_with('*')) declared.pop_back();
    if (declared.empty() || !names_template_parameter(function, declared)) return;
    const bool pointer = writes_pointer_to(function, declared);
    deduced += pointer == stated.ends_with('*') ? 2 : 1;
  });
  return deduced;
}

// Whether a C++ argument's stated kind is the text of a value (a call's, `name()`, or a member call's on a
// value, `file read()`) rather than a type's family: the value of a call alone (`()`) is neither.
bool is_value_text(const std::string& stated) {
  return stated.size() > cpp::kCallValueFamily.size() &&
         (stated.ends_with("()") || stated.find(cpp::kMemberMark) != std::string::npos);
}

}  // namespace

bool encloses(std::string_view scope, std::string_view caller) {
  if (!caller.starts_with(scope)) return false;
  const std::string_view rest = caller.substr(scope.size());
  return rest.empty() || rest.front() == '.' || rest.front() == '/' || rest.starts_with("::");
}

bool innermost_enclosing(std::span<const std::string_view> nested, std::string_view caller, const CallIndexes& indexes,
                         std::vector<std::string_view>& out) {
  out.clear();
  std::size_t deepest = 0;
  for (const std::string_view c : nested) {
    const auto owner = indexes.owner_of(c);
    // Only a function's scope encloses: a class body does not hold the names its methods call bare.
    if (!owner.has_value() || !indexes.record_of.contains(*owner) || !encloses(*owner, caller) ||
        owner->size() < deepest) {
      continue;
    }
    if (owner->size() > deepest) out.clear();
    deepest = owner->size();
    out.push_back(c);
  }
  return !out.empty();
}

bool names_template_parameter(const ParsedFunction& function, std::string_view name) {
  if (!function.type_parameters) return false;
  const std::string_view list = *function.type_parameters;
  const auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || !is_word(list[at - 1])) && (end == list.size() || !is_word(list[end]))) return true;
  }
  return false;
}

namespace {

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The names a generic method's type parameter list declares (`in T, TConverter` gives T and TConverter).
std::vector<std::string_view> type_parameter_names(const ParsedFunction& function) {
  std::vector<std::string_view> names;
  if (!function.type_parameters) return names;
  std::string_view list = *function.type_parameters;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view piece = list.substr(0, comma);
    while (!piece.empty() && !is_word_char(piece.back())) piece.remove_suffix(1);
    std::size_t start = piece.size();
    while (start > 0 && is_word_char(piece[start - 1])) --start;
    if (start < piece.size()) names.push_back(piece.substr(start));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return names;
}

// The type a delegate type written as `Func<A, .., R>` (inside `Expression<..>` too) returns: the text of its last
// type argument; empty where the type writes no `Func`.
std::string_view func_result(std::string_view type) {
  const std::size_t open = type.find("Func<");
  if (open == std::string_view::npos) return {};
  std::size_t depth = 0;
  std::size_t last = open + 5;
  for (std::size_t at = open + 5; at < type.size(); ++at) {
    const char c = type[at];
    if (c == '<' || c == '(') ++depth;
    if ((c == '>' || c == ')') && depth == 0) return type.substr(last, at - last);
    if (c == '>' || c == ')') --depth;
    if (c == ',' && depth == 0) last = at + 1;
  }
  return {};
}

// Whether a generic method can be called with the type arguments the call writes: as many as it declares, or,
// where the call writes none, each of its type parameters inferred from an argument the call passes (a lambda
// without parameter types gives one only through what its `Func` returns). `GetField("a")` is no call of
// `GetField<T>(string)`, and `Map(m => m.Id)` none of `Map<T>(Expression<Func<T, object>>)`.
bool callable_with_type_arguments(const ParsedFunction& function, const CallSite& site) {
  const std::vector<std::string_view> names = type_parameter_names(function);
  if (*site.type_argument_count != 0) return names.size() == *site.type_argument_count;
  if (names.empty()) return true;
  const std::uint32_t passed = site.argument_count.value_or(0);
  return std::all_of(names.begin(), names.end(), [&](std::string_view name) {
    std::uint32_t position = 0;
    for (const ParsedParameter& parameter : function.parameters) {
      const bool receiver = parameter.kind == ParameterKind::receiver;
      const std::uint32_t at = receiver ? passed : position++;
      if (!parameter.type_annotation || (!receiver && parameter.kind == ParameterKind::positional && at >= passed)) {
        continue;
      }
      const std::string_view type = *parameter.type_annotation;
      if (!contains_word(type, name)) continue;
      const bool lambda = !receiver && at < site.argument_types.size() &&
                          site.argument_types[at].starts_with(kImplicitLambdaArgument);
      if (!lambda || contains_word(func_result(type), name)) return true;
    }
    return false;
  });
}

}  // namespace

bool hidden_in_other_source(const ParsedFunction& function, std::string_view caller_file, const CallIndexes& indexes) {
  const std::string_view file = function.file_path;
  const auto* viewers = find_in(indexes.cpp_source_only, std::string_view(function.qualified_name));
  if (viewers == nullptr || file == caller_file ||
      std::find(viewers->begin(), viewers->end(), caller_file) != viewers->end()) {
    return false;
  }
  const auto* imports = find_in(indexes.imports_of_file, caller_file);
  const auto names_file = [file](const std::string& include) { return include_names(include, file); };
  return imports == nullptr || std::none_of((*imports)->begin(), (*imports)->end(), names_file);
}

bool is_deleted(const ParsedFunction& function) {
  std::string_view text = function.signature;
  const auto trim_end = [&text] {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
      text.remove_suffix(1);
    }
  };
  trim_end();
  if (text.ends_with(';')) text.remove_suffix(1);
  trim_end();
  if (!text.ends_with("delete")) return false;
  text.remove_suffix(6);
  trim_end();
  return text.ends_with('=');
}

bool private_to_other_type(const ParsedFunction& method, std::string_view caller, const CallIndexes& indexes) {
  if (method.visibility != "private" || !indexes.csharp_files.contains(method.file_path)) return false;
  const auto owner = indexes.owner_of(method.qualified_name);
  if (!owner.has_value() || !indexes.class_qualified_names.contains(*owner) || encloses(*owner, caller)) return false;
  const std::string_view signature = method.signature;
  const std::size_t named = signature.find(method.name + "(");
  return named == std::string_view::npos || named == 0 || signature[named - 1] != '.';
}

bool takes_arguments(const ParsedFunction& function, std::uint32_t count) {
  std::uint32_t required = 0;
  std::uint32_t most = 0;
  bool variadic = false;
  const auto& parameters = function.parameters;
  const bool no_parameters = parameters.size() == 1 && is_void_placeholder(parameters.front());
  const std::size_t positional_end = std::min<std::size_t>(parameters.size(), function.keywords_from.value_or(parameters.size()));
  for (std::size_t at = 0; at < positional_end; ++at) {
    const ParsedParameter& parameter = parameters[at];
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

void add_member_definitions(std::vector<std::string_view>& candidates, const CallIndexes& indexes) {
  if (indexes.cpp_definitions_of.empty()) return;
  const std::size_t declared = candidates.size();
  for (std::size_t i = 0; i < declared; ++i) {
    const auto* definitions = find_in(indexes.cpp_definitions_of, candidates[i]);
    if (definitions == nullptr) continue;
    for (const std::string_view d : *definitions) {
      if (std::find(candidates.begin(), candidates.end(), d) == candidates.end()) candidates.push_back(d);
    }
  }
}

void select_by_call(std::vector<std::string_view>& candidates, const CallSite& site, const CallIndexes& indexes) {
  if (candidates.empty()) return;
  RecordedCandidates list(candidates, indexes);
  // A Julia method the call cannot run by what it states (see julia_may_take) is not its callee, even where no
  // other method of the tree is: the one it runs is another module's.
  list.erase_if([&](const ParsedFunction* f) {
    return f != nullptr && indexes.rules_of(f->file_path).multiple_dispatch &&
           !julia_may_take(*f, site.argument_types, indexes);
  });
  const auto in_cpp = [&indexes](const ParsedFunction* f) {
    return f != nullptr && indexes.cpp_files.contains(f->file_path);
  };
  const auto any_record = [&list](auto test) {
    for (std::size_t at = 0; at < list.size(); ++at) {
      if (test(list.record(at))) return true;
    }
    return false;
  };
  // A C++ object declared from a call's value of its own class (`FilePath dir(path.RemoveFileName())`) is
  // that value itself: the language makes no copy of it, so no constructor of the class runs.
  if (!site.receiver_type.empty() && site.target == site.receiver_type && site.argument_count == 1u &&
      site.argument_types.size() == 1 && is_value_text(site.argument_types.front()) && any_record(in_cpp)) {
    std::string made = value_class(site.argument_types.front(), indexes);
    if (made.starts_with(cpp::kConstValueMark)) made.erase(0, cpp::kConstValueMark.size());
    if (!made.empty() && made == simple_part(site.target)) {
      list.clear();
      return;
    }
  }
  if (list.size() < 2) return;
  // A default argument is written on a declaration (the header's prototype), not on the definition a call
  // reaches: a definition also takes what a declaration among the candidates with the same parameter types
  // takes (`open_buffered_file()` is the definition of `open_buffered_file(FILE** fp = nullptr)`).
  std::vector<const ParsedFunction*> declarations;
  if (site.argument_count) {
    for (std::size_t at = 0; at < list.size(); ++at) {
      const ParsedFunction* f = list.record(at);
      if (f != nullptr && f->is_declaration && takes_arguments(*f, *site.argument_count)) declarations.push_back(f);
    }
  }
  list.keep_if_any([](const ParsedFunction* f, std::size_t) { return f == nullptr || !f->is_declaration; });
  if (!site.argument_count) return;
  list.keep_if_any([&](const ParsedFunction* f, std::size_t) {
    if (f == nullptr || takes_arguments(*f, *site.argument_count)) return true;
    return !f->is_declaration && std::any_of(declarations.begin(), declarations.end(), [&](const ParsedFunction* d) {
             return d->name == f->name && same_parameter_types(*d, *f);
           });
  });
  // Where an overload takes the arguments as its parameters are declared, one that would gather none of them
  // into its variadic parameter (C#'s `params`, Java's `...`) is not chosen: `Log("x")` is `Log(string)`, not
  // `Log(string, params object[])`.
  const auto zero_expansion = [count = *site.argument_count](const ParsedFunction& f) {
    std::uint32_t positional = 0;
    bool variadic = false;
    for (const ParsedParameter& p : f.parameters) {
      positional += p.kind == ParameterKind::positional ? 1 : 0;
      variadic = variadic || p.kind == ParameterKind::variadic;
    }
    return variadic && positional == count;
  };
  const bool plain_fit = any_record([&](const ParsedFunction* f) {
    return f != nullptr && takes_arguments(*f, *site.argument_count) &&
           std::none_of(f->parameters.begin(), f->parameters.end(),
                        [](const ParsedParameter& p) { return p.kind == ParameterKind::variadic; });
  });
  if (plain_fit) {
    list.keep_if_any([&](const ParsedFunction* f, std::size_t) { return f == nullptr || !zero_expansion(*f); });
  }
  if (site.type_argument_count) {
    list.keep_if_any([&](const ParsedFunction* f, std::size_t) {
      return f == nullptr || callable_with_type_arguments(*f, site);
    });
  }
  if (site.argument_types.empty() || list.size() < 2) return;
  // Julia runs the most specific method for the value's type as it runs: see julia_keep_most_specific.
  if (!any_record([&](const ParsedFunction* f) {
        return f == nullptr || !indexes.rules_of(f->file_path).multiple_dispatch;
      })) {
    julia_keep_most_specific(list.names(), site.argument_types, indexes);
    return;
  }
  // An argument a C++ variable set from a value passes (`auto buf = memory_buffer();`) states that value's text:
  // it is of the class the tree gives it (see value_class), or a value of no class the text tells.
  std::vector<std::string> resolved_types;
  std::span<const std::string> argument_types = site.argument_types;
  if (std::any_of(argument_types.begin(), argument_types.end(), is_value_text) && any_record(in_cpp)) {
    resolved_types.assign(argument_types.begin(), argument_types.end());
    for (std::string& stated : resolved_types) {
      if (!is_value_text(stated)) continue;
      std::string made = value_class(stated, indexes);
      if (made.starts_with(cpp::kConstValueMark)) made.erase(0, cpp::kConstValueMark.size());
      stated = made.empty() ? std::string(cpp::kCallValueFamily) : std::move(made);
    }
    argument_types = resolved_types;
  }
  // Among overloads that take as many arguments, the ones that fit best the types the arguments state:
  // `new Reader(stream, CultureInfo.InvariantCulture)` is the (Stream, CultureInfo) constructor,
  // `fmt::format(L"{}", 1)` the overload whose format string is wide, and `fmt::format("{}", "x")` not the one
  // whose first parameter is a `locale_ref`. Where no overload fits, those that cannot take the arguments
  // (a wide string parameter for a narrow literal) still go: `HasSubstr("x")` is the overload taking a
  // template's string-like parameter, not the one taking a `std::wstring`. Each candidate's fit is worked out
  // once, in its place before the step that reads it.
  std::vector<std::ptrdiff_t> fits(list.size(), 0);
  std::ptrdiff_t best = 0;
  for (std::size_t at = 0; at < list.size(); ++at) {
    if (const ParsedFunction* f = list.record(at)) {
      fits[at] = stated_type_fit(*f, argument_types, in_cpp(f), indexes);
      best = std::max(best, fits[at]);
    }
  }
  if (best <= 0) {
    list.keep_if_any([&](const ParsedFunction* f, std::size_t at) { return f == nullptr || fits[at] == 0; });
    // Where no overload of a C++ operator is declared with the operand's type, one whose parameter is its own
    // template parameter takes the operand as it is, which C++ prefers to a conversion: `Message() << "text"`
    // is the `operator<<(const T&)`, not the one taking a manipulator.
    const std::size_t dot = site.target.rfind('.');
    if (!std::string_view(site.target).substr(dot == std::string::npos ? 0 : dot + 1).starts_with("operator")) return;
    std::size_t most = 0;
    for (std::size_t at = 0; at < list.size(); ++at) {
      if (const ParsedFunction* f = list.record(at); in_cpp(f)) {
        most = std::max(most, deduced_parameters(*f, argument_types));
      }
    }
    if (most == 0) return;
    list.keep_if_any([&](const ParsedFunction* f, std::size_t) {
      return in_cpp(f) && deduced_parameters(*f, argument_types) == most;
    });
    return;
  }
  list.keep_if_any([&](const ParsedFunction* f, std::size_t at) { return f != nullptr && fits[at] == best; });
}

bool extends_type(const ParsedFunction& method, std::string_view type, const CallIndexes& indexes) {
  if (method.parameters.empty() || method.parameters.front().kind != ParameterKind::receiver ||
      !method.parameters.front().type_annotation) {
    return false;
  }
  const std::string_view written = *method.parameters.front().type_annotation;
  const std::string_view declared = plain_type_name(written);
  if (declared == "object" || names_template_parameter(method, declared)) return true;
  // `this PolicyBuilder<TResult>` extends the generic type (``PolicyBuilder`1``), not the plain `PolicyBuilder`.
  const bool generic = written.find('<') != std::string_view::npos;
  const auto is_declared = [declared, generic](std::string_view name) {
    const std::size_t arity = name.find('`');
    return name.substr(0, arity) == declared && (arity != std::string_view::npos) == generic;
  };
  if (is_declared(type)) return true;
  const auto* ancestors = find_in(indexes.ancestors, type);
  return ancestors != nullptr && std::any_of(ancestors->begin(), ancestors->end(), is_declared);
}

namespace {

// A Julia type as a caller's parameter states it: without its module and type arguments.
std::string_view julia_type_name(std::string_view type) {
  type = type.substr(0, type.find('{'));
  if (const std::size_t dot = type.rfind('.'); dot != std::string_view::npos) type.remove_prefix(dot + 1);
  return type;
}

}  // namespace

bool reaches_added_method(const ParsedFunction& method, const CallSite& site, const CallIndexes& indexes) {
  if (!indexes.rules_of(method.file_path).multiple_dispatch) return true;
  const auto* imported = find_in(indexes.julia_imported_functions, method.file_path);
  const bool imported_name = imported != nullptr && imported->contains(method.name);
  if (!imported_name && !julia_adds_to_module_function(method)) return true;
  std::size_t position = 0;
  for (const ParsedParameter& parameter : method.parameters) {
    if (parameter.kind != ParameterKind::positional || position >= site.argument_types.size()) break;
    const std::string_view stated = site.argument_types[position++];
    if (stated.empty() || !parameter.type_annotation) continue;
    // A library type the method also declares (`io::IO`) is what the other module's own methods take too.
    const std::string_view declared = julia_type_name(*parameter.type_annotation);
    if (!indexes.tree_type_names.contains(declared)) continue;
    const auto* ancestors = find_in(indexes.ancestors, stated);
    if (declared == stated || (ancestors != nullptr && ancestors->contains(declared))) return true;
  }
  return false;
}

bool spans_unrelated_types(std::span<const std::string_view> candidates, const CallIndexes& indexes) {
  if (candidates.size() < 2) return false;
  std::vector<std::string_view> owners;
  owners.reserve(candidates.size());
  for (const std::string_view c : candidates) {
    const auto owner = indexes.owner_of(c);
    if (!owner.has_value()) return false;
    if (std::find(owners.begin(), owners.end(), *owner) == owners.end()) owners.push_back(*owner);
  }
  if (owners.size() < 2) return false;
  // A type the tree declares: a class, one that owns a candidate (an interface declaring the method) or one
  // declared with bases of its own. A library interface (`JsonSerializable`) relates nothing.
  const auto declared_in_tree = [&](std::string_view type) {
    return indexes.class_qualified_names.contains(type) || indexes.ancestors.contains(type) ||
           std::find(owners.begin(), owners.end(), type) != owners.end();
  };
  const auto is_root = [&](std::string_view root) {
    if (!declared_in_tree(root)) return false;
    return std::all_of(owners.begin(), owners.end(), [&](std::string_view owner) {
      if (owner == root) return true;
      const auto* ancestors = find_in(indexes.ancestors, owner);
      return ancestors != nullptr && ancestors->contains(root);
    });
  };
  if (is_root(owners.front())) return false;
  const auto* first_ancestors = find_in(indexes.ancestors, owners.front());
  return first_ancestors == nullptr || std::none_of(first_ancestors->begin(), first_ancestors->end(), is_root);
}

}  // namespace vantrel::ingest::call_edges
