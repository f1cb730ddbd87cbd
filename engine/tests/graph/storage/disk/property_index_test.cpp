/*
 * Writes small property index bundles, each made of a metadata, a keys, an offsets and an ids
 * file, and checks their bytes, their lookups and the errors a reader gives for damaged ones. Most
 * tests start from the same four-entry bundle, whose exact layout the byte edits rely on. The
 * damage cases change one written bundle and compare the outcome as text. Later tests cover the
 * older record without checksums, the legacy bundle names and the directory scans, where one wrong
 * record fails the whole scan.
 */
#include "graph/storage/disk/property_index.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

namespace fs = std::filesystem;
using tessel::testing::TempDir;
using Entries = std::vector<std::pair<std::string_view, std::uint32_t>>;

// A path that cannot be opened reads as an empty string, not as an error. Binary mode keeps
// line-end bytes as they are, which the exact comparisons need.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Removing the path first makes the bytes land in a new file. Truncating the old one in place
// could change it under an index that a test still holds open.
void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::remove(path);
  std::ofstream(path, std::ios::binary) << bytes;
}

// Stores the value in eight bytes, lowest byte first, whatever the byte order of the machine.
// Value 17 at position 24 puts 0x11 in byte 24 and zeros in bytes 25 to 31. The string must
// already reach at + 8, since nothing here makes it longer.
void put_u64_at(std::string& bytes, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The lengths of these two names fix the positions used by the metadata edits: "Fruit" fills bytes
// 40 to 44 and "name" bytes 45 to 48. A different name here would shift what those edits hit.
const PropertyIndexIdentity kFruit = PropertyIndexIdentity::typed("Fruit", "name");

// The file names carry the digest of the identity, so the paths are found again from the directory
// alone.
BundlePaths fruit_paths(const fs::path& dir) {
  return bundle_member_paths(dir, property_index_v2_identity(kTypedBundlePrefix, kFruit));
}

// Keys "apple" (nodes 4, 1), "banana" (2) and "cherry" (7), written out of order.
SharedPropertyIndex write_fruit(const fs::path& dir) {
  // A failed write gives a null pointer, so callers assert on the result before they use the index
  // or its files.
  auto written = disk_property_index_write(fruit_paths(dir), Entries{{"cherry", 7}, {"apple", 4}, {"banana", 2}, {"apple", 1}},
                                           kFruit);
  EXPECT_TRUE(written.has_value()) << (written ? "" : written.error().message);
  return written ? *written : nullptr;
}

// Folds the three results of a read into one string: the error message, "opened" for an index, or
// "absent" when there was no error but no complete bundle either. Without an expected identity the
// caller passes nullopt, as for a legacy bundle.
std::string read_outcome(const BundlePaths& paths, const std::optional<PropertyIndexIdentity>& expected) {
  auto read = disk_property_index_read(paths, expected);
  if (!read) return read.error().message;
  return *read ? "opened" : "absent";
}

// A key is stored once for each entry, so "apple" stands twice in the keys file. Its 5 + 5 + 6 + 6
// = 22 bytes are cut by the five offsets 0, 5, 10, 16 and 22, one more than there are entries, and
// the ids beside them are 1, 4, 2 and 7.
TEST(PropertyIndexBundle, EntriesAreSortedByKeyBytesThenNode) {
  TempDir dir;
  const SharedPropertyIndex index = write_fruit(dir.path());
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->entry_count(), 4u);
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  for (std::uint64_t i = 0; i < index->entry_count(); ++i) entries.emplace_back(index->key_at(i), index->node_at(i));
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::uint32_t>>{{"apple", 1}, {"apple", 4}, {"banana", 2}, {"cherry", 7}}));
  EXPECT_EQ(index->lookup_exact("apple"), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(index->lookup_exact("apples"), std::vector<std::uint32_t>{});
  // The files are exactly the documented arrays.
  const BundlePaths paths = fruit_paths(dir.path());
  EXPECT_EQ(read_bytes(paths.keys), "appleapplebananacherry");
  EXPECT_EQ(fs::file_size(paths.offsets), 8u * 5);
  EXPECT_EQ(fs::file_size(paths.ids), 4u * 4);
  // The record: header, identity, then the CRC-32 of the keys, offsets and ids files.
  EXPECT_EQ(fs::file_size(paths.meta), 40u + 5 + 4 + 12);
  const std::string meta = read_bytes(paths.meta);
  // The explicit length keeps the trailing zero byte of the magic, which a plain string literal
  // would lose.
  EXPECT_EQ(meta.substr(0, 8), std::string("TSPIDX3\0", 8));
  EXPECT_EQ(meta.substr(40, 9), "Fruitname");
}

