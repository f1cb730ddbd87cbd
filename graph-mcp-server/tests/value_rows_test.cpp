#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "param/json_form.hpp"
#include "server/core/budget_preview.hpp"
#include "server/core/json_length.hpp"
#include "tools/cypher_text.hpp"
#include "tools/value_rows.hpp"

namespace tessel::mcp::tools {
namespace {

using datatypes::Value;

Value small_map() {
  datatypes::PropMap map;
  map.insert("k", Value::string("v"));
  map.insert("n", Value::null());
  return Value::map(std::move(map));
}

struct RowTextCase {
  const char* name;
  std::vector<Value> row;
};

void PrintTo(const RowTextCase& c, std::ostream* os) { *os << c.name; }

class ValueRowsTest : public ::testing::TestWithParam<RowTextCase> {};

// A row reads back as the cells written in their tagged form would, and its length is the length of the text
// the answer writer gives that form: the budget measures rows by it and writes them only when shown.
TEST_P(ValueRowsTest, ReadsBackAsItsTaggedFormAndMeasuresItsText) {
  const auto& row = GetParam().row;
  nlohmann::json expected = nlohmann::json::array();
  for (const auto& cell : row) expected.push_back(param::value_to_tagged_json(cell));
  const std::string text = expected.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const ValueRows values({row, row});
  // The form a retained result keeps answers as the values do.
  const auto texts = values.retained_form();
  ASSERT_NE(texts, nullptr);
  for (const ferrule::core::DeferredRows* rows : {static_cast<const ferrule::core::DeferredRows*>(&values), texts.get()}) {
    ASSERT_EQ(rows->size(), 2u);
    for (std::uint64_t k = 0; k < 2; ++k) {
      EXPECT_EQ(rows->row(k).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), text);
      EXPECT_EQ(rows->row_length(k), text.size());
      EXPECT_EQ(rows->row_length(k), ferrule::core::json_serialized_len(expected));
      // A preview measures and writes a row it shows whole from the rows: as the row's JSON would give it.
      for (const auto form : {ferrule::core::TextForm::compact, ferrule::core::TextForm::embedded}) {
        EXPECT_EQ(rows->row_form_length(k, form), ferrule::core::json_form_len(expected, form));
      }
      std::string written = "[";
      rows->append_row_text(written, k);
      EXPECT_EQ(written, "[" + text);
      // Embedded, as the string literal of the text block that carries a preview holds the row's text.
      const std::string literal = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      std::string embedded = "[";
      rows->append_row_text(embedded, k, ferrule::core::TextForm::embedded);
      EXPECT_EQ(embedded, "[" + literal.substr(1, literal.size() - 2));
    }
    EXPECT_EQ(rows->all().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "[" + text + "," + text + "]");
    // The whole array's length, which a result is measured by.
    EXPECT_EQ(rows->rows_length(), ("[" + text + "," + text + "]").size());
  }
}

TEST(ValueRowsRetained, NoRowsMeasureAsAnEmptyArray) {
  const ValueRows values({});
  EXPECT_EQ(values.rows_length(), 2u);
  EXPECT_EQ(values.retained_form()->rows_length(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ValueRowsTest,
    ::testing::Values(
        RowTextCase{"empty_row", {}},
        RowTextCase{"plain_text_and_integers",
                    {Value::string("engine/src/a.cpp::f"), Value::int64(-42),
                     Value::int64(std::numeric_limits<std::int64_t>::min())}},
        RowTextCase{"escapes", {Value::string("quote \" back \\ tab \t nl \n bell \x07 del \x7f")}},
        RowTextCase{"unicode", {Value::string("é ✓ 𝄞")}},
        // Plain runs longer than a block of sixteen bytes, one holding the delete character (its own text).
        RowTextCase{"long_plain_runs", {Value::string(std::string(37, 'a') + "\x7f" + std::string(20, 'b')),
                                        Value::string(std::string(40, 'c') + "\"" + std::string(9, 'd'))}},
        RowTextCase{"invalid_utf8_is_replaced", {Value::string(std::string("a\xff\xfe" "b\xc3"))}},
        RowTextCase{"floats_null_boolean",
                    {Value::float64(1.0), Value::float64(0.1), Value::float64(std::numeric_limits<double>::infinity()),
                     Value::null(), Value::boolean(false)}},
        RowTextCase{"nested", {Value::list({Value::int64(1), Value::string("x"), Value::list({})}),
                               small_map()}},
        // Cells told from their values beside cells that need escaping, in one row: the embedded text of each
        // is its own.
        RowTextCase{"plain_beside_escaped_cells",
                    {Value::string("f12"), Value::string("say \"hi\"\n"), Value::int64(7), Value::string(""),
                     Value::string("caf\u00e9"), Value::null(), Value::string("a\\b"), Value::int64(-3)}}),
    [](const ::testing::TestParamInfo<RowTextCase>& info) { return std::string(info.param.name); });

// The same rows read only through their JSON, as any source of rows can be read.
class RowsAsJson final : public ferrule::core::DeferredRows {
 public:
  explicit RowsAsJson(std::shared_ptr<const ferrule::core::DeferredRows> rows) : rows_(std::move(rows)) {}
  std::uint64_t size() const override { return rows_->size(); }
  nlohmann::json row(std::uint64_t index) const override { return rows_->row(index); }
  std::uint64_t row_length(std::uint64_t index) const override { return rows_->row_length(index); }

 private:
  std::shared_ptr<const ferrule::core::DeferredRows> rows_;
};

std::vector<std::vector<Value>> awkward_rows(std::size_t count) {
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back({Value::string("src/mod_" + std::to_string(i % 7) + "::caller_" + std::to_string(i)),
                    Value::string(i % 3 == 0 ? "quote \" tab \t caf\u00e9 \xff" : "plain_" + std::to_string(i)),
                    Value::int64(static_cast<std::int64_t>(i) * 1009 - 4000), i % 5 == 0 ? small_map() : Value::null()});
  }
  return rows;
}

ferrule::core::RetainedResult retained_rows(std::shared_ptr<const ferrule::core::DeferredRows> rows) {
  ferrule::core::RetainedResult entry;
  entry.result_id = "r3";
  entry.tool = "cypher_query";
  entry.arguments = {{"query", "MATCH (c)-[:CALLS]->(f) RETURN c.id, c.name, c.line, c.meta"}};
  entry.result = {{"content", nlohmann::json::array({{{"type", "text"}, {"text", "240 row(s)\ncaller\tname"}}})},
                  {"isError", false},
                  {"structuredContent", {{"columns", {"caller", "name", "line", "meta"}}, {"rows", nlohmann::json::array()}}}};
  entry.payload_is_structured = true;
  entry.deferred = ferrule::core::DeferredMember{"rows", std::move(rows)};
  entry.result_bytes = ferrule::core::json_serialized_len(entry.result, entry.deferred_at());
  return entry;
}

// A preview measures and writes the rows it shows whole through the rows' own lengths and text: its answer, at
// every budget and page, in both forms the rows are held in, is byte for byte the one their JSON gives.
TEST(ValueRowsPreview, AnswersAsTheRowsJsonWould) {
  const auto values = std::make_shared<const ValueRows>(awkward_rows(240));
  const std::vector<std::shared_ptr<const ferrule::core::DeferredRows>> forms = {values, values->retained_form()};
  for (const auto& rows : forms) {
    const ferrule::core::RetainedResult direct = retained_rows(rows);
    const ferrule::core::RetainedResult through_json = retained_rows(std::make_shared<const RowsAsJson>(rows));
    for (const std::uint64_t budget : {4096u, 9000u, 16384u, 40000u}) {
      for (const auto& [path, offset] : std::vector<std::pair<std::string, std::uint64_t>>{{"", 0}, {"/rows", 37}}) {
        const auto answer = ferrule::core::fit_budget_preview(direct, path, offset, budget, "expand_response");
        const auto expected = ferrule::core::fit_budget_preview(through_json, path, offset, budget, "expand_response");
        ASSERT_EQ(answer.dump(), expected.dump()) << "budget " << budget << " path " << path;
      }
    }
  }
}

// A large result is measured in parts at once: every part, however the rows fall into them (one row each, an
// uneven last part, more parts than workers), gives each row and the whole array the length of its written text.
class ValueRowsParts : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ValueRowsParts, MeasureEachRowAsItsTextReads) {
  const std::vector<std::vector<Value>> rows = awkward_rows(101);
  const ValueRows values(rows, std::nullopt, GetParam());
  ASSERT_EQ(values.size(), rows.size());
  std::string whole = "[";
  for (std::uint64_t k = 0; k < values.size(); ++k) {
    const std::string text = values.row(k).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_EQ(values.row_length(k), text.size()) << "row " << k;
    whole += (k > 0 ? "," : "") + text;
  }
  whole += "]";
  EXPECT_EQ(values.rows_length(), whole.size());
  EXPECT_EQ(values.retained_form()->all().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), whole);
}

