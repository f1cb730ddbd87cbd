// Skill documents: the delimiter rules, the required fields, the size limits and the directory loader.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/skills/skill_document.hpp"
#include "test_support.hpp"

namespace ferrule::skills {
namespace {

namespace fs = std::filesystem;

// Builds the smallest document that loads: both required fields, the closing delimiter, then the
// body unchanged. With an empty body the text still ends in a newline, so bytes appended to it
// become the body.
std::string skill_text(const std::string& name, const std::string& body = "Body") {
  return "---\nname: " + name + "\ndescription: d\n---\n" + body;
}

TEST(SkillDocument, SplitsFrontMatterAndBody) {
  struct Case {
    const char* text;
    const char* body;
  };
  // LF and CRLF line ends are both accepted, and a closing delimiter that ends the text gives an
  // empty body. Only the first closing line counts, so the later `---` in the fourth text stays in
  // the body. The dashes after `note: x` close nothing because they do not stand on a line of
  // their own.
  const Case cases[] = {
      {"---\nname: a\ndescription: b\n---\nBody", "Body"},
      {"---\r\nname: a\r\ndescription: b\r\n---\r\nBody", "Body"},
      {"---\nname: a\ndescription: b\n---", ""},
      {"---\nname: a\ndescription: b\n---\nx\n---\ny\n", "x\n---\ny\n"},
      {"---\nname: a\ndescription: b\nnote: x---\n---\nB", "B"},
  };
  for (const Case& c : cases) {
    auto document = parse_skill_document(c.text, "loc");
    ASSERT_TRUE(document) << c.text << ": " << document.error().display();
    EXPECT_EQ(document->frontmatter.name, "a");
    EXPECT_EQ(document->body, c.body);
  }
}

TEST(SkillDocument, RefusalsCarryTheirLocation) {
  const std::string missing = "skill at loc is missing the `---` YAML frontmatter delimiter at the start of the file";
  struct Case {
    const char* text;
    std::string message;
  };
  // The opening delimiter must be the very first line and exactly three dashes, so a trailing
  // space or a leading blank line fails. The third text opens properly, but `----` does not close
  // it, and that gets the same message. When both fields are absent, `name` is the one reported.
  const Case cases[] = {
      {"--- \nname: a\n---\n", missing},
      {"\n---\nname: a\n---\n", missing},
      {"---\nname: a\n----\n", missing},
      {"---\n---\nbody", "skill at loc is missing required frontmatter field `name`"},
      {"---\nname: a\n---\n", "skill at loc is missing required frontmatter field `description`"},
      {"---\nname: a\nname: b\n---\n", "skill frontmatter at loc is not valid YAML: duplicate field `name`"},
  };
  for (const Case& c : cases) {
    auto document = parse_skill_document(c.text, "loc");
    ASSERT_FALSE(document) << c.text;
    EXPECT_EQ(document.error().display(), c.message);
  }
}

TEST(SkillDocument, HardLimitIsInclusiveAndTestedBeforeParsing) {
  testing::TempDir dir;
  // The head takes 31 bytes, so 16384 - 31 = 16353 filler bytes make a file of exactly the limit.
  const std::string head = skill_text("a", "");
  const auto at_limit = dir.write("a.md", head + std::string(kSkillHardLimit - head.size(), 'x'));
  EXPECT_TRUE(load_skill_file(at_limit, ProjectDirSource{}));
  // This file has no front matter either, so parsing it first would report the missing delimiter
  // instead of the size.
  const auto over = dir.write("b.md", std::string(kSkillHardLimit + 1, 'x'));
  auto refused = load_skill_file(over, ProjectDirSource{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "skill at " + over.string() + " is 16385 bytes; exceeds the 16384 byte hard limit");
}

TEST(SkillDocument, DirectoryLoadsOnlyMarkdownFilesAndRecordsFailures) {
  testing::TempDir dir;
  testing::TempDir outside;
  dir.write("good.md", skill_text("good"));
  // This file, the next two and the one in the subdirectory are passed over without a diagnostic:
  // the extension is matched by case, a bare `.md` does not count, and the load does not descend.
  dir.write("upper.MD", skill_text("upper"));
  dir.write(".md", skill_text("hidden"));
  dir.write("notes.txt", skill_text("text"));
  dir.write("broken.md", "no front matter");
  fs::create_directories(dir.path() / "sub");
  dir.write("sub/deep.md", skill_text("deep"));
  // The target is a valid document, so the refusal can only come from where the link leads.
  fs::create_symlink(outside.write("planted.md", skill_text("planted")), dir.path() / "link.md");
  auto contents = load_skill_dir(dir.path(), ProjectDirSource{});
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->skills.size(), 1u);
  EXPECT_EQ(contents->skills[0].frontmatter.name, "good");
  ASSERT_EQ(contents->diagnostics.size(), 2u);
  // Keyed by location so that the checks do not depend on the order of the diagnostics. A location
  // that was not reported reads as an empty message and fails the comparison.
  std::map<std::string, std::string> by_location;
  for (const auto& diagnostic : contents->diagnostics) by_location[diagnostic.location] = diagnostic.message;
  EXPECT_EQ(by_location[(dir.path() / "broken.md").string()],
            "skill at " + (dir.path() / "broken.md").string() +
                " is missing the `---` YAML frontmatter delimiter at the start of the file");
  EXPECT_EQ(by_location[(dir.path() / "link.md").string()],
            "skill I/O error at " + (dir.path() / "link.md").string() +
                ": a symbolic link leading out of the skill directory is not followed");

  // A directory that does not exist is an empty result, not an error.
  auto missing = load_skill_dir(dir.path() / "absent", ProjectDirSource{});
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->skills.empty() && missing->diagnostics.empty());
}

TEST(SkillDocument, SourceLabels) {
  EXPECT_EQ(source_label(ProjectDirSource{}), "project");
  EXPECT_EQ(source_label(PackSource{"/p"}), "pack:/p");
  EXPECT_EQ(source_label(OwnedSource{"graph"}), "owned:graph");
  EXPECT_EQ(source_label(InlineSource{}), "inline");
  EXPECT_EQ(source_label(BuiltInSource{}), "bundled");
}

}  // namespace
}  // namespace ferrule::skills
