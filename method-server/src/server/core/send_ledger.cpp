/*
 * Measures tool-call answers and appends a JSON line for each to a file. record_tool_call works
 * out the sizes and passes them to append, which adds the time, method and session, and builds the
 * whole line before taking the mutex. The descriptor and the disabled flag are read and changed
 * under that mutex, so lines from different threads do not mix. A failed open or write sets the
 * flag, after which append returns without touching the file.
 */
#include "server/core/send_ledger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <expected>
#include <cstring>

#include "server/support/json_text_equal.hpp"
#include "server/support/logging.hpp"

namespace ferrule::core {
namespace {

constexpr std::string_view kSendLedgerLogTarget = "ferrule::server::server";

// Opens the ledger for appending: never through a symbolic link, never onto a FIFO or device (a FIFO without a
// reader would block the server, a device would swallow or misroute the lines).
std::expected<int, std::string> open_ledger(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  struct stat info {};
  // The check is made on the open descriptor, not the path, so it judges the very file the lines
  // will go to.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string("not a regular file"));
  }
  ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
  return fd;
}

}  // namespace

// For a legacy peer the top-level "resultType" is left out of the count. It is erased from a copy,
// so the caller's result stays whole: {"a":1,"resultType":"x"} counts 24 bytes, or 7 as {"a":1}
// for a legacy peer.
std::uint64_t response_total_bytes(const nlohmann::json& result, bool legacy) {
  if (legacy && result.is_object() && result.contains("resultType")) {
    nlohmann::json copy = result;
    copy.erase("resultType");
    return json_serialized_len(copy);
  }
  return json_serialized_len(result);
}

SendLedger::~SendLedger() {
  if (fd_ >= 0) ::close(fd_);
}

void SendLedger::append(std::string_view method, const std::optional<std::string>& session,
                        const nlohmann::json& payload) {
  const std::int64_t now = clock_ != nullptr ? clock_()
                                             : std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                             std::chrono::system_clock::now().time_since_epoch())
                                                                             .count());
  // A std::map-backed object writes its members in byte order of their names.
  nlohmann::json line = nlohmann::json::object();
  if (payload.is_object()) line = payload;
  // Set after the payload is copied in, so "ts" and "method" override payload members of the same
  // names. A payload that is not an object adds nothing.
  line["ts"] = now;
  line["method"] = method;
  if (session) line["session"] = *session;
  // With the default handler dump throws on invalid UTF-8; here such bytes are replaced and the
  // line is still written.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';

  // The time was read before this lock, so neighbouring lines can stand slightly out of time
  // order.
  std::lock_guard lock(mutex_);
  if (disabled_) return;
  if (fd_ < 0) {
    auto opened = open_ledger(path_);
    if (!opened) {
      disabled_ = true;
      log::emit(log::Level::warn, kSendLedgerLogTarget, "send ledger disabled: cannot open file",
                {{"path", path_}, {"error", opened.error()}});
      return;
    }
    fd_ = *opened;
  }
  // One write may take only part of the text: if 60 of 100 bytes go out, the next turn starts at
  // byte 60.
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error text is copied before close, which may change errno; a write of zero bytes sets
      // no errno and gets a fixed text.
      const std::string error = n < 0 ? std::strerror(errno) : "failed to write whole buffer";
      disabled_ = true;
      ::close(fd_);
      fd_ = -1;
      log::emit(log::Level::warn, kSendLedgerLogTarget, "send ledger disabled: write failed", {{"path", path_}, {"error", error}});
      return;
    }
    written += static_cast<std::size_t>(n);
  }
}

void SendLedger::record_tool_call(const protocol::PeerRecord& session, const std::string& tool,
                                  std::uint64_t arguments_bytes, const nlohmann::json& result, std::string_view budget,
                                  bool legacy) {
  // Text is counted in raw bytes, before JSON escaping. A text block holding "a", a newline and
  // "b" gives 3, and an image block beside it makes other_blocks 1.
  std::uint64_t text_bytes = 0, other_blocks = 0;
  if (const auto content = result.find("content"); content != result.end() && content->is_array()) {
    for (const auto& block : *content) {
      const auto type = block.find("type");
      if (type == block.end() || !support::json_text_equal(*type, "text")) {
        ++other_blocks;
        continue;
      }
      if (const auto text = block.find("text"); text != block.end() && text->is_string()) {
        text_bytes += text->get_ref<const std::string&>().size();
      }
    }
  }
  std::uint64_t structured_bytes = 0;
  // A null member counts as absent, giving 0 rather than the 4 bytes of "null".
  if (const auto structured = result.find("structuredContent"); structured != result.end() && !structured->is_null()) {
    structured_bytes = json_serialized_len(*structured);
  }
  const auto is_error = result.find("isError");
  nlohmann::json payload = {
      {"tool", tool},
      {"arguments_bytes", arguments_bytes},
      {"is_error", is_error != result.end() && is_error->is_boolean() && is_error->get<bool>()},
      {"text_bytes", text_bytes},
      {"structured_bytes", structured_bytes},
      {"other_blocks", other_blocks},
      {"budget", budget},
      {"total_bytes", response_total_bytes(result, legacy)},
  };
  append("tools/call", protocol::session_label(session), payload);
}

}  // namespace ferrule::core
