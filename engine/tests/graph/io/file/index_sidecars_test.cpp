/*
 * Feeds byte contents built in memory to read_type_indices_sidecar and read_id_indices_sidecar and
 * checks which of three outcomes comes back: the index itself, a success without a value for
 * content that is passed over, or an InvalidData error with an exact message. Each reader has a
 * case struct, a parameterised fixture and a test body that branches on the case's refusal text.
 * Most contents start out well formed from the support builders and are then spoiled by a patch,
 * an extra byte or a cut. The shared constants order the two keys by value, because the readers
 * demand ascending keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/io/file/index_sidecars.hpp"
#include "support/index_sidecar_bytes.hpp"

namespace tessel::graph::io {
namespace {
// Named, so that its helpers stand apart from those of the files compiled with it.
namespace index_sidecars_test {

using tessel::testing::id_indices_content;
using tessel::testing::IndexBytes;
using tessel::testing::integer_id_block;
using tessel::testing::put_le;
using tessel::testing::type_indices_content;

// Two names the readers resolve, and a key no name has.
const std::uint64_t kA = storage::InternedKey::from_name("A").value;
const std::uint64_t kB = storage::InternedKey::from_name("B").value;
// Which of the two names has the smaller key cannot be seen from the names, so the cases speak of
// low and high. These constants are initialised in order of declaration and must stay below kA and
// kB.
const std::uint64_t kLow = std::min(kA, kB);
const std::uint64_t kHigh = std::max(kA, kB);
// Joins each name to its key again: if B has the smaller key, kLowName is "B" and kHighName is
// "A".
const std::string kLowName = kLow == kA ? "A" : "B";
const std::string kHighName = kLow == kA ? "B" : "A";
constexpr std::uint64_t kUnknown = 12345;

// The interner both parameterised tests hand to the readers. It knows A and B and nothing else,
// which leaves kUnknown unresolved.
storage::StringInterner names_a_b() {
  storage::StringInterner names;
  names.intern("A");
  names.intern("B");
  return names;
}

// Writes `value` over the `width` bytes at `at`.
IndexBytes patched(IndexBytes bytes, std::size_t at, std::uint64_t value, int width) {
  // Low byte first, on a copy, so the caller's bytes stay as they were. patched(b, 56, 5, 8)
  // writes a 5 and seven zeros at 56 to 63. Nothing is appended: at + width must lie within the
  // bytes, and width may be at most 8.
  for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

// Eighty bytes: a 24-byte header, two keys, the three offsets 0, 3 and 4, and four node ids of 4
// bytes. There is one offset more than there are types, so that list i runs from offset i to
// offset i + 1.
IndexBytes two_types() { return type_indices_content({{kLow, {1, 4, 9}}, {kHigh, {2}}}); }

struct TypeIndicesCase {
  const char* name;
  IndexBytes content;
  // empty: read, with `lists`; "nothing": not such a file; else the refusal.
  std::string refusal;
  // What a successful read must return, by type name; cases with another outcome leave it out.
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> lists = {};
};
// GoogleTest finds this overload through the type's namespace and prints the case name; without it
// a failure would dump the struct's raw bytes.
void PrintTo(const TypeIndicesCase& c, std::ostream* os) { *os << c.name; }

// Content is first recognised, then judged: 23 bytes, one short of the header, or a changed magic
// byte gives "nothing", while the right magic with version 2 is already an error.
class TypeIndicesContent : public ::testing::TestWithParam<TypeIndicesCase> {};

// The size cases turn on 4-byte node ids: 2^62 of them take 2^64 bytes, which wraps, while 2^62 -
// 1 take 2^64 - 4, which fits until the space for 0xFFFFFFFF types is added. The offset cases at
// 56 rewrite the last of 0, 3, 4: 2 goes back behind 3, 5 passes the four nodes, and 3 is in order
// yet leaves one node in no list.
TEST_P(TypeIndicesContent, IsReadPassedOverOrRefused) {
  const TypeIndicesCase& c = GetParam();
  const storage::StringInterner names = names_a_b();
  // The result has two layers: the outer one holds an error or a success, and the optional inside
  // a success tells an index that was read from content that was passed over.
  auto read = read_type_indices_sidecar(c.content, names);
  if (c.refusal.empty()) {
    ASSERT_TRUE(read.has_value()) << read.error().message;
    ASSERT_TRUE(read->has_value());
    // The loop below looks up just the expected names, so this size check is what notices a list
    // too many.
    ASSERT_EQ((*read)->size(), c.lists.size());
    for (const auto& [name, nodes] : c.lists) EXPECT_EQ((*read)->at(name), nodes) << name;
  } else if (c.refusal == "nothing") {
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_FALSE(read->has_value());
  } else {
    ASSERT_FALSE(read.has_value());
    // The whole text is compared, because several checks end in InvalidData and the message tells
    // which one refused the content.
    EXPECT_EQ(read.error().message, c.refusal);
    EXPECT_EQ(read.error().kind, IoErrorKind::InvalidData);
  }
}

// Offsets of the two-type content: keys at 24, offsets at 40, nodes at 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeIndicesContent,
    ::testing::Values(
        TypeIndicesCase{"TwoTypes", two_types(), "", {{kLowName, {1, 4, 9}}, {kHighName, {2}}}},
        TypeIndicesCase{"NoTypes", type_indices_content({}), "", {}},
        TypeIndicesCase{"SharedBoundaryGivesAnEmptyList", type_indices_content({{kLow, {1, 2, 3}}, {kHigh, {}}}), "",
                        {{kLowName, {1, 2, 3}}, {kHighName, {}}}},
        TypeIndicesCase{"ANodeInTwoTypes", type_indices_content({{kLow, {5}}, {kHigh, {5}}}), "",
                        {{kLowName, {5}}, {kHighName, {5}}}},
        TypeIndicesCase{"TwentyThreeBytes", [] { IndexBytes b = two_types(); b.resize(23); return b; }(), "nothing"},
        TypeIndicesCase{"OtherMagic", patched(two_types(), 3, 'X', 1), "nothing"},
        TypeIndicesCase{"VersionTwo", type_indices_content({}, 2), "unsupported type_indices.bin.zst version"},
        TypeIndicesCase{"NodeCountOfTwoToThe62", patched(type_indices_content({}), 16, std::uint64_t{1} << 62, 8),
                        "type index node array size overflow"},
        TypeIndicesCase{"TotalSizeOverflows",
                        patched(patched(type_indices_content({}), 12, 0xFFFFFFFF, 4), 16, (std::uint64_t{1} << 62) - 1, 8),
                        "type index total size overflow"},
        TypeIndicesCase{"NoTypesAndOneNode", [] { IndexBytes b = patched(type_indices_content({}), 16, 1, 8); put_le(b, 7, 4); return b; }(),
                        "type index final offset disagrees with node count"},
        TypeIndicesCase{"OneByteMore", [] { IndexBytes b = two_types(); b.push_back(0); return b; }(),
                        "type_indices.bin.zst size does not match header"},
        TypeIndicesCase{"OneByteLess", [] { IndexBytes b = two_types(); b.pop_back(); return b; }(),
                        "type_indices.bin.zst size does not match header"},
        TypeIndicesCase{"FirstOffsetNotZero", patched(two_types(), 40, 1, 8), "type index offsets must start at zero"},
        TypeIndicesCase{"KeysOutOfOrder", type_indices_content({{kHigh, {1}}, {kLow, {2}}}),
                        "type index keys are not strictly increasing"},
        TypeIndicesCase{"RepeatedKey", type_indices_content({{kLow, {1}}, {kLow, {2}}}),
                        "type index keys are not strictly increasing"},
        TypeIndicesCase{"OffsetGoingBack", patched(two_types(), 56, 2, 8),
                        "type index offsets are not monotonic or contained"},
        TypeIndicesCase{"OffsetPastTheNodes", patched(two_types(), 56, 5, 8),
                        "type index offsets are not monotonic or contained"},
        TypeIndicesCase{"LastOffsetShort", patched(two_types(), 56, 3, 8),
                        "type index final offset disagrees with node count"},
        TypeIndicesCase{"UnknownKey", type_indices_content({{kUnknown, {1}}}), "type index contains an unresolved type key"},
        TypeIndicesCase{"RepeatedNode", type_indices_content({{kLow, {5, 5}}}),
                        "type index node ids are not strictly increasing"},
        TypeIndicesCase{"NodesDescending", type_indices_content({{kLow, {6, 5}}}),
                        "type index node ids are not strictly increasing"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypeIndicesSidecar, AnEmptyInternerResolvesNoKey) {
  // The TwoTypes case reads this same content successfully with A and B interned, so whether a key
  // resolves depends on the names passed in and not on the key alone.
  auto read = read_type_indices_sidecar(two_types(), storage::StringInterner());
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "type index contains an unresolved type key");
}

// A general block: key, variant 1, seven unread bytes, a count that is not read, the blob length, the blob.
IndexBytes general_block(std::uint64_t key, std::uint64_t length, std::size_t present) {
  // The head takes 8 + 1 + 7 + 8 + 8 = 32 bytes before the blob.
  IndexBytes out;
  put_le(out, key, 8);
  out.push_back(1);
  out.insert(out.end(), 7, 0);
  put_le(out, 3, 8);
  put_le(out, length, 8);
  // `present` is separate from `length` so that a blob can be shorter than declared:
  // general_block(key, 10, 5) announces ten bytes and holds five.
  out.insert(out.end(), present, 0xAB);
  return out;
}

// An integer block's head declaring `count` entries, without them.
IndexBytes integer_head(std::uint64_t key, std::uint64_t count) {
  // The count sits behind the 8-byte key, the variant byte and seven further bytes, hence offset
  // 16. As no entries follow, even a count of 2^62 costs the test no memory.
  return patched(integer_id_block(key, {}), 16, count, 8);
}

struct IdIndicesCase {
  const char* name;
  IndexBytes content;
  std::string refusal;  // as in TypeIndicesCase
  // The expected tables by type name, each made of pairs of an integer id and its value.
  std::vector<std::pair<std::string, IntegerIdTable>> tables = {};
};
void PrintTo(const IdIndicesCase& c, std::ostream* os) { *os << c.name; }

class IdIndicesContent : public ::testing::TestWithParam<IdIndicesCase> {};

// A well-formed general block makes the whole content count as passed over:
// GeneralBlockAfterAnIntegerOne expects "nothing" although the integer block before it is
// readable. The lengths of a general block are checked all the same, so one that is cut short is
// an error, while filler bytes will do as its blob.
TEST_P(IdIndicesContent, IsReadPassedOverOrRefused) {
  const IdIndicesCase& c = GetParam();
  const storage::StringInterner names = names_a_b();
  auto read = read_id_indices_sidecar(c.content, names);
  if (c.refusal.empty()) {
    ASSERT_TRUE(read.has_value()) << read.error().message;
    ASSERT_TRUE(read->has_value());
    ASSERT_EQ((*read)->size(), c.tables.size());
    for (const auto& [name, table] : c.tables) EXPECT_EQ((*read)->at(name), table) << name;
  } else if (c.refusal == "nothing") {
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_FALSE(read->has_value());
  } else {
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, c.refusal);
    EXPECT_EQ(read.error().kind, IoErrorKind::InvalidData);
  }
}

// Forty bytes: a 24-byte head and two entries of 8 bytes, a 4-byte id and a 4-byte value each.
// Behind the 16-byte file header its variant byte lies at 16 + 8 = 24, where VariantTwo patches
// it.
IndexBytes one_block() { return integer_id_block(kLow, {{3, 30}, {7, 70}}); }

// With 4 + 4 bytes an entry, 2^62 ids alone wrap at 2^64. For 2^61 entries the ids take 2^63
// bytes, and adding the values wraps. 2^61 - 1 entries take 2^64 - 8 bytes, which fits until the
// block's position is added. GeneralBlobAboveTheLimit carries no blob, which shows that the limit
// is tested before the bytes that are left. BlockCountAboveTheBytes claims three blocks where 40
// bytes follow the header.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdIndicesContent,
    ::testing::Values(
        IdIndicesCase{"TwoBlocks", id_indices_content({one_block(), integer_id_block(kHigh, {{1, 2}})}), "",
                      {{kLowName, {{3, 30}, {7, 70}}}, {kHighName, {{1, 2}}}}},
        IdIndicesCase{"NoBlocks", id_indices_content({}), "", {}},
        IdIndicesCase{"EmptyIntegerBlock", id_indices_content({integer_id_block(kLow, {})}), "", {{kLowName, {}}}},
        IdIndicesCase{"FifteenBytes", IndexBytes(15, 0), "nothing"},
        IdIndicesCase{"OtherMagic", patched(id_indices_content({}), 4, 'X', 1), "nothing"},
        IdIndicesCase{"GeneralBlockAfterAnIntegerOne", id_indices_content({one_block(), general_block(kHigh, 4, 4)}),
                      "nothing"},
        IdIndicesCase{"VersionTwo", id_indices_content({}, 2), "unsupported id_indices.bin.zst version"},
        IdIndicesCase{"NoBlocksAndOneByteMore", [] { IndexBytes b = id_indices_content({}); b.push_back(0); return b; }(),
                      "id_indices.bin.zst has trailing bytes"},
        IdIndicesCase{"ByteAfterTheLastBlock", [] { IndexBytes b = id_indices_content({one_block()}); b.push_back(0); return b; }(),
                      "id_indices.bin.zst has trailing bytes"},
        IdIndicesCase{"BlockCountAboveTheBytes", patched(id_indices_content({one_block()}), 12, 3, 4),
                      "id_indices.bin.zst directory count is truncated"},
        IdIndicesCase{"LastHeaderCutAfterTwentyBytes",
                      [] {
                        // The first block has an entry so that, after the cut, 52 bytes still
                        // follow the file header. That is room for two 24-byte heads, so the block
                        // count passes and the reader gets as far as the second block.
                        IndexBytes b = id_indices_content({integer_id_block(kLow, {{1, 1}}), integer_id_block(kHigh, {})});
                        // Leaves 20 of the 24 bytes of the second head.
                        b.resize(b.size() - 4);
                        return b;
                      }(),
                      "id_indices.bin.zst truncated at block header"},
        IdIndicesCase{"KeysOutOfOrder", id_indices_content({integer_id_block(kHigh, {}), integer_id_block(kLow, {})}),
                      "id index type keys are not strictly increasing"},
        IdIndicesCase{"UnknownKey", id_indices_content({integer_id_block(kUnknown, {})}),
                      "id index contains an unresolved type key"},
        IdIndicesCase{"GeneralBlockWithoutItsLength",
                      [] {
                        IndexBytes block = general_block(kLow, 0, 0);
                        // Keeps the key, the variant, the unread bytes and the count and drops the
                        // length: enough for the 24-byte head the variants share, too little for a
                        // general block.
                        block.resize(24);
                        return id_indices_content({block});
                      }(),
                      "id_indices General block missing blob length"},
        IdIndicesCase{"GeneralBlobAboveTheLimit", id_indices_content({general_block(kLow, (std::uint64_t{1} << 31) + 1, 0)}),
                      "general id index exceeds decode limit"},
        IdIndicesCase{"GeneralBlobCut", id_indices_content({general_block(kLow, 10, 5)}), "id_indices General blob truncated"},
        IdIndicesCase{"VariantTwo", patched(id_indices_content({one_block()}), 24, 2, 1), "id_indices unknown variant tag 2"},
        IdIndicesCase{"CountOfTwoToThe62", id_indices_content({integer_head(kLow, std::uint64_t{1} << 62)}),
                      "id index integer key size overflow"},
        IdIndicesCase{"CountOfTwoToThe61", id_indices_content({integer_head(kLow, std::uint64_t{1} << 61)}),
                      "id index integer block size overflow"},
        IdIndicesCase{"BlockEndOverflows", id_indices_content({integer_head(kLow, (std::uint64_t{1} << 61) - 1)}),
                      "id index integer block offset overflow"},
        IdIndicesCase{"IntegerBlockCut", [] { IndexBytes b = id_indices_content({one_block()}); b.pop_back(); return b; }(),
                      "id_indices Integer block truncated"},
        IdIndicesCase{"RepeatedId", id_indices_content({integer_id_block(kLow, {{3, 30}, {3, 31}})}),
                      "id index integer keys are not strictly increasing"},
        IdIndicesCase{"IdsDescending", id_indices_content({integer_id_block(kLow, {{4, 30}, {3, 31}})}),
                      "id index integer keys are not strictly increasing"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace index_sidecars_test
}  // namespace
}  // namespace tessel::graph::io
