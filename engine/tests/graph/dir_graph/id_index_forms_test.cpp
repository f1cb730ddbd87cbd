#include "graph/dir_graph/id_index.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/postcard/writer.hpp"
#include "datatypes/value_binary.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/id_index_persist.hpp"
#include "support/temp_dir.hpp"

// The integer and general forms of a type's id index, and the one number space of its numeric ids.
namespace tessel::graph::dir_graph {
namespace {
namespace id_index_forms_test {

using datatypes::Value;
using storage::disk::IdIndexVariant;

// Every entry as "debug text -> node", the kind showing in the text (5 and 5.0 differ).
std::map<std::string, NodeIndex> entries_of(const IdIndex& index) {
  std::map<std::string, NodeIndex> out;
  index.for_each([&](const Value& id, NodeIndex node) { out.emplace(datatypes::value_debug(id), node); });
  return out;
}

std::string debug(const Value& id) { return datatypes::value_debug(id); }

// An index whose only ids are those given, in order; the file-backed kinds write them as a type's entry of an
// id index file first, open it, and serve it in place.
class IndexMaker {
 public:
  enum class Kind { Integer, General, PublishedInteger, PublishedInt64 };

  IdIndex make(Kind kind, const std::vector<std::pair<Value, NodeIndex>>& pairs) {
    IdIndex index;
    for (const auto& [id, node] : pairs) index.try_emplace(id, node);
    if (kind == Kind::General) index.try_emplace(Value::string("text id"), 900);
    if (kind != Kind::PublishedInteger && kind != Kind::PublishedInt64) return index;
    std::vector<storage::disk::IdIndexEntryBytes> entries{id_index_entry_bytes(names_.intern("T").value, index)};
    const IdIndexVariant wanted = kind == Kind::PublishedInteger ? IdIndexVariant::Integer : IdIndexVariant::Int64;
    if (entries[0].variant != wanted) throw std::runtime_error("the ids do not make the entry asked for");
    return open(std::move(entries));
  }

  // The index of type T of a file holding `entries`.
  IdIndex open(std::vector<storage::disk::IdIndexEntryBytes> entries) {
    auto opened = open_entry(std::move(entries));
    if (!opened) throw std::runtime_error("the entry does not make an index");
    return std::move(*opened);
  }
  std::optional<IdIndex> open_entry(std::vector<storage::disk::IdIndexEntryBytes> entries) {
    tessel::testing::TempDir dir;
    if (auto written = storage::disk::disk_id_index_write(dir.path(), std::move(entries)); !written) {
      throw std::runtime_error(written.error().message);
    }
    auto file = storage::disk::disk_id_index_open(dir.path(), names_);
    if (!file || !*file) throw std::runtime_error("the written file does not open");
    return id_index_of_entry(**file, *(**file)->entry("T"));
  }
  storage::StringInterner& names() { return names_; }

