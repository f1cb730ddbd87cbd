/*
 * Checks how a graph root leads to its live data: through the CURRENT pointer file to a numbered
 * directory under generations, or to the root itself when there is no pointer. The pointer's text
 * goes through a fixed order of checks, and the parameterized cases pin down which message wins
 * when several would apply. Further tests cover the conversion between numbers and names, finding
 * the generation that a path lies in, and the stamp that tells one state of a graph path from
 * another.
 */
#include "graph/storage/disk/generation_layout.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/param_names.hpp"
#include "support/temp_dir.hpp"
#include "graph/storage/disk/disk_test_files.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;
using test_files::read_text;
using test_files::write_text;


// A root whose generations 3 (complete) and 4 (directory only) exist.
void make_generations(const fs::path& root) {
  // Generation 3 gets a metadata.json and generation 4 does not. That file is what separates a
  // generation that CURRENT may select from an incomplete one.
  fs::create_directories(root / "generations" / "gen_00000000000000000003" / "seg_000");
  write_text(root / "generations" / "gen_00000000000000000003" / "metadata.json", "{}");
  fs::create_directories(root / "generations" / "gen_00000000000000000004");
}

// The pointer's exact bytes and the expected refusal. The bytes are written as given, since a
// missing or doubled line feed is itself one of the cases.
struct CurrentCase {
  std::string name;
  std::string current;
  std::string error;  // empty: resolves to generation 3
};
// gtest finds this by argument lookup and shows the case's name in its output instead of a dump of
// the object's bytes.
void PrintTo(const CurrentCase& c, std::ostream* os) { *os << c.name; }

class ReadCurrentTest : public ::testing::TestWithParam<CurrentCase> {};

TEST_P(ReadCurrentTest, ResolvesOrRefuses) {
  TempDir dir;
  make_generations(dir.path());
  write_text(dir / "CURRENT", GetParam().current);
  auto current = read_current_generation(dir.path());
  if (GetParam().error.empty()) {
    ASSERT_TRUE(current.has_value()) << current.error().message;
    // The number and the directory are checked separately, as a caller gets both: the number
    // parsed from the name, and the path joined to the root.
    EXPECT_EQ(current->number, 3u);
    EXPECT_EQ(current->directory, dir.path() / "generations" / "gen_00000000000000000003");
  } else {
    ASSERT_FALSE(current.has_value());
    EXPECT_EQ(current.error().message, GetParam().error);
    // One kind holds for each refused case, whether the text is malformed, too long or names a
    // generation that is not there.
    EXPECT_EQ(current.error().kind, IoErrorKind::InvalidData);
  }
}

// The messages show the order of the checks. 5001 bytes are refused for length although the prefix
// is wrong too, and "../gen_..." is refused as a path before its name is looked at. One line feed
// is taken off the end, so a second one stays in the name and spoils it. Twenty nines have the
// right form but exceed 18446744073709551615, hence a range error instead of an invalid name.
INSTANTIATE_TEST_SUITE_P(
    Pointer, ReadCurrentTest,
    ::testing::Values(
        CurrentCase{"complete generation", "gen_00000000000000000003\n", ""},
        CurrentCase{"no line feed", "gen_00000000000000000003", "CURRENT must end with one newline"},
        CurrentCase{"empty", "", "CURRENT must end with one newline"},
        CurrentCase{"two line feeds", "gen_00000000000000000003\n\n", "CURRENT contains an invalid generation name"},
        CurrentCase{"directory only", "gen_00000000000000000004\n",
                    "CURRENT selects incomplete or missing generation gen_00000000000000000004"},
        CurrentCase{"missing generation", "gen_00000000000000000009\n",
                    "CURRENT selects incomplete or missing generation gen_00000000000000000009"},
        CurrentCase{"short digits", "gen_3\n", "CURRENT contains an invalid generation name"},
        CurrentCase{"out of range", "gen_99999999999999999999\n", "CURRENT generation number is out of range"},
        CurrentCase{"other prefix", "generation_3\n", "CURRENT does not name a Tessel generation"},
        CurrentCase{"path before name check", "../gen_00000000000000000003\n", "CURRENT contains a path component"},
        CurrentCase{"absolute path", "/etc\n", "CURRENT contains a path component"},
        CurrentCase{"backslash", "gen_\\0000000000000000003\n", "CURRENT contains a path component"},
        CurrentCase{"not utf8", "gen_\xff\n", "CURRENT: stream did not contain valid UTF-8"},
        CurrentCase{"too long", std::string(5000, 'g') + "\n", "disk graph CURRENT pointer exceeds 4096 bytes"}),
    test_support::CaseName{});

TEST(ReadCurrent, RootWithoutPointerIsTheFlatLayout) {
  TempDir dir;
  write_text(dir / "disk_graph_meta.json", "{}");
  // Without CURRENT the root itself is the data directory and no number is given; a caller has to
  // handle the empty number.
  auto current = read_current_generation(dir.path());
  ASSERT_TRUE(current.has_value());
  EXPECT_FALSE(current->number.has_value());
  EXPECT_EQ(current->directory, dir.path());
}

