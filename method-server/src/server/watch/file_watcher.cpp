#include "server/watch/file_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <system_error>

#include "server/support/logging.hpp"
#include "server/support/os_error.hpp"
#include "server/support/quoted.hpp"
#include "server/watch/change_source.hpp"
#include "server/watch/debouncer.hpp"

namespace ferrule::watch {
namespace {

constexpr std::string_view kTarget = "ferrule::server::watch";
// A tree that never goes quiet is still reported this often.
constexpr int kMaxDelayIntervals = 10;


}  // namespace

struct FileWatcher::Impl {
  std::filesystem::path root;
  ChangeCallback on_change;
  WatchFilter filter;
  std::chrono::milliseconds interval;
  std::unique_ptr<ChangeSource> source;
  int stop_fd = -1;
  std::thread thread;

  ~Impl() {
    if (stop_fd >= 0) ::close(stop_fd);
  }
};

FileWatcher::FileWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FileWatcher::~FileWatcher() {
  if (impl_->thread.joinable()) {
    const std::uint64_t one = 1;
    (void)::write(impl_->stop_fd, &one, sizeof one);
    impl_->thread.join();
  }
}

std::expected<std::unique_ptr<FileWatcher>, std::string> FileWatcher::start(
    const std::filesystem::path& root, ChangeCallback on_change, std::optional<std::chrono::milliseconds> interval,
    WatchFilter filter) {
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    return std::unexpected("--watch path is not a directory: " + support::display_path(root));
  }
  auto impl = std::make_unique<Impl>();
  impl->root = root;
  impl->on_change = on_change ? std::move(on_change) : ChangeCallback([](const std::vector<std::string>&) {});
  impl->filter = std::move(filter);
  impl->interval = interval.value_or(kDefaultInterval);
  auto source = make_inotify_source();
  if (!source) return std::unexpected("failed to construct file-system debouncer: " + source.error());
  impl->source = std::move(*source);
  impl->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->stop_fd < 0) return std::unexpected(std::string("failed to construct file-system debouncer: eventfd failed"));
  if (auto watched = impl->source->watch_tree(root); !watched) {
    return std::unexpected("failed to watch " + support::display_path(root) + ": " + watched.error());
  }
  // The watch is of the whole tree or none: a rebuild that never sees the changes below a directory would
  // serve a graph that looks current and is not.
  if (auto missed = missed_directories(*impl->source)) {
    return std::unexpected("failed to watch " + support::display_path(root) + ": " + *missed);
  }
  std::unique_ptr<FileWatcher> watcher(new FileWatcher(std::move(impl)));
  Impl& state = *watcher->impl_;
  FileWatcher* self = watcher.get();
  // A thread the system refuses is a watcher that cannot start, reported as such (std::thread raises it).
  try {
    state.thread = std::thread([&state, self] {
      Debouncer debouncer(state.interval, state.interval * kMaxDelayIntervals);
      bool root_lost = false;
      while (true) {
        int timeout = -1;
        const auto now = Debouncer::Clock::now();
        if (const auto due = debouncer.deadline()) {
          timeout = static_cast<int>(std::max<std::int64_t>(
              0, std::chrono::ceil<std::chrono::milliseconds>(*due - now).count()));
        }
        // While the root is gone it is looked for again at every interval.
        if (root_lost && (timeout < 0 || timeout > state.interval.count())) timeout = static_cast<int>(state.interval.count());
        pollfd fds[2] = {{state.stop_fd, POLLIN, 0}, {state.source->fd(), POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) break;
        if (fds[1].revents != 0) {
          ChangeEvents events = state.source->read();
          const auto arrived = Debouncer::Clock::now();
          for (std::string& path : events.changed) debouncer.add(std::move(path), arrived);
          for (const std::string& error : events.errors) self->on_debounced(std::unexpected(error));
          root_lost = root_lost || events.root_lost;
        }
        if (root_lost) {
          std::error_code ec;
          if (std::filesystem::is_directory(state.root, ec) && state.source->watch_tree(state.root)) {
            root_lost = false;
            debouncer.add(state.root.string(), Debouncer::Clock::now());
            // A tree that came back with a directory the watch cannot take runs on, and says so.
            if (auto missed = missed_directories(*state.source)) self->on_debounced(std::unexpected(*missed));
          }
        }
        if (auto batch = debouncer.take_ready(Debouncer::Clock::now())) self->on_debounced(std::move(*batch));
      }
    });
  } catch (const std::system_error& refused) {
    return std::unexpected("failed to construct file-system debouncer: " + support::os_error_text(refused.code().value()));
  }
  log::emit(log::Level::info, kTarget, "watch: active",
            {{"root", support::display_path(root)}, {"debounce_ms", std::to_string(state.interval.count())}});
  return watcher;
}

void FileWatcher::on_debounced(const std::expected<std::vector<std::string>, std::string>& batch) {
  if (!batch) {
    log::emit(log::Level::warn, kTarget, "watch: error from inotify (file-change notification)",
              {{"error", batch.error()}});
    return;
  }
  std::vector<std::string> kept;
  kept.reserve(batch->size());
  for (const std::string& path : *batch) {
    if (!impl_->filter.is_ignored(path)) kept.push_back(path);
  }
  if (kept.empty()) return;
  // Debug only: the owner's filter may still find nothing here it acts on (the server's own cache files, say),
  // and says so itself when it does.
  log::emit(log::Level::debug, kTarget, "watch: file change debounced",
            {{"root", support::display_path(impl_->root)}, {"changed", std::to_string(kept.size())}});
  // A callback that throws must not end the watcher's thread (and with it the process).
  try {
    impl_->on_change(kept);
  } catch (const std::exception& error) {
    log::emit(log::Level::error, kTarget, std::string("internal error: watch callback failed: ") + error.what());
  }
}

std::expected<std::unique_ptr<FileWatcher>, std::string> start_file_watcher(
    const std::optional<std::filesystem::path>& root, ChangeCallback on_change) {
  if (!root) return nullptr;
  auto watcher = FileWatcher::start(*root, std::move(on_change), std::nullopt, WatchFilter::standard());
  if (!watcher) return std::unexpected("failed to start file watcher: " + watcher.error());
  return watcher;
}

}  // namespace ferrule::watch
