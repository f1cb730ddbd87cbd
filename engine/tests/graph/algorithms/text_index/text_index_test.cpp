/*
 * Follows text from raw strings to a scored index. The analyzer cuts text into lower-cased terms,
 * document_text turns a property value into the text to index, and TextIndexBody keeps the
 * documents, postings, term dictionary and freed ids that scoring reads. These structures describe
 * the same facts from several sides, so indexing and removal have to update them together, and
 * validate() reports the first disagreement. The corruption cases break one side at a time and
 * compare the exact message.
 */
#include "graph/algorithms/text_index/text_index.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/algorithms/text_index/text_analyzer.hpp"

namespace tessel::graph::algorithms::text_index {
namespace {

using datatypes::Value;

// Each term is copied into a string because a view may point into a term that is gone after its
// loop step.
std::vector<std::string> terms_of(std::string_view text) {
  std::vector<std::string> out;
  TextAnalyzer analyzer(text);
  while (auto term = analyzer.next()) out.emplace_back(term->view());
  return out;
}

struct AnalyzerCase {
  std::string text;
  std::vector<std::string> terms;
};
// PrintToString quotes and escapes the text, so an invalid byte or an empty string stays readable
// in a failure message.
void PrintTo(const AnalyzerCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class AnalyzerTerms : public ::testing::TestWithParam<AnalyzerCase> {};

TEST_P(AnalyzerTerms, SplitsAtNonAlphanumericsAndLowersEachCharacter) {
  EXPECT_EQ(terms_of(GetParam().text), GetParam().terms);
}

// The last literal is written in two pieces because c and d are hex digits: in one piece they
// would be read as part of the \xff escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, AnalyzerTerms,
    ::testing::Values(AnalyzerCase{"Hello, World!", {"hello", "world"}},
                      AnalyzerCase{"snake_case e-mail don't", {"snake", "case", "e", "mail", "don", "t"}},
                      AnalyzerCase{"r2.0 utf8 3.14", {"r2", "0", "utf8", "3", "14"}},
                      AnalyzerCase{"Graph-Engine 2", {"graph", "engine", "2"}},
                      // Superscript two (No) stays; Roman numeral twelve (Nl) lowers to its small form.
                      AnalyzerCase{"x\u00b2 \u216b", {"x\u00b2", "\u217b"}},
                      // No context rule: the final capital sigma lowers to the ordinary sigma.
                      AnalyzerCase{"\u039f\u0394\u039f\u03a3", {"\u03bf\u03b4\u03bf\u03c3"}},
                      // The full mapping of capital I with dot above is two characters.
                      AnalyzerCase{"\u0130stanbul", {"i\u0307stanbul"}},
                      AnalyzerCase{"Na\u00efve", {"na\u00efve"}},
                      AnalyzerCase{"", {}},
                      AnalyzerCase{" ,;-- !! ", {}},
                      AnalyzerCase{"tail word", {"tail", "word"}},
                      // An invalid byte separates terms instead of joining or dropping them.
                      AnalyzerCase{"ab\xff" "cd", {"ab", "cd"}}));

// "plain" needs no change, so its term refers to the input and the input must outlive it. "Mixed"
// changes when lowered, so its term holds text of its own.
TEST(TextAnalyzer, BorrowsTermsThatLowerCasingLeavesAlone) {
  TextAnalyzer analyzer("plain Mixed");
  auto first = analyzer.next();
  auto second = analyzer.next();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->borrowed());
  EXPECT_FALSE(second->borrowed());
  EXPECT_EQ(second->view(), "mixed");
}

struct DocumentCase {
  Value value;
  std::optional<std::string> text;
};
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << datatypes::value_debug(c.value); }

class DocumentTexts : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentTexts, JoinStringListsAndRefuseOtherValues) { EXPECT_EQ(document_text(GetParam().value), GetParam().text); }

// Strings in a list are joined with one space and nulls are skipped. An empty string at the front
// adds no space, giving "a", but one in the middle keeps both separators, giving "a" and "b" with
// two spaces between. One integer in the list makes the whole value yield no text.
INSTANTIATE_TEST_SUITE_P(
    Values, DocumentTexts,
    ::testing::Values(
        DocumentCase{Value::string("as is"), "as is"},
        DocumentCase{Value::list({Value::string("alpha"), Value::null(), Value::string("Beta")}), "alpha Beta"},
        DocumentCase{Value::list({Value::string(""), Value::string("a")}), "a"},
        DocumentCase{Value::list({Value::string("a"), Value::string(""), Value::string("b")}), "a  b"},
        DocumentCase{Value::list({Value::string("a"), Value::int64(1)}), std::nullopt},
        DocumentCase{Value::int64(3), std::nullopt}, DocumentCase{Value::null(), std::nullopt}));

TEST(TextIndexBody, CountsTermFrequenciesAndTheLength) {
  TextIndexBody body;
  body.index_document(7, "Alpha alpha BETA");
  const IndexedDocument& document = body.documents.at(7);
  EXPECT_EQ(document.length, 3u);
  // Three words make two entries, since a repeated term raises its frequency instead of adding a
  // pair. Each pair is term id and frequency, and the frequencies add up to the length: 2 + 1 = 3.
  ASSERT_EQ(document.terms.size(), 2u);
  EXPECT_EQ(*body.term_names[document.terms[0].first], "alpha");
  EXPECT_EQ(document.terms[0].second, 2u);
  EXPECT_EQ(*body.term_names[document.terms[1].first], "beta");
  EXPECT_EQ(document.terms[1].second, 1u);
  EXPECT_EQ(body.validate(), std::nullopt);
}