// A text and the number it should parse to, where nullopt means that the name is refused.
struct NameCase {
  std::string name;
  std::string text;
  std::optional<std::uint64_t> number;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class GenerationNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(GenerationNameTest, ParsesOnlyTwentyDigitNames) {
  auto number = parse_generation_name(GetParam().text);
  // Compares presence first, so that the dereference of the expected number below is valid
  // whenever parsing succeeded.
  ASSERT_EQ(number.has_value(), GetParam().number.has_value());
  if (number) {
    EXPECT_EQ(*number, *GetParam().number);
    // Going back to the text proves that number and name correspond one to one: number 1 has to
    // regain its nineteen leading zeros.
    EXPECT_EQ(generation_name(*number), GetParam().text);
  }
}

// The largest 64-bit number has exactly twenty digits, so the fixed width fits each possible
// number, but not each twenty-digit text is a number: one past the largest is refused instead of
// wrapping to 0. A sign is no digit, even where a number parser might accept it.
INSTANTIATE_TEST_SUITE_P(Names, GenerationNameTest,
                         ::testing::Values(NameCase{"one", "gen_00000000000000000001", 1},
                                           NameCase{"largest", "gen_18446744073709551615", UINT64_MAX},
                                           NameCase{"one past largest", "gen_18446744073709551616", std::nullopt},
                                           NameCase{"sign", "gen_+0000000000000000001", std::nullopt},
                                           NameCase{"prefix only", "gen_", std::nullopt},
                                           NameCase{"short", "ge", std::nullopt}),
                         test_support::CaseName{});

TEST(GenerationAncestor, FindsOnlyDirectoriesInsideGenerations) {
  // The test creates none of these directories; the answers are expected from the components of
  // the path alone.
  const fs::path root = "/data/root";
  // The path may point deeper than the generation: the search goes up from seg_000 to the
  // directory below generations.
  EXPECT_EQ(generation_ancestor(root / "generations" / "gen_00000000000000000002" / "seg_000"),
            root / "generations" / "gen_00000000000000000002");
  EXPECT_EQ(generation_number_of(root / "generations" / "gen_00000000000000000002" / "seg_000"), 2u);
  EXPECT_FALSE(generation_ancestor(root / "seg_000").has_value());
  EXPECT_FALSE(generation_ancestor(root / ".working-12-1" / "seg_000").has_value());
  // The match is case-sensitive, so "Generations" does not count.
  EXPECT_FALSE(generation_ancestor(root / "Generations" / "gen_00000000000000000002").has_value());
  // Being below generations is not enough; the directory's name must also parse, and "gen_2" lacks
  // the padding.
  EXPECT_FALSE(generation_number_of(root / "generations" / "gen_2").has_value());
}

TEST(GraphPathStamp, ChangesWhenPointerIsReplacedAndRefusesLongPointer) {
  TempDir dir;
  // An absent path is a valid state with a stamp of its own, not an error, and it differs from a
  // directory without a pointer.
  auto missing = disk_graph_read_current(dir / "absent");
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(std::holds_alternative<StampMissing>(*missing));

  auto without = disk_graph_read_current(dir.path());
  ASSERT_TRUE(without.has_value());
  EXPECT_TRUE(std::holds_alternative<StampDirectoryWithoutCurrent>(*without));

  write_text(dir / "CURRENT", "gen_00000000000000000001\n");
  auto first = disk_graph_read_current(dir.path());
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(std::holds_alternative<StampDirectoryWithCurrent>(*first));
  // The stamp carries the pointer's raw bytes. No generation 1 exists in this directory, so
  // reading the stamp does not depend on the pointer leading anywhere.
  EXPECT_EQ(std::get<StampDirectoryWithCurrent>(*first).bytes, "gen_00000000000000000001\n");
  // Same bytes, but renamed into place as every publish does: the inode differs, so the stamp does.
  write_text(dir / "next", "gen_00000000000000000001\n");
  // Both files exist until the rename, so they cannot share an inode number. Deleting CURRENT and
  // creating it again could reuse the old number and leave the stamps alike.
  fs::rename(dir / "next", dir / "CURRENT");
  auto second = disk_graph_read_current(dir.path());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  // The counterpart: with nothing changed in between, two reads give equal stamps.
  EXPECT_EQ(*second, *disk_graph_read_current(dir.path()));

  // One byte over the limit of 4096, so the refusal starts right after the largest allowed size.
  write_text(dir / "CURRENT", std::string(4097, 'x'));
  auto long_pointer = disk_graph_read_current(dir.path());
  ASSERT_FALSE(long_pointer.has_value());
  EXPECT_EQ(long_pointer.error().message, "disk graph CURRENT pointer exceeds 4096 bytes");

  write_text(dir / "file.tsl", "x");
  auto file = disk_graph_read_current(dir / "file.tsl");
  ASSERT_TRUE(file.has_value());
  // A path that names a regular file gets a file stamp, here with the size of the single byte
  // written.
  EXPECT_EQ(std::get<StampFile>(*file).size, 1u);
}

TEST(RemoveFileIfExists, MissingIsSuccessDirectoryIsError) {
  TempDir dir;
  // A file that is already gone counts as removed, so a caller can repeat the call.
  EXPECT_TRUE(remove_file_if_exists(dir / "absent").has_value());
  fs::create_directories(dir / "sub");
  EXPECT_FALSE(remove_file_if_exists(dir / "sub").has_value());
  // The refusal must also leave the directory where it was, even though it is empty and could have
  // been removed.
  EXPECT_TRUE(fs::exists(dir / "sub"));
  // The explicit length 3 keeps the NUL inside the string. The system's file calls stop at a NUL
  // and would act on the file "a" instead, so the name has to be refused beforehand.
  auto nul = remove_file_if_exists(dir.path() / std::string("a\0b", 3));
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().message, "file name contained an unexpected NUL byte");
}

}  // namespace
}  // namespace tessel::graph::storage::disk
