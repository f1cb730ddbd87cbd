#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builder/call_edges/cpp_parameter_families.hpp"
#include "parsers/cpp/cpp_parser.hpp"

namespace vantrel::ingest::call_edges {
namespace {

// One function declared in C++, read by the parser as a build reads it, with what overload selection must
// compare its parameters by.
struct FamiliesCase {
  const char* name;
  const char* declaration;
  std::vector<std::string> by_position;
  std::vector<std::string> classes;
  std::uint64_t array_references;
};

class CppParameterFamiliesTest : public ::testing::TestWithParam<FamiliesCase> {};

TEST_P(CppParameterFamiliesTest, AreWhatACallsArgumentsMeet) {
  const FamiliesCase& c = GetParam();
  const ParseResult parsed = cpp::CppParser(cpp::Flavour::cpp).parse_text("/w/proj/M.h", "/w/proj", c.declaration);
  ASSERT_EQ(parsed.functions.size(), 1u) << c.declaration;
  const CppParameterFamilies families = cpp_parameter_families(parsed.functions.front());
  EXPECT_EQ(families.by_position, c.by_position);
  EXPECT_EQ(families.classes, c.classes);
  EXPECT_EQ(families.array_references, c.array_references);
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, CppParameterFamiliesTest,
    ::testing::Values(
        // A pointer to characters is text wherever it stands, a character alone is one character: the record
        // leaves the declarator's `*` out of the parameter's type, so each parameter's own text tells. The
        // declared class is read from the recorded type alone.
        FamiliesCase{"pointer_to_characters_after_a_character", "void put(char c, const char* name);\n",
                     {"char", "string"}, {"char", "char"}, 0},
        FamiliesCase{"character_after_a_pointer_to_characters", "void put(const char* name, char c);\n",
                     {"string", "char"}, {"char", "char"}, 0},
        FamiliesCase{"wide_text", "void put(int width, const wchar_t* text);\n", {"int", "wstring"},
                     {"int", "wchar_t"}, 0},
        // A reference to an array is marked at its own position only, and is no pointer to characters.
        FamiliesCase{"array_reference_second", "void write_to(int n, char (&out)[4]);\n", {"int", "char"},
                     {"int", "char"}, std::uint64_t{1} << 1},
        FamiliesCase{"array_references_first_and_third", "void fill(char (&a)[2], long n, char (&b)[8]);\n",
                     {"char", "int", "char"}, {"char", "int", "char"},
                     (std::uint64_t{1} << 0) | (std::uint64_t{1} << 2)},
        // A class is named without its scope, template arguments, `const` and the declarator's `&` or `*`.
        FamiliesCase{"classes_of_an_operator",
                     "bool operator==(const fmt::basic_memory_buffer<char, 500>& a, const widget* b);\n",
                     {"basic_memory_buffer", "widget"}, {"basic_memory_buffer", "widget"}, 0},
        FamiliesCase{"no_parameters", "void reset();\n", {}, {}, 0}),
    [](const ::testing::TestParamInfo<FamiliesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::ingest::call_edges
