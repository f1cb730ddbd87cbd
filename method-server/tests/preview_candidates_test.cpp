#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/core/budget_preview.hpp"
#include "server/core/json_length.hpp"
#include "server/core/value_excerpt.hpp"

namespace ferrule::core {
namespace {

// Rows handed over unwritten, as the graph server hands a statement's rows.
class TableRows final : public DeferredRows {
 public:
  explicit TableRows(std::vector<nlohmann::json> rows) : rows_(std::move(rows)) {}
  std::uint64_t size() const override { return rows_.size(); }
  nlohmann::json row(std::uint64_t index) const override { return rows_[index]; }
  std::uint64_t row_length(std::uint64_t index) const override { return json_serialized_len(rows_[index]); }

 private:
  std::vector<nlohmann::json> rows_;
};

// Text that costs more than a byte a character in either form: quotes, backslashes, line feeds, other control
// characters, two-, three- and four-byte characters.
std::string awkward_text(std::size_t i) {
  return "fn_" + std::to_string(i) + " \"q\" back\\slash\nline\ttab\x01 caf\u00e9 \u2014 \U0001F600";
}

std::vector<nlohmann::json> table_rows(std::size_t count) {
  std::vector<nlohmann::json> rows;
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back(nlohmann::json::array({"src/mod_" + std::to_string(i % 17) + "::caller_" + std::to_string(i),
                                          awkward_text(i), static_cast<std::int64_t>(i) - 50, i % 3 == 0}));
  }
  return rows;
}

nlohmann::json tool_meta() {
  return {{"ferrule/preview", {{"coverage", {{"executed_rows", 300}}}, {"footer", std::string(900, 'g') + "\n\u00b7"}}},
          {"trace", {{"steps", nlohmann::json::array({"parse", "plan", "run"})}, {"note", std::string(3000, 'n')}}}};
}

struct CandidatesCase {
  const char* name;
  std::uint64_t budget;
  std::string path;
  std::uint64_t offset;
  bool deferred;           // the rows stand in the structured content as a placeholder
  bool structured;         // paths point into structuredContent; otherwise into `payload`
  nlohmann::json payload;  // what paths point into, when not structured
  bool is_error;
};

void PrintTo(const CandidatesCase& c, std::ostream* os) { *os << c.name; }

RetainedResult retained(const CandidatesCase& c) {
  RetainedResult entry;
  entry.result_id = "r7";
  entry.tool = "cypher_query";
  entry.arguments = {{"query", "MATCH (c)-[:CALLS]->(f {id: $id}) RETURN c.id, c.name"}, {"params", {{"id", "x"}}}};
  const std::vector<nlohmann::json> rows = table_rows(300);
  if (c.structured) {
    nlohmann::json structured = {{"columns", {"caller", "name", "delta", "flag"}},
                                 {"coverage", {{"executed_rows", rows.size()}}},
                                 {"diagnostics", {{"elapsed_ms", 1.8125}, {"warnings", nlohmann::json::array()}}},
                                 {"kind", "table"},
                                 {"rows", nlohmann::json::array()}};
    if (!c.deferred) structured["rows"] = rows;
    entry.result = {{"content", nlohmann::json::array({{{"type", "text"}, {"text", "300 row(s)\n" + awkward_text(0)}}})},
                    {"isError", c.is_error},
                    {"structuredContent", std::move(structured)},
                    {"_meta", tool_meta()}};
    entry.payload_is_structured = true;
    if (c.deferred) entry.deferred = DeferredMember{"rows", std::make_shared<const TableRows>(rows)};
  } else {
    entry.result = {{"content", nlohmann::json::array({{{"type", "text"}, {"text", c.payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)}}})},
                    {"isError", c.is_error}};
    entry.held_payload = c.payload;
  }
  const DeferredAt at = entry.deferred_at();
  entry.result_bytes = json_serialized_len(entry.result, at);
  return entry;
}

std::string long_lines(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "line " + std::to_string(i) + ": " + awkward_text(i) + "\n";
  return text;
}

nlohmann::json nested_members(int depth) {
  nlohmann::json value = std::string(2000, 'd');
  for (int i = 0; i < depth; ++i) value = nlohmann::json{{"inner", value}, {"level", i}, {"pad", std::string(300, 'p')}};
  return value;
}

