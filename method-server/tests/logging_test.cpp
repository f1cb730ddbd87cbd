/*
 * Checks the two halves of logging: which events a parsed `LogFilter` lets through, and what
 * `emit` does when the installed receiver fails. The filter tests are pure and table-driven,
 * whereas the emit test installs a receiver for the whole process and so depends on what ran
 * before it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "server/support/logging.hpp"

namespace ferrule::log {
namespace {

struct FilterCase {
  const char* directives;
  Level level;
  const char* target;
  bool allowed;
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.directives); }

class LogFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LogFilterTest, AllowsByTheLongestMatchingTarget) {
  const auto filter = LogFilter::parse(GetParam().directives);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->allows(GetParam().level, GetParam().target), GetParam().allowed);
}

// The most specific target decides, wherever it stands in the list: "ferrule::server=debug,info"
// lets debug through for "ferrule::server::roots". Targets match by whole segments, so
// "ferrule::server::w=error" does not silence "ferrule::server::watch".
INSTANTIATE_TEST_SUITE_P(
    Directives, LogFilterTest,
    ::testing::Values(FilterCase{"info", Level::info, "ferrule::server::watch", true},
                      FilterCase{"info", Level::debug, "ferrule::server::watch", false},
                      FilterCase{"debug", Level::debug, "ferrule::server::env", true},
                      FilterCase{"info,ferrule::server::watch=warn", Level::info, "ferrule::server::watch", false},
                      FilterCase{"info,ferrule::server::watch=warn", Level::warn, "ferrule::server::watch", true},
                      FilterCase{"info,ferrule::server::watch=warn", Level::info, "ferrule::server::roots", true},
                      FilterCase{"ferrule::server=debug,info", Level::debug, "ferrule::server::roots", true},
                      FilterCase{"info,ferrule::server::w=error", Level::info, "ferrule::server::watch", true}));

TEST(LogFilter, RefusesDirectivesThatDoNotParse) {
  EXPECT_FALSE(LogFilter::parse("loud"));
  EXPECT_FALSE(LogFilter::parse("ferrule=verbose"));
  EXPECT_FALSE(LogFilter::parse(""));
  EXPECT_FALSE(LogFilter::parse("=info"));
}

// Receives every line; refuses memory while asked to, as an exhausted heap would.
class RefusingReceiver final : public Receiver {
 public:
  bool wants(Level, std::string_view) const override { return true; }
  void receive(const Event& event) override {
    // Thrown before the text is stored, so a refused line leaves no trace in `received`.
    if (refusing) throw std::bad_alloc();
    received.emplace_back(event.text);
  }
  bool refusing = false;
  std::vector<std::string> received;
};

TEST(LogEmit, DropsALineItCannotWriteAndGoesOn) {
  const auto receiver = std::make_shared<RefusingReceiver>();
  // Installing can fail when a receiver is already in place, and then nothing would reach this
  // one, so the test is skipped rather than failed.
  if (!install_receiver(receiver)) GTEST_SKIP() << "another receiver was installed earlier in this process";
  receiver->refusing = true;
  emit(Level::warn, "ferrule::server::stdio", "notification dropped", {{"method", "x"}});  // must not throw
  receiver->refusing = false;
  emit(Level::warn, "ferrule::server::stdio", "next line");
  // Comparing the whole list shows that the first line was dropped, not held back and delivered
  // later.
  EXPECT_EQ(receiver->received, std::vector<std::string>{"next line"});
}

}  // namespace
}  // namespace ferrule::log
