#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/budget_preview.hpp"
#include "server/core/deferred_rows.hpp"
#include "server/core/json_length.hpp"
#include "server/core/method_server.hpp"
#include "test_support.hpp"

namespace ferrule::core {
namespace {

using testing::Client;

// Rows held as JSON values and handed over unwritten, as a tool with rows of its own form hands them.
class HeldRows final : public DeferredRows {
 public:
  explicit HeldRows(std::vector<nlohmann::json> rows) : rows_(std::move(rows)) {}
  std::uint64_t size() const override { return rows_.size(); }
  nlohmann::json row(std::uint64_t index) const override { return rows_[index]; }
  std::uint64_t row_length(std::uint64_t index) const override { return json_serialized_len(rows_[index]); }

 private:
  std::vector<nlohmann::json> rows_;
};

// The same rows with a held form of their own, which says which form it is.
class FormedRows final : public DeferredRows {
 public:
  FormedRows(std::vector<nlohmann::json> rows, bool held) : rows_(std::move(rows)), held_(held) {}
  std::uint64_t size() const override { return rows_.size(); }
  nlohmann::json row(std::uint64_t index) const override { return rows_[index]; }
  std::uint64_t row_length(std::uint64_t index) const override { return json_serialized_len(rows_[index]); }
  std::shared_ptr<const DeferredRows> retained_form() const override {
    if (held_) return nullptr;
    return std::make_shared<const FormedRows>(rows_, true);
  }
  bool held() const { return held_; }

