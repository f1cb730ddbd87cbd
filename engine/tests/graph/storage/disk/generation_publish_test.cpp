/*
 * Exercises a save from start to end: a stage directory is prepared under the root, filled,
 * published as the next numbered generation by switching CURRENT, and older generations are pruned
 * afterwards. Publishing needs a complete stage, and pruning needs a readable CURRENT to know what
 * is live. Other tests refuse a generations directory that is a symbolic link, keep pinned
 * generations in place, and kill a writer at each publish step to show that the root still opens
 * at the last generation CURRENT was switched to.
 */
#include "graph/storage/disk/generation_publish.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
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



// Fills a stage as a save would: both completion files and one array in a segment directory.
void fill_stage(const StagedGeneration& staged, const std::string& content) {
  // The content goes into both the array and metadata.json, so a test can tell from either file
  // which save produced a generation.
  fs::create_directories(staged.stage_dir / "seg_000");
  write_text(staged.stage_dir / "seg_000" / "node_slots.bin", content);
  write_text(staged.stage_dir / "disk_graph_meta.json", "{}");
  write_text(staged.stage_dir / "metadata.json", content);
}

// Runs one whole save and returns the directory of the published generation. It uses EXPECT
// because gtest's ASSERT macros return without a value and so do not compile in a function that
// returns one.
std::filesystem::path publish_one(const fs::path& root, const std::string& content) {
  auto staged = stage_next_generation(root);
  EXPECT_TRUE(staged.has_value()) << staged.error().message;
  fill_stage(*staged, content);
  auto published = disk_generation_publish(*staged);
  EXPECT_TRUE(published.has_value()) << published.error().message;
  return *published;
}

// A "generations" planted as a link (to a directory elsewhere, or to nothing) is refused before a save
// stages anything: a save writes only inside the graph's own root, and retiring generations through the link
// would delete another directory's entries.
class GenerationsLink : public ::testing::TestWithParam<bool> {};