// Offsets number one more than the entries, so zero entries still leave one eight-byte offset,
// while the keys and ids files exist with no bytes at all.
TEST(PropertyIndexBundle, AnEmptyIndexHasOneZeroOffset) {
  TempDir dir;
  const BundlePaths paths = fruit_paths(dir.path());
  auto written = disk_property_index_write(paths, {}, kFruit);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(fs::file_size(paths.keys), 0u);
  EXPECT_EQ(read_bytes(paths.offsets), std::string(8, '\0'));
  EXPECT_EQ(fs::file_size(paths.ids), 0u);
  EXPECT_TRUE((*written)->lookup_exact("a").empty());
  EXPECT_TRUE((*written)->lookup_prefix("").empty());
}

// The sorted order is "aa", "ab", "abc", "b" and then the two-byte key, and the node numbers are
// chosen so that this order reads 1 to 5. An empty prefix therefore returns the whole index in key
// order.
TEST(PropertyIndexBundle, PrefixLookupsFollowTheByteOrder) {
  TempDir dir;
  auto written = disk_property_index_write(fruit_paths(dir.path()),
                                           Entries{{"abc", 3}, {"aa", 1}, {"ab", 2}, {"b", 4}, {"\xc3\xa9", 5}}, kFruit);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ((*written)->lookup_prefix("ab"), (std::vector<std::uint32_t>{2, 3}));
  // Bytes compare unsigned: the two-byte character sorts after every ASCII key.
  EXPECT_EQ((*written)->lookup_prefix(""), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  // The first byte, 0xc3, would be negative as a signed char and would put this key before "aa".
  EXPECT_EQ((*written)->lookup_exact("\xc3\xa9"), (std::vector<std::uint32_t>{5}));
}

// Sorting brings equal pairs together, and a strict order does not allow two equal neighbours. The
// same key with different nodes is fine, as with "apple" in the fruit bundle. The second write
// fails on its identity alone: a typed index needs a type name that is not empty.
TEST(PropertyIndexBundle, TheWriterRefusesWhatTheReaderWouldRefuse) {
  TempDir dir;
  auto twice = disk_property_index_write(fruit_paths(dir.path()), Entries{{"a", 1}, {"a", 1}}, kFruit);
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().message, "invalid property index: (key, id) pairs are not strictly sorted");
  const auto unnamed = PropertyIndexIdentity::typed("", "name");
  auto empty_type = disk_property_index_write(
      bundle_member_paths(dir.path(), property_index_v2_identity(kTypedBundlePrefix, unnamed)), Entries{{"a", 1}}, unnamed);
  ASSERT_FALSE(empty_type.has_value());
  EXPECT_EQ(empty_type.error().message, "invalid property index: v2 metadata identity is invalid");
}

// The lookup comes after the directory is gone, so the index has to answer from what it already
// holds and may not open its files again by path.
TEST(PropertyIndexBundle, TheOpenedIndexOutlivesItsFiles) {
  TempDir dir;
  const SharedPropertyIndex index = write_fruit(dir.path());
  ASSERT_NE(index, nullptr);
  fs::remove_all(dir.path());
  EXPECT_EQ(index->lookup_exact("banana"), (std::vector<std::uint32_t>{2}));
}

