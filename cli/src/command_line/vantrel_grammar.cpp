/*
 * Describes the `vantrel` command line as constant tables and turns a parsed argument vector into
 * the typed argument structs the commands run on. `parse_vantrel_arguments` hands the root table
 * to the shared parser, and `cli_from_matches` then picks a builder by the command path the parser
 * recorded. The builders look values up by the same strings the tables use as option and
 * positional names, so a rename has to be made in both places. Numeric options carry a check in
 * their table entry, and the builders parse the same text a second time and unwrap the result,
 * relying on that check having run first. Choice options are tied to their enums by position in
 * the table, not by name.
 */
#include "command_line/vantrel_grammar.hpp"

#include <array>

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
using command_line::PositionalSpec;
using command_line::PossibleValue;

// Adapts `parse_timeout` to the form a table entry's check takes: nothing means accepted, a string
// is the refusal shown to the user. The parsed number is dropped here and `query_args` parses the
// text again. For example, `0` reads as 0.0, fails the greater-than-zero test and is refused with
// a message ending in "got 0".
std::optional<std::string> check_timeout(std::string_view text) {
  auto parsed = command_line::parse_timeout(text);
  if (parsed) return std::nullopt;
  return std::move(parsed.error());
}

// Accepts 0 and a leading `+`. `-1` is refused for an invalid digit, an empty text for being
// empty, and 18446744073709551616 (2^64) for being too large.
std::optional<std::string> check_unsigned(std::string_view text) {
  auto parsed = command_line::parse_unsigned_decimal(text);
  if (parsed) return std::nullopt;
  return std::move(parsed.error());
}

// The order is part of the meaning: `enum_value` casts an entry's index straight to
// `OutputFormat`, so entries must stand in the order of the enumerators' values, starting at 0.
constexpr std::array kOutputFormats{PossibleValue{"human", ""}, PossibleValue{"json", ""}};
// Tied by index to `QueryFormat` in the same way: `csv` is entry 1 and becomes the enumerator with
// value 1. Inserting a format in the middle shifts the meaning of those after it unless the enum
// changes too.
constexpr std::array kQueryFormats{
    PossibleValue{"human", "Header line of column names, then one TSV row per result row"},
    PossibleValue{"csv",
                  "The same renderer as a query's `FORMAT CSV` export; stdout gets every row"},
    PossibleValue{"json", "One compact `{\"columns\": [...], \"rows\": [[...]]}` object"},
};
// `skill_args` compares a host with entry 0 and takes any other text as Claude, so `codex` has to
// stay first and a third host needs its own case there.
constexpr std::array kSkillHosts{PossibleValue{"codex", ""}, PossibleValue{"claude", ""}};

// The tables are defined from the leaves up, since each command entry refers to its positional and
// option tables by name.
constexpr std::array kBuildPositionals{
    PositionalSpec{"SOURCE", "Source directory or project manifest to parse", Encoding::Bytes}};
// `rev` and `revs` each name the other in `excludes`, so the conflict is declared from both sides.
// `output` has no `default_value` because its default depends on the source directory;
// `build_args` leaves the field unset when the option is absent.
const std::array kBuildOptions{
    OptionSpec{.long_name = "output", .short_name = 'o', .value_name = "OUTPUT",
               .help = "Artifact path. Defaults to `<source>/.tessel/code-review.tsl`", .encoding = Encoding::Bytes},
    OptionSpec{.long_name = "rev", .value_name = "REV", .help = "Build committed content at one git revision",
               .excludes = "revs"},
    OptionSpec{.long_name = "revs", .value_name = "REVS",
               .help = "Merge committed content from several revisions, oldest to newest",
               .arity = Arity::ValuesUntilOption, .excludes = "rev"},
    OptionSpec{.long_name = "repo-root", .value_name = "REPO_ROOT",
               .help = "Override the git repository root used for revision builds", .encoding = Encoding::Bytes},
    OptionSpec{.long_name = "no-tests", .help = "Omit manifest-declared test roots", .arity = Arity::Switch},
    OptionSpec{.long_name = "include-docs", .help = "Include markdown documentation nodes and links",
               .arity = Arity::Switch},
    OptionSpec{.long_name = "max-loc-per-file", .value_name = "MAX_LOC_PER_FILE",
               .help = "Skip parsing files above this line count while keeping File nodes",
               .check = check_unsigned},
    OptionSpec{.long_name = "verbose", .help = "Print parser progress to stderr", .arity = Arity::Switch},
    OptionSpec{.long_name = "embed-skills",
               .help = "Also write vantrel's code-review skill and recipe catalogue into the graph as graph-carried "
                       "records, for a `.tsl` served by a plain `tessel-mcp-server --graph` (vantrel-mcp serves "
                       "them by itself)",
               .arity = Arity::Switch},
    OptionSpec{.long_name = "format", .value_name = "FORMAT", .help = "Status output format",
               .default_value = "human", .possible_values = kOutputFormats},
};

