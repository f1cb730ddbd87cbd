/*
 * Declares the MCP server's options as one table and turns its arguments into the server's own
 * record. The shared parser takes names, checks, conflicts and requirements from the table, and
 * the help is rendered from the same entries. Numbers and the valid-time text are checked during
 * parsing and converted again when the record is filled, which is why the conversions there take
 * their results untested. A new option therefore needs an entry in the table and a line in
 * parse_mcp_server_arguments, both with the same long name.
 */
#include "command_line/mcp_server_grammar.hpp"

#include <array>
#include <limits>

#include "command_line/value_parsers.hpp"
#include "release_version.hpp"

namespace vantrel::cli {

namespace {

using command_line::Arity;
using command_line::CommandSpec;
using command_line::Encoding;
using command_line::Matches;
using command_line::optional_text;
using command_line::OptionSpec;

// Guards the narrowing of `stale-after-days` to 32 bits when the record is filled: 4294967295
// still fits, while 4294967296 would turn into 0 there.
std::optional<std::string> check_u32(std::string_view text) {
  auto parsed = command_line::parse_unsigned_decimal(text);
  // A check answers the opposite way round from the parse function: a text means refusal and
  // nothing means acceptance. The parser's own message is passed on, and the command-line layer
  // puts the option and the value before it.
  if (!parsed) return std::move(parsed.error());
  if (*parsed > std::numeric_limits<std::uint32_t>::max()) {
    return "'" + std::string(text) + "' is larger than 4294967295";
  }
  return std::nullopt;
}

// Runs the same function that later fills the record and drops its result, so the grammar accepts
// just the texts that the conversion can take.
std::optional<std::string> check_valid_time(std::string_view text) {
  auto parsed = tessel::mcp::parse_valid_time_default(text);
  if (parsed) return std::nullopt;
  return std::move(parsed.error());
}

// Each operating mode excludes the other four.
constexpr const char* kNotGraph = "source-root,workspace,watch,vault";
// The parser cuts these lists at commas only and compares the pieces exactly. A space after a
// comma would become part of the name, and that conflict would go unnoticed.
constexpr const char* kNotSourceRoot = "graph,workspace,watch,vault";
constexpr const char* kNotWorkspace = "graph,source-root,watch,vault";
constexpr const char* kNotWatch = "graph,source-root,workspace,vault";
// A new mode needs a list of its own and belongs in the five others too. One side would be enough
// to detect a conflict, but the lists are kept symmetrical.
constexpr const char* kNotVault = "graph,source-root,workspace,watch";

// The order here is the order of the help and also the order in which conflicts are tested: with
// `--graph` and `--watch` both given, the entry for `graph` comes first and the message says that
// `--graph <GRAPH>` cannot be used with `--watch <WATCH>`. An entry without an arity takes one
// value and may appear once. Paths are marked as Bytes so that file names that are not UTF-8 get
// through. A default_value is only printed in the help; the parser does not put it into the
// matches.
const std::array kOptions{
    OptionSpec{.long_name = "graph", .value_name = "GRAPH",
               .help = "Path to a knowledge graph. An existing `.tsl` file or disk-graph directory is loaded at boot "
                       "(mode auto-detected); a path that does not exist is an error unless `--storage` is given, "
                       "in which case a fresh, empty graph is created (build-and-serve via the mutation tools, then "
                       "`save_graph`)",
               .encoding = Encoding::Bytes, .excludes = kNotGraph},
    OptionSpec{.long_name = "storage", .value_name = "STORAGE",
               .help = "Storage mode, applied whether or not `--graph` exists: `memory`, `mapped` (column data in "
                       "memory-mapped files) or `disk` (a disk-graph directory). A missing `--graph` path is created "
                       "empty — opt-in, so a typo'd path fails fast instead of silently serving an empty graph. Omit "
                       "the flag to serve the graph as it was saved"},
    OptionSpec{.long_name = "source-root", .value_name = "SOURCE_ROOT",
               .help = "Source-root mode (no graph): serve the source tools (`read_source`, `grep`, `list_source`) "
                       "over this directory",
               .encoding = Encoding::Bytes, .excludes = kNotSourceRoot},
    OptionSpec{.long_name = "workspace", .value_name = "WORKSPACE",
               .help = "Workspace mode: clone GitHub repos and build workspace graphs", .encoding = Encoding::Bytes,
               .excludes = kNotWorkspace},
    OptionSpec{.long_name = "watch", .value_name = "WATCH",
               .help = "Watch mode: rebuild the workspace graph on file changes", .encoding = Encoding::Bytes,
               .excludes = kNotWatch},
    OptionSpec{.long_name = "vault", .value_name = "VAULT",
               .help = "Vault mode: serve a directory of frontmatter-markdown notes (the format `VAULT.md` "
                       "specifies) as a knowledge graph, rebuilt from the files whenever they change. Unlike "
                       "`--watch`, the producer is built in — no embedding binary is required. "
                       "`.tessel/vault.yaml` configures the build; `.tessel/skills/` and `.tessel/recipes/` are "
                       "served as the graph's own agent guidance",
               .encoding = Encoding::Bytes, .excludes = kNotVault},
    OptionSpec{.long_name = "vault-cache", .value_name = "PATH|none",
               .help = "Where vault mode keeps the graph it builds, so a restart serves the vault without "
                       "rebuilding it. Defaults to `<VAULT>/.tessel/graph.tsl`, which travels with the vault — ship "
                       "a pre-built vault and the first boot on a new machine costs a `stat` pass instead of a "
                       "build. Give a path to keep it elsewhere (a read-only vault, or a cache the vault's own git "
                       "history should not carry), or `none` to switch it off and rebuild at every boot. A cache "
                       "that cannot be read or written never fails the boot: the server rebuilds and says so",
               .encoding = Encoding::Bytes, .requires_option = "vault"},
    OptionSpec{.long_name = "writable",
               .help = "Enable the write-mode \"agent graph workbench\" (single-graph mode): `cypher_query` accepts "
                       "mutations (optionally `write_scope`-restricted) and the runtime graph-lifecycle tools "
                       "(`load_graph` / `create_graph` / `save_graph_as`) are registered. Off by default — "
                       "read-only is the safe default for analysis servers. Equivalent to `extensions.writable: "
                       "true` in the manifest; either surface alone enables writes (`builtins.save_graph: true` "
                       "does not — it registers `save_graph` and nothing else)",
               .arity = Arity::Switch},
    OptionSpec{.long_name = "write-scope", .value_name = "WRITE_SCOPE",
               .help = "Operator-pinned write scope: a comma-separated node-type list (`--write-scope Plan,Task`) "
                       "the agent's writes may never widen. When set, an agent that omits `write_scope` gets *this* "
                       "scope rather than unrestricted writes, and an agent that supplies one gets the "
                       "**intersection** of the two. An empty intersection — or an explicitly empty pin — refuses "
                       "every mutation. Combines with `extensions.write_scope:` in the manifest by intersection. "
                       "Only meaningful on a write-enabled server (`--writable` / `extensions.writable: true`); a "
                       "read-only one refuses every mutation already"},
    OptionSpec{.long_name = "lease-label", .value_name = "LEASE_LABEL",
               .help = "Operator-facing name this server publishes while it holds the graph's writer lease, so a "
                       "peer refused a write is told *which* client is mid-write (\"Claude Desktop\") instead of a "
                       "bare pid. Falls back to `TESSEL_LEASE_LABEL`, then to the parent process's name — which is "
                       "usually the MCP client that spawned this server, and is why four clients sharing one "
                       "manifest still name themselves apart"},
    OptionSpec{.long_name = "max-write-bytes", .value_name = "BYTES",
               .help = "Ceiling on what one `cypher_query` write statement adds to the graph: the estimated bytes "
                       "of the nodes, relationships and property values it creates or sets (default 536870912, "
                       "512 MiB). A statement past it is rolled back and answered with an error, so one write "
                       "cannot exhaust the server's memory. Only meaningful on a write-enabled server",
               .check = command_line::check_byte_ceiling},
    OptionSpec{.long_name = "max-intermediate-bytes", .value_name = "BYTES",
               .help = "Ceiling on the intermediate results of one statement a tool call runs (`cypher_query`, "
                       "recipes): the estimated bytes of each row set, list or string it builds while it runs "
                       "(default 201326592, 192 MiB). A statement past it ends with an error naming this option, "
                       "so one read cannot exhaust the server's memory",
               .check = command_line::check_byte_ceiling},
    OptionSpec{.long_name = "record-budget", .value_name = "RECORDS",
               .help = "Disk-mode graphs: how many node records, and as many relationship records, reads keep in memory (default 1048576). Past it the records read longest ago are let go once no statement holds them and are read again from the graph's files when asked for; 0 keeps every record read. Applies to every graph the server opens or creates",
               .check = command_line::check_unsigned_decimal},
    OptionSpec{.long_name = "allow-csv-import", .value_name = "DIR",
               .help = "Let `cypher_query` statements read CSV files beneath DIR with LOAD CSV (a relative FROM "
                       "path is taken within DIR). Off by default: statements come from the agent, so without it "
                       "LOAD CSV reads no file. Paths outside DIR, links leading out of it and files that are not "
                       "regular files are refused. Reading rows needs no more; writing them into the graph needs a "
                       "write-enabled server",
               .encoding = Encoding::Bytes},
    OptionSpec{.long_name = "parallel",
               .help = "Let this server's Cypher *reads* use the engine's parallel runtime. Off by default: a "
                       "server's cores belong to its clients, so nothing turns this on by omission. It is a "
                       "permission, not an instruction — operators that cannot partition deterministically, and "
                       "queries below the engine's runtime size gate, still run sequentially. Mutations are "
                       "deliberately excluded, so a `--writable` server keeps writing sequentially. Equivalent to "
                       "`extensions.parallel: true` in the manifest (either surface alone turns it on). Pool width "
                       "is `available_parallelism`, overridable with `TESSEL_QUERY_THREADS`",
               .arity = Arity::Switch},
    OptionSpec{.long_name = "valid-time-default", .value_name = "today|all|YYYY-MM-DD",
               .help = "The valid-time instant a statement, recipe tool or fluent step reads when it names none, on "
                       "a graph with validity declarations: `today` (the built-in default, UTC), `all` (every "
                       "version) or a fixed `YYYY-MM-DD` day. Overrides `extensions.valid_time.default` in the "
                       "manifest. Runtime only — never written into a `.tsl` file",
               .check = check_valid_time},
    OptionSpec{.long_name = "selftest",
               .help = "Run a configuration self-test instead of serving: re-spawn this binary with the same flags, "
                       "drive a live MCP handshake (initialize → tools/list → activate → cypher_query), and print "
                       "green/red per capability (tools present, graph hydrates, github tools when the manifest "
                       "opts in and a token is set). Exits non-zero if any check fails, so it doubles as a "
                       "deployment smoke gate",
               .arity = Arity::Switch},
    OptionSpec{.long_name = "selftest-path", .value_name = "SELFTEST_PATH",
               .help = "(`--selftest` only) Activate this directory for the handshake instead of building the whole "
                       "`workspace.root`. For `workspace.kind: local` the root is a wide sandbox that agents narrow "
                       "with `set_root_dir` and is never built as a unit, so `--selftest` does registration-only "
                       "checks by default; pass a small representative subdir here to also verify a real "
                       "workspace-graph build + `cypher_query` hydration",
               .encoding = Encoding::Bytes},
    OptionSpec{.long_name = "mcp-config", .value_name = "MCP_CONFIG",
               .help = "The server's manifest (YAML). Without it the manifest beside the graph is used: "
                       "`<graph name>_mcp.yaml` next to the `--graph` file, or `workspace_mcp.yaml` in the "
                       "`--watch` directory. It sets `source_root`, `tools`, `extensions` and the server's `name`",
               .encoding = Encoding::Bytes},
    OptionSpec{.long_name = "name", .value_name = "NAME",
               .help = "The server name announced to clients at initialize, in place of the manifest's `name` and "
                       "the name the mode gives"},
    OptionSpec{.long_name = "stale-after-days", .value_name = "STALE_AFTER_DAYS",
               .help = "Workspace mode: days after which a repository nobody used is swept from the workspace",
               .default_value = "7", .check = check_u32, .requires_option = "workspace",
               .takes_negative_numbers = true},
    OptionSpec{.long_name = "max-line-bytes", .value_name = "BYTES",
               .help = "Longest request line accepted; a longer one is refused with an error and the server keeps "
                       "serving",
               .default_value = "4194304", .check = command_line::check_byte_ceiling},
    OptionSpec{.long_name = "max-response-bytes", .value_name = "BYTES",
               .help = "Longest response line sent; a longer result is answered with an error instead. The default "
                       "stays under the 10 MiB line that common MCP clients read, so an oversized `mode: full` "
                       "answer fails that one call instead of ending the session",
               .default_value = "8388608", .check = command_line::check_byte_ceiling},
};

// There are no subcommands or positionals, so a loose word is refused as an unexpected argument,
// while a start with no arguments parses successfully and leaves the missing mode to the caller.
// This constant is a template: each parse works on a copy with its own name and options.
const CommandSpec kServer{
    .name = tessel::mcp::kServerName,
    .help = "MCP server for Tessel knowledge graphs (graph tools over standard input and output)",
    .options = kOptions,
    .version = vantrel::release_version(),
};

// Keeps "not given" apart from an empty path: `--graph=` yields a path that is present but empty.
// The text is taken as written; whether the path exists is not looked at here.
std::optional<std::filesystem::path> optional_path(const Matches& matches, std::string_view key) {
  const std::string* text = matches.first(key);
  return text != nullptr ? std::optional<std::filesystem::path>(*text) : std::nullopt;
}

// The values were checked while parsing.
std::optional<std::uint64_t> optional_number(const Matches& matches, std::string_view key) {
  // Use this only for options whose table entry has a check that refuses whatever
  // parse_unsigned_decimal refuses. value() throws on a text that is not a number, and a missing
  // check would turn a typing error into that exception instead of a usage message.
  const std::string* text = matches.first(key);
  if (text == nullptr) return std::nullopt;
  return command_line::parse_unsigned_decimal(*text).value();
}

}  // namespace

// Parses with a copy of the specification, because the program name and the visibility of the
// vault options differ from one start to another. For `--graph a.tsl --parallel` the record gets
// the path a.tsl and `parallel` set to true, and the other options are passed on as not given. A
// request for help or version and a usage error come back as a ParseStop.
std::expected<tessel::mcp::Cli, command_line::ParseStop> parse_mcp_server_arguments(
    std::span<const std::string> arguments, bool vault_served) {
  // Help and version name the program as it was started: `tessel-mcp-server`, or `vantrel-mcp` for the same
  // server run by the Python package.
  CommandSpec named = kServer;
  // The help and the version line take the name from the specification, while usage errors take it
  // from arguments[0]; this assignment makes them agree. The name is a view of the caller's
  // string, which must last through the call. With an empty list the built-in name stays.
  if (!arguments.empty()) named.name = arguments.front();
  // A program that brings its own graph producer refuses vault mode at start-up, so its help does not offer it;
  // the options are still read, so that the refusal can say why.
  auto options = kOptions;
  // Hiding removes the two rows from the help and changes nothing else. The vault options still
  // take values, still conflict with the other modes, and `vault-cache` still requires `vault`.
  if (!vault_served) {
    // Iterates by reference, since the flag has to be set in the local array itself.
    for (OptionSpec& option : options) {
      if (option.long_name == "vault" || option.long_name == "vault-cache") option.hidden = true;
    }
  }
  // Until here `named` still refers to the constant table, through the span it was copied with, so
  // the array has to be attached before the parse. The span does not own the array, which
  // therefore must live until the parse has ended.
  named.options = options;
  auto parsed = command_line::parse_command_line(named, arguments);
  // Help, version and usage errors all leave here with their text ready to print, before any field
  // of the record is filled.
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const Matches& m = *parsed;
  tessel::mcp::Cli cli;
  // Copied into a string of its own, because the name is only a view of the caller's argument.
  cli.program = std::string(named.name);
  // The exclusion lists have already refused any two modes together, so at most one of graph,
  // source_root, workspace, watch and vault is set from here on. None of them being set is let
  // through as well.
  cli.graph = optional_path(m, "graph");
  cli.storage = optional_text(m, "storage");
  cli.source_root = optional_path(m, "source-root");
  cli.workspace = optional_path(m, "workspace");
  cli.watch = optional_path(m, "watch");
  cli.vault = optional_path(m, "vault");
  // Stays a text and not a path, because the word `none` has a meaning of its own for this option.
  // It can only be present together with `vault`, which its table entry requires.
  cli.vault_cache = optional_text(m, "vault-cache");
  // Switches are asked for with has(): their list of values is empty, so first() would return null
  // even when the switch was given.
  cli.writable = m.has("writable");
  // An empty text must stay distinct from an absent one. `--write-scope=` is an explicitly empty
  // pin, which according to the help refuses every mutation, while leaving the option out pins
  // nothing.
  cli.write_scope = optional_text(m, "write-scope");
  cli.lease_label = optional_text(m, "lease-label");
  // The limits mentioned in the help are not filled in here. An option that was not given is
  // passed on as absent, so the receiver can tell it from a number the user chose.
  cli.max_write_bytes = optional_number(m, "max-write-bytes");
  cli.max_intermediate_bytes = optional_number(m, "max-intermediate-bytes");
  // Zero is a real setting here: the help says that it keeps every record read. It arrives as a
  // present 0, so test for presence and not for a value other than zero.
  cli.record_budget = optional_number(m, "record-budget");
  // The absence carries meaning and must not be replaced by a default directory: the help promises
  // that LOAD CSV reads no file without this option.
  cli.allow_csv_import = optional_path(m, "allow-csv-import");
  cli.parallel = m.has("parallel");
  // Assigned only when the option was given; otherwise the field keeps the value the record starts
  // with. value() cannot fail on a text that check_valid_time has let through, as both use the
  // same function.
  if (const std::string* text = m.first("valid-time-default")) {
    cli.valid_time_default = tessel::mcp::parse_valid_time_default(*text).value();
  }
  cli.selftest = m.has("selftest");
  cli.selftest_path = optional_path(m, "selftest-path");
  cli.mcp_config = optional_path(m, "mcp-config");
  // The name announced to clients, separate from `program`, which is the name the process was
  // started under.
  cli.name = optional_text(m, "name");
  // The cast loses nothing because check_u32 has limited the number. Without the option the field
  // keeps its initial value, so the 7 in the table, which only the help shows, has to be kept
  // equal to it.
  if (const auto days = optional_number(m, "stale-after-days")) cli.stale_after_days = static_cast<std::uint32_t>(*days);
  // The defaults in the table for this and the next option are also printed only; without the
  // option, nothing is what gets passed on.
  cli.max_line_bytes = optional_number(m, "max-line-bytes");
  cli.max_response_bytes = optional_number(m, "max-response-bytes");
  return cli;
}

}  // namespace vantrel::cli