nlohmann::json many_members() {
  nlohmann::json value = nlohmann::json::object();
  for (int i = 0; i < 60; ++i) value["member_" + std::to_string(i)] = {{"text", awkward_text(i)}, {"n", i}};
  value["status"] = "ok";
  value["errors"] = nlohmann::json::array({"e1", "e2"});
  return value;
}

// A case's retained result with what a search over it holds on to while it runs.
struct Search {
  explicit Search(const CandidatesCase& c)
      : entry(retained(c)), selection(select_retained_value(entry, c.path)), rows(entry.deferred_at()) {}
  PreviewCandidates candidates(const CandidatesCase& c) const {
    return PreviewCandidates(entry, *selection.value, rows, c.path, c.offset, c.budget, tool);
  }
  RetainedResult entry;
  SelectedValue selection;
  DeferredAt rows;
  std::string tool = "expand_response";
};

class PreviewCandidatesTest : public ::testing::TestWithParam<CandidatesCase> {};

// The search chooses among candidates by their measured sizes and writes only the chosen one: every candidate's
// measure must be the very length of the text it writes, or the search would answer another preview than the
// one it would have chosen by writing every candidate.
TEST_P(PreviewCandidatesTest, MeasureIsTheLengthOfWhatIsWritten) {
  const CandidatesCase& c = GetParam();
  const Search search(c);
  ASSERT_NE(search.selection.value, nullptr);
  const PreviewCandidates candidates = search.candidates(c);
  // Every step the search may ask for, and steps between them.
  for (std::uint64_t excerpt_budget = 0; excerpt_budget <= c.budget; excerpt_budget += excerpt_budget < 600 ? 7 : 97) {
    const nlohmann::json answer = candidates.write(excerpt_budget);
    const std::string text = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ASSERT_EQ(candidates.measure(excerpt_budget), text.size()) << "excerpt budget " << excerpt_budget;
  }
}

// A search measures its candidates in no set order, each on what the ones before it left in the memo: a
// candidate must measure the same whatever was measured before it, budgets above or below its own.
TEST_P(PreviewCandidatesTest, MeasureDoesNotDependOnWhatWasMeasuredBefore) {
  const CandidatesCase& c = GetParam();
  const Search search(c);
  ASSERT_NE(search.selection.value, nullptr);
  std::vector<std::uint64_t> budgets;
  for (std::uint64_t excerpt_budget = 0; excerpt_budget <= c.budget; excerpt_budget += excerpt_budget < 600 ? 7 : 97) {
    budgets.push_back(excerpt_budget);
  }
  // Largest first, then from both ends inwards, then in steps around the middle: larger, smaller, equal.
  std::vector<std::uint64_t> order(budgets.rbegin(), budgets.rend());
  for (std::size_t low = 0, high = budgets.size(); low < high;) {
    order.push_back(budgets[low++]);
    if (low < high) order.push_back(budgets[--high]);
  }
  for (std::size_t i = 0; i < budgets.size(); ++i) order.push_back(budgets[(i * 7919) % budgets.size()]);
  const PreviewCandidates shared = search.candidates(c);
  for (const std::uint64_t excerpt_budget : order) {
    const PreviewCandidates fresh = search.candidates(c);
    ASSERT_EQ(shared.measure(excerpt_budget), fresh.measure(excerpt_budget)) << "excerpt budget " << excerpt_budget;
  }
}

// The preview is written as text without its nodes: the document must be the compact text of the JSON it
// holds (members in name order, nothing escaped twice), its preview the node the excerpt writer builds, and its
// next page the one that node points at.
TEST_P(PreviewCandidatesTest, WrittenTextIsTheCompactTextOfTheBuiltNodes) {
  const CandidatesCase& c = GetParam();
  const Search search(c);
  ASSERT_NE(search.selection.value, nullptr);
  const PreviewCandidates candidates = search.candidates(c);
  for (std::uint64_t excerpt_budget = 0; excerpt_budget <= c.budget; excerpt_budget += excerpt_budget < 600 ? 7 : 97) {
    const nlohmann::json answer = candidates.write(excerpt_budget);
    const std::string& text = answer["content"][0]["text"].get_ref<const std::string&>();
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << excerpt_budget;
    ASSERT_EQ(json_compact_text(document), text) << excerpt_budget;
    const nlohmann::json& body = document["response_budget"];
    const DeferredAt fresh = search.entry.deferred_at();
    const Excerpt built = excerpt_value(*search.selection.value, c.path, c.offset, excerpt_budget, 0, &fresh);
    // Compared as text: bytes that are not UTF-8 come out replaced in both.
    ASSERT_EQ(json_compact_text(body["preview"]), json_compact_text(built.node)) << excerpt_budget;
    const auto open = largest_open_page(built.node);
    const bool pages_on = (c.offset < built.next_offset && built.next_offset < value_unit_count(*search.selection.value, &fresh)) ||
                          open.has_value();
    ASSERT_EQ(body["next"].contains("page"), pages_on) << excerpt_budget;
    if (c.path.empty() && c.offset == 0 && c.structured) {
      const nlohmann::json content_overview =
          excerpt_value(search.entry.result["content"], "", 0, excerpt_budget / 8, 0, nullptr, nullptr, ExcerptNaming::overview).node;
      ASSERT_EQ(json_compact_text(body["content_overview"]), json_compact_text(content_overview)) << excerpt_budget;
    }
  }
}