// The parameter chooses the link's target: true makes it a real directory with one generation
// inside, false leaves it pointing at nothing. Both must give the same message.
TEST_P(GenerationsLink, IsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const fs::path elsewhere = dir / "elsewhere";
  if (GetParam()) {
    fs::create_directories(elsewhere / "gen_00000000000000000001");
    write_text(elsewhere / "gen_00000000000000000001" / "metadata.json", "kept");
  }
  const fs::path root = dir / "root";
  fs::create_directories(root);
  // Creating a symbolic link does not require its target to exist, which is what makes the
  // dangling case possible.
  fs::create_symlink(elsewhere, root / "generations");
  auto staged = stage_next_generation(root);
  ASSERT_FALSE(staged.has_value());
  EXPECT_EQ(staged.error().message, "the generations directory " + (root / "generations").string() +
                                        " of the disk graph is a symbolic link; a disk graph is read and saved only "
                                        "inside its own directory. Replace the link with a plain directory");
  if (GetParam()) {
    // Still a single entry, so no stage directory was created through the link, and the one that
    // was there keeps its contents.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator{}), 1);
    EXPECT_EQ(read_text(elsewhere / "gen_00000000000000000001" / "metadata.json"), "kept");
  } else {
    // Creating directories through a dangling link could bring its target into being; the refusal
    // has to come before that.
    EXPECT_FALSE(fs::exists(elsewhere));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, GenerationsLink, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ToADirectory" : "Dangling"; });

// An open resolves the live generation the same way, so a link planted after a save is refused rather
// than read through: what it names is not this graph's.
class GenerationsLinkOnOpen : public ::testing::TestWithParam<bool> {};

TEST_P(GenerationsLinkOnOpen, IsRefusedNamingThePath) {
  TempDir dir;
  const fs::path elsewhere = dir / "elsewhere";
  // In the true case the link leads to a complete generation 1, the very one CURRENT names, so
  // resolving it would succeed if the link itself were not refused.
  if (GetParam()) publish_one(elsewhere, "elsewhere");
  const fs::path root = dir / "root";
  fs::create_directories(root);
  write_text(root / "CURRENT", "gen_00000000000000000001\n");
  fs::create_symlink(elsewhere / "generations", root / "generations");
  auto current = read_current_generation(root);
  // The directory is streamed just when the call unexpectedly succeeded, which is when there is a
  // value to dereference.
  ASSERT_FALSE(current.has_value()) << current->directory;
  // With a dangling target, generation 1 is absent as well. Expecting this message shows that the
  // link is checked before the generation is looked up.
  EXPECT_EQ(current.error().message, "the generations directory " + (root / "generations").string() +
                                         " of the disk graph is a symbolic link; a disk graph is read and saved only "
                                         "inside its own directory. Replace the link with a plain directory");
}

INSTANTIATE_TEST_SUITE_P(Targets, GenerationsLinkOnOpen, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ToADirectory" : "Dangling"; });

TEST(Publish, PointsCurrentAtTheNewGenerationAndRemovesTheStage) {
  TempDir dir;
  const auto first = publish_one(dir.path(), "one");
  EXPECT_EQ(first, dir.path() / "generations" / "gen_00000000000000000001");
  auto staged = stage_next_generation(dir.path());
  ASSERT_TRUE(staged.has_value());
  EXPECT_EQ(staged->name, "gen_00000000000000000002");
  // The stage remembers which generation was live when it was made; here that is the directory the
  // first publish returned.
  EXPECT_EQ(staged->previous, first);
  fill_stage(*staged, "two");
  const auto stage_dir = staged->stage_dir;
  ASSERT_TRUE(disk_generation_publish(*staged).has_value());
  // The pointer holds the bare name and one line feed, the form that read_current_generation
  // requires.
  EXPECT_EQ(read_text(dir / "CURRENT"), "gen_00000000000000000002\n");
  // The stage directory is gone under its old name, and its contents are found in generation 2
  // below.
  EXPECT_FALSE(fs::exists(stage_dir));
  auto current = read_current_generation(dir.path());
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->number, 2u);
  EXPECT_EQ(read_text(current->directory / "seg_000" / "node_slots.bin"), "two");
  // Switching the pointer must not leave a temporary file behind in the root.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();
  }
}

TEST(Publish, IncompleteStageIsRefusedAndLeftInPlace) {
  TempDir dir;
  publish_one(dir.path(), "one");
  auto staged = stage_next_generation(dir.path());
  ASSERT_TRUE(staged.has_value());
  // Just one of the two completion files is written; disk_graph_meta.json is absent, and that
  // alone has to stop the publish.
  write_text(staged->stage_dir / "metadata.json", "x");
  auto published = disk_generation_publish(*staged);
  ASSERT_FALSE(published.has_value());
  EXPECT_EQ(published.error().message, "generation stage is missing completion metadata");
  // A refused publish changes nothing: the stage keeps its files, and CURRENT still names
  // generation 1.
  EXPECT_TRUE(fs::exists(staged->stage_dir));
  EXPECT_EQ(read_text(dir / "CURRENT"), "gen_00000000000000000001\n");
}

TEST(Stage, NumbersPastEveryGenerationAndClearsAbandonedStages) {
  TempDir dir;
  publish_one(dir.path(), "one");
  // Left by a writer killed between the rename and the pointer switch, and by one killed while writing.
  fs::create_directories(dir / "generations/gen_00000000000000000007");
  fs::create_directories(dir / "generations/.stage-1-2/seg_000");
  write_text(dir / "generations/gen_00000000000000000009", "a file, not a generation");
  auto staged = stage_next_generation(dir.path());
  ASSERT_TRUE(staged.has_value());
  // The highest generation directory is 7, so the next number is 8. Counting on from CURRENT would
  // give 2, and counting the plain file named 9 would give 10. Going past leftovers avoids
  // publishing onto a name that is already taken.
  EXPECT_EQ(staged->name, "gen_00000000000000000008");
  EXPECT_FALSE(fs::exists(dir / "generations/.stage-1-2"));
}

// nullopt has two meanings here: in setting it stands for a variable that is not set, in keep for
// no limit at all.
struct KeepCase {
  std::string name;
  std::optional<std::string> setting;
  std::optional<std::uint64_t> keep;
};
void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class KeepGenerationsTest : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepGenerationsTest, ReadsTheSetting) {
  const auto& setting = GetParam().setting;
  // The optional string is turned into an optional view by hand. The view points into the
  // parameter object, which outlives the call.
  EXPECT_EQ(generations_to_keep_from(setting ? std::optional<std::string_view>(*setting) : std::nullopt),
            GetParam().keep);
}

