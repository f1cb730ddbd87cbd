/*
 * Checks two jobs: joining the pieces of an overview answer into one text, and clearing a temp
 * directory. The composition cases fill an OverviewContext from a table row and compare the whole
 * string, which pins the separators and the order prefix, overview, catalogue line, skills index.
 * The wipe tests build small trees under a scratch root and check both the returned count and what
 * is left on disk.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "overview_composition.hpp"
#include "scratch_tree.hpp"

namespace tessel::mcp {
namespace {

namespace fs = std::filesystem;

// A slot is made even for nullopt, so a case without an index tests a slot that holds nothing, not
// a null pointer.
std::shared_ptr<SkillsIndexSlot> index_holding(std::optional<std::string> text) {
  auto slot = std::make_shared<SkillsIndexSlot>();
  slot->replace(std::move(text));
  return slot;
}

struct ComposeCase {
  const char* name;
  std::optional<std::string> prefix;
  std::string overview;
  std::optional<RecipeCatalogueSummary> catalogue;
  std::optional<std::string> index;
  std::string expected;
};
void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }

class ComposeBareOverviewTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeBareOverviewTest, PutsEachPieceOnItsOwnLine) {
  OverviewContext context;
  context.prefix = GetParam().prefix;
  context.catalogue = GetParam().catalogue;
  context.skills_index = index_holding(GetParam().index);
  EXPECT_EQ(compose_bare_overview(context, GetParam().overview), GetParam().expected);
}

// The 2 and the 5 become the recipes and queries attributes of kCatalogLine, and the two names are
// joined with a comma and a space.
const RecipeCatalogueSummary kTwoRecipes{2, 5, {"code_review", "hotspots"}};
const std::string kCatalogLine =
    "<query-catalog recipes=\"2\" queries=\"5\" list-tool=\"list_recipe_queries\" run-tool=\"run_recipe_query\" "
    "names=\"code_review, hotspots\"/>";

// A piece that is absent and a piece that is empty give the same result: neither leaves a blank
// line behind. The case names become test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pieces, ComposeBareOverviewTest,
    ::testing::Values(
        ComposeCase{"overview_alone", std::nullopt, "<graph/>", std::nullopt, std::nullopt, "<graph/>"},
        ComposeCase{"every_piece", "Team graph.", "<graph/>", kTwoRecipes, "<skills/>",
                    "Team graph.\n<graph/>\n" + kCatalogLine + "\n<skills/>"},
        // A piece that already ends with a line feed gets no second one.
        ComposeCase{"prefix_with_line_feed", "Team graph.\n", "<graph/>", std::nullopt, std::nullopt,
                    "Team graph.\n<graph/>"},
        ComposeCase{"empty_prefix_adds_nothing", "", "<graph/>", std::nullopt, "<skills/>", "<graph/>\n<skills/>"},
        ComposeCase{"empty_index_adds_nothing", std::nullopt, "<graph/>", std::nullopt, "", "<graph/>"},
        // Error texts are wrapped the same way.
        ComposeCase{"error_text_wrapped", "P", "No active graph.", kTwoRecipes, std::nullopt,
                    "P\nNo active graph.\n" + kCatalogLine}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QueryCatalogLine, NoRecipeNamesLeavesTheAttributeEmpty) {
  EXPECT_EQ(query_catalog_line({0, 0, {}}),
            "<query-catalog recipes=\"0\" queries=\"0\" list-tool=\"list_recipe_queries\" run-tool=\"run_recipe_query\" "
            "names=\"\"/>");
}

class WipeTempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = testing::make_scratch_dir("overview-temp"); }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(WipeTempDirTest, EmptiesTheDirectoryAndKeepsIt) {
  const fs::path temp = root_ / "temp";
  testing::write_file(temp / "a.csv", "x");
  testing::write_file(temp / "b.csv", "y");
  testing::write_file(temp / "sub" / "c.csv", "z");
  // The count covers the three files; the directory sub is removed as well but not counted.
  EXPECT_EQ(wipe_temp_dir(temp), 3u);
  EXPECT_TRUE(fs::is_directory(temp));
  EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(WipeTempDirTest, RemovesLinksWithoutTouchingTheirTargets) {
  const fs::path temp = root_ / "temp";
  const fs::path outside = root_ / "outside";
  testing::write_file(outside / "keep.txt", "kept");
  testing::write_file(temp / "x.csv", "x");
  fs::create_directory_symlink(outside, temp / "dir_link");
  fs::create_symlink(outside / "keep.txt", temp / "file_link");
  // x.csv and the two links make 3. The file keep.txt, reachable through dir_link, is neither
  // counted nor removed.
  EXPECT_EQ(wipe_temp_dir(temp), 3u);
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

// The path handed over is itself a link here, so a wipe that followed it would empty elsewhere.
TEST_F(WipeTempDirTest, ALinkStandingForTheDirectoryIsNotFollowed) {
  const fs::path elsewhere = root_ / "elsewhere";
  testing::write_file(elsewhere / "precious.txt", "kept");
  fs::create_directory_symlink(elsewhere, root_ / "temp");
  EXPECT_EQ(wipe_temp_dir(root_ / "temp"), 0u);
  EXPECT_TRUE(fs::exists(elsewhere / "precious.txt"));
}

// A missing path and a plain file both give 0, and the file stays in place. An empty directory
// gives 0 because it has nothing to remove.
TEST_F(WipeTempDirTest, MissingOrNonDirectoryPathsWipeNothing) {
  EXPECT_EQ(wipe_temp_dir(root_ / "absent"), 0u);
  testing::write_file(root_ / "plain", "data");
  EXPECT_EQ(wipe_temp_dir(root_ / "plain"), 0u);
  EXPECT_TRUE(fs::exists(root_ / "plain"));
  fs::create_directory(root_ / "empty");
  EXPECT_EQ(wipe_temp_dir(root_ / "empty"), 0u);
}

}  // namespace
}  // namespace tessel::mcp
