/*
 * Checks MmapOrVec, an array held either on the heap or in a mapped file, by comparing its length,
 * capacity and elements with the size and bytes of the file. The tests follow an array through its
 * life: creating or opening, pushing past the capacity, spilling, trimming, saving, cloning and
 * copying. Length and capacity are separate throughout: slack in the file counts as capacity but
 * may not be read as elements. The later tests change the file behind the mapping, by cutting it
 * short or by putting another file under its name, and check that the array notices.
 */
#include "graph/storage/mapped/mmap_or_vec.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "support/temp_dir.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage::mapped {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;

// A requested capacity and the one the new file must have, both in elements; the file size follows
// as 8 bytes for each.
struct CreateCase {
  std::uint64_t capacity;
  std::uint64_t expected_elements;
};

void PrintTo(const CreateCase& c, std::ostream* os) { *os << "capacity " << c.capacity; }

class MmapCreateTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(MmapCreateTest, FileHoldsAtLeast64Elements) {
  TempDir dir;
  auto vector = MmapOrVec<std::uint64_t>::create_file(dir / "v.bin", GetParam().capacity);
  ASSERT_TRUE(vector.has_value());
  EXPECT_EQ(vector->len(), 0u);
  EXPECT_EQ(vector->capacity(), GetParam().expected_elements);
  EXPECT_EQ(fs::file_size(dir / "v.bin"), GetParam().expected_elements * 8);
}

// 64 is a floor and not a step: 0 and 1 are raised to 64, while 65 stays 65 and is not rounded up
// to 128.
INSTANTIATE_TEST_SUITE_P(Capacities, MmapCreateTest,
                         ::testing::Values(CreateCase{0, 64}, CreateCase{1, 64}, CreateCase{64, 64},
                                           CreateCase{65, 65}),
    [](const auto& info) { return "capacity_" + std::to_string(info.param.capacity); });

TEST(MmapOrVec, PushPastCapacityDoublesFileAndKeepsValues) {
  TempDir dir;
  auto vector = MmapOrVec<std::uint64_t>::create_file(dir / "v.bin", 64);
  ASSERT_TRUE(vector.has_value());
  // The 65th push finds the 64 slots full, so the capacity doubles to 128 elements, 128 * 8 = 1024
  // bytes. Values written before the growth must survive it, which the loop below checks.
  for (std::uint64_t i = 0; i < 65; ++i) ASSERT_TRUE(vector->push(i * 3).has_value());
  EXPECT_EQ(vector->len(), 65u);
  EXPECT_EQ(vector->capacity(), 128u);
  EXPECT_EQ(fs::file_size(dir / "v.bin"), 1024u);
  for (std::uint64_t i = 0; i < 65; ++i) EXPECT_EQ(vector->get(i), i * 3);
}

TEST(MmapOrVec, EmptyFileOpensUnmappedAndGrowsOnPush) {
  TempDir dir;
  tessel::testing::write_file(dir / "e.bin", {});
  auto vector = MmapOrVec<std::uint32_t>::open(dir / "e.bin", 0, MapAccess::read_write);
  ASSERT_TRUE(vector.has_value());
  // A mapping of length zero is not possible, so an empty file opens without one and with no
  // capacity.
  EXPECT_FALSE(vector->is_mapped());
  EXPECT_EQ(vector->capacity(), 0u);
  // Growth from nothing goes straight to the floor of 64 elements, here of 4 bytes each, so the
  // file has 256 bytes after one push.
  ASSERT_TRUE(vector->push(7).has_value());
  EXPECT_EQ(fs::file_size(dir / "e.bin"), 64u * 4);
  EXPECT_EQ(vector->get(0), 7u);
}

TEST(MmapOrVec, OpenRefusesFileShorterThanLength) {
  TempDir dir;
  tessel::testing::write_file(dir / "s.bin", std::vector<std::uint8_t>(20, 1));
  // 20 bytes hold two whole elements of 8 bytes; the 4 left over count neither as capacity nor as
  // an error. Three elements would need 24 bytes and are refused below.
  auto fits = MmapOrVec<std::uint64_t>::open(dir / "s.bin", 2, MapAccess::read_only);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(fits->capacity(), 2u);
  auto refused = MmapOrVec<std::uint64_t>::open(dir / "s.bin", 3, MapAccess::read_only);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(refused.error().message, "File too small: 20 bytes for 3 elements of size 8");
}

