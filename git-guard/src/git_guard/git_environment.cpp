#include "git_guard/git_environment.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace vantrel::git_guard {
namespace {

// A per-protocol setting outranks protocol.allow and the repository may set one: the protocols that start a
// program (ext runs any command; git:// may go through core.gitProxy; ssh through core.sshCommand) are refused by
// name as well.
const std::array<ConfigSetting, 15> kLockedSettings{{
    {"core.fsmonitor", "false"},
    {"core.hooksPath", "/dev/null"},
    {"core.sshCommand", ""},
    {"core.pager", "cat"},
    {"core.askPass", ""},
    {"credential.helper", ""},
    {"diff.external", ""},
    {"log.showSignature", "false"},
    {"protocol.allow", "never"},
    {"protocol.https.allow", "always"},
    {"protocol.file.allow", "always"},
    {"protocol.ext.allow", "never"},
    {"protocol.git.allow", "never"},
    {"protocol.ssh.allow", "never"},
    {"submodule.recurse", "false"},
}};

// "NAME=value" -> value, when the entry is NAME's.
std::optional<std::string_view> value_of(std::string_view entry, std::string_view name) {
  if (entry.size() <= name.size() || !entry.starts_with(name) || entry[name.size()] != '=') return std::nullopt;
  return entry.substr(name.size() + 1);
}

}  // namespace

std::span<const ConfigSetting> locked_settings() { return kLockedSettings; }

std::vector<std::string> git_environment(char* const* parent, std::span<const ConfigSetting> extra) {
  std::vector<std::string> entries;
  std::size_t inherited_count = 0;
  bool global_named = false;
  for (char* const* entry = parent; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (value_of(text, "GIT_CONFIG_NOSYSTEM") || value_of(text, "GIT_TERMINAL_PROMPT")) continue;
    if (const auto count = value_of(text, "GIT_CONFIG_COUNT")) {
      // Ours are numbered after the parent's; a count that is no number claimed nothing git would read.
      std::size_t parsed = 0;
      const auto [end, error] = std::from_chars(count->data(), count->data() + count->size(), parsed);
      if (error == std::errc() && end == count->data() + count->size()) inherited_count = parsed;
      continue;
    }
    if (const auto global = value_of(text, "GIT_CONFIG_GLOBAL"); global && !global->empty()) global_named = true;
    entries.emplace_back(text);
  }
  entries.emplace_back("GIT_CONFIG_NOSYSTEM=1");
  entries.emplace_back("GIT_TERMINAL_PROMPT=0");
  if (!global_named) entries.emplace_back("GIT_CONFIG_GLOBAL=/dev/null");

  std::size_t index = inherited_count;
  const auto add = [&](const ConfigSetting& setting) {
    const std::string number = std::to_string(index++);
    const std::string key_name = "GIT_CONFIG_KEY_" + number + "=";
    const std::string value_name = "GIT_CONFIG_VALUE_" + number + "=";
    // Our numbers may repeat names the parent set beyond its own count; ours replace them.
    std::erase_if(entries, [&](const std::string& entry) {
      return entry.starts_with(key_name) || entry.starts_with(value_name);
    });
    entries.push_back(key_name + setting.key);
    entries.push_back(value_name + setting.value);
  };
  for (const ConfigSetting& setting : kLockedSettings) add(setting);
  for (const ConfigSetting& setting : extra) add(setting);
  entries.push_back("GIT_CONFIG_COUNT=" + std::to_string(index));
  return entries;
}

std::span<const std::string> filter_listing_arguments() {
  static const std::array<std::string, 5> arguments{"config", "-z", "--name-only", "--get-regexp", "^filter\\."};
  return arguments;
}

std::vector<ConfigSetting> filter_blanking(std::string_view listing) {
  std::vector<std::string> drivers;
  while (!listing.empty()) {
    const std::size_t end = listing.find('\0');
    const std::string_view key = listing.substr(0, end);
    listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
    // "filter.<driver>.<variable>": the driver is everything between the first and the last dot.
    constexpr std::string_view kSection = "filter.";
    const std::size_t last_dot = key.rfind('.');
    if (!key.starts_with(kSection) || last_dot <= kSection.size()) continue;
    std::string driver(key.substr(kSection.size(), last_dot - kSection.size()));
    if (std::find(drivers.begin(), drivers.end(), driver) == drivers.end()) drivers.push_back(std::move(driver));
  }
  std::vector<ConfigSetting> settings;
  settings.reserve(drivers.size() * 4);
  for (const std::string& driver : drivers) {
    const std::string prefix = "filter." + driver + ".";
    settings.push_back({prefix + "clean", ""});
    settings.push_back({prefix + "smudge", ""});
    settings.push_back({prefix + "process", ""});
    settings.push_back({prefix + "required", "false"});
  }
  return settings;
}

}  // namespace vantrel::git_guard
