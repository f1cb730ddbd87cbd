#include "freshness/tracked_files.hpp"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "builder/shared/source_walk.hpp"
#include "graph/engine/parallelism.hpp"
#include "parsers/registry/language_table.hpp"
#include "parsers/shared/directory_walk.hpp"
#include "parsers/shared/path_text.hpp"
#include "text/ascii_case.hpp"
#include "text/utf8.hpp"

namespace vantrel::cli::freshness {

namespace fs = std::filesystem;
using tessel::text::utf8_lossy;

namespace {

constexpr unsigned kMaxListingThreads = 8;

constexpr std::array<std::string_view, 4> kManifestNames = {"cargo.toml", "package.json", "tsconfig.json",
                                                            "pyproject.toml"};
constexpr std::array<std::string_view, 3> kDocExtensions = {"md", "rst", "mdx"};

// The directory rule of the walk, on the name as text with invalid UTF-8 replaced.
bool pruned_directory(const std::string& name) { return vantrel::ingest::should_skip_dir(utf8_lossy(name)); }

// The directories still to be listed, shared by the listing threads. A thread takes one, lists it and gives
// back the subdirectories it found; the listing is over when none is left and no thread is still listing one
// (which may give more), or once a thread stopped it.
class ListingQueue {
 public:
  explicit ListingQueue(fs::path first) { pending_.push_back(std::move(first)); }

  // The next directory, waiting while another thread may still give some; none once the listing is over.
  std::optional<fs::path> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !pending_.empty() || listing_ == 0; });
    if (stopped_ || pending_.empty()) return std::nullopt;
    fs::path next = std::move(pending_.back());
    pending_.pop_back();
    ++listing_;
    return next;
  }

  // Ends the listing of a directory taken, queueing its subdirectories.
  void finish(std::vector<fs::path>& subdirectories) {
    std::lock_guard lock(mutex_);
    --listing_;
    changed_.notify_all();
    try {
      for (fs::path& directory : subdirectories) pending_.push_back(std::move(directory));
    } catch (...) {
      stopped_ = true;
      throw;
    }
  }

  // Ends the listing for every thread; the first failure given is the listing's.
  void stop(std::optional<CliError> failure) noexcept {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (failure && !failure_) failure_ = std::move(failure);
    changed_.notify_all();
  }

  // After every thread has ended.
  const std::optional<CliError>& failure() const noexcept { return failure_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<fs::path> pending_;
  std::size_t listing_ = 0;  // directories taken and not finished
  bool stopped_ = false;
  std::optional<CliError> failure_;
};

struct ListingRun {
  const fs::path& root;
  const CheckBounds& bounds;
  ListingQueue queue;
  std::atomic<std::uint64_t> visited{1};  // the walk's root is its first entry
};

// What one listing thread found: the tracked files of the directories it listed and those it could not list.
struct Found {
  std::vector<TrackedFile> files;
  std::vector<UnreadPath> unread;
};

// One listing thread's loop.
void list_directories(ListingRun& run, Found& found, std::exception_ptr& fault) noexcept {
  std::vector<TrackedFile>& files = found.files;
  try {
    while (std::optional<fs::path> directory = run.queue.take()) {
      std::vector<fs::path> subdirectories;
      std::error_code error;
      const std::optional<vantrel::ingest::DirectoryWalk::Listing> entries =
          vantrel::ingest::DirectoryWalk::list(*directory, &error);
      if (error) found.unread.push_back(UnreadPath{*directory, error});
      for (const auto& [name, type] : entries ? *entries : vantrel::ingest::DirectoryWalk::Listing{}) {
        const bool is_directory = type == vantrel::ingest::EntryType::directory;
        if (is_directory && pruned_directory(name)) continue;
        if (run.bounds.max_entries && run.visited.fetch_add(1) + 1 > *run.bounds.max_entries) {
          run.queue.stop(CliError(run.bounds.entries_text));
          break;
        }
        if (run.bounds.deadline && run.bounds.now() >= *run.bounds.deadline) {
          run.queue.stop(CliError(run.bounds.deadline_text));
          break;
        }
        fs::path path = *directory / name;
        if (is_directory) {
          subdirectories.push_back(std::move(path));
        } else if (type == vantrel::ingest::EntryType::regular && is_tracked_file_name(name)) {
          files.push_back(TrackedFile{path.lexically_relative(run.root), std::move(path)});
        }
      }
      run.queue.finish(subdirectories);
    }
  } catch (...) {
    fault = std::current_exception();
    run.queue.stop(std::nullopt);
  }
}

}  // namespace

bool is_manifest_name(std::string_view name) {
  return std::ranges::any_of(kManifestNames,
                             [name](std::string_view manifest) { return tessel::text::ascii_iequals(name, manifest); });
}

bool is_tracked_file_name(std::string_view name) {
  if (!tessel::text::is_valid_utf8(name)) return false;
  if (is_manifest_name(name)) return true;
  const std::optional<std::string_view> extension = vantrel::ingest::path_extension(name);
  if (!extension) return false;
  for (const auto& [known, language] : vantrel::ingest::EXTENSION_LANGUAGES) {
    if (tessel::text::ascii_iequals(*extension, known)) return true;
  }
  return std::ranges::any_of(kDocExtensions, [&](std::string_view doc) { return tessel::text::ascii_iequals(*extension, doc); });
}