TEST(MmapOrVec, OpenReportsMissingFileAndNulPath) {
  TempDir dir;
  auto missing = MmapOrVec<std::uint64_t>::open(dir / "none.bin", 0, MapAccess::read_only);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  // The path is built with its length so that the NUL stays in it. System calls take a path only
  // up to the first NUL and would open "a" instead, so such a name has to be refused before it
  // reaches them.
  auto nul = MmapOrVec<std::uint64_t>::open(fs::path(std::string("a\0b", 3)), 0, MapAccess::read_only);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().kind, IoErrorKind::InvalidInput);
  EXPECT_EQ(nul.error().message, "file name contained an unexpected NUL byte");
}

TEST(MmapOrVec, AccessAtLengthFaultsEvenWithSlack) {
  TempDir dir;
  auto vector = MmapOrVec<std::uint64_t>::create_file(dir / "v.bin", 64);
  // With one element pushed, index 1 lies inside the 64 mapped slots but past the length. The
  // bound is the length, so reading and setting it both fault although the memory is there.
  ASSERT_TRUE(vector->push(1).has_value());
  EXPECT_THROW(
      {
        try {
          (void)vector->get(1);
        } catch (const error::InternalFault& fault) {
          EXPECT_STREQ(fault.what(), "internal error: MmapOrVec index out of bounds");
          // Thrown on so that the surrounding EXPECT_THROW still sees the fault after its text was
          // compared.
          throw;
        }
      },
      error::InternalFault);
  EXPECT_THROW(vector->set(1, 5), error::InternalFault);
  MmapOrVec<std::uint8_t> heap;
  EXPECT_THROW((void)heap.get(0), error::InternalFault);
}

TEST(MmapOrVec, SaveToOwnPathTrimsAndToOtherPathCopies) {
  TempDir dir;
  auto vector = MmapOrVec<std::uint64_t>::create_file(dir / "v.bin", 64);
  for (std::uint64_t i = 0; i < 3; ++i) ASSERT_TRUE(vector->push(i + 10).has_value());
  // Saving elsewhere writes just the three elements, 24 bytes, and leaves the array with its own
  // file of 512 bytes and its slack.
  ASSERT_TRUE(vector->save_to(dir / "copy.bin").has_value());
  EXPECT_EQ(fs::file_size(dir / "copy.bin"), 24u);
  EXPECT_EQ(fs::file_size(dir / "v.bin"), 512u);
  EXPECT_EQ(vector->capacity(), 64u);
  // Saving to the path the array is mapped from cuts that file down to the elements instead, so
  // the capacity falls to 3. The two files are then equal byte for byte.
  ASSERT_TRUE(vector->save_to(dir / "v.bin").has_value());
  EXPECT_EQ(fs::file_size(dir / "v.bin"), 24u);
  EXPECT_EQ(vector->capacity(), 3u);
  EXPECT_EQ(vector->get(2), 12u);
  EXPECT_EQ(tessel::testing::read_file(dir / "copy.bin"), tessel::testing::read_file(dir / "v.bin"));
}

TEST(MmapOrVec, UnmappedVectorSavesEmptyFileAndTrimToZeroUnmaps) {
  TempDir dir;
  tessel::testing::write_file(dir / "e.bin", {});
  auto empty = MmapOrVec<std::uint64_t>::open(dir / "e.bin", 0, MapAccess::read_write);
  ASSERT_TRUE(empty->save_to(dir / "out.bin").has_value());
  EXPECT_EQ(fs::file_size(dir / "out.bin"), 0u);

  auto vector = MmapOrVec<std::uint64_t>::create_file(dir / "v.bin", 64);
  ASSERT_TRUE(vector->push(1).has_value());
  // Truncating changes the length alone; the file shrinks in trim_file, and with no bytes left the
  // mapping goes too.
  vector->truncate(0);
  ASSERT_TRUE(vector->trim_file().has_value());
  EXPECT_FALSE(vector->is_mapped());
  EXPECT_EQ(fs::file_size(dir / "v.bin"), 0u);
}

