#include "graph/io/file_writer.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

// A small file written by replacement (a sidecar) sweeps the temporary siblings that a killed write of a dead
// process left at its name, and only those: a live process's, this process's own and other names stay.
TEST(FileWriter, ReplacedFileRemovesTheTemporarySiblingsOfDeadWriters) {
  tessel::testing::TempDir dir;
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const auto target = dir / "g.tsl.meta.json";
  const std::string prefix = temp_file_name_for(target);
  struct Entry {
    std::string name;
    bool removed;
  };
  const std::vector<Entry> entries = {
      {prefix + std::to_string(dead) + ".0", true},
      {prefix + std::to_string(dead) + ".17", true},
      {prefix + "1.0", false},  // process 1 lives
      {prefix + std::to_string(::getpid()) + ".999", false},
      {prefix + std::to_string(dead) + ".x", false},
      {temp_file_name_for(dir / "g.tsl") + std::to_string(dead) + ".0", false},  // the graph's, swept by its save
  };
  for (const auto& e : entries) tessel::testing::write_file(dir / e.name, {1, 2, 3});

  const std::uint8_t bytes[] = {'{', '}'};
  ASSERT_TRUE(replace_file_contents(target, bytes, 0644).has_value());
  for (const auto& e : entries) EXPECT_EQ(!std::filesystem::exists(dir / e.name), e.removed) << e.name;
  EXPECT_EQ(tessel::testing::read_file(target), std::vector<std::uint8_t>({'{', '}'}));
}

}  // namespace
}  // namespace tessel::graph::io
