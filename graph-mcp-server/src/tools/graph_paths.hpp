#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Where the graph lifecycle tools may read and write graphs. A path comes from an agent and is hostile: it
// must name a place inside one of the server's graph roots (the directory of the served graph file and the
// source root), reached without "..", and must not itself be a symbolic link or a special file, so that no
// load reads through a link and no save replaces something outside the roots.
namespace tessel::mcp::tools {

class GraphPathPolicy {
 public:
  // Roots that cannot be canonicalised are left out: they can contain nothing.
  explicit GraphPathPolicy(const std::vector<std::filesystem::path>& roots);

  // The path `text` names, with its directory canonical and inside a root; a relative path is taken under the
  // first root. The refusal is the whole answer text, beginning with `tool`.
  std::expected<std::filesystem::path, std::string> confine(std::string_view tool, const std::string& text) const;

  const std::vector<std::filesystem::path>& roots() const { return roots_; }

 private:
  std::string roots_text() const;
  // Whether `path` is one of the roots or lies below one, comparing components as they are.
  bool within_a_root(const std::filesystem::path& path) const;

  std::vector<std::filesystem::path> roots_;
};

}  // namespace tessel::mcp::tools
