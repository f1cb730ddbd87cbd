/*
 * Pins the lookups that turn node kind and field names into tree-sitter ids. The strict ones throw
 * std::logic_error with the grammar and the name in the message, while symbol_or_absent answers
 * kAbsentKind instead. Two case tables go through lookup(), which supplies the grammar's own name
 * for the message; the later tests call the helpers directly and bring their own names. Expected
 * ids come from tree-sitter's runtime or from a sibling helper, so no numeric id is written down
 * here. The last test counts table reads in a process-wide counter.
 */
#include "parsers/shared/grammar_symbols.hpp"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "parsers/grammar.hpp"

namespace vantrel::ingest {
namespace {

struct KindCase {
  // Becomes the suffix of the gtest name, so it must be unique in its table and hold just letters,
  // digits and underscores.
  const char* label;
  Grammar grammar;
  const char* kind;
  // Tree-sitter keeps grammar rules (named) apart from literal tokens (anonymous), even when they
  // are spelled alike; this flag picks the side to search.
  bool named;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

// The name from grammar_name reaches the error text, which is why the refusals below begin with
// "python", "javascript" and so on.
TSSymbol lookup(const KindCase& c) {
  return require_symbol(grammar_language(c.grammar), grammar_name(c.grammar), c.kind, c.named);
}

class KnownKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(KnownKind, ResolvesToTheGrammarsOwnId) {
  const KindCase& c = GetParam();
  // The runtime takes a byte length and no terminator, hence strlen.
  const TSSymbol expected = ts_language_symbol_for_name(grammar_language(c.grammar), c.kind,
                                                        static_cast<std::uint32_t>(std::strlen(c.kind)), c.named);
  // A row whose kind tree-sitter itself does not know stops here; otherwise two absent answers
  // could compare equal and pass.
  ASSERT_NE(expected, kAbsentKind);
  EXPECT_EQ(lookup(c), expected);
}

// Mixes rules (named) with literal tokens such as "def" and "(" (not named). ERROR is not a rule
// of the Python grammar but tree-sitter's built-in error symbol, and must resolve as well.
INSTANTIATE_TEST_SUITE_P(
    Table, KnownKind,
    ::testing::Values(KindCase{"python_function_definition", Grammar::Python, "function_definition", true},
                      KindCase{"python_def_token", Grammar::Python, "def", false},
                      KindCase{"rust_function_item", Grammar::Rust, "function_item", true},
                      KindCase{"go_call_expression", Grammar::Go, "call_expression", true},
                      KindCase{"typescript_interface_declaration", Grammar::TypeScript, "interface_declaration", true},
                      KindCase{"tsx_jsx_expression", Grammar::Tsx, "jsx_expression", true},
                      KindCase{"javascript_field_definition", Grammar::JavaScript, "field_definition", true},
                      KindCase{"javascript_open_paren_token", Grammar::JavaScript, "(", false},
                      KindCase{"python_error_node", Grammar::Python, "ERROR", true}),
    [](const auto& info) { return std::string(info.param.label); });

struct UnknownCase {
  KindCase kind;
  // Compared as a whole string, so a change to the wording of the message has to be repeated in
  // these rows.
  const char* error;
};

void PrintTo(const UnknownCase& c, std::ostream* os) { *os << c.kind.label; }

class UnknownKind : public ::testing::TestWithParam<UnknownCase> {};

// An unknown name is a fault of the build, refused where the table is built; it never resolves to the end
// symbol, which would make every comparison with it silently fail.
TEST_P(UnknownKind, IsRefusedNamingTheGrammarAndTheKind) {
  // A try block rather than EXPECT_THROW, because the message is checked too. An exception of
  // another type escapes the catch, and GoogleTest reports it as a failure.
  try {
    const TSSymbol id = lookup(GetParam().kind);
    ADD_FAILURE() << "resolved to " << id;
  } catch (const std::logic_error& fault) {
    EXPECT_STREQ(fault.what(), GetParam().error);
  }
}

// Python has "=" as a token but not as a rule, so asking for it as named is refused. The empty
// name and "ERR" are here because ts_language_symbol_for_name compares just the given length with
// "ERROR": a bare call would take both for the error symbol. With the empty name the message ends
// in a space.
INSTANTIATE_TEST_SUITE_P(
    Table, UnknownKind,
    ::testing::Values(
        UnknownCase{{"misspelled", Grammar::Python, "function_defintion", true},
                    "internal error: python grammar has no node kind function_defintion"},
        UnknownCase{{"typescript_only_kind_in_javascript", Grammar::JavaScript, "interface_declaration", true},
                    "internal error: javascript grammar has no node kind interface_declaration"},
        UnknownCase{{"javascript_only_kind_in_typescript", Grammar::TypeScript, "field_definition", true},
                    "internal error: typescript grammar has no node kind field_definition"},
        UnknownCase{{"anonymous_token_asked_as_named", Grammar::Python, "=", true},
                    "internal error: python grammar has no node kind ="},
        UnknownCase{{"empty_name", Grammar::Go, "", true}, "internal error: go grammar has no node kind "},
        UnknownCase{{"prefix_of_error", Grammar::Rust, "ERR", true},
                    "internal error: rust grammar has no node kind ERR"}),
    [](const auto& info) { return std::string(info.param.kind.label); });

TEST(RequireField, KnownFieldResolvesAndUnknownIsRefused) {
  const TSLanguage* python = grammar_language(Grammar::Python);
  // The 4 is the byte length of "name".
  EXPECT_EQ(require_field(python, "python", "name"), ts_language_field_id_for_name(python, "name", 4));
  try {
    const TSFieldId id = require_field(python, "python", "nmae");
    ADD_FAILURE() << "resolved to " << id;
  } catch (const std::logic_error& fault) {
    EXPECT_STREQ(fault.what(), "internal error: python grammar has no field nmae");
  }
}

// A kind C lacks by design reads as absent there and as the C++ grammar's own id beside it; an unknown name, a
// prefix of ERROR included, is absent too.
TEST(SymbolOrAbsent, AnswersTheKindsIdOrTheAbsentKind) {
  const TSLanguage* c = grammar_language(Grammar::C);
  const TSLanguage* cpp = grammar_language(Grammar::Cpp);
  EXPECT_EQ(symbol_or_absent(c, "class_specifier", true), kAbsentKind);
  // The 15 is the byte length of "class_specifier".
  EXPECT_EQ(symbol_or_absent(cpp, "class_specifier", true), ts_language_symbol_for_name(cpp, "class_specifier", 15, true));
  EXPECT_EQ(symbol_or_absent(c, "ERR", true), kAbsentKind);
  EXPECT_EQ(symbol_or_absent(c, "", true), kAbsentKind);
  // The counterpart of the absent answers above: a kind C does have must not read as absent.
  EXPECT_NE(symbol_or_absent(c, "function_definition", true), kAbsentKind);
}

TEST(GrammarReader, ReadsUnderItsNameAndRefusesWhatTheGrammarLacks) {
  // The second argument is the name used in messages. The refusals below start with "c-sharp"
  // because it is passed here.
  const GrammarReader reader(Grammar::CSharp, "c-sharp");
  EXPECT_EQ(reader.grammar(), Grammar::CSharp);
  EXPECT_EQ(reader.language(), grammar_language(Grammar::CSharp));
  // kind() asks for a named rule and token() for an anonymous one, as the true and false in the
  // two expectations show.
  EXPECT_EQ(reader.kind("class_declaration"),
            require_symbol(grammar_language(Grammar::CSharp), "c-sharp", "class_declaration", true));
  EXPECT_EQ(reader.token("("), require_symbol(grammar_language(Grammar::CSharp), "c-sharp", "(", false));
  EXPECT_EQ(reader.field("name"), require_field(grammar_language(Grammar::CSharp), "c-sharp", "name"));
  // Turns a call into the message it throws. A call that returns normally yields "no fault", which
  // then shows up as a mismatch in the EXPECT_EQ.
  const auto fault = [](auto lookup) -> std::string {
    try {
      lookup();
    } catch (const std::logic_error& error) {
      return error.what();
    }
    return "no fault";
  };
  EXPECT_EQ(fault([&] { return reader.kind("class_definition"); }),
            "internal error: c-sharp grammar has no node kind class_definition");
  // class_declaration exists in the grammar as a rule, yet token() refuses it because no literal
  // token is spelled that way.
  EXPECT_EQ(fault([&] { return reader.token("class_declaration"); }),
            "internal error: c-sharp grammar has no node kind class_declaration");
  EXPECT_EQ(fault([&] { return reader.field("nmae"); }), "internal error: c-sharp grammar has no field nmae");
}

// Carries the grammar beside the id, so the test can tell which grammar a table was read for
// without relying on the ids being different.
struct CountedTable {
  TSSymbol identifier;
  Grammar grammar;
};

int counted_reads = 0;

// Passed to grammar_symbols as a template argument. The increment makes a repeated read visible in
// counted_reads.
CountedTable read_counted(const GrammarReader& r) {
  ++counted_reads;
  return CountedTable{r.kind("identifier"), r.grammar()};
}

// Each grammar's table is read once in the process, on its first use, and each grammar keeps its own (nothing
// else reads these two tables, so the count holds however often the test runs).
TEST(GrammarSymbols, ReadsEachGrammarsTableOnce) {
  const CountedTable& go = grammar_symbols<read_counted, Grammar::Go>();
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments. Comparing addresses shows that the same object comes back, not an equal copy.
  EXPECT_EQ((&grammar_symbols<read_counted, Grammar::Go>()), &go);
  const CountedTable& python = grammar_symbols<read_counted, Grammar::Python>();
  EXPECT_EQ((&grammar_symbols<read_counted, Grammar::Python>()), &python);
  // Four calls so far, two for Go and two for Python, but one read per grammar.
  EXPECT_EQ(counted_reads, 2);
  EXPECT_NE(&go, &python);
  EXPECT_EQ(go.grammar, Grammar::Go);
  EXPECT_EQ(python.grammar, Grammar::Python);
  EXPECT_EQ(go.identifier, require_symbol(grammar_language(Grammar::Go), "go", "identifier", true));
  EXPECT_EQ(python.identifier, require_symbol(grammar_language(Grammar::Python), "python", "identifier", true));
}

}  // namespace
}  // namespace vantrel::ingest