INSTANTIATE_TEST_SUITE_P(RowsPerPart, ValueRowsParts, ::testing::Values(1, 2, 7, 50, 100, 101, 1000));

// As a transport writes it, the preview's document goes straight into the text block's literal: for a result of
// thousands of rows at the default budget, and a page of it, that text is byte for byte the one the rows' JSON
// gives, in both forms the rows are held in.
TEST(ValueRowsPreview, WritesTheTextOfALargeResultAsTheRowsJsonWould) {
  const auto values = std::make_shared<const ValueRows>(awkward_rows(6400));
  const std::vector<std::shared_ptr<const ferrule::core::DeferredRows>> forms = {values, values->retained_form()};
  for (const auto& rows : forms) {
    const ferrule::core::RetainedResult direct = retained_rows(rows);
    const ferrule::core::RetainedResult through_json = retained_rows(std::make_shared<const RowsAsJson>(rows));
    for (const auto& [path, offset] : std::vector<std::pair<std::string, std::uint64_t>>{{"", 0}, {"/rows", 5000}}) {
      std::optional<std::string> text;
      std::optional<std::string> expected_text;
      const auto answer = ferrule::core::fit_budget_preview(direct, path, offset, 16384, "expand_response", &text);
      const auto expected =
          ferrule::core::fit_budget_preview(through_json, path, offset, 16384, "expand_response", &expected_text);
      ASSERT_TRUE(text.has_value()) << path;
      ASSERT_TRUE(expected_text.has_value()) << path;
      EXPECT_EQ(*text, *expected_text) << path;
      EXPECT_EQ(answer.dump(), expected.dump()) << path;
    }
  }
}