TEST(MmapOrVec, SpillMovesHeapIntoFileOnce) {
  TempDir dir;
  auto vector = MmapOrVec<std::uint8_t>::from_vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // The floor of 64 elements holds for a spill as well: ten elements of one byte make a file of 64
  // bytes, zero from byte 10 on.
  ASSERT_TRUE(vector.spill_to_file(dir / "s.bin").has_value());
  EXPECT_TRUE(vector.is_file_backed());
  EXPECT_EQ(vector.len(), 10u);
  auto bytes = tessel::testing::read_file(dir / "s.bin");
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(bytes[9], 10);
  EXPECT_EQ(bytes[10], 0);
  // An array that already has a file reports success and stays where it is, so no second file
  // appears.
  ASSERT_TRUE(vector.spill_to_file(dir / "other.bin").has_value());
  EXPECT_FALSE(fs::exists(dir / "other.bin"));
}

// Heap arrays taken over without a copy, each filled another way. Each array first holds a mark in every
// element and is then emptied, so that growth within its room meets old bytes rather than fresh zero pages:
// an element the filling does not write reads the mark.
struct TakenOverCase {
  const char* label;
  void (*fill)(FilledArray<std::uint64_t>&);
  std::vector<std::uint64_t> expected;
};

class HeapArrayTakenOver : public ::testing::TestWithParam<TakenOverCase> {};

TEST_P(HeapArrayTakenOver, ReadsWhatWasWrittenThroughGrowthCopyAndSpill) {
  constexpr std::uint64_t kMark = 0xA5A5A5A5A5A5A5A5;
  FilledArray<std::uint64_t> array(16, kMark);
  array.clear();
  GetParam().fill(array);
  auto vector = MmapOrVec<std::uint64_t>::from_heap(std::move(array));
  EXPECT_EQ(vector.to_vec(), GetParam().expected);
  const MmapOrVec<std::uint64_t> copy = vector;
  EXPECT_EQ(copy.to_vec(), GetParam().expected);

  // Grown after it was taken over, then spilled: the file holds the elements and zero slack.
  std::vector<std::uint64_t> grown = GetParam().expected;
  // Twenty more elements exceed the 16 the array was made with, so it has to grow on the heap
  // after the takeover. The longest filling has 20 elements as well, which makes 40 at most, and
  // every spill therefore ends at the 64-element floor.
  for (std::uint64_t value = 100; value < 120; ++value) {
    ASSERT_TRUE(vector.push(value).has_value());
    grown.push_back(value);
  }
  TempDir dir;
  ASSERT_TRUE(vector.spill_to_file(dir / "spilled.bin").has_value());
  EXPECT_EQ(vector.to_vec(), grown);
  const auto bytes = tessel::testing::read_file(dir / "spilled.bin");
  ASSERT_EQ(bytes.size(), 64u * sizeof(std::uint64_t));
  std::vector<std::uint64_t> in_file(64);
  std::memcpy(in_file.data(), bytes.data(), bytes.size());
  // Padding the expected values with zeros lets one comparison cover both the elements and the
  // slack behind them.
  grown.resize(64, 0);
  EXPECT_EQ(in_file, grown);
}

