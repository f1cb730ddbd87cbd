/*
 * Decides whether a LOAD CSV source may be read and opens it, handing back a descriptor of a
 * regular file with the path to show in messages. The source text is first reduced to a local
 * path, refusing other URL forms, and then the access mode picks the route. Unrestricted access
 * resolves the path and opens the result. Confined access turns the name into one relative to the
 * import directory and opens it through the descriptor held since the grant, so the path text
 * alone never settles whether a file lies inside. Failures come back as message text.
 */
#include "graph/languages/cypher/executor/load_csv_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include "error/io_error.hpp"
#include "graph/languages/cypher/executor/open_beneath.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher::executor {

namespace {

namespace fs = std::filesystem;

// Spelled out as ranges so that the answer does not depend on the process locale.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// A scheme is at least two characters, so "C:\data" stays a drive path.
std::optional<std::string_view> url_scheme(std::string_view source) {
  const std::size_t colon = source.find(':');
  if (colon == std::string_view::npos || colon < 2 || !is_ascii_letter(source.front())) return std::nullopt;
  const std::string_view scheme = source.substr(0, colon);
  if (!std::all_of(scheme.begin(), scheme.end(), is_scheme_char)) return std::nullopt;
  return scheme;
}

constexpr std::string_view kNulText = "file name contained an unexpected NUL byte";

// The real path of `path`, or the operating system's reason.
std::expected<fs::path, std::string> real_path(std::string_view path) {
  // System calls stop at the first NUL, so a name holding one would reach a different file from
  // the one written.
  if (path.find('\0') != std::string_view::npos) return std::unexpected(std::string(kNulText));
  std::error_code error;
  // Canonical needs the whole path to exist, so a missing file already fails here.
  fs::path real = fs::canonical(fs::path(path), error);
  if (error) return std::unexpected(error::IoError::from_errno(error.value()).message);
  return real;
}

bool lies_beneath(const fs::path& root, const fs::path& candidate) {
  // Compares whole path components, so /data/import does not contain /data/import2. The root
  // counts as beneath itself. No links or dots are resolved, so callers pass normalized or real
  // paths.
  const auto [root_end, candidate_at] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return root_end == root.end();
}

// `candidate` below `root`, as a relative path; none when it lies elsewhere.
std::optional<fs::path> relative_below(const fs::path& root, const fs::path& candidate) {
  if (!lies_beneath(root, candidate)) return std::nullopt;
  // With root /d, /d/a/b.csv becomes a/b.csv.
  return candidate.lexically_relative(root);
}

std::string os_reason(int code) { return error::IoError::from_errno(code).message; }

// The descriptor, kept only when it is a regular file; else the reason it is refused.
std::expected<int, std::string> keep_regular_file(int fd) {
  // Asks the descriptor, not the path, so the file checked is the very one that will be read. A
  // refused descriptor is closed here, and the caller must not use it again.
  struct stat info {};
  std::string why;
  // errno is turned into text before close can overwrite it.
  if (::fstat(fd, &info) != 0) why = os_reason(errno);
  else if (!S_ISREG(info.st_mode)) why = "not a regular file";
  if (why.empty()) return fd;
  ::close(fd);
  return std::unexpected(std::move(why));
}

// The path an open descriptor was reached by, links resolved (what the statement's messages name), or
// `fallback` where the process table is not mounted.
std::string opened_path(int fd, const fs::path& fallback) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  // readlink adds no terminator and cuts long targets silently, so a completely filled buffer is
  // treated as cut off. A target without a leading slash, such as a socket's, is not a path.
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof target || target[0] != '/') {
    return fallback.lexically_normal().string();
  }
  return std::string(target, static_cast<std::size_t>(length));
}

std::expected<LoadCsvFile, std::string> open_unrestricted(std::string_view path) {
  auto file = canonicalize_load_csv_path(path);
  if (!file) return std::unexpected(std::move(file.error()));
  const auto refuse = [&](const std::string& why) { return std::unexpected("LOAD CSV cannot open " + *file + ": " + why); };
  // The path has its links resolved already, so O_NOFOLLOW makes the open fail if the last
  // component has become a link since. O_NONBLOCK keeps a FIFO without a writer from hanging the
  // open before the regular-file check can refuse it, and O_NOCTTY keeps a terminal from becoming
  // the controlling one.
  const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return refuse(os_reason(errno));
  auto regular = keep_regular_file(fd);
  if (!regular) return refuse(regular.error());
  return LoadCsvFile(*regular, std::move(*file));
}