// Plain joining would make "ab" + "c" and "a" + "bc" the same text, and a global "name" the same
// as a typed one with an empty type, so the digest has to keep both the boundary and the kind.
// Legacy names lose such differences: "Web Page" and "Web_Page" give the same part, and a two-byte
// character becomes a single underscore.
TEST(PropertyIndexIdentity, DigestsAndNamesTellIdentitiesApart) {
  const std::string digest = property_index_identity_digest(kFruit);
  ASSERT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(property_index_identity_digest(PropertyIndexIdentity::typed("ab", "c")),
            property_index_identity_digest(PropertyIndexIdentity::typed("a", "bc")));
  EXPECT_NE(property_index_identity_digest(PropertyIndexIdentity::global("name")),
            property_index_identity_digest(PropertyIndexIdentity::typed("", "name")));
  EXPECT_EQ(property_index_v2_identity(kTypedBundlePrefix, kFruit), "property_index_v2_" + digest);
  EXPECT_EQ(legacy_name_part("Web Page"), "Web_Page");
  EXPECT_EQ(legacy_name_part("\xc3\xa9"), "_");
  EXPECT_EQ(legacy_name_part("a-b_C9.x"), "a-b_C9_x");
  const auto paths = typed_index_bundle_paths("d", "Web Page", "name");
  // The paths of the current form come first and those of the legacy form last, so the first is
  // the current metadata file and the eighth the legacy ids file.
  ASSERT_EQ(paths.size(), 8u);
  EXPECT_EQ(paths[0].filename().string(),
            "property_index_v2_" + property_index_identity_digest(PropertyIndexIdentity::typed("Web Page", "name")) +
                "_meta.bin");
  EXPECT_EQ(paths[7].filename().string(), "property_index_Web_Page_name_ids.bin");
}

// One change to a written bundle and what the current-form read makes of it.
struct DamageCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits only.
  const char* name;
  std::function<void(const BundlePaths&)> damage;
  // Compared as text with what read_outcome returns: an exact error message, "opened" or "absent".
  const char* outcome;
};

class PropertyIndexDamage : public ::testing::TestWithParam<DamageCase> {};

// Each case writes a fresh bundle, so damage does not carry over. Edits that break the form or
// order of the entries also make a checksum wrong, yet the expected message names the form or
// order. The cases thus fix the order of the checks too: a checksum error is reported only once
// the entries are well formed and sorted.
TEST_P(PropertyIndexDamage, EveryFaultIsAnErrorOrAnAbsence) {
  TempDir dir;
  ASSERT_NE(write_fruit(dir.path()), nullptr);
  const BundlePaths paths = fruit_paths(dir.path());
  GetParam().damage(paths);
  EXPECT_EQ(read_outcome(paths, kFruit), GetParam().outcome);
}

// The whole file is read, changed in memory and written anew, so a change may also lengthen or
// shorten it.
void edit(const fs::path& path, const std::function<void(std::string&)>& change) {
  std::string bytes = read_bytes(path);
  change(bytes);
  write_bytes(path, bytes);
}