 private:
  std::vector<nlohmann::json> rows_;
  bool held_;
};

// The rows are made by the test that runs the case, not when the table is registered: every start of the
// test binary registers the table, and the large shapes took a third of a start to build and copy.
struct RowsCase {
  const char* name;
  std::function<std::vector<nlohmann::json>()> rows;
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

std::vector<nlohmann::json> numbered_rows(std::size_t count, std::size_t pad) {
  std::vector<nlohmann::json> rows;
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back(nlohmann::json::array({i, "caller_" + std::to_string(i) + std::string(pad, 'x')}));
  }
  return rows;
}

// A route named "table" answering the rows written in place, or leaving them to the budget (in a form with a
// held form of its own where `formed`).
ToolRoute rows_table_route(const std::vector<nlohmann::json>& rows, bool deferred, bool formed = false) {
  ToolRoute route;
  route.definition.name = "table";
  route.definition.description = "Rows.";
  route.definition.input_schema = std::make_shared<const nlohmann::json>(nlohmann::json{{"type", "object"}});
  route.call = std::make_shared<const ToolCall>([rows, deferred, formed](ToolCallContext& context) -> protocol::RpcOutcome {
    nlohmann::json written = nlohmann::json::array();
    if (deferred && formed) {
      context.deferred = DeferredMember{"rows", std::make_shared<const FormedRows>(rows, false)};
    } else if (deferred) {
      context.deferred = DeferredMember{"rows", std::make_shared<const HeldRows>(rows)};
    } else {
      for (const auto& row : rows) written.push_back(row);
    }
    nlohmann::json structured = {{"columns", {"id", "name"}},
                                 {"coverage", {{"executed_rows", rows.size()}}},
                                 {"kind", "table"},
                                 {"rows", std::move(written)}};
    return nlohmann::json{{"content", nlohmann::json::array({{{"type", "text"}, {"text", "a table"}}})},
                          {"isError", false},
                          {"structuredContent", std::move(structured)}};
  });
  return route;
}

Client client_of(const std::vector<nlohmann::json>& rows, bool deferred, bool formed = false) {
  Client client{MethodServer::create(MethodServerConfig{})};
  client.server->register_tool_route(rows_table_route(rows, deferred, formed));
  client.initialize();
  return client;
}

std::string answer_text(const protocol::RpcOutcome& outcome) {
  if (!outcome) return "RPC ERROR " + std::to_string(outcome.error().code) + ": " + outcome.error().message;
  return outcome->dump();
}

class DeferredRowsTest : public ::testing::TestWithParam<RowsCase> {};

// Whatever the budget asks and whatever the expansion tool is asked, a result whose rows come unwritten is
// answered byte for byte as the same result with its rows written: whole, in previews, in pages and in
// selections inside single rows.
TEST_P(DeferredRowsTest, AnswersAsTheWrittenRowsDo) {
  const std::vector<nlohmann::json> rows = GetParam().rows();
  Client written = client_of(rows, false);
  Client deferred = client_of(rows, true);
  const std::vector<std::pair<std::string, nlohmann::json>> calls = {
      {"table", nlohmann::json::object()},
      {"table", {{"_response", {{"mode", "full"}}}}},
      {"table", {{"_response", {{"max_bytes", 4096}}}}},
      {"table", {{"_response", {{"max_bytes", 40000}}}}},
      {"expand_response", {{"result_id", "r1"}, {"path", "/rows"}}},
      {"expand_response", {{"result_id", "r1"}, {"path", "/rows"}, {"offset", 7}}},
      {"expand_response", {{"result_id", "r1"}, {"path", "/rows"}, {"offset", rows.size()}}},
      {"expand_response", {{"result_id", "r1"}, {"path", "/rows"}, {"offset", rows.size() + 1}}},
      {"expand_response", {{"result_id", "r1"}, {"path", "/rows"}, {"_response", {{"mode", "full"}}}}},
      {"expand_response", {{"result_id", "r1"}, {"path", ""}, {"_response", {{"mode", "full"}}}}},
      {"expand_response", {{"result_id", "r2"}, {"path", "/rows/0"}}},
      {"expand_response", {{"result_id", "r2"}, {"path", "/rows/0/1"}, {"offset", 3}}},
      {"expand_response", {{"result_id", "r2"}, {"path", "/rows/0/1"}, {"_response", {{"mode", "full"}}}}},
      {"expand_response", {{"result_id", "r2"}, {"path", "/rows/00"}}},
      {"expand_response", {{"result_id", "r2"}, {"path", "/rows/-"}}},
      {"expand_response", {{"result_id", "r2"}, {"path", "/rows/99999999999999999999999"}}},
      {"expand_response", {{"result_id", "r2"}, {"path", "/rows/" + std::to_string(rows.size())}}},
      {"expand_response", {{"result_id", "r2"}, {"path", "/rows/0/7"}}},
      {"expand_response", {{"result_id", "r2"}, {"path", "/columns"}}},
  };
  for (const auto& [tool, arguments] : calls) {
    EXPECT_EQ(answer_text(deferred.call(tool, arguments)), answer_text(written.call(tool, arguments)))
        << tool << " " << arguments.dump();
  }
}

std::vector<nlohmann::json> one_huge_cell() {
  return {nlohmann::json::array({1, std::string(200000, 'y')}), nlohmann::json::array({2, "after"})};
}

std::vector<nlohmann::json> escaped_and_nested() {
  std::vector<nlohmann::json> rows;
  for (int i = 0; i < 400; ++i) {
    rows.push_back(nlohmann::json::array({i, "quote \" back \\ tab \t line\n é ✓ " + std::to_string(i),
                                          nlohmann::json::array({nlohmann::json::object({{"k", i}, {"v", nullptr}}),
                                                                 1.5, true})}));
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DeferredRowsTest,
    ::testing::Values(RowsCase{"no_rows", [] { return std::vector<nlohmann::json>{}; }},
                      RowsCase{"few_rows_inline", [] { return numbered_rows(3, 0); }},
                      RowsCase{"many_small_rows", [] { return numbered_rows(2000, 0); }},
                      RowsCase{"wide_rows", [] { return numbered_rows(300, 150); }},
                      RowsCase{"one_huge_cell", one_huge_cell}, RowsCase{"escaped_and_nested", escaped_and_nested}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

// The budget lets a result through whole exactly while its whole answer is at most the budget: at the answer's
// own size it comes as it is, one byte below that it becomes a preview, whether its rows come written or
// deferred (escapes included, which the measured size must count as written).
struct CutCase {
  const char* name;
  std::function<std::vector<nlohmann::json>()> rows;
  bool deferred;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class BudgetCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(BudgetCutTest, AResultGoesWholeExactlyWhileItsAnswerFits) {
  Client client = client_of(GetParam().rows(), GetParam().deferred);
  const auto full = client.call("table", nlohmann::json{{"_response", {{"mode", "full"}}}});
  ASSERT_TRUE(full);
  const std::uint64_t size = full->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
  ASSERT_GE(size, kMinimumMaxBytes + 1);
  EXPECT_EQ(answer_text(client.call("table", nlohmann::json{{"_response", {{"max_bytes", size}}}})), full->dump());
  const auto cut = client.call("table", nlohmann::json{{"_response", {{"max_bytes", size - 1}}}});
  ASSERT_TRUE(cut);
  EXPECT_EQ((*cut)["structuredContent"], nlohmann::json({{"ferrule_preview", true}})) << cut->dump().substr(0, 300);
  EXPECT_LE(cut->dump().size(), size - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BudgetCutTest,
    ::testing::Values(CutCase{"written_rows", [] { return numbered_rows(300, 20); }, false},
                      CutCase{"deferred_rows", [] { return numbered_rows(300, 20); }, true},
                      CutCase{"escaped_deferred_rows", escaped_and_nested, true}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// Which form the rows of each retained result are in, oldest first: "tool", "held", or "-" for none.
std::string row_forms(Client& client) {
  std::lock_guard lock(client.server->retained_mutex());
  std::string forms;
  for (const RetainedResult& entry : client.server->retained_results().entries) {
    const auto* rows = entry.deferred ? dynamic_cast<const FormedRows*>(entry.deferred->rows.get()) : nullptr;
    forms += rows == nullptr ? "-" : rows->held() ? "held" : "tool";
    forms += ' ';
  }
  return forms;
}

// A retained result's rows are put in their held form once the answer that retained them is written (the
// transport settles the store then), or by the next retention where no transport does; the pages read from
// them are the same in either form.
struct SettleCase {
  const char* name;
  bool transport_settles;
  std::string forms_after_two_calls;
};

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

class RetainedRowFormTest : public ::testing::TestWithParam<SettleCase> {};

TEST_P(RetainedRowFormTest, RowsTakeTheirHeldFormOnceTheAnswerIsOut) {
  const auto rows = escaped_and_nested();
  Client client = client_of(rows, true, true);
  Client written = client_of(rows, false);
  const nlohmann::json page = {{"result_id", "r1"}, {"path", "/rows"}, {"offset", 7}};
  ASSERT_TRUE(client.call("table"));
  ASSERT_TRUE(written.call("table"));
  const std::string first_page = answer_text(written.call("expand_response", page));
  EXPECT_EQ(answer_text(client.call("expand_response", page)), first_page);
  if (GetParam().transport_settles) client.server->settle_retained_results();
  ASSERT_TRUE(client.call("table"));
  ASSERT_TRUE(written.call("table"));
  if (GetParam().transport_settles) client.server->settle_retained_results();
  EXPECT_EQ(row_forms(client), GetParam().forms_after_two_calls);
  EXPECT_EQ(answer_text(client.call("expand_response", page)), first_page);
  const nlohmann::json cell = {{"result_id", "r2"}, {"path", "/rows/3/1"}};
  EXPECT_EQ(answer_text(client.call("expand_response", cell)), answer_text(written.call("expand_response", cell)));
}

INSTANTIATE_TEST_SUITE_P(Settling, RetainedRowFormTest,
                         ::testing::Values(SettleCase{"by_the_transport", true, "held held "},
                                           SettleCase{"by_the_next_retention", false, "held tool "}),
                         [](const ::testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.name); });

// Rows whose held form is made while another thread asks whether the retained store's lock is free.
class LockProbingRows final : public DeferredRows {
 public:
  LockProbingRows(std::vector<nlohmann::json> rows, std::mutex& store_lock, std::vector<bool>& lock_free)
      : rows_(std::move(rows)), store_lock_(store_lock), lock_free_(lock_free) {}
  std::uint64_t size() const override { return rows_.size(); }
  nlohmann::json row(std::uint64_t index) const override { return rows_[index]; }
  std::uint64_t row_length(std::uint64_t index) const override { return json_serialized_len(rows_[index]); }
  std::shared_ptr<const DeferredRows> retained_form() const override {
    std::thread([this] {
      const bool free = store_lock_.try_lock();
      if (free) store_lock_.unlock();
      lock_free_.push_back(free);
    }).join();
    return std::make_shared<const HeldRows>(rows_);
  }

 private:
  std::vector<nlohmann::json> rows_;
  std::mutex& store_lock_;
  std::vector<bool>& lock_free_;
};

// The transport settles the store on the worker that answered: the held form of a large result takes a while
// to write, and the next call's budget step needs the store meanwhile, so it is written outside the store's
// lock and only put in place under it. The result's pages read the same from it.
TEST(RetainedRowForms, AreWrittenOutsideTheStoresLock) {
  const auto rows = escaped_and_nested();
  std::vector<bool> lock_free;
  Client client{MethodServer::create(MethodServerConfig{})};
  ToolRoute route = rows_table_route(rows, true);
  const auto table = route.call;
  std::mutex& store_lock = client.server->retained_mutex();
  route.call = std::make_shared<const ToolCall>([&, table](ToolCallContext& context) -> protocol::RpcOutcome {
    protocol::RpcOutcome outcome = (*table)(context);
    context.deferred = DeferredMember{"rows", std::make_shared<const LockProbingRows>(rows, store_lock, lock_free)};
    return outcome;
  });
  client.server->register_tool_route(std::move(route));
  client.initialize();
  Client written = client_of(rows, false);
  ASSERT_TRUE(client.call("table"));
  ASSERT_TRUE(written.call("table"));
  client.server->settle_retained_results();
  EXPECT_EQ(lock_free, std::vector<bool>{true});
  {
    std::lock_guard lock(store_lock);
    const auto& entries = client.server->retained_results().entries;
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries.front().deferred);
    EXPECT_NE(dynamic_cast<const HeldRows*>(entries.front().deferred->rows.get()), nullptr);
  }
  const nlohmann::json page = {{"result_id", "r1"}, {"path", "/rows"}, {"offset", 7}};
  EXPECT_EQ(answer_text(client.call("expand_response", page)), answer_text(written.call("expand_response", page)));
}

// A length walk passing its limit inside a row stops where the walk of the written rows stops, so budgets
// that compare such numbers decide alike.
TEST(DeferredRows, LengthWalksStopWhereTheWrittenRowsStop) {
  const auto rows = escaped_and_nested();
  nlohmann::json written = {{"rows", rows}, {"kind", "table"}};
  nlohmann::json held = {{"rows", nlohmann::json::array()}, {"kind", "table"}};
  const HeldRows source(rows);
  const DeferredAt at{&held["rows"], &source, {}};
  EXPECT_EQ(json_serialized_len(held, at), json_serialized_len(written));
  for (const std::uint64_t limit : {0, 1, 5, 17, 100, 1000, 4095, 16384, 50000}) {
    EXPECT_EQ(json_serialized_len_upto(held, limit, at), json_serialized_len_upto(written, limit)) << limit;
  }
  // The walk that remembers whole lengths, asked again and again as the candidates of a preview ask it, steps
  // over the rows that fit and stops inside the same row at the same byte.
  WholeLengths memory;
  const std::uint64_t whole = json_serialized_len(written);
  for (std::uint64_t limit = whole + 2; limit-- > 0;) {
    ASSERT_EQ(json_serialized_len_upto(held, limit, &at, memory), json_serialized_len_upto(written, limit)) << limit;
  }
  for (std::uint64_t limit = 0; limit <= whole + 2; limit += 7) {
    ASSERT_EQ(json_serialized_len_upto(held["rows"], limit, &at, memory), json_serialized_len_upto(written["rows"], limit))
        << limit;
  }
}

}  // namespace
}  // namespace ferrule::core
