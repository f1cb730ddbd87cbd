#include "freshness/fingerprint.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "builder/build_timing.hpp"
#include "builder/source_walk.hpp"
#include "parsers/mod/language_table.hpp"
#include "platform/child_process.hpp"
#include "text/ascii_case.hpp"
#include "text/utf8.hpp"

namespace vantrel::cli::freshness {

namespace fs = std::filesystem;
using tessel::text::is_valid_utf8;
using tessel::text::utf8_lossy;

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
constexpr unsigned kMaxHashThreads = 8;

constexpr std::array<std::string_view, 4> kManifestNames = {"cargo.toml", "package.json", "tsconfig.json",
                                                            "pyproject.toml"};
constexpr std::array<std::string_view, 3> kDocExtensions = {"md", "rst", "mdx"};

CliError system_error(const std::error_code& code) { return CliError(code.message()); }

// Folds a whole file into `hash` through one block buffer; the error is errno's.
std::expected<void, int> fold_file(const fs::path& path, Fnv1a64& hash) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::array<char, kReadBlock> buffer;
  std::expected<void, int> result;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      result = std::unexpected(errno);
      break;
    }
    hash.fold(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  ::close(fd);
  return result;
}

// The per-file value: the relative path's text followed by the file's bytes.
std::expected<std::uint64_t, CliError> file_value(const TrackedFile& file) {
  Fnv1a64 hash;
  hash.fold(utf8_lossy(file.relative.native()));
  if (auto folded = fold_file(file.full, hash); !folded) {
    return std::unexpected(CliError("could not read source file " + file.full.string(), CliError::system(folded.error())));
  }
  return hash.value();
}

std::expected<void, CliError> fold_revisions(Fnv1a64& state, const std::string& git_directory,
                                             std::span<const std::string> revisions) {
  for (const std::string& revision : revisions) {
    // A revision that starts with a dash would reach git as an option; no revision name starts with one.
    if (revision.starts_with('-')) {
      return std::unexpected(CliError("could not resolve git revision " + revision + " in " + git_directory +
                                      ": a revision may not start with '-'"));
    }
    const std::array<std::string, 6> arguments{"git", "-C", git_directory, "rev-parse", "--verify",
                                               revision + "^{commit}"};
    auto run = platform::run_captured(arguments);
    if (!run) return std::unexpected(CliError("failed to run git for freshness check", system_error(run.error())));
    if (!run->succeeded) {
      std::string message = utf8_lossy(run->standard_error);
      const auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
      while (!message.empty() && is_space(static_cast<unsigned char>(message.back()))) message.pop_back();
      const auto first = std::ranges::find_if_not(message, is_space);
      message.erase(message.begin(), first);
      return std::unexpected(
          CliError("could not resolve git revision " + revision + " in " + git_directory + ": " + message));
    }
    state.fold(revision);
    state.fold(run->standard_output);
  }
  return {};
}

fs::path working_tree_root(const std::string& source) {
  std::error_code error;
  const fs::file_status status = fs::status(source, error);
  if (error) return fs::path(source);
  if (!fs::is_regular_file(status)) return fs::path(source);
  const fs::path parent = fs::path(source).parent_path();
  return parent.empty() ? fs::path(source) : parent;
}

}  // namespace

bool is_tracked_file_name(std::string_view name) {
  if (!is_valid_utf8(name)) return false;
  for (std::string_view manifest : kManifestNames) {
    if (tessel::text::ascii_iequals(name, manifest)) return true;
  }
  const std::optional<std::string_view> extension = vantrel::ingest::path_extension(name);
  if (!extension) return false;
  for (const auto& [known, language] : vantrel::ingest::EXTENSION_LANGUAGES) {
    if (tessel::text::ascii_iequals(*extension, known)) return true;
  }
  return std::ranges::any_of(kDocExtensions, [&](std::string_view doc) { return tessel::text::ascii_iequals(*extension, doc); });
}

