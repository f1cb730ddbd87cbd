/*
 * Exercises the source tools from shaping a text up to whole searches and listings, mostly on real
 * files in a temporary directory. Shaping needs no files and is checked as a table of text,
 * options and exact output. The other tests build a tree in which the roots are subdirectories, so
 * that siblings of a root can act as files outside it. A path is first resolved to a root and a
 * remainder, and the read then walks that remainder from the root without following links; the two
 * steps are checked apart and together. Failures come back as unexpected values that hold the
 * message.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "server/sources/regular_file.hpp"
#include "server/sources/source_listing.hpp"
#include "server/sources/source_paths.hpp"
#include "server/sources/source_read.hpp"
#include "server/sources/source_search.hpp"
#include "server/support/os_error.hpp"
#include "test_support.hpp"

namespace ferrule::sources {
namespace {

using ferrule::testing::TempDir;

struct ShapeCase {
  const char* name;
  const char* content;
  ReadOptions options;
  const char* expected;
};
// GoogleTest finds this by argument lookup and prints the case by name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// Either end may be left out, which leaves that side of the range open. The values go in
// unchecked, so the cases can pass 0 or an end before the start.
ReadOptions range(std::optional<std::uint64_t> start, std::optional<std::uint64_t> end) {
  ReadOptions options;
  options.start_line = start;
  options.end_line = end;
  return options;
}

// A limit that is left out stays unset, so the case shows the tool's own default and not a value
// chosen here.
ReadOptions grep(const char* pattern, std::optional<std::uint64_t> context = std::nullopt,
                 std::optional<std::uint64_t> max_matches = std::nullopt, std::optional<std::uint64_t> max_chars = std::nullopt) {
  ReadOptions options;
  options.grep = pattern;
  options.grep_context = context;
  options.max_matches = max_matches;
  options.max_chars = max_chars;
  return options;
}

ReadOptions capped(std::uint64_t max_chars) {
  ReadOptions options;
  options.max_chars = max_chars;
  return options;
}

// The answer of a source tool that could not do what it was asked: its text, as the error.
std::unexpected<std::string> refused(std::string text) { return std::unexpected(std::move(text)); }

// Ends in a newline, yet counts as 10 lines and not 11.
constexpr const char* kTen = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, ShapesTheTextForAnAgent) {
  EXPECT_EQ(format_source_text("f.txt", GetParam().content, GetParam().options), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeTest,
    ::testing::Values(
        ShapeCase{"Empty", "", {}, "f.txt  (0 lines)\n"},
        ShapeCase{"CrLfLinesAndFinalNewline", "a\r\nb\n", {}, "f.txt  (2 lines)\na\nb"},
        ShapeCase{"StartZeroCountsAsOne", kTen, range(0, 2), "f.txt  (lines 1-2 of 10)\n1\n2"},
        ShapeCase{"EndPastTheEnd", kTen, range(std::nullopt, 999), "f.txt  (lines 1-10 of 10)\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10"},
        ShapeCase{"StartPastTheEnd", kTen, range(50, std::nullopt),
                  "f.txt  (no lines: line 50 is past the end; the file has 10 lines)\n"},
        ShapeCase{"StartJustPastTheEnd", kTen, range(11, 12),
                  "f.txt  (no lines: line 11 is past the end; the file has 10 lines)\n"},
        ShapeCase{"EndBeforeStart", kTen, range(5, 3),
                  "f.txt  (no lines: end_line 3 is before line 5; the file has 10 lines)\n"},
        ShapeCase{"EndZero", kTen, range(std::nullopt, 0),
                  "f.txt  (no lines: end_line 0 is before line 1; the file has 10 lines)\n"},
        ShapeCase{"RangeOfAnEmptyFile", "", range(1, 5), "f.txt  (no lines: line 1 is past the end; the file has 0 lines)\n"},
        ShapeCase{"LastLineOnly", kTen, range(10, 10), "f.txt  (lines 10-10 of 10)\n10"},
        ShapeCase{"TouchingWindowsFormOneBlock", "a\nb\nX\nc\nd\nX\ne\nf\n", grep("X", 1),
                  "f.txt  (2 matches in 8 lines)\n     2: b\n     3: X\n     4: c\n     5: d\n     6: X\n     7: e"},
        ShapeCase{"DistantWindowsAreSeparated", "a\nb\nX\nc\nd\ne\nf\nX\n", grep("X", 1),
                  "f.txt  (2 matches in 8 lines)\n     2: b\n     3: X\n     4: c\n--\n     7: f\n     8: X"},
        ShapeCase{"MaxMatchesShowsTheFirst", "X\nX\nX\nX\n", grep("X", 0, 1), "f.txt  (showing 1 of 4 matches in 4 lines)\n     1: X"},
        ShapeCase{"NoMatchIsTheHeaderAloneEvenWhenCapped", kTen, grep("z", std::nullopt, std::nullopt, 5),
                  "f.txt  (0 matches in 10 lines)"},
        ShapeCase{"GrepCapNamesTheMatches", "X1\nX2\n", grep("X", 0, std::nullopt, 12),
                  "f.txt  (2 ma\n\n[... truncated at 12 chars \u2014 2 matches total]"},
        // The header and its line end take 17 bytes; "é" takes the 18th and 19th.
        ShapeCase{"CapBeforeACharacter", "\u00e9\n", capped(17), "f.txt  (1 lines)\n\n\n[... truncated at 17 chars]"},
        ShapeCase{"CapInsideATwoByteCharacter", "\u00e9\n", capped(18), "f.txt  (1 lines)\n\n\n[... truncated at 18 chars]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShapeNumbering, FollowsTheFileFromTheRangeStart) {
  std::string content;
  for (int i = 1; i <= 120; ++i) content += "line " + std::to_string(i) + "\n";
  ReadOptions options = grep("line 100$", 0);
  options.start_line = 100;
  EXPECT_EQ(format_source_text("f", content, options), "f  (1 matches in 120 lines)\n   100: line 100");
}

// Each test gets its own tree. Paths written to it start with the root's name, so `a/f.txt` lies
// in root `a` and `outside.txt` lies beside the roots.
class SourceTreeTest : public ::testing::Test {
 protected:
  // Only forms the path and creates nothing, so a root that does not exist can be named as well.
  std::string root(const char* name = "a") const { return (tree_.path() / name).string(); }
  TempDir tree_;
};

TEST_F(SourceTreeTest, ResolvesInsideTheRootsOnly) {
  tree_.write("a/src/x.py", "x\n");
  tree_.write("a/both.txt", "a\n");
  tree_.write("b/both.txt", "b\n");
  tree_.write("b/only_b/y.txt", "y\n");
  tree_.write("outside.txt", "secret\n");
  // One link leads out of the root and the next stays inside it. Resolution refuses the first and
  // accepts the second, so links are judged by their target.
  std::filesystem::create_symlink(tree_.path() / "outside.txt", tree_.path() / "a" / "out_link");
  std::filesystem::create_symlink(tree_.path() / "a" / "src" / "x.py", tree_.path() / "a" / "in_link");
  const std::vector<std::string> roots{root("a"), root("b")};
  EXPECT_EQ(resolve_source_path("src/../../outside.txt", roots), std::nullopt);
  EXPECT_EQ(resolve_source_path("out_link", roots), std::nullopt);
  // Reduces a result to its root and the path below it, the two parts a read needs. Comparing them
  // apart shows which root was chosen, which the joined path would not tell.
  const auto entry = [&](const std::string& path) {
    const auto found = resolve_source_path(path, roots);
    return found ? std::optional(std::pair(found->root, found->below)) : std::nullopt;
  };
  // The remainder is that of the link's target, with the link already resolved. The later read
  // follows no link, so keeping `in_link` here would make it fail.
  EXPECT_EQ(entry("in_link"), std::pair(tree_.path() / "a", std::filesystem::path("src/x.py")));
  // A relative name found in both roots goes to the first. The absolute path in the next check
  // reaches the file in the second root.
  EXPECT_EQ(entry("both.txt"), std::pair(tree_.path() / "a", std::filesystem::path("both.txt")));
  EXPECT_EQ(entry((tree_.path() / "b" / "both.txt").string()), std::pair(tree_.path() / "b", std::filesystem::path("both.txt")));
  // The root itself resolves with an empty remainder.
  EXPECT_EQ(entry("."), std::pair(tree_.path() / "a", std::filesystem::path()));
  EXPECT_EQ(resolve_source_dir(".", roots), tree_.path() / "a");
  // Relative directories are looked up in the first root only, unlike files, so a directory that
  // exists just in `b` is not found.
  EXPECT_EQ(resolve_source_dir("only_b", roots), std::nullopt);
  // Resolving does not require a directory: a regular file passes here, and the listing is what
  // refuses it.
  EXPECT_EQ(resolve_source_dir("src/x.py", roots), tree_.path() / "a" / "src" / "x.py");
  // With the first root gone, a directory lookup gives up, while a file lookup goes on to the next
  // root.
  const std::vector<std::string> vanished_first{root("gone"), root("a")};
  EXPECT_EQ(resolve_source_dir(".", vanished_first), std::nullopt);
  EXPECT_EQ(resolve_source_path("src/x.py", vanished_first)->path(), tree_.path() / "a" / "src" / "x.py");
}

// The read opens from the root one component at a time and follows no link, so what was resolved is what is read.
TEST_F(SourceTreeTest, ReadBelowTheRootFollowsNoLink) {
  tree_.write("a/src/x.py", "x\n");
  tree_.write("outside/x.py", "secret\n");
  std::filesystem::create_symlink(tree_.path() / "outside", tree_.path() / "a" / "dir_link");
  std::filesystem::create_symlink(tree_.path() / "outside" / "x.py", tree_.path() / "a" / "file_link");
  const auto a = tree_.path() / "a";
  // Builds the expected failure from the error code, so the comparison does not depend on the
  // platform's wording.
  const auto error = [](int code) { return std::unexpected(support::os_error_text(code)); };
  // The error tells which part of the path was at fault. A link as the last component gives ELOOP,
  // and a link used as a directory gives ENOTDIR because it is not opened as one. A `.` is
  // harmless, but `..` is refused outright with EINVAL, before it is asked where the path would
  // end up. An empty remainder is the root itself, hence EISDIR.
  const std::vector<std::pair<const char*, std::expected<std::string, std::string>>> cases{
      {"src/x.py", "x\n"},
      {"./src/x.py", "x\n"},
      {"", error(EISDIR)},
      {"src", error(EISDIR)},
      {"file_link", error(ELOOP)},
      {"dir_link/x.py", error(ENOTDIR)},
      {"src/../../outside/x.py", error(EINVAL)},
      {"missing/x.py", error(ENOENT)},
  };
  for (const auto& [below, expected] : cases) {
    EXPECT_EQ(read_regular_file_below(a, below, 1024), expected) << below;
  }
  // An absolute path is refused even though it points to a file inside the root: the remainder has
  // to be relative.
  EXPECT_EQ(read_regular_file_below(a, (a / "src" / "x.py"), 1024), error(EINVAL));
  // The file holds 2 bytes, one more than the limit of 1. It is refused whole and not cut short.
  EXPECT_EQ(read_regular_file_below(a, "src/x.py", 1), std::unexpected(std::string("file is larger than 1 bytes")));
}

// A directory of a resolved path swapped for a link to elsewhere before the read: the read refuses it.
TEST_F(SourceTreeTest, ALinkSwappedInAfterResolutionIsNotFollowed) {
  tree_.write("a/src/x.py", "x\n");
  tree_.write("outside/x.py", "secret\n");
  // Resolved while `src` is still a real directory. The result is kept across the swap below, as
  // happens when the tree changes between the two steps.
  const auto entry = resolve_source_path("src/x.py", {root()});
  ASSERT_TRUE(entry);
  // The directory is moved away first so that its name is free for the link.
  std::filesystem::rename(tree_.path() / "a" / "src", tree_.path() / "a" / "src_moved");
  std::filesystem::create_symlink(tree_.path() / "outside", tree_.path() / "a" / "src");
  // The target of the link has an `x.py` too, so a read that followed links would succeed and
  // return the outside file's text.
  const auto read = read_regular_file_below(entry->root, entry->below, 1024);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), support::os_error_text(ENOTDIR));
  // The whole tool resolves again and then refuses the link that leaves the root.
  EXPECT_EQ(read_source_file("src/x.py", {root()}, {}), refused("Error: file not found or access denied: src/x.py"));
}

TEST_F(SourceTreeTest, ReadRefusesInvalidUtf8) {
  // The length is passed because the text ends in a NUL byte, which a plain C string would lose: 3
  // bytes of text and 3 that are not valid text make 6.
  tree_.write("a/bin.dat", std::string("ok\n\xff\xfe\x00", 6));
  EXPECT_EQ(read_source_file("bin.dat", {root()}, {}), refused("Error reading file: stream did not contain valid UTF-8"));
}

struct SearchCase {
  const char* name;
  // Paths include the root's directory. Contents are `std::string` so that they can hold NUL
  // bytes.
  std::vector<std::pair<const char*, std::string>> files;
  const char* pattern;
  GrepOptions options;
  std::string expected;  // "{b}" stands for the second root as configured
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

// `context` has to be given, so each case says how many lines surround a match; the other limits
// stay unset unless named.
GrepOptions search(std::uint64_t context, std::optional<std::uint64_t> max_results = std::nullopt,
                   std::optional<std::string> glob = std::nullopt) {
  GrepOptions options;
  options.context = context;
  options.max_results = max_results;
  options.glob = std::move(glob);
  return options;
}

class SearchTest : public SourceTreeTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, WritesOneLinePerMatchOrContextLine) {
  for (const auto& [path, content] : GetParam().files) tree_.write(path, content);
  std::string expected = GetParam().expected;
  // The temporary directory differs from run to run, so its path is put in here. Only the first
  // `{b}` is replaced.
  if (const auto at = expected.find("{b}"); at != std::string::npos) expected.replace(at, 3, root("b"));
  // Both roots are passed in each case, though most cases write files below `a` only. A root
  // without files, or one that does not exist, must not turn the search into an error.
  EXPECT_EQ(grep_source_roots({root("a"), root("b")}, GetParam().pattern, GetParam().options), expected);
}

const std::string kTwelve = "1\n2\n3\n4\n5\n6\n7\n8\n9\nhit\n11\n12\n";

INSTANTIATE_TEST_SUITE_P(
    Searches, SearchTest,
    ::testing::Values(
        SearchCase{"SecondRootKeepsItsPath", {{"a/src/x.py", "a hit\n"}, {"b/y.py", "b hit\n"}}, "hit", search(0),
                   "src/x.py:1:a hit\n{b}/y.py:1:b hit"},
        SearchCase{"ContextAroundAMatch", {{"a/f.txt", kTwelve}}, "hit", search(1), "f.txt-9-9\nf.txt:10:hit\nf.txt-11-11"},
        SearchCase{"TrailingSpaceGoesIndentationStays", {{"a/f.txt", "  hit  \t\r\n"}}, "hit", search(0), "f.txt:1:  hit"},
        SearchCase{"LimitStopsBeforeLaterContext", {{"a/f.txt", "x\nx\nx\n"}}, "x", search(1, 2),
                   "f.txt:1:x\nf.txt:2:x\n\n(showing first 2 matches \u2014 pass max_results=null for all)"},
        SearchCase{"NonUtf8MatchDropsTheWholeFile", {{"a/bad.txt", "hit\nhit \xff\n"}, {"a/good.txt", "hit\n"}}, "hit",
                   search(0), "good.txt:1:hit"},
        SearchCase{"BinaryFilesAreSearchedAsText", {{"a/blob.bin", std::string("\x00\x01 hit\n", 7)}}, "hit", search(0),
                   std::string("blob.bin:1:\0\x01 hit", 17)},
        SearchCase{"Utf16WithAMarkIsDecoded", {{"a/w.txt", std::string("\xff\xfeh\0i\0t\0\n\0", 10)}}, "hit", search(0),
                   "w.txt:1:hit"},
        SearchCase{"GlobByNameAtAnyDepth", {{"a/src/x.py", "hit\n"}, {"a/x.txt", "hit\n"}}, "hit", search(0, {}, "*.py"),
                   "src/x.py:1:hit"},
        SearchCase{"GlobWithSlashIsAPath", {{"a/src/x.py", "hit\n"}, {"a/src/d/y.py", "hit\n"}}, "hit",
                   search(0, {}, "src/*.py"), "src/x.py:1:hit"},
        SearchCase{"GlobExclusion", {{"a/x.py", "hit\n"}, {"a/x.txt", "hit\n"}}, "hit", search(0, {}, "!*.py"), "x.txt:1:hit"},
        SearchCase{"HiddenDirectoriesAreSkipped", {{"a/.cache/x.txt", "hit\n"}}, "hit", search(0), "No matches for pattern 'hit'."},
        SearchCase{"GitignoreOutsideAWorkTreeHasNoEffect", {{"a/.gitignore", "x.txt\n"}, {"a/x.txt", "hit\n"}}, "hit",
                   search(0), "x.txt:1:hit"},
        SearchCase{"IgnoreFilesApplyEverywhere", {{"a/.ignore", "x.txt\n"}, {"a/x.txt", "hit\n"}}, "hit", search(0),
                   "No matches for pattern 'hit'."},
        SearchCase{"AMatchSpanningLinesIsNoLineMatch", {{"a/f.txt", "ab\ncd\n"}}, "b\\sc", search(0),
                   "No matches for pattern 'b\\sc'."},
        SearchCase{"AnchorsHoldPerLine", {{"a/f.txt", "xa\nab\n"}}, "^a", search(0), "f.txt:2:ab"},
        SearchCase{"TextStartAnchorHoldsPerLine", {{"a/f.txt", "xa\nab\n"}}, "\\Aa", search(0), "f.txt:2:ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceTreeTest, SearchFailuresAreErrorTexts) {
  tree_.write("a/f.txt", "x\n");
  EXPECT_EQ(grep_source_roots({}, "x", {}), refused("Error: no source roots configured."));
  // The message ends with the regex library's own text, followed by the offending pattern.
  EXPECT_EQ(grep_source_roots({root()}, "(", {}), refused("Error: invalid regex pattern: missing ): ("));
}

// Rules from above the root reach into it: the repository's exclude file and a parent's .gitignore.
TEST_F(SourceTreeTest, SearchHonoursTheIgnoreRulesAboveTheRoot) {
  // The `.git` directory sits beside root `a`, not in it, which makes the parent a work tree.
  // Without it the `.gitignore` below would have no effect, as one of the search cases shows.
  tree_.write(".git/info/exclude", "secret.txt\n");
  tree_.write(".gitignore", "gen/\n");
  tree_.write("a/gen/x.txt", "hit\n");
  tree_.write("a/secret.txt", "hit\n");
  tree_.write("a/keep.txt", "hit\n");
  EXPECT_EQ(grep_source_roots({root()}, "hit", {}), "keep.txt:1:hit");
}

// A file above what one search reads is passed over, and the answer says which: "no match" would be untrue of
// it. The files are sparse, so they take no room on disk.
TEST_F(SourceTreeTest, SearchNamesTheFilesTooLargeToRead) {
  tree_.write("a/f.txt", "hit\n");
  tree_.write("a/data/huge.log", "");
  tree_.write("a/big.txt", "");
  for (const char* large : {"a/data/huge.log", "a/big.txt"}) {
    // 256 shifted left by 20 is 268435456, and the extra byte puts each file just over the limit.
    // A file of exactly that size would still be searched.
    std::filesystem::resize_file(tree_.path() / large, (std::uint64_t{256} << 20) + 1);
  }
  const std::string passed_over =
      "\n\nNot searched, each larger than 268435456 bytes (the most a search reads of one file): ";
  auto found = grep_source_roots({root()}, "hit", {});
  ASSERT_TRUE(found) << found.error();
  // Compared by prefix only, since the names that follow may come in either order. The notice
  // comes after the matches, and also after the answer that there are none.
  EXPECT_TRUE(found->starts_with("f.txt:1:hit" + passed_over)) << *found;
  auto none = grep_source_roots({root()}, "nothing", {});
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->starts_with("No matches for pattern 'nothing'." + passed_over)) << *none;
  // Named in the order the walk met them, which the file system decides.
  for (const std::string& text : {*found, *none}) {
    // Cuts off everything up to and including the notice, leaving the two names and the final full
    // stop.
    const std::string names = text.substr(text.find(passed_over) + passed_over.size());
    EXPECT_TRUE(names == "big.txt, data/huge.log." || names == "data/huge.log, big.txt.") << names;
  }
}

TEST_F(SourceTreeTest, SearchDoesNotFollowLinks) {
  tree_.write("a/f.txt", "hit\n");
  std::filesystem::create_symlink(tree_.path() / "a" / "f.txt", tree_.path() / "a" / "link.txt");
  // The linked file lies inside the root and holds the same text, so following the link would add
  // a second line for `link.txt`.
  EXPECT_EQ(grep_source_roots({root()}, "hit", {}), "f.txt:1:hit");
}

struct ListCase {
  const char* name;
  const char* path;
  ListOptions options;
  const char* expected;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// `depth` has to be given; with no glob the option stays unset, which means no filter.
ListOptions listing(std::uint64_t depth, std::optional<std::string> glob = std::nullopt, bool dirs_only = false) {
  ListOptions options;
  options.depth = depth;
  options.glob = std::move(glob);
  options.dirs_only = dirs_only;
  return options;
}

class ListTest : public SourceTreeTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListTest, ListsWhatTheDirectoryHolds) {
  tree_.write("a/Makefile", "");
  tree_.write("a/.env", "");
  tree_.write("a/src/app.py", "");
  tree_.write("a/src/README.md", "");
  tree_.write("a/src/util/io.py", "");
  tree_.write("a/docs/guide.md", "");
  std::filesystem::create_directories(tree_.path() / "a" / "empty");
  // Leads to a directory inside the root, so it is left unentered because it is a link and not
  // because of where it points.
  std::filesystem::create_directory_symlink(tree_.path() / "a" / "src", tree_.path() / "a" / "src_link");
  // Goes through the resolver first, so `.` and `src` become full paths. The root is passed to the
  // listing as well, because entries are written relative to the root and not to the listed
  // directory.
  const auto directory = resolve_source_dir(GetParam().path, {root()});
  ASSERT_TRUE(directory);
  EXPECT_EQ(list_source_tree(*directory, root(), GetParam().options), GetParam().expected);
}

// Each level below the first is indented by two spaces, and directories end in a slash. The link
// to `src` is listed without one and is left out when only directories are wanted. A glob filters
// files but keeps directories, so `empty/` and `src/util/` stay under `*.md`. A depth of 0 is
// raised to 1. Hidden entries such as `.env` are listed, whereas a search skips hidden
// directories.
INSTANTIATE_TEST_SUITE_P(
    Listings, ListTest,
    ::testing::Values(
        ListCase{"RootOwnEntries", ".", listing(1), ".env\nMakefile\ndocs/\nempty/\nsrc/\nsrc_link"},
        ListCase{"DepthZeroIsOne", ".", listing(0), ".env\nMakefile\ndocs/\nempty/\nsrc/\nsrc_link"},
        ListCase{"TwoLevels", "src", listing(2), "src/README.md\nsrc/app.py\nsrc/util/\n  src/util/io.py"},
        ListCase{"GlobKeepsEveryDirectory", ".", listing(2, "*.md"), "docs/\n  docs/guide.md\nempty/\nsrc/\n  src/README.md\n  src/util/"},
        ListCase{"BraceGlobDoesNotCompileSoNoFilter", "src", listing(1, "*.{md,py}"), "src/README.md\nsrc/app.py\nsrc/util/"},
        ListCase{"EmptyGlobListsDirectoriesOnly", "src", listing(1, ""), "src/util/"},
        ListCase{"DirsOnlyIgnoresTheGlob", ".", listing(1, "*.md", true), "docs/\nempty/\nsrc/"},
        ListCase{"LinkToADirectoryIsNotEntered", ".", listing(1, std::nullopt, true), "docs/\nempty/\nsrc/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceTreeTest, ListingNamesWhatItCannotList) {
  tree_.write("a/f.txt", "");
  // Makes the directory exist with one file that the `*.md` filter removes. The answer then says
  // there are no entries, so it speaks of what passed the filter and not of what is on disk.
  tree_.write("a/empty/.keep", "");
  EXPECT_EQ(list_source_tree(tree_.path() / "a" / "f.txt", root(), {}),
            refused("Error: path '" + (tree_.path() / "a" / "f.txt").string() + "' is not a directory."));
  EXPECT_EQ(list_source_tree(tree_.path() / "a" / "empty", root(), listing(1, "*.md")),
            "No entries in '" + (tree_.path() / "a" / "empty").string() + "'.");
  // `*` and `?` become `.*` and `.`, while the dot and the parentheses are escaped to stand for
  // themselves. Brackets and braces go through unchanged, so `[xy]` keeps its meaning as a set.
  // The anchors make the pattern cover the whole name.
  EXPECT_EQ(glob_to_regex("a*b?.c(1)[xy]{z}"), "^a.*b.\\.c\\(1\\)[xy]{z}$");
}

}  // namespace
}  // namespace ferrule::sources