// Blanks and letter case are ignored for "all", and a leading plus is accepted before digits. Text
// that is no usable number falls back to 1, the same as unset. That includes a number too large to
// hold, which is neither clamped nor read as "all".
INSTANTIATE_TEST_SUITE_P(Settings, KeepGenerationsTest,
                         ::testing::Values(KeepCase{"unset", std::nullopt, 1}, KeepCase{"zero", "0", 0},
                                           KeepCase{"all with blanks", "  ALL ", std::nullopt},
                                           KeepCase{"mixed case all", "aLl", std::nullopt},
                                           KeepCase{"negative", "-1", 1}, KeepCase{"letter", "x", 1},
                                           KeepCase{"empty", "", 1}, KeepCase{"plus two", "+2", 2},
                                           KeepCase{"plus only", "+", 1},
                                           KeepCase{"overflow", "99999999999999999999999", 1}),
                         test_support::CaseName{});

// keep counts generations older than the current one. With generation 5 live, a keep of 2 leaves 4
// and 3 and removes 2 and 1. The removed list is compared in order, newest first.
struct PruneCase {
  std::string name;
  std::optional<std::uint64_t> keep;
  std::vector<std::uint64_t> removed;
  std::vector<std::uint64_t> survivors;
};
void PrintTo(const PruneCase& c, std::ostream* os) { *os << c.name; }

class PruneTest : public ::testing::TestWithParam<PruneCase> {};

TEST_P(PruneTest, KeepsCurrentNewestOlderAndLaterGenerations) {
  TempDir dir;
  // Generation 5 is current after the loop. The "keep all" case finds all five afterwards, so
  // publishing does not prune by itself.
  for (int i = 1; i <= 5; ++i) publish_one(dir.path(), "g" + std::to_string(i));
  // Numbered above the current one (a crash before the pointer moved): never a candidate.
  fs::create_directories(dir / "generations/gen_00000000000000000009");
  // Never deleted: a file named like a generation.
  write_text(dir / "generations/gen_00000000000000000000", "file");
  const auto report = prune_generations(dir.path(), GetParam().keep);
  EXPECT_EQ(report.removed, GetParam().removed);
  // Nothing is pinned and no deletion fails here, so each candidate has to appear in the removed
  // list.
  EXPECT_TRUE(report.pinned.empty());
  EXPECT_TRUE(report.failed.empty());
  for (const auto number : GetParam().survivors) {
    EXPECT_TRUE(fs::is_directory(dir / "generations" / generation_name(number))) << number;
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "generations/gen_00000000000000000000"));
}

// Generation 9 is among the survivors in each case, even for a keep of 0, and so is 5, the current
// one, which the keep count does not include.
INSTANTIATE_TEST_SUITE_P(Keep, PruneTest,
                         ::testing::Values(PruneCase{"keep one", 1, {3, 2, 1}, {4, 5, 9}},
                                           PruneCase{"keep zero", 0, {4, 3, 2, 1}, {5, 9}},
                                           PruneCase{"keep two", 2, {2, 1}, {3, 4, 5, 9}},
                                           PruneCase{"keep all", std::nullopt, {}, {1, 2, 3, 4, 5, 9}}),
                         test_support::CaseName{});

TEST(Prune, PinnedGenerationStaysUntilItsPinIsDropped) {
  TempDir dir;
  for (int i = 1; i <= 3; ++i) publish_one(dir.path(), "g" + std::to_string(i));
  // The path lies inside the generation, at its segment directory, and still pins the generation
  // as a whole.
  auto pin = generation_pin_acquire(dir / "generations/gen_00000000000000000001/seg_000");
  ASSERT_NE(pin, nullptr);
  auto report = prune_generations(dir.path(), 0);
  // With 3 live and a keep of 0, both 1 and 2 are candidates. The pin moves 1 to its own list
  // without stopping the removal of 2.
  EXPECT_EQ(report.removed, std::vector<std::uint64_t>{2});
  EXPECT_EQ(report.pinned, std::vector<std::uint64_t>{1});
  // Dropping the pin deletes nothing by itself; it takes the next prune to remove generation 1.
  // That report names 1 alone, since 2 is already gone.
  pin.reset();
  report = prune_generations(dir.path(), 0);
  EXPECT_EQ(report.removed, std::vector<std::uint64_t>{1});
  // A path outside generations has nothing to pin and gives a null pin, so a caller has to expect
  // null for a flat graph.
  EXPECT_EQ(generation_pin_acquire(dir / "seg_000"), nullptr);
}