// Positions in the metadata: byte 6 is the version digit of the magic, 8 the kind, 15 a reserved
// byte, 16 the entry count, 24 the length of the keys file, 40 the identity, and the last 12 bytes
// the checksums. Offset n stands at byte 8 * n: writing 3 at byte 16 turns offset 2 from 10 into
// 3, below offset 1, which is 5. Id n stands at byte 4 * n: a 9 in byte 0 makes the first "apple"
// node 9, ahead of node 4.
INSTANTIATE_TEST_SUITE_P(
    Faults, PropertyIndexDamage,
    ::testing::Values(
        DamageCase{"Intact", [](const BundlePaths&) {}, "opened"},
        DamageCase{"NoMetadata", [](const BundlePaths& p) { fs::remove(p.meta); }, "absent"},
        DamageCase{"NoIds", [](const BundlePaths& p) { fs::remove(p.ids); }, "absent"},
        DamageCase{"MetadataIsALink",
                   [](const BundlePaths& p) {
                     // The record stays whole and reachable through the link, so the refusal is
                     // about the kind of file and not its content. The link target is a bare file
                     // name, which resolves in the link's own directory.
                     fs::rename(p.meta, p.meta.string() + ".real");
                     fs::create_symlink(p.meta.filename().string() + ".real", p.meta);
                   },
                   "invalid property index: v2 bundle member is not a regular file"},
        DamageCase{"KeysAreADirectory",
                   [](const BundlePaths& p) {
                     // The keys path must be free before a directory can take its place; the
                     // member then exists, so the outcome is an error and not an absence.
                     fs::remove(p.keys);
                     fs::create_directory(p.keys);
                   },
                   "invalid property index: v2 bundle member is not a regular file"},
        DamageCase{"OffsetsOneByteLonger", [](const BundlePaths& p) { edit(p.offsets, [](std::string& b) { b.push_back('\0'); }); },
                   "invalid property index: one or more index files are truncated"},
        DamageCase{"IdsCut", [](const BundlePaths& p) { edit(p.ids, [](std::string& b) { b.pop_back(); }); },
                   "invalid property index: one or more index files are truncated"},
        DamageCase{"KeysCut", [](const BundlePaths& p) { edit(p.keys, [](std::string& b) { b.pop_back(); }); },
                   "invalid property index: one or more index files are truncated"},
        DamageCase{"MetadataCut", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b.resize(39); }); },
                   "invalid property index: v2 metadata header is invalid"},
        DamageCase{"ForeignMagic", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b[6] = '4'; }); },
                   "invalid property index: v2 metadata header is invalid"},
        // The older magic on a record that carries checksums, and a record whose checksums are cut.
        DamageCase{"OlderMagicWithChecksums", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b[6] = '2'; }); },
                   "invalid property index: v2 metadata identity length is inconsistent"},
        DamageCase{"ChecksumsCut", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b.pop_back(); }); },
                   "invalid property index: v2 metadata identity length is inconsistent"},
        // Changes that keep every entry well formed and in order, which only the checksums see: "apple"
        // read as "aqple", node 4 read as node 5, and "banana", "cherry" read as "bananac", "herry".
        DamageCase{"KeysFlipInOrder", [](const BundlePaths& p) { edit(p.keys, [](std::string& b) { b[6] = 'q'; }); },
                   "invalid property index: keys file checksum does not match"},
        DamageCase{"IdsFlipInOrder", [](const BundlePaths& p) { edit(p.ids, [](std::string& b) { b[4] = 5; }); },
                   "invalid property index: ids file checksum does not match"},
        DamageCase{"OffsetsMovedInOrder", [](const BundlePaths& p) { edit(p.offsets, [](std::string& b) { put_u64_at(b, 24, 17); }); },
                   "invalid property index: offsets file checksum does not match"},
        DamageCase{"ChecksumFlipped", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b[b.size() - 1] ^= 1; }); },
                   "invalid property index: ids file checksum does not match"},
        DamageCase{"KindTwo", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b[8] = 2; }); },
                   "invalid property index: v2 metadata kind or reserved bytes are invalid"},
        DamageCase{"ReservedByteSet", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b[15] = 1; }); },
                   "invalid property index: v2 metadata kind or reserved bytes are invalid"},
        DamageCase{"IdentityLonger", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b.push_back('x'); }); },
                   "invalid property index: v2 metadata identity length is inconsistent"},
        DamageCase{"TypeNotUtf8", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b[40] = '\xff'; }); },
                   "invalid property index: node type identity is not UTF-8"},
        DamageCase{"PropertyNotUtf8", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b[46] = '\xc3'; }); },
                   "invalid property index: property identity is not UTF-8"},
        DamageCase{"KindGlobalWithAType", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b[8] = 1; }); },
                   "invalid property index: v2 metadata identity is invalid"},
        DamageCase{"AnotherIdentity", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b[40] = 'G'; }); },
                   "invalid property index: v2 metadata identity does not match the requested index"},
        DamageCase{"MetadataOverTheLimit",
                   [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { b.resize(kBundleMetaLimit + 1); }); },
                   "invalid property index: v2 metadata exceeds the size limit"},
        DamageCase{"HugeEntryCount", [](const BundlePaths& p) { edit(p.meta, [](std::string& b) { put_u64_at(b, 16, ~0ULL); }); },
                   "invalid property index: offset array size overflow"},
        DamageCase{"FirstOffsetNotZero", [](const BundlePaths& p) { edit(p.offsets, [](std::string& b) { b[0] = 1; }); },
                   "invalid property index: offsets are not monotonic or contained"},
        DamageCase{"OffsetsFalling", [](const BundlePaths& p) { edit(p.offsets, [](std::string& b) { put_u64_at(b, 16, 3); }); },
                   "invalid property index: key range is outside keys file"},
        DamageCase{"OffsetBeyondTheKeys", [](const BundlePaths& p) { edit(p.offsets, [](std::string& b) { put_u64_at(b, 8, 99); }); },
                   "invalid property index: key range is outside keys file"},
        DamageCase{"KeyNotUtf8", [](const BundlePaths& p) { edit(p.keys, [](std::string& b) { b[12] = '\xff'; }); },
                   "invalid property index: key bytes contain invalid UTF-8"},
        // "cherry" becomes "aherry", below "banana": the order is broken although every check of form holds.
        DamageCase{"KeysOutOfOrder", [](const BundlePaths& p) { edit(p.keys, [](std::string& b) { b[16] = 'a'; }); },
                   "invalid property index: (key, id) pairs are not strictly sorted"},
        DamageCase{"NodesOutOfOrder", [](const BundlePaths& p) { edit(p.ids, [](std::string& b) { b[0] = 9; }); },
                   "invalid property index: (key, id) pairs are not strictly sorted"},
        DamageCase{"FinalOffsetShort",
                   [](const BundlePaths& p) {
                     // The keys file grows to 23 bytes and the record is changed to say 23 as
                     // well, so the size check has nothing to object to. The last offset is still
                     // 22, which leaves one byte that belongs to no key.
                     edit(p.keys, [](std::string& b) { b.push_back('z'); });
                     edit(p.meta, [](std::string& b) { put_u64_at(b, 24, 23); });
                   },
                   "invalid property index: final offset does not equal keys length"}),
    [](const auto& info) { return std::string(info.param.name); });