// A transport that takes the document already escaped gets the very text the block's literal would carry:
// written once in that form, every part (the page call, the tail, the overviews) escaped once more, and the
// buffer sized by the measure holds all of it.
TEST_P(PreviewCandidatesTest, HandedOverTextIsTheLiteralOfTheWrittenDocument) {
  const CandidatesCase& c = GetParam();
  const Search search(c);
  ASSERT_NE(search.selection.value, nullptr);
  const PreviewCandidates candidates = search.candidates(c);
  for (std::uint64_t excerpt_budget = 0; excerpt_budget <= c.budget; excerpt_budget += excerpt_budget < 600 ? 7 : 97) {
    const nlohmann::json compact = candidates.write(excerpt_budget);
    const std::uint64_t measured = candidates.measure(excerpt_budget);
    std::optional<std::string> written;
    const nlohmann::json answer = candidates.write(excerpt_budget, &written, measured);
    ASSERT_TRUE(written.has_value()) << excerpt_budget;
    const nlohmann::json& document = compact["content"][0]["text"];
    ASSERT_EQ(document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "\"" + *written + "\"")
        << excerpt_budget;
    ASSERT_EQ(answer["content"][0]["text"], "") << excerpt_budget;
    ASSERT_EQ(answer.dump().size() + written->size(), measured) << excerpt_budget;
  }
}

// However the search aims its probes, the answer is the one the candidates decide: the largest candidate (in
// the 32-byte steps of excerpt budget the search walks) that fits, whose next step does not fit or shows the
// same. A search that stopped short of it, or answered a candidate past the budget, fails here.
TEST_P(PreviewCandidatesTest, TheAnswerIsTheLargestCandidateThatFits) {
  const CandidatesCase& c = GetParam();
  const Search search(c);
  ASSERT_NE(search.selection.value, nullptr);
  const nlohmann::json answer = fit_budget_preview(search.entry, c.path, c.offset, c.budget, search.tool);
  const PreviewCandidates candidates = search.candidates(c);
  std::optional<std::uint64_t> answered;
  for (std::uint64_t step = 0; step * 32 <= c.budget; ++step) {
    if (candidates.measure(step * 32) <= c.budget && candidates.write(step * 32) == answer) answered = step;
  }
  ASSERT_TRUE(answered.has_value()) << "the answer is no candidate within the budget";
  ASSERT_GT(*answered, 0u);
  const std::uint64_t next = (*answered + 1) * 32;
  if (next <= c.budget) {
    ASSERT_TRUE(candidates.measure(next) > c.budget || candidates.write(next) == answer)
        << "the candidate of step " << *answered + 1 << " fits and shows more";
  }
}

