#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"

namespace vantrel::ingest::docs {

enum class DocFormat : std::uint8_t { Markdown = 0, Rst = 1 };

// One ingested document. The list that ingestion lends to the linking steps is sorted by `id` (byte order) and
// holds each `id` once.
struct DocRecord {
  std::string id;    // the path without its ".md", ".mdx" or ".rst" ending; the Doc node's id
  std::string path;  // relative to the source root, '/'-separated, extension included
  std::string title;
  // Markdown: the body after the front matter, so the linking steps never scan front matter. Rst: the whole file.
  std::string text;
  std::vector<std::pair<std::string, tessel::datatypes::Value>> front_matter;  // ascending by key
  DocFormat format = DocFormat::Markdown;
};

// (source node type, target node type, edge type), ordered component by component in byte order.
using DocEdgeKey = std::tuple<std::string, std::string, std::string>;
// The edges a linking step wants, as (source id, target id) pairs per key, in the order the step found them.
using DocEdgeBatch = std::map<DocEdgeKey, std::vector<std::pair<std::string, std::string>>>;

}  // namespace vantrel::ingest::docs