// The artifact path default is stated twice, here and as the fallback `cli_from_matches` passes to
// `path_or`. Both use `kDefaultArtifactPath`; changing one alone would let the declared default
// and the fallback differ.
const std::array kStatusOptions{
    OptionSpec{.long_name = "output", .short_name = 'o', .value_name = "OUTPUT",
               .help = "Graph artifact whose sidecar should be checked", .encoding = Encoding::Bytes,
               .default_value = kDefaultArtifactPath},
    OptionSpec{.long_name = "format", .value_name = "FORMAT", .help = "Status output format",
               .default_value = "human", .possible_values = kOutputFormats},
};

// The `-` form gets no treatment in this grammar: `query_args` copies the text unchanged, so
// whoever runs the query has to recognise it.
constexpr std::array kQueryPositionals{
    PositionalSpec{"QUERY", "Cypher query to run. `-` reads the query text from stdin", Encoding::Utf8}};
// The defaults quoted in the help of `timeout`, `max-intermediate-bytes` and `record-budget` are
// plain text, not `default_value` entries. `query_args` leaves those fields untouched when the
// option is absent, so the numbers here must be kept in step with the ones really applied. The two
// integer limits differ at zero: `record-budget` accepts 0, while `max-intermediate-bytes` refuses
// it. `timeout` takes negative numbers so that `-5` can get the range message, ending in "got -5".
const std::array kQueryOptions{
    OptionSpec{.long_name = "graph", .short_name = 'g', .value_name = "GRAPH",
               .help = "Graph artifact to query. The artifact is an input here, hence `--graph` rather than "
                       "`build`/`status`'s output-shaped `--output`",
               .encoding = Encoding::Bytes, .default_value = kDefaultArtifactPath},
    OptionSpec{.long_name = "timeout", .value_name = "TIMEOUT",
               .help = "Abort the query (its freshness check included) after this many seconds; 180 when the flag "
                       "is omitted. Must be positive and finite, at most 1000000000, the value that lifts the "
                       "deadline for any practical run",
               .check = check_timeout,
               .takes_negative_numbers = true},
    OptionSpec{.long_name = "max-intermediate-bytes", .value_name = "BYTES",
               .help = "Ceiling on the statement's intermediate results: the estimated bytes of each row set, list "
                       "or string it builds while it runs (default 201326592, 192 MiB). A statement past it ends "
                       "with an error naming this option",
               .check = command_line::check_byte_ceiling},
    OptionSpec{.long_name = "record-budget", .value_name = "RECORDS",
               .help = "Disk-mode graphs: how many node records, and as many relationship records, reads keep in memory (default 1048576). Past it the records read longest ago are let go once no statement holds them and are read again from the graph's files when asked for; 0 keeps every record read",
               .check = command_line::check_unsigned_decimal},
    OptionSpec{.long_name = "format", .value_name = "FORMAT",
               .help = "Result rendering. An in-query `FORMAT CSV` overrides this", .default_value = "human",
               .possible_values = kQueryFormats},
    OptionSpec{.long_name = "require-fresh",
               .help = "Refuse to query a graph that is not provably fresh (exit code 3) instead of warning on "
                       "stderr and running anyway",
               .arity = Arity::Switch},
    OptionSpec{.long_name = "parallel",
               .help = "Permit the engine's parallel runtime for this query. Off by default: one heavy analytical "
                       "scan may use the whole machine, but nothing should claim every core by omission. The flag "
                       "is a *permission*, not an instruction \u2014 only operators that can partition "
                       "deterministically honour it, and each still applies its own row-count gate, so a small "
                       "graph runs single-threaded either way and the rows are identical",
               .arity = Arity::Switch},
    OptionSpec{.long_name = "param", .value_name = "NAME=VALUE",
               .help = "Bind `$NAME` in the query. VALUE is read as JSON when it is JSON (`3`, `true`, `null`, "
                       "`[1, 2]`, `\"x\"`, a tagged `{\"$date\": \"2024-01-31\"}`) and taken as text otherwise. "
                       "Repeat for several parameters",
               .arity = Arity::OnePerOccurrence, .check = command_line::check_param_assignment},
    OptionSpec{.long_name = "params", .value_name = "JSON",
               .help = "Bind the query's parameters from one JSON object of names and values. A name may not be "
                       "given again by --param",
               .check = command_line::check_params_object},
    OptionSpec{.long_name = "allow-csv-import", .value_name = "DIR",
               .help = "Let LOAD CSV read files beneath DIR (a relative FROM path is taken within DIR). Off by "
                       "default: without it LOAD CSV reads no file. Paths outside DIR, links leading out of it and "
                       "files that are not regular files are refused",
               .encoding = Encoding::Bytes},
};

