#include "freshness/sidecar.hpp"

#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "codec/json/json_tree.hpp"
#include "graph/engine/graphs.hpp"

namespace vantrel::cli::freshness {

using nlohmann::json;

json sidecar_object(const SidecarRecord& record) {
  json::object_t members{
      {"artifact_bytes", json(record.artifact_bytes)},
      {"artifact_fingerprint", json(record.artifact_fingerprint)},
      {"embed_skills", json(record.embed_skills)},
      {"fingerprint", json(record.fingerprint)},
      {"format", json(kSidecarFormat)},
      {"include_docs", json(record.include_docs)},
      {"include_tests", json(record.include_tests)},
      {"max_loc_per_file", record.max_loc_per_file ? json(*record.max_loc_per_file) : json()},
      {"mode", json(record.mode)},
      {"output", json(record.output)},
      {"repo_root", record.repo_root ? json(*record.repo_root) : json()},
      {"revisions", tessel::codec::json::json_string_array(record.revisions)},
      {"source", json(record.source)},
  };
  return json(std::move(members));
}

std::expected<void, CliError> write_sidecar(const std::filesystem::path& path, const SidecarRecord& record) {
  const std::string text = tessel::codec::json::to_pretty_json(sidecar_object(record));
  // Written as the artifact is: a sidecar path that a source tree ships as a link or a pipe is replaced, never
  // written through, and a reader sees the previous sidecar or the complete new one.
  auto written = tessel::graph::engine::replace_file_contents(
      path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written) return std::unexpected(CliError("could not write " + path.string(), CliError(written.error())));
  return {};
}

}  // namespace vantrel::cli::freshness