// The record of the older current form: the same fields under magic "TSPIDX2", without checksums.
std::string older_record_of(std::string checksummed) {
  // Works on its own copy of the record. The version digit goes from 3 to 2 and the three
  // four-byte checksums are cut off, so the 61 bytes of the fruit record become 49.
  checksummed[6] = '2';
  checksummed.resize(checksummed.size() - 12);
  return checksummed;
}

TEST(PropertyIndexOlderRecord, IsServedOnItsOrderChecksAndGainsTheChecksumsOfItsFiles) {
  TempDir dir;
  ASSERT_NE(write_fruit(dir.path()), nullptr);
  const BundlePaths paths = fruit_paths(dir.path());
  const std::string checksummed = read_bytes(paths.meta);
  write_bytes(paths.meta, older_record_of(checksummed));
  auto opened = disk_property_index_read(paths, kFruit);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  ASSERT_TRUE(opened->has_value());
  EXPECT_EQ((**opened)->lookup_exact("apple"), (std::vector<std::uint32_t>{1, 4}));
  // The three stars go through the result, the optional inside it and the shared pointer to reach
  // the index. The checksums are worked out from the bundle's files, and because those are
  // unchanged the outcome equals the writer's record byte for byte.
  auto upgraded = property_index_checksummed_meta(***opened);
  ASSERT_TRUE(upgraded.has_value()) << upgraded.error().message;
  EXPECT_EQ(*upgraded, checksummed);
  // A record that carries checksums is its own checksummed record.
  write_bytes(paths.meta, checksummed);
  auto reread = disk_property_index_read(paths, kFruit);
  ASSERT_TRUE(reread.has_value() && reread->has_value());
  EXPECT_EQ(property_index_checksummed_meta(***reread).value_or(""), checksummed);
  // Without checksums a change that keeps the order is not seen: that is the older form's limit.
  write_bytes(paths.meta, older_record_of(checksummed));
  // Turns the second "apple" into "aqple", which still sorts between "apple" and "banana", so the
  // order checks find nothing wrong.
  edit(paths.keys, [](std::string& b) { b[6] = 'q'; });
  EXPECT_EQ(read_outcome(paths, kFruit), "opened");
  // The changed keys file stays in place and only the record is exchanged, so the checksums alone
  // make the difference between the two outcomes.
  write_bytes(paths.meta, checksummed);
  EXPECT_EQ(read_outcome(paths, kFruit), "invalid property index: keys file checksum does not match");
}