// An array of small elements, some needing escape, under a member named with a quote, a backslash and the
// two characters a pointer escapes.
nlohmann::json elements_under_escaped_path() {
  nlohmann::json elements = nlohmann::json::array();
  for (int i = 0; i < 150; ++i) elements.push_back(i % 3 == 0 ? nlohmann::json("e\"" + std::to_string(i)) : nlohmann::json(i));
  return nlohmann::json{{"a\"b\\c~d/e", std::move(elements)}, {"z", long_lines(40)}};
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PreviewCandidatesTest,
    ::testing::Values(
        CandidatesCase{"DeferredRowsFirstView", 16384, "", 0, true, true, nullptr, false},
        CandidatesCase{"DeferredRowsLargeBudget", 60000, "", 0, true, true, nullptr, false},
        CandidatesCase{"DeferredRowsPaged", 8192, "/rows", 120, true, true, nullptr, false},
        CandidatesCase{"DeferredRowOpened", 4096, "/rows/3", 0, true, true, nullptr, false},
        CandidatesCase{"WrittenRowsOfAnError", 16384, "", 0, false, true, nullptr, true},
        CandidatesCase{"LongTextWithItsTail", 16384, "", 0, false, false, long_lines(400), false},
        CandidatesCase{"LongTextFromAnOffset", 8192, "", 5000, false, false, long_lines(400), false},
        CandidatesCase{"InvalidUtf8Text", 8192, "", 0, false, false, std::string(3000, 'a') + "\xff\xfe" + long_lines(50),
                       false},
        CandidatesCase{"DeepNesting", 16384, "", 0, false, false, nested_members(9), false},
        CandidatesCase{"ManyMembersFromAnOffset", 8192, "", 10, false, false, many_members(), false},
        CandidatesCase{"ElementsUnderAnEscapedPath", 4096, "", 0, false, false, elements_under_escaped_path(), false},
        CandidatesCase{"ArrayOfContentBlocks", 8192, "/1", 0, false, false,
                       nlohmann::json::array({{{"type", "text"}, {"text", "a"}}, {{"type", "text"}, {"text", long_lines(90)}}}),
                       true}),
    [](const auto& info) { return std::string(info.param.name); });

// A statement's envelope: small members, a nested directory larger than an equal share of small budgets, and
// rows held back whose cells need escaping or are several bytes a character.
RetainedResult envelope_result(std::size_t row_count) {
  std::vector<nlohmann::json> rows;
  for (std::size_t i = 0; i < row_count; ++i) {
    rows.push_back(nlohmann::json::array({"fn:" + std::to_string(i * 37), i % 4 == 0 ? awkward_text(i) : "f" + std::to_string(i),
                                          static_cast<std::int64_t>(i)}));
  }
  nlohmann::json targets = nlohmann::json::array();
  for (int i = 0; i < 8; ++i) {
    targets.push_back({{"json_pointer", "/rows/" + std::to_string(i)}, {"offset", i}, {"purpose", "inspect \"row\" " + std::to_string(i)}});
  }
  RetainedResult entry;
  entry.result_id = "r12";
  entry.tool = "cypher_query";
  entry.arguments = {{"query", "MATCH (c)-[:CALLS]->(f {id: $id}) RETURN c.id, c.name, c.line"}, {"params", {{"id", "fn:7"}}}};
  nlohmann::json structured = {{"columns", {"caller", "name", "line"}},
                               {"coverage", {{"executed_rows", row_count}, {"literal_limit_status", "no_literal_limit"}}},
                               {"diagnostics", {{"elapsed_ms", 5.75}, {"warnings", nlohmann::json::array()}}},
                               {"identity", {{"footer", "\n\n\u2014 active graph: g.tsl \u00b7 load 1"}}},
                               {"kind", "cypher_result"},
                               {"navigation", {{"composition", std::string(60, 'c')}, {"targets", targets}}},
                               {"rows", nlohmann::json::array()},
                               {"schema_version", 1}};
  entry.result = {{"content", nlohmann::json::array({{{"type", "text"}, {"text", std::to_string(row_count) + " row(s)\n" + awkward_text(1)}}})},
                  {"isError", false},
                  {"structuredContent", std::move(structured)}};
  entry.payload_is_structured = true;
  entry.deferred = DeferredMember{"rows", std::make_shared<const TableRows>(rows)};
  entry.result_bytes = json_serialized_len(entry.result, entry.deferred_at());
  return entry;
}

