/*
 * Settles whether the server may write, which node types a write may touch, and under which label
 * it holds a lease. A manifest key of the wrong type ends the resolution with an error instead of
 * a default. Writing needs one opt-in and no read-only pin, while a scope given on both surfaces
 * is narrowed to the names both lists hold. The label comes from a chain of sources, tried until
 * one gives a non-blank text.
 */
#include "write_mode.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "server/support/logging.hpp"
#include "text/join.hpp"
#include "text/utf8.hpp"
#include "tools/text_cut.hpp"

namespace tessel::mcp {

namespace {

constexpr std::string_view kWriteModeLogTarget = "server_run";

// An absent key, or extensions that are not an object, reads as false. A present value must be a
// real boolean, so "true" in quotes is an error.
std::expected<bool, std::string> manifest_writable(const std::optional<nlohmann::json>& extensions) {
  if (!extensions || !extensions->is_object()) return false;
  const auto found = extensions->find("writable");
  if (found == extensions->end()) return false;
  if (!found->is_boolean()) return std::unexpected(std::string("extensions.writable must be a boolean (true or false)"));
  return found->get<bool>();
}

// Keeps absent and empty apart: no key gives none, so the manifest sets no pin, while [] gives an
// engaged empty list, which does pin. Names are kept exactly as written, without trimming.
std::expected<std::optional<std::vector<std::string>>, std::string> manifest_write_scope(
    const std::optional<nlohmann::json>& extensions) {
  if (!extensions || !extensions->is_object()) return std::nullopt;
  const auto found = extensions->find("write_scope");
  if (found == extensions->end()) return std::nullopt;
  if (!found->is_array()) return std::unexpected(std::string("extensions.write_scope must be a list of node types"));
  std::vector<std::string> names;
  for (const auto& entry : *found) {
    if (!entry.is_string()) {
      return std::unexpected("extensions.write_scope entries must be node types (strings); found " + entry.dump());
    }
    names.push_back(entry.get<std::string>());
  }
  return names;
}

// Gives none where the /proc file cannot be opened. The content ends in a newline, which the trim
// removes: "jobs/worker\n" gives "worker", while "jobs/" leaves nothing after the slash and gives
// none.
std::optional<std::string> parent_process_name() {
  std::ifstream comm("/proc/" + std::to_string(::getppid()) + "/comm");
  if (!comm) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(comm)), std::istreambuf_iterator<char>());
  std::string_view name = tools::trim_blanks(text);
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name = tools::trim_blanks(name.substr(slash + 1));
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

}  // namespace

// "Person, ,City," gives Person and City: the blank second item is dropped, and so is the empty
// rest after the last comma. When no comma is left, substr takes the whole rest and the loop ends.
std::vector<std::string> split_write_scope(std::string_view listing) {
  std::vector<std::string> items;
  while (true) {
    const std::size_t comma = listing.find(',');
    const std::string_view item = tools::trim_blanks(listing.substr(0, comma));
    if (!item.empty()) items.emplace_back(item);
    if (comma == std::string_view::npos) break;
    listing.remove_prefix(comma + 1);
  }
  return items;
}

std::optional<std::string> inert_write_opt_ins(bool flag, bool manifest) {
  if (flag && manifest) return "extensions.writable: true and --writable";
  if (manifest) return "extensions.writable: true";
  if (flag) return "--writable";
  return std::nullopt;
}

std::expected<WriteMode, std::string> resolve_write_mode(const Cli& cli, const std::optional<nlohmann::json>& extensions,
                                                         bool read_only_pin) {
  auto from_manifest = manifest_writable(extensions);
  if (!from_manifest) return std::unexpected(std::move(from_manifest.error()));
  WriteMode mode;
  // The pin beats both opt-ins. A malformed manifest value has already failed above, even where
  // the flag or the pin would have decided the result without it.
  mode.writable = !read_only_pin && (cli.writable || *from_manifest);
  if (read_only_pin) {
    if (auto overridden = inert_write_opt_ins(cli.writable, *from_manifest)) {
      ferrule::log::emit(ferrule::log::Level::warn, kWriteModeLogTarget,
                         "this build pins the server read-only, so the write opt-in is inert; mutations              "
                         "stay refused",
                         {{"overridden", *overridden}});
    }
  }

  auto manifest_scope = manifest_write_scope(extensions);
  if (!manifest_scope) return std::unexpected(std::move(manifest_scope.error()));
  std::optional<std::vector<std::string>> flag_scope;
  if (cli.write_scope) flag_scope = split_write_scope(*cli.write_scope);

  // None means unpinned and an empty list means nothing may be written, so an empty intersection
  // must stay engaged. Flag "A,B" with manifest ["B","C"] gives B; flag "A" with ["C"] gives an
  // empty pin.
  std::optional<std::vector<std::string>> pinned;
  if (flag_scope && *manifest_scope) {
    std::vector<std::string> effective;
    for (const auto& name : *flag_scope) {
      if (std::find((*manifest_scope)->begin(), (*manifest_scope)->end(), name) != (*manifest_scope)->end()) {
        effective.push_back(name);
      }
    }
    ferrule::log::emit(ferrule::log::Level::info, kWriteModeLogTarget,
                       "write_scope pinned by both --write-scope and extensions.write_scope; the effective scope is "
                       "their intersection",
                       {{"manifest", text::join(**manifest_scope, ",")},
                        {"flag", text::join(*flag_scope, ",")},
                        {"effective", text::join(effective, ",")}});
    pinned = std::move(effective);
  } else if (flag_scope) {
    pinned = std::move(flag_scope);
  } else if (*manifest_scope) {
    pinned = std::move(**manifest_scope);
  }
  if (pinned) {
    if (!mode.writable) {
      ferrule::log::emit(ferrule::log::Level::warn, kWriteModeLogTarget,
                         "--write-scope / extensions.write_scope is set on a server whose cypher_query is read-only; "
                         "every mutation is refused already. Add --writable, or extensions.writable: true, to serve "
                         "scoped writes.");
    }
    // The pin is stored on a read-only server too, where it only adds the warning above.
    mode.write_scope.emplace(pinned->begin(), pinned->end());
  }
  return mode;
}

std::string resolve_lease_label(const std::optional<std::string>& option, const std::string& program) {
  if (option) {
    if (const std::string_view label = tools::trim_blanks(*option); !label.empty()) return std::string(label);
  }
  // A value that is not valid UTF-8 is passed over like an unset variable, and the search goes on
  // with the parent process.
  if (const char* variable = std::getenv("TESSEL_LEASE_LABEL"); variable != nullptr && text::is_valid_utf8(std::string_view(variable))) {
    if (const std::string_view label = tools::trim_blanks(variable); !label.empty()) return std::string(label);
  }
  if (auto parent = parent_process_name()) return std::move(*parent);
  return program;
}

}  // namespace tessel::mcp
