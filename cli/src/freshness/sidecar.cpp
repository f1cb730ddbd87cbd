#include "freshness/sidecar.hpp"

#include <cstdint>
#include <span>

#include "graph/engine/graphs.hpp"

namespace vantrel::cli::freshness {

using tessel::codec::json::JsonValue;

JsonValue sidecar_object(const SidecarRecord& record) {
  JsonValue::Object members{
      {"artifact_bytes", JsonValue(record.artifact_bytes)},
      {"artifact_fingerprint", JsonValue(record.artifact_fingerprint)},
      {"embed_skills", JsonValue(record.embed_skills)},
      {"fingerprint", JsonValue(record.fingerprint)},
      {"format", JsonValue(kSidecarFormat)},
      {"include_docs", JsonValue(record.include_docs)},
      {"include_tests", JsonValue(record.include_tests)},
      {"max_loc_per_file", record.max_loc_per_file ? JsonValue(*record.max_loc_per_file) : JsonValue()},
      {"mode", JsonValue(record.mode)},
      {"output", JsonValue(record.output)},
      {"repo_root", record.repo_root ? JsonValue(*record.repo_root) : JsonValue()},
      {"revisions", JsonValue(tessel::codec::json::json_string_array(record.revisions))},
      {"source", JsonValue(record.source)},
  };
  return JsonValue(std::move(members));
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
