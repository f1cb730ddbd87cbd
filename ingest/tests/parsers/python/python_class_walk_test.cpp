/*
 * Runs short Python sources through parse_python and checks which records a class statement leaves
 * in the ParseResult: a class, an interface or an enum, plus type relations and the functions
 * found in its body. The bases decide the record type, "extends" relations carry a target, and an
 * "inherent" relation carries the methods. Tables of cases drive the class kind, docstring and
 * visibility checks, while the other tests spell out one source and its records. Lists are
 * compared in order, so the order in which the walk records things is pinned too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parsers/python/python_readers.hpp"
#include "python_test_support.hpp"
#include "support/param_names.hpp"
#include "support/exact_json.hpp"

namespace vantrel::ingest::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::only_named;
using testing::parse_python;
using testing::qualified_names;

// (kind, type_name, target) of every relation without methods; methods are checked separately.
std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> plain_relations(const ParseResult& r) {
  std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> out;
  // No relation is filtered out, so an unexpected "inherent" entry would break a list that expects
  // "extends" entries alone.
  for (const TypeRelation& relation : r.type_relations) out.emplace_back(relation.kind, relation.type_name, relation.target);
  return out;
}

// Of the five header arguments three become bases: the subscript of Generic[T] is cut off, while
// *extra and metaclass=Meta are passed over.
TEST(PythonClassWalk, BasesAndExtendsRelations) {
  const ParseResult result =
      parse_python("class A(Base, pkg.Mixin, Generic[T], *extra, metaclass=Meta):\n    \"\"\"Doc.\"\"\"\n");
  ASSERT_EQ(result.classes.size(), 1u);
  const ParsedClass& a = result.classes[0];
  EXPECT_EQ(a.name, "A");
  EXPECT_EQ(a.qualified_name, "proj.m.A");
  EXPECT_EQ(a.kind, "class");
  EXPECT_EQ(a.visibility, "public");
  EXPECT_EQ(a.file_path, "m.py");
  EXPECT_THAT(a.bases, ElementsAre("Base", "pkg.Mixin", "Generic"));
  EXPECT_EQ(a.docstring, "Doc.");
  EXPECT_EQ(a.line_number, 1u);
  EXPECT_EQ(a.end_line, 2u);
  // The decorators key is present, with an empty array, even when the class has no decorator.
  EXPECT_EQ(a.extra, (ExtraProperties{{"decorators", nlohmann::json::array_t{}}}));
  // An "extends" relation names its class by the bare "A", unlike an "inherent" relation, which
  // holds a qualified name such as "proj.m.Two".
  EXPECT_THAT(plain_relations(result), ElementsAre(std::make_tuple("extends", "A", "Base"),
                                                   std::make_tuple("extends", "A", "pkg.Mixin"),
                                                   std::make_tuple("extends", "A", "Generic")));
  EXPECT_THAT(result.functions, IsEmpty());
}

// Variants come from single-name assignments, whether the value is a literal or a call: RED and
// GREEN count, the tuple target in "a, b = 1, 2" does not. The method and the inner class leave no
// record, and the Enum base gives no relation.
TEST(PythonClassWalk, EnumGetsVariantsAndNothingElse) {
  const ParseResult result = parse_python(
      "class Color(Enum):\n    RED = 1\n    GREEN = auto()\n    a, b = 1, 2\n"
      "    def describe(self):\n        pass\n    class Inner:\n        pass\n");
  ASSERT_EQ(result.enums.size(), 1u);
  const ParsedEnum& color = result.enums[0];
  EXPECT_EQ(color.qualified_name, "proj.m.Color");
  EXPECT_THAT(color.variants, ElementsAre("RED", "GREEN"));
  EXPECT_EQ(color.end_line, 8u);
  EXPECT_THAT(result.classes, IsEmpty());
  EXPECT_THAT(result.functions, IsEmpty());
  EXPECT_THAT(result.type_relations, IsEmpty());
  EXPECT_THAT(result.fields, IsEmpty());
}

struct KindCase {
  const char* header;
  const char* list;  // "classes", "interfaces" or "enums"
  // In the order of the bases; empty also when the sole base is the one that picked the record
  // type, as with Protocol.
  std::vector<std::string> extends_targets;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.header); }

class PythonClassKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(PythonClassKindTest, ChoosesTheRecord) {
  const KindCase& c = GetParam();
  const ParseResult result = parse_python(std::string(c.header) + "\n    pass\n");
  // Copied into a std::string because == between two const char* would compare addresses, not
  // text.
  const std::string list = c.list;
  // One list must hold one record and the other two none: for "interfaces" the expected sizes are
  // 0, 1 and 0.
  EXPECT_EQ(result.classes.size(), list == "classes" ? 1u : 0u) << c.header;
  EXPECT_EQ(result.interfaces.size(), list == "interfaces" ? 1u : 0u) << c.header;
  EXPECT_EQ(result.enums.size(), list == "enums" ? 1u : 0u) << c.header;
  std::vector<std::string> targets;
  // A missing target becomes "?", which matches no expected target, so it fails the comparison
  // instead of reading an empty optional.
  for (const TypeRelation& r : result.type_relations) targets.push_back(r.target.value_or("?"));
  EXPECT_EQ(targets, c.extends_targets) << c.header;
  for (const ParsedInterface& i : result.interfaces) EXPECT_EQ(i.kind, "protocol");
}

// Bases are matched as spelled: Enum makes an enum, but enum.Enum and typing.Protocol stay
// ordinary bases of a class. Enum wins when Protocol is listed too. An enum gets no extends
// targets, not even for the str in S(str, StrEnum), whereas an interface drops Protocol from its
// targets and keeps Base.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PythonClassKindTest,
    ::testing::Values(KindCase{"class Color(enum.Enum):", "classes", {"enum.Enum"}},
                      KindCase{"class Reader(Protocol):", "interfaces", {}},
                      KindCase{"class Reader(Protocol, Base):", "interfaces", {"Base"}},
                      KindCase{"class Reader(Protocol[T]):", "interfaces", {}},
                      KindCase{"class Reader(typing.Protocol):", "classes", {"typing.Protocol"}},
                      KindCase{"class E(Enum, Protocol):", "enums", {}},
                      KindCase{"class F(IntFlag):", "enums", {}},
                      KindCase{"class S(str, StrEnum):", "enums", {}},
                      KindCase{"class P:", "classes", {}},
                      KindCase{"class P():", "classes", {}}),
    [](const auto& info) {
      // "class P():" and "class P:" differ only in punctuation.
      const std::string_view header = info.param.header;
      // GoogleTest demands distinct test names within a suite, so the header with "()" gets extra
      // words.
      return tessel::test_support::gtest_name(std::string(header) +
                                              (header.find("()") != std::string_view::npos ? " empty bases" : ""));
    });

TEST(PythonClassWalk, InherentRelationHoldsCopiesOfTheMethods) {
  const ParseResult result = parse_python(
      "class Empty:\n    x = 1\n"
      "class Two:\n    def a(self):\n        pass\n    @property\n    def b(self):\n        return 1\n");
  // Empty has an attribute but no method and so gets no inherent relation; the single relation
  // belongs to Two.
  ASSERT_EQ(result.type_relations.size(), 1u);
  const TypeRelation& inherent = result.type_relations[0];
  EXPECT_EQ(inherent.kind, "inherent");
  EXPECT_EQ(inherent.type_name, "proj.m.Two");
  EXPECT_FALSE(inherent.target.has_value());
  ASSERT_EQ(inherent.methods.size(), 2u);
  ASSERT_EQ(result.functions.size(), 2u);
  // Whole records are compared, so a compared value set on the function after the copy was taken,
  // or on the copy alone, would fail here.
  EXPECT_EQ(inherent.methods[0], result.functions[0]);
  EXPECT_EQ(inherent.methods[1], result.functions[1]);
  EXPECT_EQ(result.functions[1].qualified_name, "proj.m.Two.b");
  EXPECT_TRUE(result.functions[1].is_method);
  EXPECT_THAT(result.functions[1].decorators, ElementsAre("property"));
  EXPECT_EQ(result.functions[1].extra, (ExtraProperties{{"is_property", true}}));
}

TEST(PythonClassWalk, DecoratorsOfClassesProtocolsAndEnums) {
  const ParseResult result = parse_python(
      "@dataclass\nclass D:\n    pass\n"
      "@runtime_checkable\nclass P(Protocol):\n    pass\n"
      "@unique\nclass E(Enum):\n    A = 1\n"
      "@register('x')\n@ total_ordering\nclass Two:\n    pass\n");
  // D and Two land here while P and E go to the lists of their own kind, so index 1 is Two
  // although it is the fourth definition.
  ASSERT_EQ(result.classes.size(), 2u);
  EXPECT_EQ(result.classes[0].extra, (ExtraProperties{{"decorators", nlohmann::json::array_t{"dataclass"}}}));
  // Decorator text is kept as written after the "@": the arguments stay, and so does the space in
  // "@ total_ordering".
  EXPECT_EQ(result.classes[1].extra,
            (ExtraProperties{{"decorators", nlohmann::json::array_t{"register('x')", " total_ordering"}}}));
  EXPECT_EQ(result.classes[0].line_number, 2u);
  ASSERT_EQ(result.interfaces.size(), 1u);
  ASSERT_EQ(result.enums.size(), 1u);
}

TEST(PythonClassWalk, NestedClassesAndTheirMethods) {
  const ParseResult result = parse_python(
      "class Outer:\n    class Inner:\n        def run(self):\n            pass\n    def go(self):\n        pass\n");
  // The outer class precedes the inner one here, the reverse of the relations below.
  EXPECT_THAT(qualified_names(result.classes), ElementsAre("proj.m.Outer", "proj.m.Outer.Inner"));
  EXPECT_THAT(qualified_names(result.functions), ElementsAre("proj.m.Outer.Inner.run", "proj.m.Outer.go"));
  // The inner class's relation comes first: it is recorded while the outer body is walked.
  ASSERT_EQ(result.type_relations.size(), 2u);
  EXPECT_EQ(result.type_relations[0].type_name, "proj.m.Outer.Inner");
  EXPECT_EQ(result.type_relations[1].type_name, "proj.m.Outer");
}

TEST(PythonClassWalk, FunctionsNestedInMethodsAreFoundThroughBlocks) {
  const ParseResult result = parse_python(
      "class K:\n"
      "    def m(self):\n"
      "        if x:\n"
      "            def in_if():\n"
      "                pass\n"
      "        f = lambda: [y for y in z]\n"
      "        for i in y:\n"
      "            with c:\n"
      "                @wrap\n"
      "                def deco():\n"
      "                    pass\n");
  // These are m, in_if and deco; neither the lambda nor the comprehension counts as a function.
  ASSERT_EQ(result.functions.size(), 3u);
  const ParsedFunction& in_if = only_named(result.functions, "proj.m.K.m.in_if");
  EXPECT_FALSE(in_if.is_method);
  // Depth counts enclosing functions, not blocks or classes: in_if lies inside K, m and an if,
  // which gives 1. The value is a std::uint64_t so that it builds an unsigned JSON number, a
  // distinction that plain nlohmann equality ignores.
  EXPECT_THAT(in_if.extra, tessel::testing::IsExactJson(ExtraProperties{{"parent_scope", "proj.m.K.m"},
                                                                         {"nesting_depth", std::uint64_t{1}}}));
  const ParsedFunction& deco = only_named(result.functions, "proj.m.K.m.deco");
  EXPECT_THAT(deco.decorators, ElementsAre("wrap"));
}

struct DocstringCase {
  const char* name;
  const char* body;
  // std::nullopt means that there is no docstring; an empty string literal gives "" instead.
  std::optional<std::string> docstring;
};

void PrintTo(const DocstringCase& c, std::ostream* os) {
  *os << c.name << ": " << tessel::test_support::quoted(c.body);
}

class PythonDocstringTest : public ::testing::TestWithParam<DocstringCase> {};

TEST_P(PythonDocstringTest, Reads) {
  // The body is pasted under the header unchanged, so each case has to bring its own indentation.
  const ParseResult result = parse_python(std::string("def f():\n") + GetParam().body);
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_EQ(result.functions[0].docstring, GetParam().docstring) << GetParam().body;
}

// Ordinary strings lose their quotes and the white space at both ends, while indentation between
// lines stays. A raw string is kept whole, with prefix, quotes and inner spaces. A comment may
// come before the docstring, but a statement may not, and two adjacent literals do not count as
// one.
INSTANTIATE_TEST_SUITE_P(
    Docstrings, PythonDocstringTest,
    ::testing::Values(DocstringCase{"triple_quoted_is_trimmed", "    \"\"\"  Text.  \"\"\"\n", "Text."},
                      DocstringCase{"multi_line_keeps_inner_indentation", "    '''Multi\n    line\n    '''\n",
                                    "Multi\n    line"},
                      DocstringCase{"single_quoted", "    'x'\n", "x"},
                      DocstringCase{"double_quoted_is_trimmed", "    \" x \"\n", "x"},
                      DocstringCase{"raw_string_kept_with_its_quotes", "    r\"\"\" raw \"\"\"\n",
                                    "r\"\"\" raw \"\"\""},
                      DocstringCase{"string_after_a_statement", "    x = 1\n    \"\"\"late\"\"\"\n", std::nullopt},
                      DocstringCase{"comment_before_the_string", "    # note\n    \"\"\"Doc\"\"\"\n", "Doc"},
                      DocstringCase{"implicit_concatenation", "    \"a\" \"b\"\n", std::nullopt},
                      DocstringCase{"empty_string", "    ''\n", ""},
                      DocstringCase{"no_string", "    pass\n", std::nullopt}),
    tessel::test_support::CaseName{});

struct VisibilityCase {
  const char* name;
  const char* visibility;
};

void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name; }

class PythonVisibilityTest : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(PythonVisibilityTest, FromName) { EXPECT_EQ(python_visibility(GetParam().name), GetParam().visibility); }

// A leading underscore makes a name private unless the name both starts and ends with two
// underscores. Those two pairs may overlap, which is why "__" and "___" are public while "_" is
// private. The empty name is public.
INSTANTIATE_TEST_SUITE_P(Names, PythonVisibilityTest,
                         ::testing::Values(VisibilityCase{"_", "private"}, VisibilityCase{"_x", "private"},
                                           VisibilityCase{"__x", "private"}, VisibilityCase{"__init__", "public"},
                                           VisibilityCase{"__", "public"}, VisibilityCase{"x_", "public"},
                                           VisibilityCase{"", "public"}, VisibilityCase{"___", "public"}),
    [](const auto& info) { return tessel::test_support::gtest_literal_name(info.param.name); });

TEST(PythonClassWalk, PrivateClassAndTypeParameters) {
  const ParseResult result = parse_python("class _Box[T]:\n    pass\n");
  ASSERT_EQ(result.classes.size(), 1u);
  EXPECT_EQ(result.classes[0].visibility, "private");
  // The text between the brackets, without the brackets themselves.
  EXPECT_EQ(result.classes[0].type_parameters, "T");
}

}  // namespace
}  // namespace vantrel::ingest::python
