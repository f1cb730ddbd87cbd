/*
 * Turns skill files and texts into checked skill documents. load_skill_dir picks the Markdown
 * files of a directory and hands each to load_skill_file, which confines it to that directory,
 * reads it within the size limit, checks its encoding and passes the text to parse_skill_document.
 * The parser works on text alone, so documents that never were files can use it too. Failures
 * travel up as SkillError values, and load_skill_dir turns those of single files into diagnostics.
 */
#include "server/skills/skill_document.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "dir_listing/directory_listing.hpp"
#include "server/support/logging.hpp"
#include "server/support/path_within.hpp"
#include "server/support/quoted.hpp"

namespace ferrule::skills {
namespace {

std::string os_text(int error) {
  return std::error_code(error, std::generic_category()).message() + " (os error " + std::to_string(error) + ")";
}

// Whether the "---" at `at` ends with a line end or the text.
std::size_t delimiter_line_end(std::string_view text, std::size_t at) {
  // Callers pass a position where `---` was found, so this is at most the text's size. Longer runs
  // such as `----`, or a trailing space, give npos.
  const std::size_t after = at + 3;
  if (after == text.size()) return after;
  if (text[after] == '\n') return after + 1;
  if (text.substr(after).starts_with("\r\n")) return after + 2;
  return std::string_view::npos;
}

// For a file over the hard limit, `text` stays empty and `size` is what fstat reported; otherwise
// `size` is the number of bytes read.
struct FileRead {
  std::string text;
  std::size_t size = 0;
};

// Reads at most the hard limit plus one byte: the size decides before the content is needed.
std::expected<FileRead, SkillError> read_bounded(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer. The type check then uses the
  // open descriptor, not the path, so it judges the very file that will be read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(skill_io_error(path, os_text(errno)));
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : (errno != 0 ? errno : EINVAL);
    ::close(fd);
    return std::unexpected(skill_io_error(path, os_text(error)));
  }
  FileRead read;
  read.size = static_cast<std::size_t>(status.st_size);
  if (read.size <= kSkillHardLimit) {
    read.text.resize(read.size);
    std::size_t done = 0;
    // A read may return fewer bytes than asked for or be interrupted by a signal, hence the loop.
    // If the file shrinks meanwhile, read returns 0 and the text is cut to what arrived.
    while (done < read.text.size()) {
      const ssize_t got = ::read(fd, read.text.data() + done, read.text.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(skill_io_error(path, os_text(error)));
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    read.text.resize(done);
    read.size = done;
  }
  ::close(fd);
  return read;
}

}  // namespace

// The labels appear in the log of competing skills. A source type without a branch of its own
// falls through to `bundled`, so a new type needs its own line here.
std::string source_label(const SkillSource& source) {
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, ProjectDirSource>) return "project";
        if constexpr (std::is_same_v<S, PackSource>) return "pack:" + support::display_path(s.dir);
        if constexpr (std::is_same_v<S, OwnedSource>) return "owned:" + s.label;
        if constexpr (std::is_same_v<S, InlineSource>) return "inline";
        return "bundled";
      },
      source);
}

SkillError skill_io_error(const std::filesystem::path& path, std::string_view os_error) {
  return {SkillError::Kind::io, "skill I/O error at " + support::display_path(path) + ": " + std::string(os_error)};
}

SkillError missing_frontmatter(std::string_view location) {
  return {SkillError::Kind::missing_frontmatter, "skill at " + support::lossy_text(location) +
                                                     " is missing the `---` YAML frontmatter delimiter at the start "
                                                     "of the file"};
}

SkillError too_large(std::size_t bytes, std::size_t limit, std::string_view location) {
  return {SkillError::Kind::too_large, "skill at " + support::lossy_text(location) + " is " + std::to_string(bytes) +
                                           " bytes; exceeds the " + std::to_string(limit) + " byte hard limit"};
}