// The candidates of one search share what the first of them learnt of the envelope's members and rows. At every
// byte of excerpt budget, over budgets where the page call points at the envelope's own members, at the rows
// (offsets of one, two and three digits) and at nothing once all fits, and where the directory turns from a page
// into a complete node, each candidate measures as the text it writes.
TEST(PreviewCandidatesEnvelope, EveryByteOfBudgetMeasuresAsWritten) {
  const RetainedResult entry = envelope_result(260);
  const SelectedValue selection = select_retained_value(entry, "");
  ASSERT_NE(selection.value, nullptr);
  const DeferredAt rows = entry.deferred_at();
  const std::string path;
  const std::string tool = "expand_response";
  const PreviewCandidates candidates(entry, *selection.value, rows, path, 0, 1 << 20, tool);
  std::set<std::string> pages;  // the page call's path and the digits of its offset, or "none"
  std::set<bool> directory_whole;
  const std::uint64_t top = json_serialized_len(*selection.value, rows) + 300;
  for (std::uint64_t excerpt_budget = 0; excerpt_budget <= top; ++excerpt_budget) {
    const nlohmann::json answer = candidates.write(excerpt_budget);
    ASSERT_EQ(candidates.measure(excerpt_budget), answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size())
        << "excerpt budget " << excerpt_budget;
    const nlohmann::json document = nlohmann::json::parse(answer["content"][0]["text"].get<std::string>());
    const nlohmann::json& next = document["response_budget"]["next"];
    if (next.contains("page")) {
      const nlohmann::json& arguments = next["page"]["arguments"];
      pages.insert(arguments["path"].get<std::string>() + " " + std::to_string(arguments["offset"].dump().size()));
    } else {
      pages.insert("none");
    }
    const nlohmann::json& preview = document["response_budget"]["preview"];
    for (const auto& field : preview.value("fields", nlohmann::json::array())) {
      if (field["path"] == "/navigation") directory_whole.insert(field["complete"].get<bool>());
    }
  }
  for (const char* page : {" 1", "/rows 1", "/rows 2", "/rows 3", "none"}) EXPECT_TRUE(pages.contains(page)) << page << " among " << ::testing::PrintToString(pages);
  EXPECT_EQ(directory_whole.size(), 2u);
}

// The search's range is set by the selection's size: past budget / 16 bytes the whole budget, below it sixteen
// bytes per byte (a selection in range shows whole at the top of it). A search handed the lengths the payload's
// walk learnt (with the rows, and, as other walks leave them, without) reads the selection's size from them and
// answers as a search that measures it afresh. Without its rows the selection is in range and its preview would
// stop short of the one that fits.
struct KnownSelectionCase {
  const char* name;
  std::size_t rows;
  std::uint64_t budget;
};

void PrintTo(const KnownSelectionCase& c, std::ostream* os) { *os << c.name; }

class KnownSelectionTest : public ::testing::TestWithParam<KnownSelectionCase> {};