// `host` has no default value: when it is omitted, `skill_args` passes on an empty list, and that
// empty list is what stands for both hosts.
const std::array kInstallOptions{
    OptionSpec{.long_name = "host", .value_name = "HOST",
               .help = "Host to install for. Repeat for several; omitted installs both",
               .arity = Arity::OnePerOccurrence, .possible_values = kSkillHosts},
    OptionSpec{.long_name = "project", .help = "Install under the current project instead of the user home",
               .arity = Arity::Switch},
    OptionSpec{.long_name = "dry-run", .help = "Print planned changes without writing files", .arity = Arity::Switch},
};
// The option names must match those in `kInstallOptions`, because `skill_args` reads the matches
// of both commands with the same keys. The help texts are what differs.
const std::array kUninstallOptions{
    OptionSpec{.long_name = "host", .value_name = "HOST",
               .help = "Host to uninstall from. Repeat for several; omitted checks both",
               .arity = Arity::OnePerOccurrence, .possible_values = kSkillHosts},
    OptionSpec{.long_name = "project", .help = "Remove from the current project instead of the user home",
               .arity = Arity::Switch},
    OptionSpec{.long_name = "dry-run", .help = "Print planned changes without writing files", .arity = Arity::Switch},
};

// `cli_from_matches` tests for `install` and treats any other subcommand as an uninstall, so a new
// entry here needs a branch there as well.
const std::array kSkillCommands{
    CommandSpec{.name = "install", .help = "Install the bundled skill for Codex, Claude Code, or both",
                .options = kInstallOptions},
    CommandSpec{.name = "uninstall", .help = "Remove a skill previously installed by this command",
                .options = kUninstallOptions},
};

// `cypher` is an alias of `query`, but `cli_from_matches` compares with `query` alone. The command
// path therefore has to carry the entry's name, not the alias the user typed.
const std::array kCommands{
    CommandSpec{.name = "build", .help = "Parse a checkout or one or more git revisions into a `.tsl` graph",
                .positionals = kBuildPositionals, .options = kBuildOptions},
    CommandSpec{.name = "status", .help = "Check whether a built graph still matches its recorded source state",
                .options = kStatusOptions},
    CommandSpec{.name = "query", .alias = "cypher",
                .help = "Run a read-only Cypher query against a saved graph artifact",
                .positionals = kQueryPositionals, .options = kQueryOptions},
    CommandSpec{.name = "skill", .help = "Install or remove the bundled code-review skill for an agent host",
                .subcommands = kSkillCommands},
};

// The `vantrel` command line: commands, arguments, help texts and value checks.
const CommandSpec kVantrel{
    .name = kProgramName,
    .help = "CLI for Vantrel code graphs \u2014 build/status .tsl artifacts and install the code-review Agent Skill",
    .subcommands = kCommands,
    .version = release_version(),
};

// The value of an enumerated option: its index among the possible values, the first when absent.
template <typename Enum, std::size_t N>
Enum enum_value(const Matches& matches, std::string_view key, const std::array<PossibleValue, N>& values) {
  // An absent key gives `Enum{}`, the enumerator with value 0, which is also what entry 0 maps to.
  // The `human` default thus comes out the same whether the parser fills it in or leaves the key
  // absent. For `json` in `kQueryFormats` the loop stops at i = 2 and casts 2.
  const std::string* text = matches.first(key);
  if (text == nullptr) return Enum{};
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i].name == *text) return static_cast<Enum>(i);
  }
  return Enum{};  // the parser admits only listed values
}

// The fallback applies to an absent key alone; a value that is present but empty is kept as an
// empty path.
std::filesystem::path path_or(const Matches& matches, std::string_view key, std::string_view fallback) {
  const std::string* text = matches.first(key);
  return std::filesystem::path(text != nullptr ? *text : std::string(fallback));
}

// Returns a copy, empty when the key is absent, so callers can loop or assign without testing for
// presence. Order and repeats stay as the parser stored them.
std::vector<std::string> all_values(const Matches& matches, std::string_view key) {
  const auto found = matches.values.find(key);
  return found == matches.values.end() ? std::vector<std::string>{} : found->second;
}