std::expected<SkillDocument, SkillError> parse_skill_document(std::string_view text, std::string_view location) {
  std::size_t opening = 0;
  // The delimiter must be the very first line: a blank line or a byte order mark before it counts
  // as missing front matter.
  if (text.size() > 3 && text.starts_with("---\n")) {
    opening = 4;
  } else if (text.size() > 3 && text.starts_with("---\r\n")) {
    opening = 5;
  } else {
    return std::unexpected(missing_frontmatter(location));
  }
  const std::string_view rest = text.substr(opening);
  std::size_t search = 0;
  std::size_t closing = std::string_view::npos;
  std::size_t body_start = 0;
  while ((closing = rest.find("---", search)) != std::string_view::npos) {
    // A closing delimiter must fill its line, so `a --- b` or `----` inside the front matter is
    // passed over. For `name: a`, `---`, `Hi` on three lines, closing is 8 and end is 12, where
    // `Hi` starts. A closing position of 0 means empty front matter.
    const bool starts_line = closing == 0 || rest[closing - 1] == '\n';
    const std::size_t end = delimiter_line_end(rest, closing);
    if (starts_line && end != std::string_view::npos) {
      body_start = end;
      break;
    }
    search = closing + 3;
  }
  // An opened but never closed block gives the same error as one that was never opened.
  if (closing == std::string_view::npos) return std::unexpected(missing_frontmatter(location));
  auto frontmatter = decode_skill_frontmatter(rest.substr(0, closing));
  if (!frontmatter) {
    return std::unexpected(SkillError{SkillError::Kind::invalid_yaml, "skill frontmatter at " +
                                                                          support::lossy_text(location) +
                                                                          " is not valid YAML: " + frontmatter.error()});
  }
  // The name is checked first, so a document lacking both fields reports only the name.
  for (const auto& [field, value] : {std::pair{"name", &frontmatter->name},
                                     std::pair{"description", &frontmatter->description}}) {
    if (value->empty()) {
      return std::unexpected(SkillError{SkillError::Kind::missing_field, "skill at " + support::lossy_text(location) +
                                                                             " is missing required frontmatter field `" +
                                                                             field + "`"});
    }
  }
  return SkillDocument{std::move(*frontmatter), std::string(rest.substr(body_start))};
}

std::expected<LoadedSkill, SkillError> load_skill_file(const std::filesystem::path& path, const SkillSource& source,
                                                       const std::filesystem::path& confine_to) {
  std::error_code error;
  const auto real_file = std::filesystem::canonical(path, error);
  const auto real_dir = std::filesystem::canonical(confine_to.empty() ? "." : confine_to, error);
  // Both paths have their links resolved, so `a.md` linking to a file elsewhere in the directory
  // is accepted, while one linking to `../b.md` is refused.
  if (!error && !real_file.empty() && !support::is_within(real_file, real_dir)) {
    return std::unexpected(skill_io_error(path, "a symbolic link leading out of the skill directory is not followed"));
  }
  auto read = read_bounded(path);
  if (!read) return std::unexpected(std::move(read.error()));
  const std::string shown = support::display_path(path);
  // This must precede the checks on the text: an oversized file comes back with empty text, which
  // would be reported as missing front matter instead.
  if (read->size > kSkillHardLimit) return std::unexpected(too_large(read->size, kSkillHardLimit, shown));
  if (!support::is_valid_utf8(read->text)) return std::unexpected(skill_io_error(path, "stream did not contain valid UTF-8"));
  if (read->size > kSkillSoftLimit) {
    log::emit(log::Level::warn, kSkillsLogTarget, "skill exceeds the soft size limit; consider splitting",
              {{"path", shown}, {"bytes", std::to_string(read->size)}, {"soft_limit", std::to_string(kSkillSoftLimit)}});
  }
  auto document = parse_skill_document(read->text, shown);
  if (!document) return std::unexpected(std::move(document.error()));
  return LoadedSkill{source, std::move(document->frontmatter), std::move(document->body)};
}

// A missing directory yields empty contents, not an error. Only a failure to open an existing one
// is returned as an error.
std::expected<SkillDirContents, SkillError> load_skill_dir(const std::filesystem::path& dir,
                                                           const SkillSource& source) {
  SkillDirContents contents;
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error) || error) return contents;
  const auto listed = vantrel::dir_listing::for_each_entry(dir, [&](const vantrel::dir_listing::ListedEntry& entry) {
    const std::string_view name = entry.name;
    const std::size_t dot = name.rfind('.');
    // The extension is matched by exact case: `a.b.md` passes, while `a.MD`, `.md` and `README`
    // are ignored without a diagnostic. A directory named `x.md` passes too, but read_bounded then
    // refuses it.
    if (dot == std::string_view::npos || dot == 0 || name.substr(dot + 1) != "md") return;
    const std::filesystem::path path = dir / name;
    auto skill = load_skill_file(path, source, dir);
    if (!skill) {
      log::emit(log::Level::warn, kSkillsLogTarget, "failed to load skill; skipping",
                {{"path", support::display_path(path)}, {"error", skill.error().display()}});
      contents.diagnostics.push_back({support::display_path(path), skill.error().display()});
      return;
    }
    contents.skills.push_back(std::move(*skill));
  });
  if (listed.open_error) return std::unexpected(skill_io_error(dir, os_text(listed.open_error.value())));
  // A listing that breaks off midway keeps the skills already loaded and adds a diagnostic for the
  // directory.
  if (listed.read_error) {
    const std::string shown_dir = support::display_path(dir);
    log::emit(log::Level::warn, kSkillsLogTarget, "failed to read directory entry; skipping",
              {{"dir", shown_dir}, {"error", listed.read_error.message()}});
    contents.diagnostics.push_back({shown_dir, "failed to read directory entry: " + listed.read_error.message()});
  }
  return contents;
}

}  // namespace ferrule::skills
