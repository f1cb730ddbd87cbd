#pragma once

#include <string>
#include <string_view>

namespace vantrel::ingest::cpp {

// The family of a C++ type as written (a parameter's type, a variable's declared type), in the words a call's
// argument kinds are stated in, so that the two compare by equality:
// - text of narrow characters (`const char*`, `std::string`, `string_view`, `format_string<T...>`,
//   `basic_string_view<char>`) is "string"; of wide ones (`const wchar_t*`, `std::wstring`, `wstring_view`,
//   `wformat_string<T...>`) "wstring"; of `char16_t`, `char32_t` and `char8_t` "u16string", "u32string" and
//   "u8string". The standard library names a wide form with a `w` before the narrow one's name.
// - built-in integers of any width and sign (`unsigned long`, `size_t`, `int64_t`) are "int", floating types
//   "double", and `bool`, `char` and `wchar_t` themselves;
// - any other type is its simple name (namespace, template arguments, `const`, `&` and `&&` left out), with a
//   `*` per pointer level (`const Widget*` is "Widget*").
// Empty for a text that names no type.
std::string cpp_type_family(std::string_view type);

// The simple name of the type a variable's declared type names when it is a class written without a pointer
// (`const fmt::file&` is "file", `basic_memory_buffer<char>` "basic_memory_buffer"): the type whose methods a
// call on the variable reaches. Empty for a built-in type, a pointer, or a text that names no single type.
std::string cpp_class_name(std::string_view type);

// The class the object a standard smart pointer points at has (`std::shared_ptr<const Impl>` gives "const Impl",
// with the const mark, `std::unique_ptr<Writer>` "Writer"): what `->` on the pointer reaches. Empty for any
// other type, and for a pointer to no class.
std::string smart_pointee_class(std::string_view type);

// The mark in front of the class a call's receiver type names when the value is constant (`const buffer`), so
// that the call reaches the const one of two methods that differ in that alone.
inline constexpr std::string_view kConstValueMark = "const ";

// The mark between a value's text and the name of its data member in a receiver's text (`pipe .write_end`,
// `const bigint .bigits_`), where the member's class is read from the declaring class's fields.
inline constexpr std::string_view kMemberMark = " .";

// The scope in front of the class a receiver's type names when the type is written in the standard library's
// namespace (`std::stack`): no class of the tree is that type, whatever its simple name.
inline constexpr std::string_view kLibraryScope = "std::";

// The family an argument states when it is the value a call gives (`std::back_inserter(s)`): of no type the
// text names, but never an array, so it cannot bind to a parameter that refers to one (`char (&out)[N]`).
inline constexpr std::string_view kCallValueFamily = "()";

// Whether `text` holds the word `const` (`const T&`, `T const*`, `int size() const`).
bool has_const_word(std::string_view text);

}  // namespace vantrel::ingest::cpp