std::expected<LoadCsvFile, std::string> open_within(std::string_view path, const LoadCsvAccess& access) {
  // `within` resolves the directory when it grants access; a rule assembled by hand is resolved here.
  const std::shared_ptr<const ImportDirectory> held =
      access.directory != nullptr ? access.directory : std::make_shared<const ImportDirectory>(access.import_dir);
  // `held` must outlive the open below: for a rule assembled by hand it is the sole owner of the
  // directory's descriptor.
  const ImportDirectory* directory = held.get();
  if (!directory->resolved())
    return std::unexpected("the configured LOAD CSV import directory " + access.import_dir +
                           " is not readable: " + directory->failure());
  const fs::path root(directory->path());
  const fs::path requested(std::string{path});
  // Used for messages only; the open works from `relative`.
  const fs::path joined = requested.is_absolute() ? requested : root / requested;
  // Checked here because a relative name does not pass through real_path on this route.
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected("LOAD CSV cannot open " + joined.string() + ": " + std::string(kNulText));
  const auto outside = [&]() {
    // Named for the message only: the open itself never went there.
    std::error_code error;
    // Tolerates missing trailing parts, so a name that does not exist can still be reported.
    fs::path resolved = fs::weakly_canonical(joined, error);
    if (error) resolved = joined.lexically_normal();
    return std::unexpected("LOAD CSV is restricted to " + root.string() + " on this server, and " + resolved.string() +
                           " resolves outside it. Move the file into the import directory.");
  };
  // An absolute name is taken below the directory's path as resolved at the grant, or as configured; any
  // other absolute name is resolved to see whether it lands inside. Whichever way it was found, the open
  // below goes through the directory's descriptor.
  std::optional<fs::path> relative = requested.is_absolute() ? std::nullopt : std::optional(requested);
  // Normalizing first folds "..", so /d/../etc/x is compared as /etc/x and does not pass as lying
  // below /d.
  if (!relative) relative = relative_below(root, requested.lexically_normal());
  // Serves a directory configured through a link: with /srv/link leading to /srv/real, the request
  // /srv/link/a.csv misses the resolved root but matches here and gives a.csv.
  if (!relative) relative = relative_below(fs::path(access.import_dir).lexically_normal(), requested.lexically_normal());
  if (!relative) {
    std::error_code error;
    // Last resort, for absolute names that reach the directory through some other link.
    const fs::path real = fs::canonical(requested, error);
    if (error) return std::unexpected("LOAD CSV cannot open " + joined.string() + ": " + os_reason(error.value()));
    relative = relative_below(root, real);
    if (!relative) return outside();
  }
  auto fd = open_beneath(directory->fd(), directory->path(), relative->string());
  // EXDEV is taken to mean that the path left the directory, so it gets the restriction message
  // instead of the bare system reason.
  if (!fd && fd.error() == EXDEV) return outside();
  if (!fd) return std::unexpected("LOAD CSV cannot open " + joined.string() + ": " + os_reason(fd.error()));
  // Must come before keep_regular_file, which closes a refused descriptor; the refusal message
  // still needs this path.
  std::string shown = opened_path(*fd, root / *relative);
  auto regular = keep_regular_file(*fd);
  if (!regular) return std::unexpected("LOAD CSV cannot open " + shown + ": " + regular.error());
  return LoadCsvFile(*regular, std::move(shown));
}

}  // namespace

ImportDirectory::ImportDirectory(const std::string& configured) {
  auto real = real_path(configured);
  if (!real) {
    failure_ = std::move(real.error());
    // fd_ stays -1, which is how resolved() tells that the grant failed.
    return;
  }
  // The owner's choice, resolved once: a link in the configured path is followed now and never again.
  fd_ = ::open(real->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    failure_ = os_reason(errno);
    return;
  }
  // Set only on success, so path() is empty for an unresolved directory.
  path_ = real->string();
}

ImportDirectory::~ImportDirectory() {
  // Copying is deleted, so the descriptor has one owner and is closed once, when the last rule
  // sharing this directory goes.
  if (fd_ >= 0) ::close(fd_);
}

LoadCsvFile::~LoadCsvFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string_view> strip_url_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || !text::ascii_iequals(text.substr(0, prefix.size()), prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

std::expected<std::string, std::string> canonicalize_load_csv_path(std::string_view path) {
  auto real = real_path(path);
  if (!real) return std::unexpected("LOAD CSV cannot open " + std::string(path) + ": " + real.error());
  return real->string();
}

std::expected<LoadCsvFile, std::string> open_load_csv_source(std::string_view source, const LoadCsvAccess& access) {
  const std::string written(source);
  std::string_view path = source;
  // The form of the source is judged before the access mode, so a URL gets its own explanation
  // even when LOAD CSV is disabled.
  if (strip_url_prefix(source, "http://") || strip_url_prefix(source, "https://"))
    return std::unexpected(
        "LOAD CSV cannot read over HTTP(S): " + written +
        ". The tessel engine is deliberately network-free \u2014 it carries no HTTP client, so there is nothing to "
        "fetch with. Download the file first and load it with `LOAD CSV FROM 'file:///path/to/file.csv'`, or fetch "
        "and parse it in your own code (for example pandas `read_csv(url)`) and pass the rows in as a parameter.");
  if (auto rest = strip_url_prefix(source, "file://")) {
    if (rest->empty() || rest->front() != '/')
      return std::unexpected("LOAD CSV does not support host-qualified file URLs: " + written +
                             ". Use a local path \u2014 `file:///absolute/path.csv` (three slashes) or a plain "
                             "relative path.");
    path = *rest;
  } else if (auto scheme = url_scheme(source)) {
    return std::unexpected("LOAD CSV does not support the `" + std::string(*scheme) + ":` URL scheme: " + written +
                           ". Supported sources are `file://` URLs and plain local filesystem paths.");
  }
  // Without this, a confined read would join an empty name to the root and end up at the directory
  // itself.
  if (path.empty()) return std::unexpected(std::string("LOAD CSV FROM was given an empty path"));

  switch (access.mode) {
    case LoadCsvAccess::Mode::Disabled:
      return std::unexpected(std::string(kLoadCsvDisabledText));
    case LoadCsvAccess::Mode::Unrestricted:
      return open_unrestricted(path);
    case LoadCsvAccess::Mode::ImportDir:
      break;
  }
  // Reached only by breaking out of the switch, so a mode not returned from above ends in the
  // confined route.
  return open_within(path, access);
}

}  // namespace tessel::graph::languages::cypher::executor