TEST(Prune, FlatOrBrokenRootIsLeftAlone) {
  TempDir dir;
  publish_one(dir.path(), "one");
  publish_one(dir.path(), "two");
  // "gen_2" is not a valid name, so the live generation is unknown. Pruning then has to remove
  // nothing, even with a keep of 0, or it might delete the data in use.
  write_text(dir / "CURRENT", "gen_2\n");
  EXPECT_TRUE(prune_generations(dir.path(), 0).removed.empty());
  // Without any pointer the root counts as flat, and the directories under generations are left
  // alone as well.
  fs::remove(dir / "CURRENT");
  EXPECT_TRUE(prune_generations(dir.path(), 0).removed.empty());
  EXPECT_TRUE(fs::exists(dir / "generations/gen_00000000000000000001"));
}

// A writer killed at each step of a publish: the root opens at the last generation whose pointer switch
// happened, with exactly the bytes published there, and the next save goes on from it.
TEST(PublishCrash, KilledWriterLeavesTheLastPublishedGeneration) {
  const auto steps = std::size(kPublishSteps);
  // Looks up the step that marks the pointer switch, so that the expected generation can be
  // derived from the step's position.
  const auto switch_step = std::find(std::begin(kPublishSteps), std::end(kPublishSteps), "pointer_replaced");
  // Guards the comparison below: if the name were not found, its position would equal the number
  // of steps and no kill would count as switched.
  ASSERT_NE(switch_step, std::end(kPublishSteps));
  // Each step gets its own root with one published generation, so the leftovers of one kill cannot
  // influence the next.
  for (std::size_t kill_at = 0; kill_at < steps; ++kill_at) {
    TempDir dir;
    publish_one(dir.path(), "published");
    // The writer runs in a child process because SIGKILL ends it at once, with no destructor or
    // handler running, as in a real crash. The parent then examines what is left on disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto staged = stage_next_generation(dir.path());
      // _exit skips the destructors and exit handlers that the child inherited, among them the
      // TempDir that the parent still uses. The codes 2 and 3 mean that staging failed, or that
      // the publish ended without reaching the step.
      if (!staged) ::_exit(2);
      fill_stage(*staged, "killed");
      (void)disk_generation_publish(*staged, [&](std::string_view step) {
        // The callback runs inside the publish, so the kill falls exactly at the named step,
        // before any later one.
        if (step == kPublishSteps[kill_at]) ::raise(SIGKILL);
      });
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must have died from the signal. A normal exit means that the step was not reached,
    // and the checks below would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << kPublishSteps[kill_at];

    // The kill at "pointer_replaced" itself already counts as switched, so that step is reported
    // after CURRENT has changed. For an earlier step the root must still open at generation 1.
    const bool switched = kill_at >= static_cast<std::size_t>(switch_step - std::begin(kPublishSteps));
    auto current = read_current_generation(dir.path());
    ASSERT_TRUE(current.has_value()) << kPublishSteps[kill_at] << ": " << current.error().message;
    EXPECT_EQ(current->number, switched ? 2u : 1u) << kPublishSteps[kill_at];
    EXPECT_EQ(read_text(current->directory / "seg_000" / "node_slots.bin"), switched ? "killed" : "published");
    // Generation 1 stays intact whichever side of the switch the kill fell on.
    EXPECT_EQ(read_text(dir / "generations/gen_00000000000000000001/metadata.json"), "published");

    // The next save has to work without any repair, whether the dead writer left a stage, an
    // unpointed generation 2 or a finished publish.
    const auto next = publish_one(dir.path(), "after");
    auto resumed = read_current_generation(dir.path());
    ASSERT_TRUE(resumed.has_value());
    EXPECT_EQ(resumed->directory, next);
    // The number must grow past the live one, so the new save does not reuse the live generation's
    // name.
    EXPECT_GT(*resumed->number, *current->number) << kPublishSteps[kill_at];
    EXPECT_EQ(read_text(next / "metadata.json"), "after");
  }
}

}  // namespace
}  // namespace tessel::graph::storage::disk
