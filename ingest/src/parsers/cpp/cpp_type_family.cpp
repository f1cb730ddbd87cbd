/*
 * Reduces a C++ type, given as plain text with no syntax tree, to a short name that can be
 * compared by equality. One scan splits the text into its words, its first template argument and
 * its pointer count, and the family and class lookups decide from those three alone. A smart
 * pointer is first peeled down to its pointee, which then takes the class lookup like any other
 * type. An empty string means no answer throughout, and the functions share nothing but constant
 * word lists.
 */
#include "parsers/cpp/cpp_type_family.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <span>
#include <vector>

#include "parsers/shared/naming.hpp"

namespace vantrel::ingest::cpp {
namespace {

bool in_word_list(std::string_view word, std::span<const std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

constexpr std::array<std::string_view, 5> kQualifiers = {"const", "volatile", "typename", "struct", "class"};
// `bool` and `char` are not listed, so they keep a family of their own and do not become "int".
constexpr std::array<std::string_view, 20> kIntegerWords = {
    "int",      "long",      "short",     "unsigned",  "signed",   "size_t",  "ssize_t",
    "ptrdiff_t", "intptr_t", "uintptr_t", "intmax_t",  "uintmax_t", "int8_t", "int16_t",
    "int32_t",  "int64_t",   "uint8_t",   "uint16_t",  "uint32_t", "uint64_t"};

// The family of a character type's text and of the string classes of the standard library, or empty.
std::string_view text_family(std::string_view name) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCharacters = {
      {{"char", "string"}, {"wchar_t", "wstring"}, {"char16_t", "u16string"}, {"char32_t", "u32string"},
       {"char8_t", "u8string"}}};
  for (const auto& [character, family] : kCharacters) {
    if (name == character) return family;
  }
  // `format_string` is the standard's checked format string of `std::format`, a text like the others.
  constexpr std::array<std::string_view, 3> kNarrowClasses = {"string", "string_view", "format_string"};
  // The two arrays run in parallel: the prefix at one index belongs to the family at the same
  // index. `wstring_view` fails with the empty prefix, then matches with `w`, which leaves
  // `string_view`, and gives "wstring". Namespaces are already gone from the name, so
  // `fmt::string_view` matches as `std::string_view` does.
  constexpr std::array<std::string_view, 4> kPrefixes = {"", "w", "u16", "u32"};
  constexpr std::array<std::string_view, 4> kFamilies = {"string", "wstring", "u16string", "u32string"};
  for (std::size_t i = 0; i < kPrefixes.size(); ++i) {
    if (!name.starts_with(kPrefixes[i])) continue;
    const std::string_view rest = name.substr(kPrefixes[i].size());
    if (in_word_list(rest, kNarrowClasses)) return kFamilies[i];
  }
  if (name.starts_with("u8") && in_word_list(name.substr(2), kNarrowClasses)) return "u8string";
  return {};
}

// The words of a type's text outside its template arguments, namespaces dropped from each, and the first
// template argument as written.
struct TypeTextWords {
  // The words and the first argument are views into the text that was split, so they must not
  // outlive it.
  std::vector<std::string_view> words;
  std::string_view first_argument;
  std::size_t pointers = 0;
};

// One pass with a template depth. `const std::vector<Pair<int, T>, A>*` gives the single word
// `vector`, the first argument `Pair<int, T>` and one pointer: the comma at depth 2 is passed
// over, the one at depth 1 ends the argument, and `const` is erased at the end.
TypeTextWords split_type_text(std::string_view type) {
  TypeTextWords out;
  std::size_t depth = 0;
  std::size_t word_start = std::string_view::npos;
  std::size_t argument_start = std::string_view::npos;
  const auto end_word = [&](std::size_t at) {
    if (word_start == std::string_view::npos) return;
    std::string_view word = type.substr(word_start, at - word_start);
    if (const std::size_t scope = word.rfind("::"); scope != std::string_view::npos) word.remove_prefix(scope + 2);
    if (!word.empty()) out.words.push_back(word);
    word_start = std::string_view::npos;
  };
  for (std::size_t i = 0; i < type.size(); ++i) {
    const char c = type[i];
    if (c == '<') {
      if (depth == 0) {
        end_word(i);
        argument_start = i + 1;
      }
      ++depth;
      continue;
    }
    // A `>` at depth 0 is not taken here and merely ends a word, so the unsigned depth cannot wrap
    // below zero.
    if (c == '>' && depth > 0) {
      --depth;
      // Closes a list with a single argument; an argument already cut at a comma is kept.
      if (depth == 0 && out.first_argument.empty() && argument_start != std::string_view::npos) {
        out.first_argument = type.substr(argument_start, i - argument_start);
      }
      continue;
    }
    if (depth > 0) {
      if (c == ',' && depth == 1 && out.first_argument.empty()) {
        out.first_argument = type.substr(argument_start, i - argument_start);
      }
      continue;
    }
    const bool word_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == ':';
    if (word_char) {
      if (word_start == std::string_view::npos) word_start = i;
      continue;
    }
    // A `&` or a blank ends the word and leaves no other trace, so `T&` and `T` split alike.
    end_word(i);
    if (c == '*') ++out.pointers;
  }
  // A word that runs to the end of the text has no character after it to close it.
  end_word(type.size());
  std::erase_if(out.words, [](std::string_view word) { return in_word_list(word, kQualifiers); });
  return out;
}

// The character type is looked up by exact match, so `basic_string< char >` needs its blanks
// removed first.
std::string_view without_outer_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string cpp_type_family(std::string_view type) {
  const TypeTextWords split = split_type_text(type);
  // Must come before the checks below: `back()` needs a word, and `all_of` holds for an empty
  // list, which would make a text without words an "int".
  if (split.words.empty()) return {};
  const std::string_view last = split.words.back();
  std::string family;
  if (std::all_of(split.words.begin(), split.words.end(),
                  [](std::string_view w) { return in_word_list(w, kIntegerWords) || w == "float" || w == "double"; })) {
    // One floating word decides the family: `long double` is "double", while `unsigned long` is
    // "int".
    const bool floating = std::any_of(split.words.begin(), split.words.end(),
                                      [](std::string_view w) { return w == "float" || w == "double"; });
    family = floating ? "double" : "int";
  } else if (split.words.size() != 1) {
    return {};  // two names (`Widget w`) are no type alone
  } else if (const std::string_view text = text_family(last); !text.empty() && split.pointers == 1 &&
                                                                split.first_argument.empty() &&
                                                                (last.ends_with("char") || last.ends_with("char_t"))) {
    return std::string(text);  // `const char*`: a pointer to characters is their text
  } else if (!text.empty() && split.pointers == 0 && !last.ends_with("char") && !last.ends_with("char_t")) {
    return std::string(text);
  } else if (split.pointers == 0 && last.starts_with("basic_") && !split.first_argument.empty()) {
    // `basic_string_view<wchar_t>`: a standard text template takes its family from its character type.
    const std::string_view character = text_family(without_outer_spaces(split.first_argument));
    // Drops the six characters of `basic_`. `basic_memory_buffer<char>` has a character type too,
    // but its remainder is no text class, so it keeps its own name.
    const std::string_view rest = last.substr(6);
    if (!character.empty() && (rest == "string" || rest == "string_view" || rest == "format_string")) {
      return std::string(character);
    }
    family = last;
  } else {
    family = last;
  }
  // Reached only by families that are not text: `Widget**` gives "Widget**" and `unsigned long*`
  // gives "int*".
  family.append(split.pointers, '*');
  return family;
}

// Asks for exactly one word and no pointer, so `Widget w` and `Widget*` both give an empty name,
// while `const ns::Widget&` gives "Widget".
std::string cpp_class_name(std::string_view type) {
  const TypeTextWords split = split_type_text(type);
  if (split.words.size() != 1 || split.pointers != 0) return {};
  const std::string_view name = split.words.front();
  constexpr std::array<std::string_view, 7> kBuiltins = {"bool", "float", "double", "char", "wchar_t", "void", "auto"};
  if (in_word_list(name, kIntegerWords) || in_word_list(name, kBuiltins) || name.starts_with("char")) return {};
  return std::string(name);
}

bool has_const_word(std::string_view text) { return contains_word(text, "const"); }

// `const std::shared_ptr<const ns::Impl>&` loses its leading `const`, then the wrapper, leaving
// `const ns::Impl`; the class lookup gives "Impl" and the mark makes it "const Impl".
std::string smart_pointee_class(std::string_view type) {
  while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
  if (type.starts_with("const ")) type.remove_prefix(6);
  if (type.starts_with("::")) type.remove_prefix(2);
  std::string_view rest;
  for (const std::string_view smart : {"std::shared_ptr<", "std::unique_ptr<"}) {
    if (type.starts_with(smart)) rest = type.substr(smart.size());
  }
  // The last `>` closes the smart pointer, since earlier ones may belong to the pointee's own
  // arguments. For any other type `rest` is still empty, so the search fails and the result is
  // empty.
  const std::size_t close = rest.rfind('>');
  if (close == std::string_view::npos) return {};
  std::string_view pointee = rest.substr(0, close);
  // `std::unique_ptr<T, Deleter>`: the object is of the first argument's type.
  int depth = 0;
  // Only a comma at depth 0 ends the pointee: `Map<int, Foo>, Del` is cut to `Map<int, Foo>`.
  for (std::size_t at = 0; at < pointee.size(); ++at) {
    depth += pointee[at] == '<' ? 1 : pointee[at] == '>' ? -1 : 0;
    if (pointee[at] == ',' && depth == 0) {
      pointee = pointee.substr(0, at);
      break;
    }
  }
  std::string name = cpp_class_name(pointee);
  // The mark goes only before a name that was found, so that no class still reads as empty.
  if (!name.empty() && has_const_word(pointee)) name.insert(0, kConstValueMark);
  return name;
}

}  // namespace vantrel::ingest::cpp