// The whole answer a transport sends for a preview whose document it was handed already escaped.
std::string sent_answer(nlohmann::json answer, const std::string& written_text) {
  answer["content"][0]["text"] = nlohmann::json::parse("\"" + written_text + "\"").get<std::string>();
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The rows of a preview sent inside its text block are measured and written from their values: over budgets
// where the page call appears and drops out (the rows shown reach the end of the table or not) and at the
// byte edges of a chosen answer, the candidate chosen and its text are the ones the rows' JSON gives.
TEST(ValueRowsPreview, ChoosesInTheTextBlockAsTheRowsJsonWould) {
  const auto values = std::make_shared<const ValueRows>(awkward_rows(60));
  const ferrule::core::RetainedResult direct = retained_rows(values);
  const ferrule::core::RetainedResult through_json = retained_rows(std::make_shared<const RowsAsJson>(values));
  const auto expect_alike = [&](std::uint64_t budget) {
    std::optional<std::string> text;
    std::optional<std::string> expected_text;
    const auto answer = ferrule::core::fit_budget_preview(direct, "", 0, budget, "expand_response", &text);
    const auto expected =
        ferrule::core::fit_budget_preview(through_json, "", 0, budget, "expand_response", &expected_text);
    EXPECT_EQ(answer.dump(), expected.dump()) << "budget " << budget;
    EXPECT_EQ(text, expected_text) << "budget " << budget;
    return text && answer.contains("content") ? sent_answer(answer, *text) : std::string();
  };
  bool paged = false;
  bool whole = false;
  for (std::uint64_t budget = 4096; budget <= 24000; budget += 127) {
    const std::string sent = expect_alike(budget);
    ASSERT_FALSE(sent.empty()) << "budget " << budget;
    EXPECT_LE(sent.size(), budget);
    (sent.find("\\\"page\\\"") != std::string::npos ? paged : whole) = true;
    // A byte less than the answer chosen, it no longer fits, and another one is chosen alike.
    if (budget % 5 == 0) expect_alike(sent.size() - 1);
  }
  // The sweep crossed the budget where every row shows and the page call drops out.
  EXPECT_TRUE(paged);
  EXPECT_TRUE(whole);
}

// The result a 15-row text of `rows` heads, as cypher_query answers it before full mode completes it.
nlohmann::json table_result(const std::vector<std::vector<Value>>& rows) {
  const std::vector<std::string> columns = {"caller", "name", "line", "meta"};
  const std::string text = row_table_text(columns, rows, 15) + "\ntail";
  return {{"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})},
          {"structuredContent", {{"columns", columns}, {"representation", {{"text_complete", false}}}}}};
}

std::string wire(const nlohmann::json& result) {
  return result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Full mode writes every row into the text, from the values or, once retained, from the rows' text: the two
// answers are the same on the wire. Where a cell's held text reads otherwise in the table (a float that is not
// finite, a node reference, a text that is not UTF-8), the held rows leave the text as it was rather than write
// a wrong table.
TEST(ValueRowsRetained, CompleteTheTextAsTheValuesDo) {
  auto rows = awkward_rows(40);
  for (auto& row : rows) row[1] = Value::string(row[1].as_string().substr(0, row[1].as_string().size() - 2));
  rows[20][3] = Value::list({Value::float64(2.5), Value::boolean(true)});
  rows[21][2] = Value::float64(-0.125);
  const auto values = std::make_shared<const ValueRows>(rows);
  nlohmann::json from_values = table_result(rows);
  values->complete_text(from_values);
  EXPECT_EQ(from_values["structuredContent"]["representation"]["text_rows"], 40);
  const std::string text = from_values["content"][0]["text"].get<std::string>();
  EXPECT_TRUE(text.starts_with("40 row(s):\ncaller\tname\tline\tmeta\n")) << text;
  EXPECT_TRUE(text.ends_with("\tnull\n\ntail")) << text;
  EXPECT_NE(text.find("\t-0.125\t"), std::string::npos) << text;
  nlohmann::json from_text = table_result(rows);
  values->retained_form()->complete_text(from_text);
  EXPECT_EQ(wire(from_text), wire(from_values));

  for (const Value& odd : {Value::float64(std::numeric_limits<double>::infinity()), Value::node_ref(7),
                           Value::string("caf\xc3")}) {
    auto with_odd = rows;
    with_odd[30][2] = odd;
    const nlohmann::json before = table_result(with_odd);
    nlohmann::json held = before;
    ValueRows(with_odd).retained_form()->complete_text(held);
    EXPECT_EQ(wire(held), wire(before));
  }
}

// Settling a retained result drops the rows' values and keeps their held form, which is the text the answer
// was measured and written from: it serves every row alike once the values, and what they held, are gone and
// their memory is taken by other rows.
TEST(ValueRowsRetained, TheHeldFormServesItsRowsOnceTheValuesAreGone) {
  auto values = std::make_shared<const ValueRows>(awkward_rows(120));
  struct Seen {
    std::uint64_t length;
    std::string compact;
    std::string embedded;
  };
  std::vector<Seen> seen;
  for (std::uint64_t k = 0; k < values->size(); ++k) {
    Seen row{values->row_length(k), "", ""};
    values->append_row_text(row.compact, k);
    values->append_row_text(row.embedded, k, ferrule::core::TextForm::embedded);
    seen.push_back(std::move(row));
  }
  const auto held = values->retained_form();
  ASSERT_NE(held, nullptr);
  values.reset();
  // Rows of the same shape and lengths, other letters: the memory the values and their text held is the first
  // the allocator hands these.
  auto shouted = awkward_rows(120);
  for (auto& row : shouted) {
    for (auto& cell : row) {
      if (cell.kind() != datatypes::ValueKind::String) continue;
      std::string text = cell.as_string();
      for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      cell = Value::string(std::move(text));
    }
  }
  const auto others = std::make_shared<const ValueRows>(std::move(shouted));
  ASSERT_EQ(held->size(), seen.size());
  for (std::uint64_t k = 0; k < seen.size(); ++k) {
    std::string compact;
    std::string embedded;
    held->append_row_text(compact, k);
    held->append_row_text(embedded, k, ferrule::core::TextForm::embedded);
    EXPECT_EQ(held->row_length(k), seen[k].length) << k;
    EXPECT_EQ(compact, seen[k].compact) << k;
    EXPECT_EQ(embedded, seen[k].embedded) << k;
    EXPECT_EQ(held->row(k).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), seen[k].compact) << k;
  }
}

// The held form is written straight into a buffer its measured lengths sized. Lengths that do not describe
// the rows (one short, one long, two that cancel out, too few of them) give no held form at all, so the rows
// stay as values, rather than a text the earlier preview was not measured from or a write past the buffer.
struct HeldLengthCase {
  const char* name;
  std::vector<std::vector<Value>> rows;
  std::vector<std::int64_t> change;  // added to each measured length; shorter than the rows drops lengths
};

void PrintTo(const HeldLengthCase& c, std::ostream* os) { *os << c.name; }

class HeldLengths : public ::testing::TestWithParam<HeldLengthCase> {};

TEST_P(HeldLengths, AreRefusedUnlessEachRowTakesItsOwn) {
  const auto& c = GetParam();
  const ValueRows values(c.rows);
  std::vector<std::uint64_t> measured;
  for (std::uint64_t k = 0; k < values.size(); ++k) measured.push_back(values.row_length(k));
  const auto exact = RowTexts::written(c.rows, measured);
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(exact->all().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
            values.all().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  EXPECT_EQ(exact->rows_length(), values.rows_length());
  std::vector<std::uint64_t> told;
  for (std::size_t k = 0; k < c.change.size(); ++k) {
    told.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(measured[k]) + c.change[k]));
  }
  EXPECT_EQ(RowTexts::written(c.rows, told), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HeldLengths,
    ::testing::Values(
        HeldLengthCase{"plain_text_short", {{Value::string("fn:7"), Value::string("f7")}}, {-1}},
        HeldLengthCase{"plain_text_long", {{Value::string("fn:7"), Value::string("f7")}}, {1}},
        HeldLengthCase{"integer_short", {{Value::int64(-1234567)}}, {-1}},
        HeldLengthCase{"escaped_text_short", {{Value::string("say \"hi\"\n")}}, {-1}},
        HeldLengthCase{"map_short", {{small_map()}}, {-2}},
        HeldLengthCase{"empty_row_short", {{}, {}}, {0, -1}},
        HeldLengthCase{"last_row_short",
                       {{Value::string("a")}, {Value::string("bb")}, {Value::string("ccc")}},
                       {0, 0, -3}},
        HeldLengthCase{"two_rows_cancel_out",
                       {{Value::string("fn:1"), Value::int64(1)}, {Value::string("fn:22"), Value::int64(22)}},
                       {2, -2}},
        HeldLengthCase{"a_length_missing", {{Value::int64(1)}, {Value::int64(2)}}, {0}}),
    [](const ::testing::TestParamInfo<HeldLengthCase>& info) { return std::string(info.param.name); });

// The held form copies short texts and integers as words that overlap where the text is shorter than two of
// them: a text of every length from empty to past two words, each byte telling its position, beside an
// integer of as many digits, in rows whose lengths keep moving where each row starts in the buffer. The held
// text of each row is its values' text, and each row's bounds within it are its own.
TEST(ValueRowsRetained, HeldTextsOfEveryShortLengthAreCopiedWhole) {
  std::vector<std::vector<Value>> rows;
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string text;
    for (std::size_t k = 0; k < length; ++k) text += static_cast<char>('A' + (k * 7 + length) % 26);
    const std::int64_t digits = length == 0 ? 0 : std::stoll(std::string(std::min<std::size_t>(length, 18), '7'));
    rows.push_back({Value::string(text), Value::int64(digits)});
    rows.push_back({Value::int64(-digits), Value::string(text), Value::string(text.substr(0, length / 2))});
  }
  const ValueRows values(rows);
  const auto held = values.retained_form();
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->size(), values.size());
  for (std::uint64_t k = 0; k < values.size(); ++k) {
    std::string from_values;
    std::string from_held;
    values.append_row_text(from_values, k);
    held->append_row_text(from_held, k);
    EXPECT_EQ(from_held, from_values) << k;
    EXPECT_EQ(held->row_length(k), values.row_length(k)) << k;
  }
  EXPECT_EQ(held->all().dump(), values.all().dump());
}

