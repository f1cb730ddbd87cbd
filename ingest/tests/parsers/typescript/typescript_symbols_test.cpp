#include "parsers/typescript/typescript_symbols.hpp"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::typescript {
namespace {

struct TableCase {
  const char* label;
  Grammar grammar;
  TSSymbol TsSymbols::*member;
  const char* kind;
  bool in_grammar;  // whether the grammar defines the kind at all
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.label; }

class TsSymbolTable : public ::testing::TestWithParam<TableCase> {};

// A kind the grammar has holds the grammar's own id; one it lacks by design holds the absent id, which no node
// carries, so that the walks shared by the three grammars never match it.
TEST_P(TsSymbolTable, HoldsTheGrammarsIdOrTheAbsentId) {
  const TableCase& c = GetParam();
  const TSSymbol own = ts_language_symbol_for_name(grammar_language(c.grammar), c.kind,
                                                   static_cast<std::uint32_t>(std::strlen(c.kind)), true);
  EXPECT_EQ(own != kAbsentKind, c.in_grammar);
  EXPECT_EQ(TsSymbols::get(c.grammar).*c.member, c.in_grammar ? own : kAbsentKind);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TsSymbolTable,
    ::testing::Values(
        TableCase{"typescript_interface", Grammar::TypeScript, &TsSymbols::interface_declaration,
                  "interface_declaration", true},
        TableCase{"javascript_interface", Grammar::JavaScript, &TsSymbols::interface_declaration,
                  "interface_declaration", false},
        TableCase{"typescript_field_definition", Grammar::TypeScript, &TsSymbols::field_definition,
                  "field_definition", false},
        TableCase{"javascript_field_definition", Grammar::JavaScript, &TsSymbols::field_definition,
                  "field_definition", true},
        TableCase{"typescript_jsx_expression", Grammar::TypeScript, &TsSymbols::jsx_expression, "jsx_expression",
                  false},
        TableCase{"tsx_jsx_expression", Grammar::Tsx, &TsSymbols::jsx_expression, "jsx_expression", true},
        TableCase{"javascript_class_declaration", Grammar::JavaScript, &TsSymbols::class_declaration,
                  "class_declaration", true},
        TableCase{"tsx_type_annotation", Grammar::Tsx, &TsSymbols::type_annotation, "type_annotation", true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vantrel::ingest::typescript
