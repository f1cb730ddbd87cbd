#include "vault_mode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessel::mcp {
namespace {

struct FilterCase {
  const char* changed;
  bool counts;
};

class VaultChangeFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(VaultChangeFilter, CountsNotesAndDeclarationsButNotTheBuildsOwnFiles) {
  EXPECT_EQ(vault_change_filter("/v", GetParam().changed), GetParam().counts) << GetParam().changed;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VaultChangeFilter,
    ::testing::Values(FilterCase{"/v/a/b/note.md", true}, FilterCase{"/v/.tessel/vault.yaml", true},
                      FilterCase{"/v/.tessel/skills/s.md", true}, FilterCase{"/v/.tessel/graph.tsl", false},
                      FilterCase{"/v/.tessel/graph.tsl.tmp.123", false}, FilterCase{"/v/.tessel/graph.tsl.lock", false},
                      FilterCase{"/v/.tessel/export-manifest.json", false},
                      FilterCase{"/v/.tessel/deeper/graph.tsl", true}, FilterCase{"/v/.obsidian/app.md", false},
                      FilterCase{"/v/a/.draft.md", false}, FilterCase{"/elsewhere/note.md", false},
                      FilterCase{"/vault2/note.md", false}, FilterCase{"/v", true}),
    [](const auto& info) {
      std::string name = "c" + std::to_string(info.index);
      for (const char c : std::string(info.param.changed)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace tessel::mcp
