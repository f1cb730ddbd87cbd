// A result goes out whole with its deferred rows written in place. Rows that cannot be written for want of
// memory must leave the result and the rows made so far taken apart leaves first: the library's destructor of
// a tree allocates, and with memory exhausted that ends the process.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "refused_allocations.hpp"
#include "server/core/deferred_rows.hpp"

namespace ferrule::core {
namespace {

// Rows whose last one exhausts memory as it is made: from then on every allocation is refused.
class ExhaustingRows final : public DeferredRows {
 public:
  std::uint64_t size() const override { return 3; }
  nlohmann::json row(std::uint64_t index) const override {
    if (index + 1 == size()) {
      testing::refuse_allocations();
      throw std::bad_alloc();
    }
    nlohmann::json row = nlohmann::json::array();
    row.push_back(index);
    row.push_back("caller_" + std::to_string(index) + "_with_a_name_past_the_short_form");
    return row;
  }
  std::uint64_t row_length(std::uint64_t) const override { return 0; }
};

TEST(WholeResult, RowsThatCannotBeWrittenLeaveNothingToTheLibrarysDestructor) {
  nlohmann::json result = nlohmann::json::parse(
      R"({"content": [{"type": "text", "text": "3 rows"}],
          "structuredContent": {"columns": ["n", "name"], "rows": [], "schema_version": 1}})");
  const DeferredMember member{"rows", std::make_shared<const ExhaustingRows>()};
  bool refused = false;
  try {
    (void)whole_result(std::move(result), member);
  } catch (const std::bad_alloc&) {
    refused = true;
  }
  testing::allow_allocations();
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace ferrule::core