std::expected<void, CliError> collect_source_files(const fs::path& root, const fs::path& directory,
                                                   std::vector<TrackedFile>& files) {
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  if (error) {
    return std::unexpected(CliError("could not read source directory " + directory.string(), system_error(error)));
  }
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return std::unexpected(system_error(error));
    const fs::directory_entry& entry = *entries;
    const fs::file_status status = entry.symlink_status(error);
    if (error) return std::unexpected(system_error(error));
    const std::string name = entry.path().filename().native();
    if (fs::is_directory(status)) {
      if (vantrel::ingest::should_skip_dir(utf8_lossy(name))) continue;
      if (auto below = collect_source_files(root, entry.path(), files); !below) return below;
    } else if (fs::is_regular_file(status) && is_tracked_file_name(name)) {
      files.push_back(TrackedFile{entry.path().lexically_relative(root), entry.path()});
    }
  }
  if (error) return std::unexpected(system_error(error));
  return {};
}

std::expected<void, CliError> fingerprint_files_parallel(const fs::path& root, Fnv1a64& state) {
  std::vector<TrackedFile> files;
  if (auto collected = collect_source_files(root, root, files); !collected) return collected;
  if (files.empty()) return {};
  std::ranges::sort(files, [](const TrackedFile& a, const TrackedFile& b) { return a.relative < b.relative; });

  const unsigned available = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::min<std::size_t>({available, files.size(), kMaxHashThreads});
  const std::size_t chunk = (files.size() + workers - 1) / workers;
  std::vector<std::uint64_t> values(files.size(), 0);
  std::vector<std::optional<CliError>> failures((files.size() + chunk - 1) / chunk);
  {
    std::vector<std::jthread> threads;
    for (std::size_t begin = 0, index = 0; begin < files.size(); begin += chunk, ++index) {
      const std::size_t end = std::min(files.size(), begin + chunk);
      threads.emplace_back([&, begin, end, index] {
        for (std::size_t i = begin; i < end; ++i) {
          auto value = file_value(files[i]);
          if (!value) {
            failures[index] = std::move(value.error());
            return;
          }
          values[i] = *value;
        }
      });
    }
  }  // every worker joins here; each wrote only its own slots
  for (std::optional<CliError>& failure : failures) {
    if (failure) return std::unexpected(std::move(*failure));
  }
  for (std::uint64_t value : values) state.fold_u64(value);
  return {};
}

std::expected<std::string, CliError> source_fingerprint(const std::string& source,
                                                        const std::optional<std::string>& repo_root,
                                                        std::span<const std::string> revisions) {
  const auto started = vantrel::ingest::BuildClock::now();
  Fnv1a64 state;
  state.fold(utf8_lossy(source));
  if (!revisions.empty()) {
    if (auto folded = fold_revisions(state, repo_root.value_or(source), revisions); !folded) {
      return std::unexpected(std::move(folded.error()));
    }
  } else if (auto folded = fingerprint_files_parallel(working_tree_root(source), state); !folded) {
    return std::unexpected(std::move(folded.error()));
  }
  if (timing_lines_enabled()) vantrel::ingest::write_timing("source fingerprint", started);
  return state.text();
}

std::expected<ArtifactFingerprint, CliError> artifact_fingerprint(const fs::path& path) {
  // Without O_NONBLOCK, opening a pipe put where the artifact belongs would wait for a writer forever; size
  // and bytes are both taken from the one open file, which must be a regular one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(CliError::system(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(CliError::system(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(CliError("not a regular file: " + path.string()));
  Fnv1a64 hash;
  std::array<char, kReadBlock> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(CliError::system(errno));
    }
    hash.fold(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  return ArtifactFingerprint{static_cast<std::uint64_t>(info.st_size), hash.text()};
}

bool timing_lines_enabled() { return vantrel::ingest::timing_enabled(false); }

}  // namespace vantrel::cli::freshness