// A row's length is told from its values, a text found plain from one or two overlapping reads of it: texts of
// every length up to past two blocks of sixteen bytes with one byte that needs care at each position in turn (a
// quote, a backslash, a tab, another control character, a two-byte character, a byte that is not UTF-8), or DEL,
// which needs none, each beside an integer. Each row's length and the whole array's are those of the text the
// library writes of the cells' tagged form.
TEST(ValueRowsMeasured, TextsWithAByteNeedingCareAnywhereMeasureAsTheirText) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEF";
  std::vector<std::vector<Value>> rows;
  for (std::size_t size = 1; size <= 40; ++size) {
    for (const std::string care : {"\"", "\\", "\t", "\x01", "\xc3\xa9", "\xff", "\x7f"}) {
      for (std::size_t at = 0; at + care.size() <= size; ++at) {
        std::string text = plain.substr(0, size);
        text.replace(at, care.size(), care);
        rows.push_back({Value::string(text), Value::int64(-static_cast<std::int64_t>(at))});
      }
    }
  }
  const ValueRows values(rows);
  nlohmann::json all = nlohmann::json::array();
  for (std::uint64_t k = 0; k < rows.size(); ++k) {
    nlohmann::json row = nlohmann::json::array();
    for (const auto& cell : rows[k]) row.push_back(param::value_to_tagged_json(cell));
    const std::string text = row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ASSERT_EQ(values.row_length(k), text.size()) << text;
    all.push_back(std::move(row));
  }
  EXPECT_EQ(values.rows_length(), all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size());
}

