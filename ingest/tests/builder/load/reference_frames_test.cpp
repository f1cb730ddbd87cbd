/*
 * Renders frames as text rows to pin which columns they carry. The reference and transfer frames
 * open with a fixed set of columns, then take an optional column only when some row holds a value
 * for it; rows without one show null there. Row order follows the input, and the alias frame is
 * checked on a single row.
 */
#include "builder/load/reference_frames.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builder/load/frame_text.hpp"

namespace vantrel::ingest::load {
namespace {

using ::testing::ElementsAre;
using testing::frame_rows;
using Strings = std::vector<std::string>;

// Row records shaped as the resolvers give them.
struct ReferenceRow {
  std::string function;
  std::string constant;
  std::uint32_t line = 0;
  // Optional fields decide the frame's shape: one left empty in every row yields no column at all,
  // rather than a column of nulls.
  std::optional<std::string> reference_lines;
  std::optional<std::uint64_t> reference_count;
  std::optional<std::string> opcodes;
  std::optional<std::string> accesses;
  std::optional<bool> has_read;
  std::optional<bool> has_write;
  std::optional<bool> has_address;
};

// The tests fill this record by position, so reordering its fields would silently put values under
// other columns, since many share a type.
struct TransferRow {
  std::string caller;
  std::string target;
  std::string transfer_lines;
  std::uint64_t transfer_count = 0;
  std::optional<std::string> raw_targets;
  std::optional<std::string> offsets;
  std::optional<std::string> via;
  std::optional<std::string> address_lines;
};

// Leaves every optional field unset, which is what makes the row a body row.
ReferenceRow body_reference(std::string function, std::string constant, std::uint32_t line) {
  ReferenceRow r;
  r.function = std::move(function);
  r.constant = std::move(constant);
  r.line = line;
  return r;
}

TEST(ReferencesFrame, BodyRowsAloneGiveThreeColumns) {
  const std::vector<ReferenceRow> rows{body_reference("m.f", "m.K", 3), body_reference("m.g", "m.K", 9)};
  EXPECT_THAT(frame_rows(references_frame(std::span<const ReferenceRow>(rows))),
              ElementsAre(R"(function="m.f"|constant="m.K"|line=3)", R"(function="m.g"|constant="m.K"|line=9)"));
}

// One aggregated row with opcodes and flags brings those columns, null in the body rows.
TEST(ReferencesFrame, AggregatedColumnsAppearWhenOneRowHasThem) {
  ReferenceRow site = body_reference("m.f", "m.K", 3);
  site.reference_lines = "3,5";
  site.reference_count = 2;
  site.opcodes = "CA,TS";
  site.has_write = true;
  // The row without the aggregated values comes first, so the columns cannot be settled from the
  // first row alone. accesses, has_read and has_address are unset in both rows and therefore
  // absent below.
  const std::vector<ReferenceRow> rows{body_reference("m.g", "m.K", 9), site};
  EXPECT_THAT(frame_rows(references_frame(std::span<const ReferenceRow>(rows))),
              ElementsAre(R"(function="m.g"|constant="m.K"|line=9|reference_lines=null|reference_count=null|)"
                          R"(opcodes=null|has_write=null)",
                          R"(function="m.f"|constant="m.K"|line=3|reference_lines="3,5"|reference_count=2|)"
                          R"(opcodes="CA,TS"|has_write=true)"));
}

TEST(JumpsToFrame, FixedColumnsThenTheOptionalOnesSomeRowHas) {
  TransferRow plain{"a", "b", "4,7", 2, {}, {}, {}, {}};
  // Sets raw_targets and via but neither offsets nor address_lines, so the mixed frame grows from
  // four columns to six, not eight.
  TransferRow via{"a", "c", "9", 1, "c", {}, "TC", {}};
  const std::vector<TransferRow> only_plain{plain};
  EXPECT_EQ(jumps_to_frame(std::span<const TransferRow>(only_plain)).column_names(),
            (Strings{"caller", "target", "transfer_lines", "transfer_count"}));
  const std::vector<TransferRow> both{plain, via};
  EXPECT_THAT(frame_rows(jumps_to_frame(std::span<const TransferRow>(both))),
              ElementsAre(R"(caller="a"|target="b"|transfer_lines="4,7"|transfer_count=2|raw_targets=null|via=null)",
                          R"(caller="a"|target="c"|transfer_lines="9"|transfer_count=1|raw_targets="c"|via="TC")"));
}

TEST(AliasFrame, RawTargetIsTheTextAsWritten) {
  // The two zeros have no column in the frame, and the space inside the raw target must survive.
  const std::vector<SymbolAlias> rows{{"m.A", "m.B", 0, 0, 12, "B +1"}};
  EXPECT_THAT(frame_rows(alias_frame(std::span<const SymbolAlias>(rows))),
              ElementsAre(R"(source="m.A"|target="m.B"|line=12|raw_target="B +1")"));
}

}  // namespace
}  // namespace vantrel::ingest::load