TEST_P(KnownSelectionTest, SearchesTheRangeOfAFreshMeasure) {
  const KnownSelectionCase& c = GetParam();
  const RetainedResult entry = envelope_result(c.rows);
  const SelectedValue selection = select_retained_value(entry, "");
  ASSERT_NE(selection.value, nullptr);
  const DeferredAt rows = entry.deferred_at();
  LengthMemo known;
  const std::uint64_t with_rows =
      json_serialized_len_upto(*selection.value, std::numeric_limits<std::uint64_t>::max(), &rows, known.compact_with_rows);
  const std::uint64_t without_rows =
      json_serialized_len_upto(*selection.value, std::numeric_limits<std::uint64_t>::max(), nullptr, known.compact);
  // The rows must move the range, or a search reading the wrong length would answer alike.
  ASSERT_LT(without_rows * 16, c.budget);
  ASSERT_GT(with_rows * 16, without_rows * 16 + 32);
  const std::string tool = "expand_response";
  const nlohmann::json fresh = fit_budget_preview(entry, "", 0, c.budget, tool);
  ASSERT_EQ(fit_budget_preview(entry, "", 0, c.budget, tool, nullptr, std::move(known)), fresh);
  // Cut to a page of rows: the rows alone are past the budget.
  ASSERT_GT(with_rows, c.budget);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, KnownSelectionTest,
    ::testing::Values(KnownSelectionCase{"DefaultBudget", 1500, 16384}, KnownSelectionCase{"LargerBudget", 3000, 32768},
                      KnownSelectionCase{"LargeBudget", 6000, 65536}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
  const char* name;
  nlohmann::json value;
  std::uint64_t offset;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ExcerptSizeTest : public ::testing::TestWithParam<SizeCase> {};

// What excerpt_size answers is what the written excerpt shows: its text's length inside a text block, in both
// namings, where it stops, and the page inside it that a preview points at next.
TEST_P(ExcerptSizeTest, AnswersAsTheWrittenExcerpt) {
  const SizeCase& c = GetParam();
  LengthMemo memo;
  for (std::uint64_t budget = 0; budget <= 12000; budget += budget < 400 ? 13 : 211) {
    const Excerpt excerpt = excerpt_value(c.value, "/v", c.offset, budget, 0);
    nlohmann::json relabelled = excerpt.node;
    relabel_overview_paths(relabelled);
    // One memo over every budget, as one search keeps it over its candidates.
    const ExcerptSize preview =
        excerpt_size(c.value, "/v", c.offset, budget, nullptr, TextForm::embedded, ExcerptNaming::preview, memo);
    const ExcerptSize overview =
        excerpt_size(c.value, "/v", c.offset, budget, nullptr, TextForm::embedded, ExcerptNaming::overview, memo);
    ASSERT_EQ(preview.length, json_text_literal_len_upto(excerpt.node, UINT64_MAX) - 2) << budget;
    ASSERT_EQ(overview.length, json_text_literal_len_upto(relabelled, UINT64_MAX) - 2) << budget;
    // Written with the memo the measurements filled, and named as an overview from the start, the excerpt is
    // the same.
    ASSERT_EQ(excerpt_value(c.value, "/v", c.offset, budget, 0, nullptr, &memo).node, excerpt.node) << budget;
    ASSERT_EQ(excerpt_value(c.value, "/v", c.offset, budget, 0, nullptr, &memo, ExcerptNaming::overview).node, relabelled)
        << budget;
    ASSERT_EQ(preview.next_offset, excerpt.next_offset) << budget;
    // Written as text without the node, with and without the filled memo, in both namings: the node's text.
    for (LengthMemo* with : {static_cast<LengthMemo*>(nullptr), &memo}) {
      const ExcerptText text = excerpt_text(c.value, "/v", c.offset, budget, nullptr, with, ExcerptNaming::preview);
      ASSERT_EQ(text.text, json_compact_text(excerpt.node)) << budget;
      ASSERT_EQ(text.next_offset, excerpt.next_offset) << budget;
      ASSERT_EQ(excerpt_text(c.value, "/v", c.offset, budget, nullptr, with, ExcerptNaming::overview).text,
                json_compact_text(relabelled))
          << budget;
    }
    const auto open = largest_open_page(excerpt.node);
    ASSERT_EQ(preview.open_page.has_value(), open.has_value()) << budget;
    const ExcerptText text = excerpt_text(c.value, "/v", c.offset, budget, nullptr, &memo, ExcerptNaming::preview);
    ASSERT_EQ(text.open_page.has_value(), open.has_value()) << budget;
    if (open) {
      EXPECT_EQ(preview.open_page->path, open->path) << budget;
      EXPECT_EQ(preview.open_page->end, open->end) << budget;
      EXPECT_EQ(text.open_page->path, open->path) << budget;
      EXPECT_EQ(text.open_page->end, open->end) << budget;
    }
  }
}

// The budgets excerpt_size says give the same excerpt do: every budget from 0 up lies in the range measured
// under it, and the excerpt written under each budget of that range is the one written under it (what an
// overview measured under one budget answers for the others).
TEST_P(ExcerptSizeTest, EveryBudgetOfItsRangeGivesTheSameExcerpt) {
  const SizeCase& c = GetParam();
  constexpr std::uint64_t kTop = 3000;
  // Each budget's excerpt, and where the run of budgets before it that write the same one starts.
  std::vector<std::string> texts;
  std::vector<std::uint64_t> run_start;
  for (std::uint64_t budget = 0; budget <= kTop; ++budget) {
    texts.push_back(excerpt_text(c.value, "/v", c.offset, budget, nullptr, nullptr, ExcerptNaming::overview).text);
    run_start.push_back(budget > 0 && texts[budget] == texts[budget - 1] ? run_start[budget - 1] : budget);
  }
  LengthMemo memo;
  for (std::uint64_t budget = 0; budget <= kTop; ++budget) {
    const ExcerptSize size =
        excerpt_size(c.value, "/v", c.offset, budget, nullptr, TextForm::embedded, ExcerptNaming::overview, memo, true);
    ASSERT_EQ(size.length, json_form_string_len(texts[budget], TextForm::compact) - 2) << budget;
    ASSERT_TRUE(size.same.holds(budget)) << budget << " in " << size.same.lo << ".." << size.same.hi;
    // Both ends in the run of the budget's own excerpt: every budget between them writes it.
    EXPECT_EQ(run_start[size.same.lo], run_start[budget]) << budget << " from " << size.same.lo;
    EXPECT_EQ(run_start[std::min(size.same.hi, kTop)], run_start[budget]) << budget << " to " << size.same.hi;
  }
}

// A directory of what a result holds, as a preview's guidance carries it: small members shown whole beside a
// nested one whose pages open an object, an array of objects (the first element opened when no whole one
// fits) and texts of several bytes a character.
nlohmann::json guidance_like() {
  nlohmann::json targets = nlohmann::json::array();
  for (int i = 0; i < 6; ++i) {
    targets.push_back({{"json_pointer", "/rows/" + std::to_string(i)},
                       {"offset", i},
                       {"purpose", "inspect \"row\" \u2014 " + awkward_text(i)},
                       {"response", {{"mode", "bounded"}}}});
  }
  return {{"coverage", {{"executed_rows", 6134}, {"literal_limit_status", "no_literal_limit"}}},
          {"identity", {{"footer", "\n\n\u2014 active graph: g.tsl \u00b7 load 1"}, {"steering", nlohmann::json::array()}}},
          {"navigation",
           {{"available", {{"column_count", 2}, {"columns", {"caller", "name"}}, {"row_count", 6134}, {"text", awkward_text(9)}}},
            {"composition", long_lines(3)},
            {"schema_version", 1},
            {"targets", targets}}},
          {"summary", "cypher_query retained 6134 executed row(s) in original order."},
          {"warnings", {awkward_text(1), awkward_text(2), std::string(400, 'w')}}};
}

// Characters of two, three and four bytes between quotes and plain letters.
std::string wide_characters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += i % 5 == 4 ? "\"a" : i % 3 == 0 ? "\u00e9" : i % 3 == 1 ? "\u2014" : "\U0001F600";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ExcerptSizeTest,
    ::testing::Values(SizeCase{"Rows", table_rows(200), 0}, SizeCase{"RowsFromAnOffset", table_rows(200), 150},
                      SizeCase{"Text", long_lines(200), 0}, SizeCase{"Nested", nested_members(8), 0},
                      SizeCase{"Members", many_members(), 0}, SizeCase{"MembersFromAnOffset", many_members(), 30},
                      SizeCase{"Scalar", 3.25, 0},
                      // Members shown whole under paths past a short string's room, with a quote and the two
                      // characters a pointer escapes: the position member is written before the value.
                      SizeCase{"LongPathsShownWhole",
                               nlohmann::json{{std::string(50, 'k') + "/x~\"q",
                                               {{std::string(40, 'm'), 1}, {"b", "two"}, {"c", long_lines(20)}}},
                                              {"short", std::string(3000, 'z')}},
                               0},
                      // Bytes that are not UTF-8 in a member name and in its text, and names a pointer escapes.
                      SizeCase{"InvalidUtf8AndPointerNames",
                               nlohmann::json{{"bad\xffkey", std::string(4000, 'x') + "\xfe tail"}, {"a/b~c", 1}, {"ok", long_lines(30)}},
                               0},
                      // Two open pages inside, with as many left each: the first in the node's order is the one.
                      SizeCase{"TiedPages", nlohmann::json{{"a", std::string(5000, 'a')}, {"b", std::string(5000, 'b')}}, 0},
                      // Elements shown whole under a page whose path a text and a pointer both escape, past ten
                      // and a hundred elements: each element's path is the page's, a slash and its index.
                      SizeCase{"ElementsUnderAnEscapedPath", elements_under_escaped_path(), 0},
                      SizeCase{"GuidanceLike", guidance_like(), 0},
                      // Elements far larger than the least room an element not shown whole is opened with.
                      SizeCase{"LargeElements",
                               nlohmann::json::array({{{"id", 1}, {"text", long_lines(6)}}, {{"id", 2}, {"text", long_lines(7)}},
                                                      {{"id", 3}, {"text", long_lines(5)}}, {{"id", 4}, {"text", long_lines(8)}}}),
                               0},
                      SizeCase{"WideCharacters", wide_characters(900), 0},
                      SizeCase{"WideCharactersFromAnOffset", wide_characters(900), 333},
                      SizeCase{"EmptyArray", nlohmann::json::array(), 0},
                      SizeCase{"EmptyObject", nlohmann::json::object(), 0},
                      SizeCase{"FitsWhole", nlohmann::json{{"a", 1}, {"b", "two"}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrule::core
