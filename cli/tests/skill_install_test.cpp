/*
 * Runs the skill install and uninstall commands against a throwaway directory and checks the files
 * they leave, the lines they print and the errors they return. The fixture passes in the project
 * directory, the home directory and the process id, so its tests work below one temporary
 * directory. Output goes to a temporary stream that keeps growing through a test, which is why
 * some tests look for a line in it and others compare the whole text. The last test stands apart
 * from the fixture because it changes the environment variables of the process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "skill/skill_documents.hpp"
#include "skill/skill_install.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::cli::skill {
namespace {

namespace fs = std::filesystem;
using tessel::testing::TempDir;

// Captures what a command prints.
class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()) {}
  ~CapturedOutput() { std::fclose(file_); }
  std::FILE* file() { return file_; }
  // Returns everything written since construction, not since the previous call. The flush pushes
  // buffered output out before the rewind, and reading on to the end leaves the position where
  // later output is appended.
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) out.append(buffer, got);
    return out;
  }

 private:
  std::FILE* file_;
};

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SkillCommand : public ::testing::Test {
 protected:
  // Neither directory is created here, so a test can take the absence of "home" as proof that
  // nothing was written there. The id 4242 is fixed so that the link test can work out the staging
  // name in advance.
  SkillEnvironment environment() const { return SkillEnvironment{dir_.path() / "project", dir_.path() / "home", 4242}; }
  fs::path skill_dir(const char* host) const { return dir_.path() / "home" / host / "skills" / "vantrel-code-review"; }
  fs::path legacy_dir(const char* host) const { return dir_.path() / "home" / host / "skills" / "tessel-code-review"; }
  std::expected<void, CliError> install(SkillInstallArgs args = {}) { return install_skill(args, out_.file(), environment()); }
  std::expected<void, CliError> uninstall(SkillInstallArgs args = {}) {
    return uninstall_skill(args, out_.file(), environment());
  }
  TempDir dir_;
  CapturedOutput out_;
};

TEST_F(SkillCommand, InstallsBothHostsWithEveryFileAndTheMarker) {
  ASSERT_TRUE(install());
  const std::string home = (dir_.path() / "home").string();
  EXPECT_EQ(out_.text(), "install codex skill at " + home + "/.codex/skills/vantrel-code-review\n"
                         "install claude skill at " + home + "/.claude/skills/vantrel-code-review\n");
  for (const char* host : {".codex", ".claude"}) {
    for (const SkillFile& file : skill_files()) EXPECT_EQ(read_text(skill_dir(host) / file.relative_path), file.contents);
    EXPECT_EQ(read_text(skill_dir(host) / ".vantrel-managed"), "0.2.31");
  }
  EXPECT_TRUE(read_text(skill_dir(".codex") / "SKILL.md").starts_with("---\nname: vantrel-code-review\n"));
}

TEST_F(SkillCommand, DryRunPrintsWouldAndWritesNothing) {
  // The fields are the hosts, the project flag and the dry-run flag, in that order. An empty host
  // list selects both hosts, codex first.
  ASSERT_TRUE(install(SkillInstallArgs{{SkillHost::Codex}, false, true}));
  EXPECT_EQ(out_.text(), "would install codex skill at " + skill_dir(".codex").string() + "\n");
  EXPECT_FALSE(fs::exists(dir_.path() / "home"));
}

TEST_F(SkillCommand, ReinstallReplacesAndLeavesNoStagingOrBackup) {
  ASSERT_TRUE(install());
  std::ofstream(skill_dir(".codex") / "stale.txt") << "old";
  // Naming a host twice must still succeed. The stale file has to vanish, which shows that the
  // directory is replaced whole and not written over file by file.
  ASSERT_TRUE(install(SkillInstallArgs{{SkillHost::Codex, SkillHost::Codex}, false, false}));
  EXPECT_FALSE(fs::exists(skill_dir(".codex") / "stale.txt"));
  EXPECT_EQ(read_text(skill_dir(".codex") / ".vantrel-managed"), "0.2.31");
  for (const auto& entry : fs::directory_iterator(skill_dir(".codex").parent_path())) {
    EXPECT_EQ(entry.path().filename(), "vantrel-code-review");
  }
}

TEST_F(SkillCommand, LinkAtTheStagingNameIsRemovedNotFollowed) {
  // The staging name is predictable (the process id); a link left there points outside the skills directory.
  const fs::path skills = skill_dir(".codex").parent_path();
  fs::create_directories(skills);
  fs::create_directories(dir_.path() / "outside");
  // The link dangles, since "made" does not exist, but its parent does: anything created through
  // the link would show up in "outside".
  fs::create_directory_symlink(dir_.path() / "outside" / "made", skills / ".vantrel-code-review.tmp-4242");
  auto installed = install(SkillInstallArgs{{SkillHost::Codex}, false, false});
  ASSERT_TRUE(installed.has_value()) << installed.error().chain_text();
  EXPECT_TRUE(fs::is_empty(dir_.path() / "outside"));
  for (const SkillFile& file : skill_files()) EXPECT_EQ(read_text(skill_dir(".codex") / file.relative_path), file.contents);
  // The status of the link itself is needed here: a plain exists() follows the link and would
  // report false for a dangling one still in place.
  EXPECT_FALSE(fs::exists(fs::symlink_status(skills / ".vantrel-code-review.tmp-4242")));
}

TEST_F(SkillCommand, UnmanagedDirectoryIsNeverReplacedOrRemoved) {
  fs::create_directories(skill_dir(".codex"));
  fs::create_directories(skill_dir(".codex") / ".vantrel-managed");  // a directory is no marker
  // A dry run must refuse just as a real run does, with the same message.
  for (const bool dry_run : {false, true}) {
    auto installed = install(SkillInstallArgs{{SkillHost::Codex}, false, dry_run});
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().message(), "refusing to replace unmanaged skill directory: " + skill_dir(".codex").string());
    auto removed = uninstall(SkillInstallArgs{{SkillHost::Codex}, false, dry_run});
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().message(), "refusing to remove unmanaged skill directory: " + skill_dir(".codex").string());
  }
  EXPECT_TRUE(fs::exists(skill_dir(".codex")));
}

TEST_F(SkillCommand, ManagedLegacyDirectoryIsRemovedUnmanagedOneKept) {
  fs::create_directories(legacy_dir(".codex"));
  // Only the codex directory gets a marker, and its text "old" shows that removal does not depend
  // on a particular content.
  std::ofstream(legacy_dir(".codex") / ".tessel-managed") << "old";
  fs::create_directories(legacy_dir(".claude"));
  ASSERT_TRUE(install());
  EXPECT_FALSE(fs::exists(legacy_dir(".codex")));
  EXPECT_TRUE(fs::exists(legacy_dir(".claude")));
  const std::string text = out_.text();
  EXPECT_NE(text.find("remove legacy managed skill at " + legacy_dir(".codex").string() + "\n"), std::string::npos);
  EXPECT_NE(text.find("leaving unmanaged legacy skill at " + legacy_dir(".claude").string() + "\n"), std::string::npos);
}

TEST_F(SkillCommand, UninstallRemovesManagedAndReportsAbsent) {
  ASSERT_TRUE(install(SkillInstallArgs{{SkillHost::Claude}, false, false}));
  // A fresh capture keeps the lines of the install above out of the exact comparison.
  CapturedOutput out;
  ASSERT_TRUE(uninstall_skill(SkillInstallArgs{}, out.file(), environment()));
  EXPECT_EQ(out.text(), "codex skill is not installed at " + skill_dir(".codex").string() + "\n" +
                            "remove claude skill at " + skill_dir(".claude").string() + "\n");
  EXPECT_FALSE(fs::exists(skill_dir(".claude")));
}

TEST_F(SkillCommand, ProjectInstallsUnderTheCurrentDirectory) {
  ASSERT_TRUE(install(SkillInstallArgs{{SkillHost::Claude}, true, false}));
  EXPECT_TRUE(fs::is_regular_file(dir_.path() / "project" / ".claude" / "skills" / "vantrel-code-review" / "SKILL.md"));
  EXPECT_FALSE(fs::exists(dir_.path() / "home"));
}

TEST(SkillCommandEnvironment, NoHomeFailsEvenForProjectInstall) {
  const char* home = std::getenv("HOME");
  // The values are copied because changing the environment may invalidate the pointers from
  // getenv; afterwards the pointers only tell whether a variable was set.
  const std::string saved = home != nullptr ? home : "";
  const char* profile = std::getenv("USERPROFILE");
  const std::string saved_profile = profile != nullptr ? profile : "";
  ::unsetenv("HOME");
  ::unsetenv("USERPROFILE");
  TempDir dir;
  auto result = install_skill(SkillInstallArgs{{SkillHost::Codex}, true, true}, stdout, SkillEnvironment{dir.path(), std::nullopt, 0});
  // Restored before the assertions, since a failing ASSERT returns at once and would leave later
  // tests without these variables.
  if (home != nullptr) ::setenv("HOME", saved.c_str(), 1);
  if (profile != nullptr) ::setenv("USERPROFILE", saved_profile.c_str(), 1);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "could not determine user home directory");
}

}  // namespace
}  // namespace vantrel::cli::skill
