#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "graph/engine/graph_writes.hpp"
#include "server_cli.hpp"

// Whether the server writes, inside which node types, and under which name it holds a graph's writer lock:
// from the command line and the manifest's `extensions`, either surface alone enabling writes, the two pins
// of the write scope intersected.
namespace tessel::mcp {

struct WriteMode {
  bool writable = false;
  // The operator's pin; none: unpinned. An empty pin refuses every mutation.
  std::optional<graph::engine::WriteScope> write_scope;
};

// The items of a comma-separated text, each trimmed of surrounding white space, empty items dropped.
std::vector<std::string> split_write_scope(std::string_view listing);

// `extensions` is the manifest's `extensions` mapping (none without a manifest). Fails with the exact text
// that names the key and the form it needs. With `read_only_pin` the server never writes: a write opt-in is
// logged as inert and the write scope is still read and checked.
std::expected<WriteMode, std::string> resolve_write_mode(const Cli& cli, const std::optional<nlohmann::json>& extensions,
                                                         bool read_only_pin = false);

// The `overridden` field of the pin's warning: which opt-ins the read-only pin made inert; none when no
// opt-in was given.
std::optional<std::string> inert_write_opt_ins(bool flag, bool manifest);

// The first non-empty of: `--lease-label` trimmed, TESSEL_LEASE_LABEL trimmed, the parent process's name
// (/proc/<ppid>/comm, its last "/"-separated part), else the name this server was started under (`program`).
std::string resolve_lease_label(const std::optional<std::string>& option, const std::string& program);

}  // namespace tessel::mcp
