/*
 * Decides whether a built artifact still matches its source by recomputing two fingerprints and
 * comparing them with those in the sidecar beside it. Control runs from path resolution through a
 * bounded read and the parse to typed member lookups, then the source fingerprint, the artifact
 * fingerprint and the verdict. The lookups return pointers into the parsed tree, so that tree must
 * stay alive and unmodified until the verdict is filled. A sidecar that cannot be read or parsed
 * is an error, while an absent one or an unsupported format is a verdict.
 */
#include "freshness/status_command.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_tree.hpp"
#include "json_release/json_tree_release.hpp"
#include "freshness/fingerprint.hpp"
#include "freshness/recorded_path.hpp"
#include "freshness/sidecar.hpp"
#include "text/utf8.hpp"

namespace vantrel::cli::freshness {

namespace fs = std::filesystem;
using tessel::codec::json::JsonReader;
using nlohmann::json;
using Object = json::object_t;

namespace {

// A member of exactly the kind asked for: a format of 2.0 or "2" is not the format 2.
const json* member_of(const json& object, std::string_view key, json::value_t kind) {
  // Checked first because get_ref throws on a value of another kind; a sidecar that is just `[]`
  // therefore looks like one without members.
  if (!object.is_object()) return nullptr;
  const Object& members = object.get_ref<const Object&>();
  const auto found = members.find(key);
  return found == members.end() || found->second.type() != kind ? nullptr : &found->second;
}

const std::string* string_member(const json& object, std::string_view key) {
  const json* member = member_of(object, key, json::value_t::string);
  return member == nullptr ? nullptr : &member->get_ref<const json::string_t&>();
}

// A number stored as signed or floating counts as absent, so callers need no range check for
// negatives.
const std::uint64_t* unsigned_member(const json& object, std::string_view key) {
  const json* member = member_of(object, key, json::value_t::number_unsigned);
  return member == nullptr ? nullptr : &member->get_ref<const json::number_unsigned_t&>();
}

// For verdicts reached before fingerprints are compared: "fresh" is fixed to false, and source,
// mode and revisions are left out.
json short_verdict(std::string status, const std::string& graph, const std::string& metadata, std::string reason) {
  return json(Object{{"status", json(std::move(status))},
                     {"fresh", json(false)},
                     {"graph", json(graph)},
                     {"metadata", json(metadata)},
                     {"reason", json(std::move(reason))}});
}

// The sidecar's bytes. A sidecar is a few hundred bytes of JSON: only a regular file is read (a pipe would
// hold the command until someone writes to it, a device could feed it without end), and only up to a bound
// far above any real sidecar.
std::expected<std::string, CliError> read_sidecar_text(const fs::path& path) {
  const auto failed = [&](CliError cause) {
    return std::unexpected(CliError("could not read " + path.string(), std::move(cause)));
  };
  // O_NONBLOCK lets the open of a pipe return at once instead of waiting for a writer. The type is
  // then checked on the descriptor, so the file examined is the file read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(CliError::system(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return failed(CliError::system(errno));
  if (!S_ISREG(info.st_mode)) return failed(CliError("not a regular file"));
  const CliError too_large("larger than " + std::to_string(kMaxSidecarBytes) + " bytes, the most a metadata sidecar may hold");
  // Refuses by the reported size before reading anything; a file of exactly 16777216 bytes still
  // passes, one byte more does not.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxSidecarBytes) return failed(too_large);
  std::string text;
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      // A signal that interrupts the read is no failure; the same read is tried again.
      if (errno == EINTR) continue;
      return failed(CliError::system(errno));
    }
    text.append(buffer.data(), static_cast<std::size_t>(got));
    if (text.size() > kMaxSidecarBytes) return failed(too_large);  // it grew while it was read
  }
  return text;
}

