#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli_error.hpp"
#include "command_line/cli_records.hpp"

namespace vantrel::cli::skill {

inline constexpr std::string_view kSkillDirectoryName = "vantrel-code-review";
inline constexpr std::string_view kLegacySkillDirectoryName = "tessel-code-review";

std::string_view host_name(SkillHost host);

// base/<host skills directory>/name, where base is the current directory for a project install, else the home.
std::filesystem::path skill_install_root(SkillHost host, bool project, const std::filesystem::path& current_directory,
                                         const std::filesystem::path& home, std::string_view name);

// What the skill command reads of its surroundings; the defaults are the process's own.
struct SkillEnvironment {
  std::optional<std::filesystem::path> current_directory;  // none: ask the process
  std::optional<std::filesystem::path> home;               // none: HOME, else USERPROFILE
  int process_id = 0;                                       // 0: the process's own
};

// Installs or removes the code-review skill for each host in turn, printing what it does (or, with dry_run,
// what it would do) to `out`. Only directories that carry the marker are ever replaced or removed.
std::expected<void, CliError> install_skill(const SkillInstallArgs& args, std::FILE* out,
                                            const SkillEnvironment& environment = {});
std::expected<void, CliError> uninstall_skill(const SkillInstallArgs& args, std::FILE* out,
                                              const SkillEnvironment& environment = {});

}  // namespace vantrel::cli::skill