INSTANTIATE_TEST_SUITE_P(
    Fillings, HeapArrayTakenOver,
    ::testing::Values(
        TakenOverCase{"nothing", [](FilledArray<std::uint64_t>&) {}, {}},
        TakenOverCase{"pushed_past_its_room",
                      [](FilledArray<std::uint64_t>& a) {
                        // Four pushes more than the 16 elements the array was made with, so the
                        // elements may be moved before the array is handed over.
                        for (std::uint64_t v = 1; v <= 20; ++v) a.push_back(v);
                      },
                      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        TakenOverCase{"grown_with_zeros_then_one_set",
                      [](FilledArray<std::uint64_t>& a) {
                        // The value is given, so the old marks must be overwritten with zeros; a
                        // takeover that relied on fresh memory being zero would show them.
                        a.resize(5, 0);
                        a[2] = 7;
                      },
                      {0, 0, 7, 0, 0}},
        TakenOverCase{"assigned_zeros", [](FilledArray<std::uint64_t>& a) { a.assign(3, 0); }, {0, 0, 0}},
        TakenOverCase{"grown_unwritten_then_written_whole",
                      [](FilledArray<std::uint64_t>& a) {
                        // No value is given, so nothing may be read before the memcpy, whose 32
                        // bytes cover all four elements.
                        a.resize(4);
                        const std::uint64_t whole[] = {9, 8, 7, 6};
                        std::memcpy(a.data(), whole, sizeof(whole));
                      },
                      {9, 8, 7, 6}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MmapOrVec, FromVecCopiesAndLeavesTheSource) {
  const std::vector<std::uint32_t> source{4, 5, 6};
  auto vector = MmapOrVec<std::uint32_t>::from_vec(source);
  vector.set(0, 40);
  EXPECT_EQ(vector.to_vec(), (std::vector<std::uint32_t>{40, 5, 6}));
  EXPECT_EQ(source, (std::vector<std::uint32_t>{4, 5, 6}));
}

TEST(MmapOrVec, TryCloneSharesPagesAndCopyIsHeap) {
  TempDir dir;
  // Declared outside the block so that it outlives both the array it is copied from and the clone.
  MmapOrVec<std::uint64_t> copy;
  {
    auto vector = MmapOrVec<std::uint64_t>::create_file_zeroed(dir / "v.bin", 4);
    auto clone = vector->try_clone("out offsets");
    ASSERT_TRUE(clone.has_value());
    // The write goes through one array and is read through the other, which works only if both map
    // the same pages of the file.
    vector->set(2, 99);
    EXPECT_EQ(clone->get(2), 99u);
    // Plain copying, unlike try_clone, moves the elements to the heap. The copy can therefore
    // still be read after the block has ended, and the file itself remains on disk.
    copy = *vector;
    EXPECT_FALSE(copy.is_file_backed());
  }
  EXPECT_EQ(copy.get(2), 99u);
  EXPECT_TRUE(fs::exists(dir / "v.bin"));
}

TEST(MmapOrVec, ReadOnlyMappingBecomesHeapCopyOnWrite) {
  TempDir dir;
  tessel::testing::write_file(dir / "r.bin", {1, 0, 0, 0, 2, 0, 0, 0});
  auto vector = MmapOrVec<std::uint32_t>::open(dir / "r.bin", 2, MapAccess::read_only);
  ASSERT_TRUE(vector.has_value());
  EXPECT_FALSE(vector->is_writable());
  // The first write turns the read-only mapping into a heap copy, and the push then grows that
  // copy. The eight bytes of the file, the values 1 and 2, must stay as they were.
  vector->set(0, 5);
  ASSERT_TRUE(vector->push(6).has_value());
  EXPECT_FALSE(vector->is_file_backed());
  EXPECT_EQ(vector->to_vec(), (std::vector<std::uint32_t>{5, 2, 6}));
  EXPECT_EQ(tessel::testing::read_file(dir / "r.bin"), (std::vector<std::uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
}

TEST(MmapOrVec, TruncateKeepsFileAndRangeCopies) {
  TempDir dir;
  auto vector = MmapOrVec<std::uint64_t>::create_file(dir / "v.bin", 64);
  for (std::uint64_t i = 0; i < 5; ++i) ASSERT_TRUE(vector->push(i).has_value());
  // Only the length drops; the slots stay mapped, so the capacity is still 64 and later pushes
  // have room.
  vector->truncate(2);
  EXPECT_EQ(vector->len(), 2u);
  EXPECT_EQ(vector->capacity(), 64u);
  // The end of a range is exclusive: 0 to 2 gives two elements, and 1 to 1 is a valid empty range.
  EXPECT_EQ(vector->range_to_vec(0, 2), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_TRUE(vector->range_to_vec(1, 1).empty());
}

TEST(MmapOrVec, CollectLivePairsSkipsVacantSeconds) {
  auto pairs = MmapOrVec<U32Pair>::from_vec({{7, 0}, {8, 0}, {9, 0}, {10, 0xFFFFFFFF}, {11, 3}});
  const std::vector<U32Pair> extra{{12, 0xFFFFFFFF}, {13, 1}};
  // The range 2 to 5 leaves out 7 and 8 and yields 9 and 11, since 10 has the vacant second
  // 0xFFFFFFFF. A second of 0 is live. The extra pairs follow under the same rule, which drops 12
  // and adds 13.
  EXPECT_EQ(collect_live_pairs(pairs, 2, 5, extra), (std::vector<std::uint32_t>{9, 11, 13}));
}


struct TruncationCase {
  std::string name;
  MapAccess access;
  std::uint64_t keep_elements;  // the file's length after another process truncates it
};
void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.name; }

class TruncatedUnderMappingTest : public ::testing::TestWithParam<TruncationCase> {};

// Another process cutting a mapped file short must not end this one: the vanished tail reads as zeros, the
// part still in the file reads as before, and the vector reports the file as truncated, naming it.
TEST_P(TruncatedUnderMappingTest, TailReadsZeroAndTheVectorReportsTheFile) {
  TempDir dir;
  const auto path = dir / "slots.bin";
  constexpr std::uint64_t kElements = 8192;  // 64 KiB: several pages
  {
    auto written = MmapOrVec<std::uint64_t>::create_file(path, kElements);
    ASSERT_TRUE(written.has_value());
    // The values start at 1, so a zero read later can only come from the vanished tail and not
    // from an element that was written.
    for (std::uint64_t i = 0; i < kElements; ++i) ASSERT_TRUE(written->push(i + 1).has_value());
    ASSERT_TRUE(written->trim_file().has_value());
  }
  auto vector = MmapOrVec<std::uint64_t>::open(path, kElements, GetParam().access);
  ASSERT_TRUE(vector.has_value());
  ASSERT_TRUE(vector->check_intact().has_value());
  // Cut by path and not through the array, which is thus told nothing, just as if another process
  // had done it.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(GetParam().keep_elements * 8)), 0);

  // Touching a mapped page that lies wholly past the end of its file raises SIGBUS, which by
  // default ends the process; get has to return zero instead. The second read falls next to the
  // first and must work on a tail already found missing.
  EXPECT_EQ(vector->get(kElements - 1), 0u);
  EXPECT_EQ(vector->get(kElements - 2), 0u);
  // With nothing kept, element 0 is gone as well and there is no intact part to compare.
  if (GetParam().keep_elements > 0) {
    EXPECT_EQ(vector->get(0), 1u);
  }
  auto intact = vector->check_intact();
  ASSERT_FALSE(intact.has_value());
  EXPECT_EQ(intact.error().message, "mapped file '" + path.string() + "' was truncated while in use (" +
                                        std::to_string(GetParam().keep_elements * 8) + " of 65536 bytes left)");
}

// The kept lengths are 0, 4096 and 32768 bytes, whole pages of 4096 bytes. The rest of a page that
// is only partly cut can be read without a signal, so a cut inside a page would not test the same
// thing.
INSTANTIATE_TEST_SUITE_P(Truncations, TruncatedUnderMappingTest,
                         ::testing::Values(TruncationCase{"read only to empty", MapAccess::read_only, 0},
                                           TruncationCase{"read only to one page", MapAccess::read_only, 512},
                                           TruncationCase{"read write to half", MapAccess::read_write, 4096}),
                         test_support::CaseName{});

TEST(TruncatedUnderMapping, DamageIsRememberedAfterTheFileGrowsBack) {
  TempDir dir;
  const auto path = dir / "edges.bin";
  std::vector<std::uint8_t> bytes(8192, 7);
  tessel::testing::write_file(path, bytes);
  auto vector = MmapOrVec<std::uint8_t>::open(path, bytes.size(), MapAccess::read_only);
  ASSERT_TRUE(vector.has_value());
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  // This read happens while the file is empty, and it is what the array has to remember. Once the
  // file is back at 8192 bytes, comparing lengths alone would find nothing wrong.
  EXPECT_EQ(vector->get(5000), 0u);
  // Same length again, but what was read in between came from no file.
  ASSERT_EQ(::truncate(path.c_str(), 8192), 0);
  EXPECT_FALSE(vector->check_intact().has_value());
}

namespace link_cases {

// What becomes of the array's file before it is linked.
enum class Before { nothing, opened_writable, longer_file, replaced_by_another, replaced_by_a_symlink };

// One state of the file and whether link_backing_file must then answer true and leave the new name
// behind.
struct LinkCase {
  const char* name;
  Before before;
  bool linked;
};

class LinkBackingFile : public ::testing::TestWithParam<LinkCase> {};

// A published array is shared with the next generation only while its name still leads to exactly the
// bytes that were mapped, and only when nothing in this process may write it; otherwise no name is left.
TEST_P(LinkBackingFile, LinksOnlyTheFileThatWasMappedReadOnly) {
  TempDir dir;
  const fs::path path = dir / "a.bin";
  tessel::testing::write_file(path, std::vector<std::uint8_t>(24, 7));
  const bool longer = GetParam().before == Before::longer_file;
  // Two of the three elements make 16 of 24 bytes, so the file is longer than what the array
  // stands for.
  auto array = MmapOrVec<std::uint64_t>::open(path, longer ? 2 : 3,
                                              GetParam().before == Before::opened_writable ? MapAccess::read_write
                                                                                           : MapAccess::read_only);
  ASSERT_TRUE(array.has_value()) << array.error().message;
  struct stat mapped {};
  // Taken before the name is changed below, so the inode is that of the file the array has mapped.
  ASSERT_EQ(::stat(path.c_str(), &mapped), 0);
  if (GetParam().before == Before::replaced_by_another) {
    // Same length and same bytes as the mapped file, so only the identity of the file can tell
    // them apart.
    tessel::testing::write_file(dir / "other.bin", std::vector<std::uint8_t>(24, 7));
    fs::rename(dir / "other.bin", path);
  } else if (GetParam().before == Before::replaced_by_a_symlink) {
    // The symbolic link leads back to the mapped file itself, so a check that follows links would
    // find the right inode and miss the change.
    fs::rename(path, dir / "moved.bin");
    fs::create_symlink(dir / "moved.bin", path);
  }
  const fs::path target = dir / "b.bin";
  auto linked = array->link_backing_file(target);
  ASSERT_TRUE(linked.has_value()) << linked.error().message;
  // A file that may not be shared is an answer of false and not an error, so that the caller can
  // tell it from a failed call.
  EXPECT_EQ(*linked, GetParam().linked);
  struct stat at_target {};
  // lstat does not follow links, so a symbolic link left at the target would show as one and fail
  // the S_ISREG check. A hard link has the inode of the mapped file.
  const bool present = ::lstat(target.c_str(), &at_target) == 0;
  EXPECT_EQ(present, GetParam().linked);
  if (present) {
    EXPECT_EQ(at_target.st_ino, mapped.st_ino);
    EXPECT_TRUE(S_ISREG(at_target.st_mode));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LinkBackingFile,
    ::testing::Values(LinkCase{"TheMappedFile", Before::nothing, true},
                      LinkCase{"AFileThisProcessMayWrite", Before::opened_writable, false},
                      LinkCase{"AFileLongerThanTheElements", Before::longer_file, false},
                      LinkCase{"ANameNowLeadingToAnotherFile", Before::replaced_by_another, false},
                      LinkCase{"ANameNowASymbolicLink", Before::replaced_by_a_symlink, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkBackingFile, ANameAlreadyTakenIsAnErrorAndKeepsItsContent) {
  TempDir dir;
  tessel::testing::write_file(dir / "a.bin", std::vector<std::uint8_t>(8, 1));
  tessel::testing::write_file(dir / "b.bin", {1, 2, 3});
  auto array = MmapOrVec<std::uint64_t>::open(dir / "a.bin", 1, MapAccess::read_only);
  ASSERT_TRUE(array.has_value());
  // Here the file could be shared but the name is taken. That is an error, unlike the answer of
  // false above, and the content under the name is not replaced.
  auto linked = array->link_backing_file(dir / "b.bin");
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error().kind, IoErrorKind::AlreadyExists);
  EXPECT_EQ(tessel::testing::read_file(dir / "b.bin"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(LinkBackingFile, AHeapVectorHasNoFileToLink) {
  TempDir dir;
  auto array = MmapOrVec<std::uint64_t>::from_vec({1, 2});
  // Without a backing file the answer is false, and nothing is created at the target.
  auto linked = array.link_backing_file(dir / "b.bin");
  ASSERT_TRUE(linked.has_value());
  EXPECT_FALSE(*linked);
  EXPECT_FALSE(fs::exists(dir / "b.bin"));
}

}  // namespace link_cases

}  // namespace
}  // namespace tessel::graph::storage::mapped
