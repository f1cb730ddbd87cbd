#include "builder/call_edges/cpp_parameter_families.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "builder/call_edges/call_target.hpp"
#include "parsers/cpp/cpp_type_family.hpp"

namespace vantrel::ingest::call_edges {
namespace {

// Visits the text of each parameter a C++ signature writes, with its position, while `visit` returns true; the
// parameter list is the first parenthesis after the function's name. An unbalanced list is read no further.
template <typename Visit>
void for_each_parameter_text(const ParsedFunction& function, Visit visit) {
  const std::string_view signature = function.signature;
  const std::size_t named = signature.find(function.name);
  const std::size_t open = signature.find('(', named == std::string_view::npos ? 0 : named + function.name.size());
  if (open == std::string_view::npos) return;
  std::size_t position = 0;
  std::size_t depth = 0;
  std::size_t start = open + 1;
  for (std::size_t at = open + 1; at < signature.size(); ++at) {
    const char c = signature[at];
    if (c == '(' || c == '<' || c == '[' || c == '{') ++depth;
    const bool closes = c == ')' || c == '>' || c == ']' || c == '}';
    if (closes && depth == 0) {
      if (c != ')') return;
    } else if (closes) {
      --depth;
      continue;
    }
    if ((c == ',' || c == ')') && depth == 0) {
      if (!visit(signature.substr(start, at - start), position++) || c == ')') return;
      start = at + 1;
    }
  }
}

// The positions of the parameters a C++ signature declares as references to arrays (`char (&out)[N]`), as a
// bit set of the first 64.
std::uint64_t array_reference_parameters(const ParsedFunction& function) {
  if (function.signature.find("(&") == std::string::npos) return 0;
  std::uint64_t positions = 0;
  for_each_parameter_text(function, [&](std::string_view piece, std::size_t position) {
    const std::size_t reference = piece.find("(&");
    if (reference != std::string_view::npos && piece.find(")[", reference) != std::string_view::npos) {
      positions |= std::uint64_t{1} << position;
    }
    return position + 1 < 64;
  });
  return positions;
}

// The family of a C++ parameter as a call's argument meets it, from `family`, that of its recorded type, which
// leaves out the pointer its declarator writes: a pointer to characters (`const char* name`) is text, as the
// family of its whole type says, not one character.
std::string argument_family(const ParsedFunction& function, const std::string& type, std::size_t position,
                            std::string family) {
  constexpr std::array<std::string_view, 5> kCharacters = {"char", "wchar_t", "char16_t", "char32_t", "char8_t"};
  if (std::find(kCharacters.begin(), kCharacters.end(), family) == kCharacters.end()) return family;
  for_each_parameter_text(function, [&](std::string_view piece, std::size_t at) {
    if (at < position) return true;
    const std::size_t word = piece.find(family);
    const std::size_t pointer = piece.find('*');
    if (word != std::string_view::npos && pointer != std::string_view::npos && pointer > word &&
        piece.find('(') == std::string_view::npos) {
      family = cpp::cpp_type_family(type + "*");
    }
    return false;
  });
  return family;
}

// The class a parameter whose recorded type has the family `family` is declared with, by its simple name.
std::string declared_class(std::string_view family) {
  return std::string(simple_part(family.substr(0, family.find('<'))));
}

}  // namespace

CppParameterFamilies cpp_parameter_families(const ParsedFunction& function) {
  CppParameterFamilies families;
  families.array_references = array_reference_parameters(function);
  bool stated_run = true;  // still in the positional parameters an argument position reaches
  for (const ParsedParameter& parameter : function.parameters) {
    if (parameter.kind == ParameterKind::receiver) continue;
    if (parameter.kind != ParameterKind::positional) {
      stated_run = false;
      continue;
    }
    // Both lists read the family of the recorded type: it is worked out once.
    std::string family = parameter.type_annotation ? cpp::cpp_type_family(*parameter.type_annotation) : "";
    families.classes.push_back(declared_class(family));
    if (stated_run) {
      families.by_position.push_back(parameter.type_annotation
                                         ? argument_family(function, *parameter.type_annotation,
                                                           families.by_position.size(), std::move(family))
                                         : std::string());
    }
  }
  return families;
}

}  // namespace vantrel::ingest::call_edges