// A legacy record is 16 bytes: the entry count, here 4, and the length of the keys, here 22. Keys
// and offsets may run on past what these numbers cover, and the surplus is ignored, but a record
// of 15 bytes is refused.
TEST(PropertyIndexLegacy, ALegacyBundleMayBeLongerButItsRecordIsExact) {
  TempDir dir;
  ASSERT_NE(write_fruit(dir.path()), nullptr);
  const BundlePaths current = fruit_paths(dir.path());
  const BundlePaths legacy = bundle_member_paths(dir.path(), "property_index_Fruit_name");
  std::string record(16, '\0');
  put_u64_at(record, 0, 4);
  put_u64_at(record, 8, 22);
  write_bytes(legacy.meta, record);
  write_bytes(legacy.keys, read_bytes(current.keys) + "surplus");
  write_bytes(legacy.offsets, read_bytes(current.offsets) + std::string(8, '\0'));
  write_bytes(legacy.ids, read_bytes(current.ids));
  // The open by type and property must find no current bundle here, or it would not reach the
  // legacy one.
  for (const fs::path& path : {current.meta, current.keys, current.offsets, current.ids}) fs::remove(path);
  auto opened = open_typed_property_index(dir.path(), "Fruit", "name");
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  ASSERT_TRUE(opened->has_value());
  EXPECT_EQ((**opened)->lookup_exact("apple"), (std::vector<std::uint32_t>{1, 4}));
  write_bytes(legacy.meta, record.substr(0, 15));
  // A legacy record holds no identity, so there is none to compare and nullopt is passed.
  EXPECT_EQ(read_outcome(legacy, std::nullopt), "meta file too small");
}

// The legacy bundle beside the damaged one is complete and readable, so a fallback would show up
// as a successful open. Only an absent current bundle may lead to the legacy files; a refused one
// must surface its own error, or damage would be hidden behind older data.
TEST(PropertyIndexLegacy, ARefusedCurrentBundleDoesNotFallBack) {
  TempDir dir;
  ASSERT_NE(write_fruit(dir.path()), nullptr);
  const BundlePaths current = fruit_paths(dir.path());
  const BundlePaths legacy = bundle_member_paths(dir.path(), "property_index_Fruit_name");
  for (const auto& [from, to] : {std::pair{current.keys, legacy.keys}, {current.offsets, legacy.offsets}, {current.ids, legacy.ids}})
    fs::copy_file(from, to);
  std::string record(16, '\0');
  put_u64_at(record, 0, 4);
  put_u64_at(record, 8, 22);
  write_bytes(legacy.meta, record);
  // Kind 2 is refused, while all four files of the current bundle are still there, so it does not
  // count as absent.
  edit(current.meta, [](std::string& b) { b[8] = 2; });
  auto opened = open_typed_property_index(dir.path(), "Fruit", "name");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, "invalid property index: v2 metadata kind or reserved bytes are invalid");
}