std::expected<json, tessel::codec::json::JsonError> parse_document(std::string_view text) {
  JsonReader reader(text);
  auto value = tessel::codec::json::read_json_value(reader);
  if (!value) return value;
  // One parsed value is not enough: the reader must also finish without error, or the value is
  // discarded.
  if (auto done = reader.finish(); !done) return std::unexpected(done.error());
  return value;
}

// Only asks whether the path resolves to something. A stat error, such as a denied parent
// directory, counts as not there, as does a dangling link.
bool metadata_readable(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status);
}

}  // namespace

// The suffix is appended, not swapped for the extension: `app.bin` gives `app.bin.meta.json`.
fs::path sidecar_path(const fs::path& artifact) { return fs::path(artifact.native() + ".meta.json"); }

std::expected<json, CliError> status_command(const fs::path& artifact, const CheckBounds& bounds) {
  std::error_code error;
  // Links are resolved first, so the sidecar is sought beside the real artifact, not beside the
  // link. An absent artifact cannot be resolved; its path is then used as given and ends in the
  // "missing" verdict below.
  fs::path graph_path = fs::canonical(artifact, error);
  if (error) graph_path = artifact;
  const fs::path metadata_path = sidecar_path(graph_path);
  auto graph = recorded_path_text(graph_path);
  if (!graph) return std::unexpected(std::move(graph.error()));
  auto metadata = recorded_path_text(metadata_path);
  if (!metadata) return std::unexpected(std::move(metadata.error()));

  if (!metadata_readable(graph_path) || !metadata_readable(metadata_path)) {
    return short_verdict("missing", *graph, *metadata, "graph artifact or metadata sidecar is missing");
  }

  auto text = read_sidecar_text(metadata_path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto sidecar = parse_document(*text);
  if (!sidecar) {
    return std::unexpected(CliError("invalid metadata sidecar: " + *metadata, CliError(sidecar.error().text())));
  }
  // Released leaves first should a refused allocation below unwind through it (its destructor would allocate).
  const vantrel::json_release::JsonTreeRelease release_sidecar(*sidecar);
  const std::uint64_t* format = unsigned_member(*sidecar, "format");
  // Must precede the other lookups: past this line the sidecar is known to be an object, which the
  // get_ref for `members` relies on. A sidecar that is no object ends here as stale.
  if (format == nullptr || *format != 2) return short_verdict("stale", *graph, *metadata, "unsupported metadata format");

  const std::string* source = string_member(*sidecar, "source");
  if (source == nullptr) return std::unexpected(CliError("metadata is missing source"));
  std::optional<std::string> repo_root;
  // A null or absent repo_root leaves the optional empty and is not an error.
  if (const std::string* root = string_member(*sidecar, "repo_root")) repo_root = *root;
  const Object& members = sidecar->get_ref<const Object&>();
  const json* recorded_revisions = member_of(*sidecar, "revisions", json::value_t::array);
  if (recorded_revisions == nullptr) return std::unexpected(CliError("metadata is missing revisions"));
  std::vector<std::string> revisions;
  for (const json& element : recorded_revisions->get_ref<const json::array_t&>()) {
    // Elements that are not strings are skipped; the fingerprint and the verdict both use the list
    // kept here.
    if (element.is_string()) revisions.push_back(element.get_ref<const std::string&>());
  }

  std::vector<UnreadPath> unread;
  auto source_now = source_fingerprint(*source, repo_root, revisions, bounds, &unread);
  if (!source_now) return std::unexpected(std::move(source_now.error()));
  // What a directory that could not be read holds may have changed without the state showing it: a match
  // would vouch for files nobody looked at.
  if (!unread.empty()) return std::unexpected(unread_paths_error(unread));
  auto artifact_now = artifact_fingerprint(graph_path, bounds);
  if (!artifact_now) return std::unexpected(std::move(artifact_now.error()));

  const std::string* recorded_source = string_member(*sidecar, "fingerprint");
  // A sidecar without a recorded fingerprint cannot match, so it gives stale, not an error.
  const bool source_matches = recorded_source != nullptr && *recorded_source == *source_now;
  const std::uint64_t* recorded_bytes = unsigned_member(*sidecar, "artifact_bytes");
  const bool size_matches = recorded_bytes != nullptr && *recorded_bytes == artifact_now->bytes;
  const std::string* recorded_artifact = string_member(*sidecar, "artifact_fingerprint");
  const bool contents_match =
      size_matches && recorded_artifact != nullptr && *recorded_artifact == artifact_now->fingerprint;

  std::string status = "stale";
  std::string reason;
  // The first mismatch names the reason: when both source and artifact changed, only the source is
  // reported.
  if (!source_matches) {
    reason = "source changed since the graph was built";
  } else if (!size_matches) {
    reason = "graph artifact size changed since it was built";
  } else if (!contents_match) {
    reason = "graph artifact contents changed since it was built";
  } else {
    status = "fresh";
    reason = "source and graph artifact fingerprints match";
  }
  const auto mode = members.find("mode");
  // Taken before `status` is moved into the verdict, which leaves the string unspecified.
  const bool fresh = status == "fresh";
  // The members that hold trees go in after the object is made: a tree copied out of an initializer list
  // and destroyed by a refused allocation would allocate in its destructor.
  json verdict(Object{{"status", json(std::move(status))},
                      {"fresh", json(fresh)},
                      {"graph", json(*graph)},
                      {"metadata", json(*metadata)},
                      {"source", json(*source)},
                      {"mode", json()},
                      {"revisions", json()},
                      {"reason", json(std::move(reason))}});
  const vantrel::json_release::JsonTreeRelease release_verdict(verdict);
  // Copied whatever its kind; when the sidecar has no mode, the verdict keeps its null.
  if (mode != members.end()) verdict["mode"] = mode->second;
  json recorded = tessel::codec::json::json_string_array(revisions);
  const vantrel::json_release::JsonTreeRelease release_recorded(recorded);
  verdict["revisions"] = std::move(recorded);
  // The tree is moved into the returned value before the release guards run, so they do not empty
  // the result.
  return verdict;
}

// Resolves the artifact as `status_command` does, so both consult the same sidecar, but turns
// every read or parse failure into none.
std::optional<fs::path> recorded_working_tree(const fs::path& artifact) {
  std::error_code error;
  fs::path graph_path = fs::canonical(artifact, error);
  if (error) graph_path = artifact;
  const auto text = read_sidecar_text(sidecar_path(graph_path));
  if (!text) return std::nullopt;
  auto sidecar = parse_document(*text);
  if (!sidecar) return std::nullopt;
  const vantrel::json_release::JsonTreeRelease release_sidecar(*sidecar);
  const std::uint64_t* format = unsigned_member(*sidecar, "format");
  const std::string* mode = string_member(*sidecar, "mode");
  const std::string* source = string_member(*sidecar, "source");
  // The null tests come before the dereferences they guard.
  if (format == nullptr || *format != kSidecarFormat || mode == nullptr || *mode != "working-tree" || source == nullptr)
    return std::nullopt;
  // The path is built from the string before the guard releases the sidecar that owns it.
  return fs::path(*source);
}

// The `json` parameter hides the type alias inside the body. A stale verdict for `/g/app.bin`
// prints as `stale: /g/app.bin` with its reason on the next line; an object without a status
// prints "unknown".
std::string status_text(const json& object, bool json) {
  if (json) return tessel::codec::json::to_compact_json(object) + "\n";
  const std::string* status = string_member(object, "status");
  const std::string* graph = string_member(object, "graph");
  std::string text = (status != nullptr ? *status : std::string("unknown")) + ": " + (graph != nullptr ? *graph : "") + "\n";
  if (const std::string* reason = string_member(object, "reason")) text += *reason + "\n";
  return text;
}

// Written by length, not as a C string, and flushed so that nothing waits in the stdio buffer.
void render_status(const json& object, bool json) {
  const std::string text = status_text(object, json);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vantrel::cli::freshness
