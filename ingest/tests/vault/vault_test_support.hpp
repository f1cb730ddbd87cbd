#pragma once

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graph/engine/engine.hpp"
#include "vault/vault_build.hpp"
#include "vault/vault_cache.hpp"
#include "vault/vault_patterns.hpp"

namespace vantrel::ingest::vault::test_support {

// The tests share one compiled pattern set, as the threads of a build do.
inline const VaultPatterns& shared_patterns() {
  static const VaultPatterns compiled;
  return compiled;
}

// Sets a file's modification time to whole `seconds`, so that a rewrite can keep or change what the
// fingerprint sees.
inline void set_mtime(const std::filesystem::path& path, std::int64_t seconds) {
  const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

inline void put_note(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The rows of a query as CSV lines, without the header line.
inline std::vector<std::string> query_rows(tessel::graph::dir_graph::DirGraph& graph, const std::string& cypher) {
  tessel::graph::engine::Engine engine;
  auto result = engine.query(graph, cypher, {});
  if (!result) {
    ADD_FAILURE() << result.error().message();
    return {};
  }
  const std::string csv = tessel::graph::engine::result_csv(*result);
  std::vector<std::string> lines;
  std::size_t start = csv.find('\n') + 1;
  while (start < csv.size()) {
    std::size_t end = csv.find('\n', start);
    if (end == std::string::npos) end = csv.size();
    std::string line = csv.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Builds the vault under the obsidian dialect into its cache, then opens it again from the saved file, so that
// every check reads what a restarted server would serve.
struct SavedVault {
  VaultBuildReport report;
  tessel::graph::engine::Graph graph;
};
inline SavedVault build_and_reload(const std::filesystem::path& root) {
  const std::filesystem::path cache = root / ".tessel" / "graph.tsl";
  auto built = open_or_build_vault_graph(root, VaultDialect::obsidian, cache, 1);
  EXPECT_TRUE(built.has_value()) << built.error();
  if (!built || !built->report) return {};
  auto served = open_or_build_vault_graph(root, VaultDialect::obsidian, cache, 1);
  EXPECT_TRUE(served.has_value()) << served.error();
  if (!served) return {};
  EXPECT_FALSE(served->report.has_value()) << "the second open should serve the saved graph";
  return {std::move(*built->report), std::move(served->graph)};
}

}  // namespace vantrel::ingest::vault::test_support
