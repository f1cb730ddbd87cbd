/*
 * Installs and removes the skill's directory for the chosen hosts. Both commands go through
 * for_each_host, which resolves the surroundings once and then calls install_for or uninstall_for
 * per host. An install is checked and announced first, then written to a hidden staging directory
 * beside its destination, and activate renames it into place, so a failed write leaves the
 * previous install as it was. Failures come back as CliError values.
 */
#include "skill/skill_install.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "graph/engine/graphs.hpp"
#include "skill/skill_documents.hpp"

namespace vantrel::cli::skill {

namespace fs = std::filesystem;

namespace {

// Must equal the path of the last entry in skill_files. If they differed, a fresh install would
// count as unmanaged, and the next install or uninstall would refuse to touch it.
constexpr std::string_view kMarkerName = ".vantrel-managed";
constexpr std::string_view kLegacyMarkerName = ".tessel-managed";

CliError system_error(const std::error_code& code) { return CliError(code.message()); }

// A directory is managed when its marker exists and is a regular file (links followed).
bool is_managed(const fs::path& directory, std::string_view marker) {
  // A failed check gives false, so a marker that cannot be examined counts as absent.
  std::error_code error;
  return fs::is_regular_file(directory / marker, error);
}

bool path_exists(const fs::path& path) {
  std::error_code error;
  // Links are followed, so a dangling link counts as absent, and so does a path whose check fails.
  return fs::exists(path, error);
}

struct Surroundings {
  fs::path current_directory;
  fs::path home;
  int process_id;
};

std::expected<Surroundings, CliError> surroundings(const SkillEnvironment& environment) {
  Surroundings out;
  if (environment.current_directory) {
    out.current_directory = *environment.current_directory;
  } else {
    std::error_code error;
    out.current_directory = fs::current_path(error);
    if (error) return std::unexpected(system_error(error));
  }
  if (environment.home) {
    out.home = *environment.home;
  } else if (const char* home = std::getenv("HOME")) {
    out.home = home;
  } else if (const char* profile = std::getenv("USERPROFILE")) {
    out.home = profile;
  } else {
    return std::unexpected(CliError("could not determine user home directory"));
  }
  // The id only goes into the names of the staging and backup directories; a caller that sets it
  // makes those names predictable.
  out.process_id = environment.process_id != 0 ? environment.process_id : static_cast<int>(::getpid());
  return out;
}

std::vector<SkillHost> hosts_of(const SkillInstallArgs& args) {
  // No host named means both, Codex first.
  if (args.host.empty()) return {SkillHost::Codex, SkillHost::Claude};
  return args.host;
}

void print_line(std::FILE* out, const std::string& line) {
  std::fputs(line.c_str(), out);
  std::fputc('\n', out);
}

std::expected<void, CliError> write_file(const fs::path& path, std::string_view contents) {
  std::error_code error;
  // Also makes the staging directory itself with the first file, and its references directory with
  // the second.
  fs::create_directories(path.parent_path(), error);
  if (error) return std::unexpected(system_error(error));
  // Created new and renamed into place: a link planted at a name in the staging directory is replaced,
  // never written through.
  auto written = tessel::graph::engine::replace_file_contents(
      path, std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
  if (!written) return std::unexpected(CliError(written.error()));
  return {};
}

std::expected<void, CliError> remove_tree(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return std::unexpected(system_error(error));
  return {};
}

// Moves the staged directory into place, keeping the previous install until the new one is there.
std::expected<void, CliError> activate(const fs::path& staging, const fs::path& skill, const fs::path& backup) {
  std::error_code error;
  if (!path_exists(skill)) {
    fs::rename(staging, skill, error);
    if (error) return std::unexpected(CliError("could not activate skill at " + skill.string(), system_error(error)));
    return {};
  }
  // A backup with this name can remain from an earlier run that had the same process id. It has to
  // go, because a rename does not replace a directory that has contents.
  if (path_exists(backup)) {
    if (auto removed = remove_tree(backup); !removed) return removed;
  }
  // The old install is moved aside for the same reason. The three paths share one parent
  // directory, so the renames normally stay within one file system.
  fs::rename(skill, backup, error);
  if (error) return std::unexpected(system_error(error));
  fs::rename(staging, skill, error);
  if (error) {
    // The result of moving the old install back is dropped so that the caller gets the activation
    // error. If that move fails too, the old files are still under the backup name.
    std::error_code ignored;
    fs::rename(backup, skill, ignored);
    return std::unexpected(CliError("could not activate skill at " + skill.string(), system_error(error)));
  }
  // The new skill is already in place here; an error now means that the backup could not be
  // cleared away.
  return remove_tree(backup);
}

std::expected<void, CliError> install_for(SkillHost host, const SkillInstallArgs& args, const Surroundings& where,
                                          std::FILE* out) {
  const std::string prefix = args.dry_run ? "would " : "";
  const fs::path skill =
      skill_install_root(host, args.project, where.current_directory, where.home, kSkillDirectoryName);
  const fs::path legacy =
      skill_install_root(host, args.project, where.current_directory, where.home, kLegacySkillDirectoryName);
  // Checked before the first line is printed, and in a dry run too, so a dry run reports the same
  // refusal as a real one.
  if (path_exists(skill) && !is_managed(skill, kMarkerName)) {
    return std::unexpected(CliError("refusing to replace unmanaged skill directory: " + skill.string()));
  }
  const bool legacy_managed = is_managed(legacy, kLegacyMarkerName);
  print_line(out, prefix + "install " + std::string(host_name(host)) + " skill at " + skill.string());
  if (legacy_managed) {
    print_line(out, prefix + "remove legacy managed skill at " + legacy.string());
  } else if (path_exists(legacy)) {
    print_line(out, "leaving unmanaged legacy skill at " + legacy.string());
  }
  // Up to here the function has only looked and printed; the steps below change the disk.
  if (args.dry_run) return {};

  const fs::path skills_directory = skill.parent_path();
  if (skills_directory.empty()) return std::unexpected(CliError("skill destination has no parent"));
  std::error_code error;
  fs::create_directories(skills_directory, error);
  if (error) return std::unexpected(system_error(error));

  // Two installs running at once get separate directories: process 4711 uses
  // .vantrel-code-review.tmp-4711 and .vantrel-code-review.backup-4711.
  const std::string pid = std::to_string(where.process_id);
  const fs::path staging = skills_directory / ("." + std::string(kSkillDirectoryName) + ".tmp-" + pid);
  const fs::path backup = skills_directory / ("." + std::string(kSkillDirectoryName) + ".backup-" + pid);
  // A link at the staging name is removed itself, not followed: a dangling one would otherwise hide from the
  // existence check and stand where the staging directory is made.
  if (std::error_code ignored; fs::exists(fs::symlink_status(staging, ignored))) {
    if (auto removed = remove_tree(staging); !removed) return removed;
  }
  for (const SkillFile& file : skill_files()) {
    if (auto written = write_file(staging / file.relative_path, file.contents); !written) return written;
  }
  if (auto activated = activate(staging, skill, backup); !activated) return activated;
  // The legacy skill goes last, so a failure in the steps before leaves it in place.
  if (legacy_managed) {
    fs::remove_all(legacy, error);
    if (error) {
      return std::unexpected(CliError("could not remove legacy skill at " + legacy.string(), system_error(error)));
    }
  }
  return {};
}

std::expected<void, CliError> uninstall_for(SkillHost host, const SkillInstallArgs& args, const Surroundings& where,
                                            std::FILE* out) {
  const fs::path skill =
      skill_install_root(host, args.project, where.current_directory, where.home, kSkillDirectoryName);
  // Nothing to remove counts as success, so an uninstall can be repeated.
  if (!path_exists(skill)) {
    print_line(out, std::string(host_name(host)) + " skill is not installed at " + skill.string());
    return {};
  }
  if (!is_managed(skill, kMarkerName)) {
    return std::unexpected(CliError("refusing to remove unmanaged skill directory: " + skill.string()));
  }
  print_line(out, std::string(args.dry_run ? "would " : "") + "remove " + std::string(host_name(host)) +
                      " skill at " + skill.string());
  if (args.dry_run) return {};
  std::error_code error;
  fs::remove_all(skill, error);
  if (error) return std::unexpected(CliError("could not remove " + skill.string(), system_error(error)));
  return {};
}

using HostStep = std::expected<void, CliError> (*)(SkillHost, const SkillInstallArgs&, const Surroundings&,
                                                   std::FILE*);

// Runs one step per host in order; the first error ends the command and what earlier hosts did stays done.
std::expected<void, CliError> for_each_host(const SkillInstallArgs& args, std::FILE* out,
                                            const SkillEnvironment& environment, HostStep step) {
  auto where = surroundings(environment);
  if (!where) return std::unexpected(std::move(where.error()));
  for (SkillHost host : hosts_of(args)) {
    if (auto done = step(host, args, *where, out); !done) return done;
  }
  return {};
}

}  // namespace

std::string_view host_name(SkillHost host) { return host == SkillHost::Codex ? "codex" : "claude"; }

fs::path skill_install_root(SkillHost host, bool project, const fs::path& current_directory, const fs::path& home,
                            std::string_view name) {
  // For Claude with project false, home /home/u and name vantrel-code-review, the result is
  // /home/u/.claude/skills/vantrel-code-review; with project true the current directory takes the
  // place of /home/u.
  const fs::path& base = project ? current_directory : home;
  const char* skills = host == SkillHost::Codex ? ".codex/skills" : ".claude/skills";
  return base / skills / name;
}

std::expected<void, CliError> install_skill(const SkillInstallArgs& args, std::FILE* out,
                                            const SkillEnvironment& environment) {
  return for_each_host(args, out, environment, install_for);
}

std::expected<void, CliError> uninstall_skill(const SkillInstallArgs& args, std::FILE* out,
                                              const SkillEnvironment& environment) {
  return for_each_host(args, out, environment, uninstall_for);
}

}  // namespace vantrel::cli::skill
