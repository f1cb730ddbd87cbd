#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <set>
#include <string>
#include <vector>

#include "parsers/java/java_symbols.hpp"
#include "parsers/shared/parsed_source.hpp"

namespace vantrel::ingest::java {
namespace {

// The calls walk passes over the tokens the grammar puts around a kind's children without stepping onto them;
// a kind listed wrongly would hide the code of the child taken for a token. Every listed kind is checked on
// each of its nodes in a source that writes every one of them, in their short and long forms, with comments
// next to the tokens.
constexpr const char* kEveryListedKind = R"(package p;
@A(x = {1, 2,}) @B({}) @C(1)
class C {
  /* first */ int a = 1, b; // after
  C(int n) { this(n, 1); }
  C(int n, int m) { /* only a comment */ }
  C() { super(); /* last */ }
  enum E { X(1), Y { void f() {} }, ; int z; }
  enum F {}
  interface I { int K = 1; void m(); /* last */ }
  int f(int k, String... rest) throws Exception {
    int[] xs = {1, 2,}, ys = {}, zs = new int[] {k};
    Runnable r = () -> {}; java.util.function.BiFunction<Integer, Integer, Integer> g = (u, v) -> (u);
    try (var in = open(); var out = open();) { in.read(); }
    try (var in = open()) {}
    do { k--; } while ((k > 0));
    outer: for (;;) { if (k == 1) break outer; if (k == 2) continue; break; }
    assert k > 0; assert k > 0 : "k";
    int y = switch (k) { case 1 -> { yield 2; } default -> { yield (3); } };
    switch (k) { case 1: k++; default: }
    switch (k) {}
    new Object() { /* body */ };
    g(/* before */ 1, 2 /* after */); h();
    if (k > 0) return k;
    if (k < 0) throw new Exception();
    return;
  }
}
)";

TEST(JavaTokenEnds, EveryListedKindHasItsTokensOnEveryNode) {
  const JavaSymbols& k = JavaSymbols::get();
  const testing::ParsedSource parsed(Grammar::Java, kEveryListedKind);
  ASSERT_FALSE(ts_node_has_error(parsed.root()));
  std::set<std::string> seen;
  std::vector<TSNode> pending = {parsed.root()};
  while (!pending.empty()) {
    const TSNode node = pending.back();
    pending.pop_back();
    for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i) pending.push_back(ts_node_child(node, i));
    const TokenEnds ends = k.token_ends(ts_node_symbol(node));
    if (ends == TokenEnds::unknown) continue;
    const std::string where = std::string(ts_node_type(node)) + "@" + std::to_string(ts_node_start_byte(node));
    seen.insert(ts_node_type(node));
    const std::uint32_t count = ts_node_child_count(node);
    ASSERT_GE(count, 2u) << where;
    const TSNode first = ts_node_child(node, 0);
    const TSNode last = ts_node_child(node, count - 1);
    EXPECT_FALSE(ts_node_is_named(last)) << where;
    if (ends == TokenEnds::bracketed) {
      EXPECT_FALSE(ts_node_is_named(first)) << where;
      EXPECT_EQ(ts_node_end_byte(first), ts_node_start_byte(node) + 1) << where;
    }
  }
  const TSLanguage* language = ts_node_language(parsed.root());
  for (TSSymbol symbol = 0; symbol < ts_language_symbol_count(language); ++symbol) {
    if (k.token_ends(symbol) == TokenEnds::unknown) continue;
    EXPECT_TRUE(seen.contains(ts_language_symbol_name(language, symbol))) << ts_language_symbol_name(language, symbol);
  }
}

}  // namespace
}  // namespace vantrel::ingest::java