// A preview writes each row it shows in one piece where its cells are integers and plain texts, and through the
// library's writer otherwise: texts of every length up to past two blocks of sixteen bytes, plain or with one
// byte that needs care at the end, beside integers at both ends of their range and empty rows. Each row is
// written after text already there, compact and embedded, as the text the library writes of the cells' tagged
// form (embedded, as that text lies inside a string literal).
TEST(ValueRowsPreview, RowsWrittenInOnePieceReadAsTheLibraryWritesThem) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEF";
  std::vector<std::vector<Value>> rows = {{}, {Value::int64(std::numeric_limits<std::int64_t>::min())}};
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string text = plain.substr(0, size);
    rows.push_back({Value::string(text), Value::int64(static_cast<std::int64_t>(size) - 20)});
    rows.push_back({Value::int64(std::numeric_limits<std::int64_t>::max()), Value::string(text), Value::string(text)});
    for (const std::string care : {"\"", "\\", "\n", "\xc3\xa9", "\xff"}) {
      rows.push_back({Value::string(text + care), Value::int64(7)});
    }
  }
  rows.push_back({Value::string("fn:1"), Value::null()});
  rows.push_back({Value::string("fn:1"), Value::float64(0.5)});
  const ValueRows values(rows);
  for (std::uint64_t k = 0; k < rows.size(); ++k) {
    nlohmann::json row = nlohmann::json::array();
    for (const auto& cell : rows[k]) row.push_back(param::value_to_tagged_json(cell));
    const std::string text = row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string literal = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string compact = "{\"value\":";
    values.append_row_text(compact, k);
    EXPECT_EQ(compact, "{\"value\":" + text) << k;
    std::string embedded = "{\\\"value\\\":";
    values.append_row_text(embedded, k, ferrule::core::TextForm::embedded);
    EXPECT_EQ(embedded, "{\\\"value\\\":" + literal.substr(1, literal.size() - 2)) << k;
    EXPECT_EQ(values.row_form_length(k, ferrule::core::TextForm::embedded), literal.size() - 2) << k;
  }
}