TEST(TextIndexBody, RemovalFreesTermsAndTheNextNewTermReusesTheLastFreedId) {
  TextIndexBody body;
  body.index_document(1, "shared only1");
  body.index_document(2, "shared only2");
  // The id has to be read before the removal, which erases the name from the dictionary.
  const std::uint32_t freed = body.term_dictionary.at("only2");
  EXPECT_TRUE(body.remove_document(2));
  EXPECT_FALSE(body.remove_document(2));
  EXPECT_FALSE(body.term_dictionary.contains("only2"));
  EXPECT_EQ(body.validate(), std::nullopt);
  body.index_document(3, "fresh");
  EXPECT_EQ(body.term_dictionary.at("fresh"), freed);
  // Slot 1 still counts two terms and slot 3 one; the two terms of the removed slot 2 are no
  // longer included.
  EXPECT_EQ(body.total_len, 3u);
  EXPECT_EQ(body.validate(), std::nullopt);
  // Re-indexing a slot replaces its document.
  body.index_document(1, "fresh fresh");
  EXPECT_FALSE(body.term_dictionary.contains("only1"));
  // The term "fresh" now lives under the reused id with one posting per document, for slots 1 and
  // 3. Its two occurrences in slot 1 raise a frequency, not the number of postings.
  EXPECT_EQ(body.postings[freed].size(), 2u);
  EXPECT_EQ(body.validate(), std::nullopt);
}

TEST(TextIndexBody, ScoresWithTheBm25FormulaAndSkipsUnknownAndRepeatedQueryTerms) {
  TextIndexBody body;
  body.index_document(0, "parse json parse");
  body.index_document(1, "write json");
  body.index_document(2, "read");
  const Bm25Query query = body.prepare_query("PARSE unknown parse");
  // After lower-casing, both spellings of "parse" are the same term and count once, while
  // "unknown" has no id in this index and is left out.
  ASSERT_EQ(query.terms.size(), 1u);
  // N 3, df 1; tf 2, length 3, average 2.
  const double idf = std::log(2.5 / 1.5 + 1);
  EXPECT_DOUBLE_EQ(query.terms[0].first, idf);
  // With the numbers filled in: 2 * 2.2 = 4.4 over 2 + 1.2 * 1.375 = 3.65 gives about 1.205, and
  // times the idf of about 0.981 the score is about 1.182.
  EXPECT_DOUBLE_EQ(body.document_score(0, query), idf * 2 * 2.2 / (2 + 1.2 * (0.25 + 0.75 * 3 / 2.0)));
  EXPECT_EQ(body.document_score(1, query), 0.0);
  EXPECT_EQ(body.document_score(9, query), 0.0);
  Bm25Query zero_average = query;
  // The formula divides the document length by the average, so an average of zero must give a
  // score of 0 and not an infinity or NaN.
  zero_average.avg_len = 0.0;
  EXPECT_EQ(body.document_score(0, zero_average), 0.0);
}

// Each case breaks one invariant of a valid body and names the message validation must give.
struct Corruption {
  std::string name;
  void (*corrupt)(TextIndexBody&);
  std::string message;
};
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

class CorruptBodies : public ::testing::TestWithParam<Corruption> {};

// The expected messages depend on this exact body: alpha has id 0 and beta id 1, slot 1 holds both
// and slot 4 holds beta, and the lengths add up to 2 + 1 = 3.
TextIndexBody valid_body() {
  TextIndexBody body;
  body.index_document(1, "alpha beta");
  body.index_document(4, "beta");
  return body;
}

// Checking the body before the change proves that the message comes from the corruption.
TEST_P(CorruptBodies, ReportTheFirstBrokenInvariant) {
  TextIndexBody body = valid_body();
  ASSERT_EQ(body.validate(), std::nullopt);
  GetParam().corrupt(body);
  EXPECT_EQ(body.validate(), GetParam().message);
}

// Some changes break more than one rule, so the messages also fix the order of the checks. A
// forward frequency of 2 in slot 4 disagrees with both the posting and the length of 1, and the
// posting is reported; a length of 5 also upsets the total, yet the document is named first.
INSTANTIATE_TEST_SUITE_P(
    Invariants, CorruptBodies,
    ::testing::Values(
        Corruption{"ZeroFrequency", [](TextIndexBody& b) { b.documents.at(4).terms[0].second = 0; },
                   "doc 4 keeps a zero-frequency term 1"},
        Corruption{"ForwardTf", [](TextIndexBody& b) { b.documents.at(4).terms[0].second = 2; },
                   "doc 4 term 1: forward tf 2 != posting tf 1"},
        Corruption{"TermPastTheEnd", [](TextIndexBody& b) { b.documents.at(4).terms[0].first = 99; },
                   "doc 4 references freed term id 99"},
        Corruption{"Length", [](TextIndexBody& b) { b.documents.at(4).length = 5; }, "doc 4 length 5 != \u03a3tf 1"},
        Corruption{"TotalLength", [](TextIndexBody& b) { b.total_len = 9; }, "total_len 9 != \u03a3 doc lengths 3"},
        Corruption{"OrphanPosting", [](TextIndexBody& b) { b.postings[0].push_back({8, 1}); },
                   "term 'alpha' keeps a posting for unindexed slot 8"},
        Corruption{"Dictionary", [](TextIndexBody& b) { b.term_dictionary["alpha"] = 1; },
                   "term 'alpha' does not resolve back to id 0"},
        Corruption{"FreeIdPastTheEnd", [](TextIndexBody& b) { b.free_ids.push_back(40); },
                   "id space leak: free id 40 lies past 2 slots"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::algorithms::text_index
