/*
 * Writes a query's complete CSV to a new file and returns a note on where to fetch it.
 * exported_csv_body drives the rest: it names the file from the clock and the content, has it
 * written, and returns either the note or, after any write failure, the inline CSV. The file is
 * created exclusively and removed again if writing or closing fails, so a returned path stands for
 * a complete file.
 */
#include "tools/csv_export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "server/support/logging.hpp"
#include "server/support/os_error.hpp"
#include "server/support/quoted.hpp"
#include "server/support/siphash.hpp"
#include "tools/cypher_text.hpp"

namespace tessel::mcp::tools {

namespace {

constexpr std::string_view kCsvExportLogTarget = "tessel_mcp_server::csv_http";

std::string hex(std::uint64_t value) {
  // Sixteen hex digits for 64 bits and the closing null. The digits are not padded: 255 gives
  // "ff".
  char text[17];
  const int length = std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return std::string(text, static_cast<std::size_t>(length));
}

std::uint64_t now_since_epoch_ns() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock set before the epoch gives 0 here, where the cast would turn a negative count into a
  // huge one.
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

// Owns one file descriptor and closes it on every way out of the scope. Copying is deleted because
// two owners would close the same number twice.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  // Closes now so that a failing close is seen; the destructor then does nothing.
  int close_now() {
    const int result = ::close(fd_);
    // Cleared even if the close failed, so the destructor does not close a number that may by then
    // belong to another file.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string write_error(const std::filesystem::path& path, int code) {
  return "csv_http_server: failed to write " + ferrule::support::display_path(path) + ": " +
         ferrule::support::os_error_text(code);
}

}  // namespace

std::string csv_export_file_name(std::string_view csv, std::uint64_t now_ns) {
  // The same CSV exported at two moments gets two names. Equal content at an equal time gives the
  // same name, and the exclusive open then refuses the second.
  return "tessel-" + hex(now_ns) + "-" + hex(ferrule::support::body_fingerprint(csv)) + ".csv";
}

std::expected<std::filesystem::path, std::string> write_csv_export(const std::filesystem::path& dir,
                                                                   const std::string& name, std::string_view csv) {
  std::error_code created;
  // A directory that already exists is not an error here.
  std::filesystem::create_directories(dir, created);
  if (created) {
    return std::unexpected("csv_http_server: failed to create directory " + ferrule::support::display_path(dir) +
                           ": " + ferrule::support::os_error_text(created.value()));
  }
  const std::filesystem::path path = dir / name;
  // O_CREAT|O_EXCL refuses any entry already at the name, a symbolic link, a FIFO or a device included.
  OwnedFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  // Returns without unlinking: nothing was created, and an entry already at this name is not this
  // call's to remove.
  if (file.get() < 0) return std::unexpected(write_error(path, errno));
  const auto fail = [&path](int code) {
    ::unlink(path.c_str());
    // The error code arrives as a parameter, taken before unlink can overwrite errno.
    return std::unexpected(write_error(path, code));
  };
  // One write may take only part of the data, so each round goes on from the bytes written so far.
  // A signal's interruption is retried, and an empty CSV skips the loop and leaves an empty file.
  for (std::size_t written = 0; written < csv.size();) {
    const ssize_t n = ::write(file.get(), csv.data() + written, csv.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so the path is returned only after this
  // succeeds.
  if (file.close_now() != 0) return fail(errno);
  return path;
}

std::string csv_export_note(std::uint64_t rows, const std::filesystem::path& path, std::uint16_t port) {
  // The note shows the full path, but the URL has just the file name.
  return "FORMAT CSV: " + std::to_string(rows) + " row(s) written to " + path.string() +
         "\nFetch with: curl http://127.0.0.1:" + std::to_string(port) + "/" + path.filename().string();
}

std::string exported_csv_body(std::string_view csv, std::uint64_t rows, const http::CsvHttpServerHandle& handle) {
  auto written = write_csv_export(handle.dir, csv_export_file_name(csv, now_since_epoch_ns()), csv);
  if (written) return csv_export_note(rows, *written, handle.port);
  // A failed export does not fail the query: the cause goes to the log and the caller still gets
  // rows.
  ferrule::log::emit(ferrule::log::Level::warn, kCsvExportLogTarget,
                     "csv_http write_csv failed; falling back to inline", {{"error", written.error()}});
  return inline_csv_text(csv);
}

}  // namespace tessel::mcp::tools