// An inline CSV past its 200 rows, completed from the values and from the held text: an answer opened whole
// before the retained result is settled and one opened after it must be the same on the wire.
TEST(ValueRowsRetained, CompleteAnInlineCsvAsTheValuesDo) {
  graph::engine::QueryResult whole;
  whole.columns = {"i", "quoted"};
  for (int i = 1; i <= 3000; ++i) {
    whole.rows.push_back({Value::int64(i), Value::string("a,\"b" + std::to_string(i))});
  }
  whole.output_format = graph::engine::QueryOutputFormat::Csv;
  const std::string text = render_cypher_text(whole, nullptr);
  ASSERT_NE(text.find("FORMAT CSV truncated:"), std::string::npos);
  const std::string_view head(text.data(), csv_head_bytes(text, 1 + 15));
  const nlohmann::json result = {
      {"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})},
      {"structuredContent", {{"columns", whole.columns}, {"representation", {{"text_complete", false}}}}}};
  const auto values = std::make_shared<const ValueRows>(whole.rows, head.size());
  nlohmann::json from_values = result;
  values->complete_text(from_values);
  const std::string completed = from_values["content"][0]["text"].get<std::string>();
  EXPECT_EQ(completed, graph::engine::result_csv(whole));
  EXPECT_EQ(completed.find("FORMAT CSV truncated:"), std::string::npos);
  nlohmann::json from_text = result;
  values->retained_form()->complete_text(from_text);
  EXPECT_EQ(wire(from_text), wire(from_values));
}

}  // namespace
}  // namespace tessel::mcp::tools
