/*
 * Pins down what a git child is told, first on hand-written strings and then by asking a real git.
 * The parameterised cases feed listings to `filter_blanking`, and two tests pass small parent
 * lists to `git_environment` and look entries up by name. The last test joins the pieces: it lists
 * a scratch repository's filter keys, blanks them, builds the environment from the result and
 * reads each setting back. That test needs git on the path and a writable temporary directory.
 */
#include "git_guard/git_environment.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::git_guard {
namespace {

// `name` becomes part of the test's name, so it must be unique in the suite and hold only
// characters GoogleTest accepts there.
struct BlankingCase {
  const char* name;
  std::string listing;
  std::vector<std::string> drivers;  // in the order their settings come
};
// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// the struct would be dumped as raw bytes.
void PrintTo(const BlankingCase& c, std::ostream* os) { *os << c.name; }

class FilterBlankingTest : public ::testing::TestWithParam<BlankingCase> {};

// The expected list spells out the order within a driver as well: clean, smudge, process, then
// required, so one driver gives four settings.
TEST_P(FilterBlankingTest, BlanksEveryNamedDriverOnce) {
  std::vector<ConfigSetting> expected;
  for (const std::string& driver : GetParam().drivers) {
    for (const char* variable : {"clean", "smudge", "process"}) expected.push_back({"filter." + driver + "." + variable, ""});
    expected.push_back({"filter." + driver + ".required", "false"});
  }
  const std::vector<ConfigSetting> settings = filter_blanking(GetParam().listing);
  // Must stop the test on a mismatch, because the loop below indexes both lists with one counter.
  ASSERT_EQ(settings.size(), expected.size());
  for (std::size_t i = 0; i < settings.size(); ++i) {
    EXPECT_EQ(settings[i].key, expected[i].key);
    EXPECT_EQ(settings[i].value, expected[i].value);
  }
}

using namespace std::string_literals;

// The `s` suffix keeps the embedded NULs, where a plain literal would end at the first. In
// "filter.a.b.process" the last dot is at 10 and the section prefix is 7 long, so the driver is
// the 3 characters "a.b". "filter.smudge" and "filter..clean" have their last dot at 6 and 7,
// which leaves no driver name, so both are skipped.
INSTANTIATE_TEST_SUITE_P(
    Listings, FilterBlankingTest,
    ::testing::Values(BlankingCase{"Empty", "", {}},
                      BlankingCase{"OneDriver", "filter.lfs.smudge\0filter.lfs.clean\0filter.lfs.required\0"s, {"lfs"}},
                      BlankingCase{"DottedName", "filter.a.b.process\0"s, {"a.b"}},
                      BlankingCase{"SpacedName", "filter.x y.smudge\0"s, {"x y"}},
                      BlankingCase{"NoDriver", "filter.smudge\0filter..clean\0core.fsmonitor\0"s, {}},
                      BlankingCase{"TwoDriversInterleaved", "filter.x.clean\0filter.y.smudge\0filter.x.smudge\0"s,
                                   {"x", "y"}},
                      BlankingCase{"NoFinalNul", "filter.z.smudge"s, {"z"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Returns the first match only, so a duplicate goes unnoticed here. The "=" in the prefix keeps
// GIT_CONFIG_KEY_1 from matching GIT_CONFIG_KEY_10.
std::optional<std::string> entry(const std::vector<std::string>& environment, const std::string& name) {
  for (const std::string& text : environment) {
    if (text.starts_with(name + "=")) return text.substr(name.size() + 1);
  }
  return std::nullopt;
}

TEST(GitEnvironmentTest, AppendsOursAfterTheParentsAndKeepsANamedGlobalFile) {
  std::vector<std::string> parent_texts{"PATH=/usr/bin",          "GIT_CONFIG_NOSYSTEM=0", "GIT_CONFIG_COUNT=1",
                                        "GIT_CONFIG_KEY_0=user.name", "GIT_CONFIG_VALUE_0=me", "GIT_CONFIG_KEY_1=stale.key",
                                        "GIT_CONFIG_GLOBAL=/home/me/gitconfig"};
  // These pointers borrow from `parent_texts`, which must stay unchanged while they are used; the
  // null pointer ends the walk.
  std::vector<char*> parent;
  for (std::string& text : parent_texts) parent.push_back(text.data());
  parent.push_back(nullptr);
  const std::vector<ConfigSetting> extra{{"http.extraHeader", "Authorization: x=y"}};
  const std::vector<std::string> environment = git_environment(parent.data(), extra);

  const std::size_t locked = locked_settings().size();
  // The parent claims one setting, so ours start at number 1: 15 locked ones take 1 to 15, the
  // extra one takes 16, and the count is 17.
  EXPECT_EQ(entry(environment, "GIT_CONFIG_COUNT"), std::to_string(1 + locked + 1));
  EXPECT_EQ(entry(environment, "GIT_CONFIG_KEY_0"), "user.name");
  EXPECT_EQ(entry(environment, "GIT_CONFIG_VALUE_0"), "me");
  EXPECT_EQ(entry(environment, "GIT_CONFIG_KEY_1"), locked_settings().front().key);  // the stale one is replaced
  EXPECT_EQ(entry(environment, "GIT_CONFIG_KEY_" + std::to_string(1 + locked)), "http.extraHeader");
  EXPECT_EQ(entry(environment, "GIT_CONFIG_VALUE_" + std::to_string(1 + locked)), "Authorization: x=y");
  EXPECT_EQ(entry(environment, "GIT_CONFIG_NOSYSTEM"), "1");
  EXPECT_EQ(entry(environment, "GIT_TERMINAL_PROMPT"), "0");
  EXPECT_EQ(entry(environment, "GIT_CONFIG_GLOBAL"), "/home/me/gitconfig");
  EXPECT_EQ(entry(environment, "PATH"), "/usr/bin");
  // Names that the parent list and our additions both supply, or could; counting shows that one
  // entry is left, which `entry` cannot tell.
  for (const char* name : {"GIT_CONFIG_COUNT", "GIT_CONFIG_NOSYSTEM", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_KEY_1"}) {
    EXPECT_EQ(std::count_if(environment.begin(), environment.end(),
                            [&](const std::string& text) { return text.starts_with(std::string(name) + "="); }),
              1)
        << name;
  }
}

TEST(GitEnvironmentTest, WithoutANamedGlobalFileNoneIsRead) {
  std::vector<std::string> parent_texts{"PATH=/usr/bin", "GIT_CONFIG_GLOBAL="};
  std::vector<char*> parent;
  for (std::string& text : parent_texts) parent.push_back(text.data());
  parent.push_back(nullptr);
  const std::vector<std::string> environment = git_environment(parent.data());
  EXPECT_EQ(std::count(environment.begin(), environment.end(), "GIT_CONFIG_GLOBAL=/dev/null"), 1);
  // With no inherited count the numbering starts at 0, so the total is just the locked settings.
  EXPECT_EQ(entry(environment, "GIT_CONFIG_COUNT"), std::to_string(locked_settings().size()));
}

// Runs git with exactly `environment`; its standard output, or none when it failed.
std::optional<std::string> git_output(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  // The child only writes, so it gives up its copy of the reading end.
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  std::vector<char*> argv, envp;
  for (const std::string& text : arguments) argv.push_back(const_cast<char*>(text.c_str()));
  argv.push_back(nullptr);
  for (const std::string& text : environment) envp.push_back(const_cast<char*>(text.c_str()));
  envp.push_back(nullptr);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, "git", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  std::string out;
  char buffer[4096];
  // Drains the pipe before waiting, since a child with more output than the pipe holds would block
  // and never exit. A failed spawn skips the loop.
  for (ssize_t got; spawned == 0 && (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, got);
  ::close(ends[0]);
  int status = 0;
  // The order matters: after a failed spawn there is no child to wait for. Death by a signal
  // counts as failure too.
  if (spawned != 0 || ::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return out;
}

// git itself is the oracle: in a repository whose own configuration names programs for every road, the
// guarded environment makes git read our values instead.
TEST(GitEnvironmentTest, OutranksTheRepositorysOwnConfiguration) {
  // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds the
  // real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "git-guard-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path repo(pattern);
  // Has the locked settings but no filter blanking, which needs the listing taken further down.
  const std::vector<std::string> plain = git_environment(environ);
  ASSERT_TRUE(git_output({"git", "init", "-q", repo.string()}, plain));
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"core.fsmonitor", "/tmp/evil"},
           {"core.hooksPath", "/tmp/evil-hooks"},
           {"core.sshCommand", "/tmp/evil"},
           {"credential.helper", "/tmp/evil"},
           {"filter.evil.smudge", "/tmp/evil"},
           {"filter.evil.process", "/tmp/evil"},
           {"filter.evil.required", "true"},
           {"protocol.ext.allow", "always"}}) {
    ASSERT_TRUE(git_output({"git", "-C", repo.string(), "config", key, value}, plain)) << key;
  }
  std::vector<std::string> listing{"git", "-C", repo.string()};
  listing.insert(listing.end(), filter_listing_arguments().begin(), filter_listing_arguments().end());
  const auto names = git_output(listing, plain);
  ASSERT_TRUE(names);
  const std::vector<std::string> guarded = git_environment(environ, filter_blanking(*names));
  // `--get` prints the winning value and a newline, so a setting that is present but empty gives
  // "\n", while an unset key makes git fail and gives none.
  const auto value = [&](const std::string& key) {
    return git_output({"git", "-C", repo.string(), "config", "--get", key}, guarded);
  };
  EXPECT_EQ(value("core.fsmonitor"), "false\n");
  EXPECT_EQ(value("core.hooksPath"), "/dev/null\n");
  EXPECT_EQ(value("core.sshCommand"), "\n");
  EXPECT_EQ(value("filter.evil.smudge"), "\n");
  EXPECT_EQ(value("filter.evil.process"), "\n");
  EXPECT_EQ(value("filter.evil.required"), "false\n");
  EXPECT_EQ(value("protocol.allow"), "never\n");
  // The repository allows ext itself, and a per-protocol key wins over protocol.allow.
  EXPECT_EQ(value("protocol.ext.allow"), "never\n");
  std::error_code ignored;
  std::filesystem::remove_all(repo, ignored);
}

}  // namespace
}  // namespace vantrel::git_guard