BuildArgs build_args(const Matches& m) {
  BuildArgs args;
  args.source = path_or(m, "SOURCE", "");
  // Assigned only when given, so that later code can tell an omitted output from a chosen path.
  if (const std::string* output = m.first("output")) args.output = std::filesystem::path(*output);
  args.rev = optional_text(m, "rev");
  args.revs = all_values(m, "revs");
  if (const std::string* root = m.first("repo-root")) args.repo_root = std::filesystem::path(*root);
  args.no_tests = m.has("no-tests");
  args.include_docs = m.has("include-docs");
  // The `value()` call throws if the text does not parse, so it depends on `check_unsigned`
  // staying attached to this option in `kBuildOptions`.
  if (const std::string* limit = m.first("max-loc-per-file")) {
    args.max_loc_per_file = command_line::parse_unsigned_decimal(*limit).value();  // checked by the parser
  }
  args.verbose = m.has("verbose");
  args.embed_skills = m.has("embed-skills");
  args.format = enum_value<OutputFormat>(m, "format", kOutputFormats);
  return args;
}

QueryArgs query_args(const Matches& m) {
  QueryArgs args;
  // `first` yields a null pointer for an absent key, and this line does not test for one: it needs
  // the parser to refuse a `query` command without its QUERY argument.
  args.query = *m.first("QUERY");
  args.graph = path_or(m, "graph", kDefaultArtifactPath);
  // Parses the text `check_timeout` has already accepted; the same text gives the same result, so
  // `value()` holds one. `1e3` becomes 1000.0 here, whereas `1e10` is above the limit and is
  // refused during parsing.
  if (const std::string* timeout = m.first("timeout")) args.timeout = command_line::parse_timeout(*timeout).value();
  if (const std::string* bytes = m.first("max-intermediate-bytes"))
    args.max_intermediate_bytes = command_line::parse_unsigned_decimal(*bytes).value();  // checked by the parser
  if (const std::string* records = m.first("record-budget"))
    args.record_budget = command_line::parse_unsigned_decimal(*records).value();  // checked by the parser
  args.format = enum_value<QueryFormat>(m, "format", kQueryFormats);
  args.require_fresh = m.has("require-fresh");
  args.parallel = m.has("parallel");
  // Assignments stay as raw `NAME=VALUE` texts. The check has only established that a name stands
  // before the first `=`, so `x=a=b` passes, and repeated names or clashes with `params` are not
  // looked for here.
  args.param = all_values(m, "param");
  args.params = optional_text(m, "params");
  // Left unset without the option, which is how the import of files stays off by default.
  if (const std::string* dir = m.first("allow-csv-import")) args.allow_csv_import = std::filesystem::path(*dir);
  return args;
}

// Serves both `install` and `uninstall`; the caller's wrapper type tells the two apart.
SkillInstallArgs skill_args(const Matches& m) {
  SkillInstallArgs args;
  for (const std::string& host : all_values(m, "host")) {
    // Hosts are appended in the order stored, and a host listed twice is appended twice.
    args.host.push_back(host == kSkillHosts[0].name ? SkillHost::Codex : SkillHost::Claude);
  }
  args.project = m.has("project");
  args.dry_run = m.has("dry-run");
  return args;
}

}  // namespace

// Needs a command path with at least one element, and two for `skill`, because `at` throws when an
// element is missing. `skill` is the fall-through case, so a new top-level command needs its
// branch before the `install` test; otherwise its one-element path would fail at `at(1)`.
Cli cli_from_matches(const Matches& m) {
  const std::string_view command = m.command_path.at(0);
  if (command == "build") return Cli{build_args(m)};
  if (command == "status") {
    // The fields are filled by position, so the path has to remain the first member of
    // `StatusArgs` and the format the second.
    return Cli{StatusArgs{path_or(m, "output", kDefaultArtifactPath), enum_value<OutputFormat>(m, "format", kOutputFormats)}};
  }
  if (command == "query") return Cli{query_args(m)};
  if (m.command_path.at(1) == "install") return Cli{SkillAction{SkillInstall{skill_args(m)}}};
  return Cli{SkillAction{SkillUninstall{skill_args(m)}}};
}

// When the parser stops, its `ParseStop` is moved to the caller unchanged and no builder runs.
// This matters because the builders unwrap values without handling errors and must see accepted
// matches only.
std::expected<Cli, command_line::ParseStop> parse_vantrel_arguments(std::span<const std::string> arguments) {
  auto matches = command_line::parse_command_line(kVantrel, arguments);
  if (!matches) return std::unexpected(std::move(matches.error()));
  return cli_from_matches(*matches);
}

}  // namespace vantrel::cli