std::expected<void, CliError> collect_source_files(const fs::path& root, const fs::path& directory,
                                                   std::vector<TrackedFile>& files, const CheckBounds& bounds,
                                                   std::vector<UnreadPath>* unread) {
  // The directory asked for must be listable; below it the build's walk rule holds: a directory that cannot be
  // listed, an entry whose type cannot be read or a path the system cannot take is dropped, and the listing
  // goes on.
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) {
    return std::unexpected(CliError("could not read source directory " + directory.string(), CliError::system(errno)));
  }
  ::closedir(listing);
  // The directory itself is the walk's first entry, counted and timed as every other.
  if (bounds.max_entries && *bounds.max_entries < 1) return std::unexpected(CliError(bounds.entries_text));
  if (bounds.deadline && bounds.now() >= *bounds.deadline) return std::unexpected(CliError(bounds.deadline_text));

  ListingRun run{root, bounds, ListingQueue(directory)};
  const unsigned threads = std::min(tessel::graph::engine::available_parallelism(), kMaxListingThreads);
  std::vector<Found> found(std::max(1u, threads));
  std::vector<std::exception_ptr> faults(found.size());
  {
    std::vector<tessel::graph::engine::Thread> started;
    for (std::size_t i = 1; i < found.size(); ++i) {
      tessel::graph::engine::Thread thread =
          tessel::graph::engine::Thread::start([&run, &found, &faults, i] { list_directories(run, found[i], faults[i]); });
      if (!thread.started()) break;  // the threads that did start, and this one, list every directory
      started.push_back(std::move(thread));
    }
    list_directories(run, found[0], faults[0]);
  }  // every listing thread joins here; each wrote only its own list and fault
  for (const std::exception_ptr& fault : faults) {
    if (fault) std::rethrow_exception(fault);
  }
  if (run.queue.failure()) return std::unexpected(*run.queue.failure());
  for (Found& part : found) {
    files.insert(files.end(), std::make_move_iterator(part.files.begin()), std::make_move_iterator(part.files.end()));
    if (unread != nullptr) {
      unread->insert(unread->end(), std::make_move_iterator(part.unread.begin()),
                     std::make_move_iterator(part.unread.end()));
    }
  }
  return {};
}

namespace {

const char* noun(const UnreadPath& unread) { return unread.directory ? "directory" : "file"; }

std::string unread_text(const UnreadPath& unread) {
  return std::string("could not read source ") + noun(unread) + " " + unread.path.string() + ": " + unread.error.message();
}

// "; N more source directories could not be read" and the same for files, for the paths past the named ones.
std::string more_unread_text(const std::vector<UnreadPath>& unread, std::size_t named, std::string_view separator) {
  std::size_t directories = 0;
  for (std::size_t i = named; i < unread.size(); ++i) directories += unread[i].directory ? 1 : 0;
  const std::size_t files = unread.size() - named - directories;
  std::string text;
  if (directories > 0) {
    text += std::string(separator) + std::to_string(directories) + " more source " +
            (directories == 1 ? "directory" : "directories") + " could not be read";
  }
  if (files > 0) {
    text += std::string(separator) + std::to_string(files) + " more source " + (files == 1 ? "file" : "files") +
            " could not be read";
  }
  return text;
}

}  // namespace

CliError unread_paths_error(const std::vector<UnreadPath>& unread) {
  // The first is the message and its cause; any others follow the cause, so that the whole chain names them.
  std::string cause = unread.front().error.message();
  const std::size_t named = std::min(unread.size(), kNamedUnreadPaths);
  for (std::size_t i = 1; i < named; ++i) cause += "; " + unread_text(unread[i]);
  cause += more_unread_text(unread, named, "; ");
  return CliError(std::string("could not read source ") + noun(unread.front()) + " " + unread.front().path.string(),
                  CliError(std::move(cause)));
}

std::string unread_paths_warning(const std::vector<UnreadPath>& unread) {
  std::string text;
  const std::size_t named = std::min(unread.size(), kNamedUnreadPaths);
  for (std::size_t i = 0; i < named; ++i) {
    text += "warning: " + unread_text(unread[i]) + "; the graph leaves out " +
            (unread[i].directory ? "whatever it holds" : "that file") + "\n";
  }
  if (unread.size() > named) text += more_unread_text(unread, named, "\nwarning: ").substr(1) + "\n";
  return text;
}

void sort_unread_paths(std::vector<UnreadPath>& unread) {
  std::ranges::stable_sort(unread, [](const UnreadPath& a, const UnreadPath& b) { return tracked_path_less(a.path, b.path); });
}

bool tracked_path_less(const fs::path& a, const fs::path& b) noexcept {
  const std::string_view x = a.native();
  const std::string_view y = b.native();
  const auto [at_x, at_y] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
  if (at_x == x.end()) return at_y != y.end();  // a prefix sorts first
  if (at_y == y.end()) return false;
  // Where one component ends while the other goes on, the shorter component is the smaller.
  if (*at_x == '/') return true;
  if (*at_y == '/') return false;
  return static_cast<unsigned char>(*at_x) < static_cast<unsigned char>(*at_y);
}

}  // namespace vantrel::cli::freshness