TEST(PropertyIndexScan, ListsTheTypedBundlesOfADirectory) {
  TempDir dir;
  // A directory that does not exist gives an empty list and not an error.
  EXPECT_TRUE(property_index_v2_scan_dir(dir.path() / "missing")->empty());
  ASSERT_NE(write_fruit(dir.path()), nullptr);
  const auto other = PropertyIndexIdentity::typed("Apple", "colour");
  ASSERT_TRUE(disk_property_index_write(
      bundle_member_paths(dir.path(), property_index_v2_identity(kTypedBundlePrefix, other)), Entries{{"red", 1}}, other));
  const auto global = PropertyIndexIdentity::global("title");
  const BundlePaths global_paths = bundle_member_paths(dir.path(), property_index_v2_identity(kGlobalBundlePrefix, global));
  ASSERT_TRUE(disk_property_index_write(global_paths, Entries{{"t", 1}}, global));
  auto scanned = property_index_v2_scan_dir(dir.path());
  ASSERT_TRUE(scanned.has_value()) << scanned.error().message;
  // "Apple" comes before "Fruit" although it was written second, so the list is sorted and not in
  // order of writing. The global bundle in the same directory is left out.
  EXPECT_EQ(*scanned, (std::vector<PropertyIndexIdentity>{other, kFruit}));

  // A global record under a typed name, then a typed record under another digest, fail the scan.
  const fs::path misplaced = dir.path() / (std::string(kTypedBundlePrefix) + std::string(64, '0') + "_meta.bin");
  // The name has the right shape, a prefix and 64 hexadecimal digits, so the scan takes the file
  // for a typed record and reads it.
  fs::copy_file(global_paths.meta, misplaced);
  EXPECT_EQ(property_index_v2_scan_dir(dir.path()).error().message,
            "invalid property index: typed filename contains global metadata");
  // The path must be cleared first, since copy_file without options fails when its target exists.
  fs::remove(misplaced);
  fs::copy_file(fruit_paths(dir.path()).meta, misplaced);
  EXPECT_EQ(property_index_v2_scan_dir(dir.path()).error().message,
            "invalid property index: v2 metadata digest does not match its filename");
}

// The global bundles of a directory by property; a symbolic link under a global name is passed over, a typed
// record under one fails the scan.
TEST(PropertyIndexScan, ListsTheGlobalBundlesOfADirectory) {
  TempDir dir;
  EXPECT_TRUE(global_index_v2_scan_dir(dir.path() / "missing")->empty());
  ASSERT_NE(write_fruit(dir.path()), nullptr);
  // Written as "title" then "nid" but expected the other way round, which shows that the
  // properties come back sorted.
  for (const char* property : {"title", "nid"}) {
    ASSERT_TRUE(disk_property_index_write(global_index_bundle_paths(dir.path(), property), Entries{{"t", 1}},
                                          PropertyIndexIdentity::global(property)));
  }
  const fs::path linked = dir.path() / (std::string(kGlobalBundlePrefix) + std::string(64, '1') + "_meta.bin");
  // The link leads to a good global record, but under a name with another digest. Following it
  // could not give a clean list, so the expected result holds only if the scan skips links.
  // Opening a single bundle is stricter and reports a linked metadata file as an error.
  fs::create_symlink(global_index_bundle_paths(dir.path(), "title").meta, linked);
  auto scanned = global_index_v2_scan_dir(dir.path());
  ASSERT_TRUE(scanned.has_value()) << scanned.error().message;
  EXPECT_EQ(*scanned, (std::vector<std::string>{"nid", "title"}));

  // A regular file under a global name is read, and its typed record makes the scan fail even
  // though the two good bundles are still there.
  fs::copy_file(fruit_paths(dir.path()).meta, dir.path() / (std::string(kGlobalBundlePrefix) + std::string(64, '0') + "_meta.bin"));
  EXPECT_EQ(global_index_v2_scan_dir(dir.path()).error().message,
            "invalid property index: global filename contains typed metadata");
}

}  // namespace
}  // namespace tessel::graph::storage::disk