 private:
  storage::StringInterner names_;
};
using Kind = IndexMaker::Kind;

struct FormCase {
  const char* name;
  Kind kind;
  Value stored;  // 5, held for node 7
  Value other;   // 3, held for node 1
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

const std::vector<FormCase> kFormCases = {
    {"IntegerForm", Kind::Integer, Value::unique_id(5), Value::unique_id(3)},
    {"GeneralUniqueId", Kind::General, Value::unique_id(5), Value::unique_id(3)},
    {"GeneralInt64", Kind::General, Value::int64(5), Value::unique_id(3)},
    {"GeneralFloat64", Kind::General, Value::float64(5.0), Value::unique_id(3)},
    {"PublishedInteger", Kind::PublishedInteger, Value::unique_id(5), Value::unique_id(3)},
    {"PublishedInt64", Kind::PublishedInt64, Value::int64(5), Value::int64(3)},
};

class IdNumberSpace : public ::testing::TestWithParam<FormCase> {};

// Every form of the number 5 finds the node stored under 5, whatever form it was stored in and wherever the
// index keeps it; nothing that is not the whole number 5 does.
TEST_P(IdNumberSpace, EveryFormOfTheNumberFindsItsNodeAndNothingElseDoes) {
  IndexMaker maker;
  const IdIndex index = maker.make(GetParam().kind, {{GetParam().other, 1}, {GetParam().stored, 7}});
  struct Probe {
    Value id;
    std::optional<NodeIndex> node;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Probe> probes = {
      {Value::int64(5), 7},
      {Value::float64(5.0), 7},
      {Value::unique_id(5), 7},
      {Value::float64(5.5), std::nullopt},
      {Value::float64(nan), std::nullopt},
      {Value::float64(inf), std::nullopt},
      {Value::float64(-inf), std::nullopt},
      // 2^63 wraps to the most negative integer when converted carelessly, 2^32 to 0 as a u32, -1 to 2^32 - 1.
      {Value::float64(9223372036854775808.0), std::nullopt},
      {Value::float64(-9223372036854775808.0), std::nullopt},
      {Value::int64(-1), std::nullopt},
      {Value::int64(4294967296), std::nullopt},
      {Value::int64(4294967301), std::nullopt},
      {Value::float64(4294967301.0), std::nullopt},
      {Value::int64(-5), std::nullopt},
      {Value::string("5"), std::nullopt},
      {Value::int64(3), 1},
      {Value::float64(3.0), 1},
  };
  for (const Probe& probe : probes) EXPECT_EQ(index.find(probe.id), probe.node) << debug(probe.id);
}

// Removal asks for the node the number maps to, in any form, and takes the number out in all its forms.
TEST_P(IdNumberSpace, RemovalNeedsTheNodeTheNumberMapsTo) {
  IndexMaker maker;
  IdIndex index = maker.make(GetParam().kind, {{GetParam().other, 1}, {GetParam().stored, 7}});
  const std::size_t size = index.size();
  EXPECT_FALSE(index.erase_if_entered_for(Value::float64(5.0), 8));
  EXPECT_FALSE(index.erase_if_entered_for(Value::float64(5.5), 7));
  EXPECT_FALSE(index.erase_if_entered_for(Value::int64(4294967301), 7));
  EXPECT_EQ(index.find(Value::int64(5)), 7u);
  EXPECT_EQ(index.size(), size);

  EXPECT_TRUE(index.erase_if_entered_for(Value::float64(5.0), 7));
  for (const Value& form : {Value::int64(5), Value::float64(5.0), Value::unique_id(5)}) {
    EXPECT_EQ(index.find(form), std::nullopt) << debug(form);
  }
  EXPECT_EQ(index.size(), size - 1);
  EXPECT_FALSE(index.erase_if_entered_for(Value::unique_id(5), 7));
  EXPECT_EQ(index.find(Value::unique_id(3)), 1u);
  // A form entered afresh takes the number again.
  EXPECT_TRUE(index.try_emplace(Value::int64(5), 9));
  EXPECT_EQ(index.find(Value::unique_id(5)), 9u);
  EXPECT_EQ(index.size(), size);
}

// A number is taken in all its forms: entering another form of it is refused and changes nothing.
TEST_P(IdNumberSpace, AnotherFormOfAHeldNumberIsNotEnteredAgain) {
  IndexMaker maker;
  IdIndex index = maker.make(GetParam().kind, {{GetParam().other, 1}, {GetParam().stored, 7}});
  const auto before = entries_of(index);
  for (const Value& form : {Value::int64(5), Value::float64(5.0), Value::unique_id(5)}) {
    EXPECT_FALSE(index.try_emplace(form, 8)) << debug(form);
  }
  EXPECT_EQ(entries_of(index), before);
  EXPECT_EQ(index.size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(Forms, IdNumberSpace, ::testing::ValuesIn(kFormCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first id of another kind turns the integer form general for good, every pair kept; the general form
// finds the old UniqueIds in every form of their numbers.
TEST(IdIndexForms, TheSwitchToTheGeneralFormKeepsEveryPair) {
  struct Switch {
    const char* name;
    Value first_other;
  };
  const std::vector<Switch> switches = {{"a text", Value::string("x")},
                                        {"a fraction", Value::float64(0.5)},
                                        {"an Int64 of no UniqueId", Value::int64(-4)}};
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.name);
    IdIndex index;
    index.reserve(3'000);
    for (std::uint32_t i = 0; i < 3'000; ++i) ASSERT_TRUE(index.try_emplace(Value::unique_id(i * 7), i));
    EXPECT_TRUE(index.integer_form());
    EXPECT_FALSE(index.holds_only_plain_texts());
    ASSERT_TRUE(index.try_emplace(s.first_other, 5'000));
    EXPECT_FALSE(index.integer_form());
    EXPECT_EQ(index.size(), 3'001u);
    for (std::uint32_t i = 0; i < 3'000; ++i) {
      ASSERT_EQ(index.find(Value::unique_id(i * 7)), i);
      ASSERT_EQ(index.find(Value::int64(i * 7)), i);
      ASSERT_EQ(index.find(Value::float64(i * 7)), i);
    }
    EXPECT_EQ(index.find(s.first_other), 5'000u);
    // The pairs come out as they went in: the numbers still as UniqueIds.
    std::size_t unique_ids = 0;
    index.for_each([&](const Value& id, NodeIndex) { unique_ids += id.is(datatypes::ValueKind::UniqueId); });
    EXPECT_EQ(unique_ids, 3'000u);
    // Removing the one other id does not bring the integer form back.
    EXPECT_TRUE(index.erase_if_entered_for(s.first_other, 5'000));
    EXPECT_FALSE(index.integer_form());
    ASSERT_TRUE(index.try_emplace(Value::unique_id(1), 6'000));
    EXPECT_EQ(index.find(Value::int64(1)), 6'000u);
  }
}

// `insert` keeps the newest form of a number: the older forms go, in the integer form (which an Int64 turns
// general) as in the general one, and the size counts the number once.
TEST(IdIndexForms, TheNewestFormOfANumberReplacesTheOlderOnes) {
  struct Step {
    Value id;
    NodeIndex node;
  };
  struct ReplaceCase {
    const char* name;
    std::vector<Step> steps;
    std::map<std::string, NodeIndex> held;
  };
  const std::vector<ReplaceCase> cases = {
      {"an Int64 replaces a UniqueId of the integer form",
       {{Value::unique_id(5), 1}, {Value::unique_id(6), 2}, {Value::int64(5), 3}},
       {{"Int64(5)", 3}, {"UniqueId(6)", 2}}},
      {"a Float64 replaces an Int64",
       {{Value::string("a"), 1}, {Value::int64(7), 2}, {Value::float64(7.0), 3}},
       {{"Float64(7.0)", 3}, {"String(\"a\")", 1}}},
      {"a UniqueId replaces a Float64 and an Int64 entered before it",
       {{Value::float64(9.0), 1}, {Value::int64(9), 2}, {Value::unique_id(9), 4}},
       {{"UniqueId(9)", 4}}},
      {"the same key keeps its form and takes the node",
       {{Value::string("a"), 1}, {Value::int64(7), 2}, {Value::int64(7), 5}},
       {{"Int64(7)", 5}, {"String(\"a\")", 1}}},
      {"a fraction is its own number",
       {{Value::int64(7), 2}, {Value::float64(7.5), 3}},
       {{"Float64(7.5)", 3}, {"Int64(7)", 2}}},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    IdIndex index;
    for (const Step& step : c.steps) index.insert(step.id, step.node);
    EXPECT_EQ(entries_of(index), c.held);
    EXPECT_EQ(index.size(), c.held.size());
  }
}

// A general entry of an id index file that stores a number in two of its forms is kept as one entry, the
// later form winning, so that every form finds one node; a key stored twice refuses the entry.
TEST(IdIndexForms, AGeneralEntryMixingNumericKindsIsNormalised) {
  const auto entry = [](const std::vector<std::pair<Value, NodeIndex>>& pairs, std::uint64_t type_key) {
    storage::disk::IdIndexEntryBytes bytes;
    bytes.type_key = type_key;
    bytes.variant = IdIndexVariant::General;
    bytes.count = static_cast<std::uint32_t>(pairs.size());
    codec::postcard::Writer out(bytes.owned);
    out.write_len(pairs.size());
    for (const auto& [id, node] : pairs) {
      datatypes::encode_value_binary(id, out);
      out.write_varint(node);
    }
    return std::vector<storage::disk::IdIndexEntryBytes>{std::move(bytes)};
  };
  IndexMaker maker;
  const std::uint64_t key = maker.names().intern("T").value;

  const IdIndex mixed = maker.open(entry(
      {{Value::int64(9), 1}, {Value::string("a"), 2}, {Value::float64(9.0), 3}, {Value::unique_id(4), 4},
       {Value::int64(4), 5}},
      key));
  EXPECT_EQ(entries_of(mixed), (std::map<std::string, NodeIndex>{{"Float64(9.0)", 3}, {"Int64(4)", 5}, {"String(\"a\")", 2}}));
  EXPECT_EQ(mixed.size(), 3u);
  for (const Value& form : {Value::int64(9), Value::float64(9.0), Value::unique_id(9)}) {
    EXPECT_EQ(mixed.find(form), 3u) << debug(form);
  }
  EXPECT_EQ(mixed.find(Value::unique_id(4)), 5u);

  EXPECT_EQ(maker.open_entry(entry({{Value::string("a"), 1}, {Value::int64(2), 2}, {Value::string("a"), 3}}, key)),
            std::nullopt);
}

}  // namespace id_index_forms_test
}  // namespace
}  // namespace tessel::graph::dir_graph
