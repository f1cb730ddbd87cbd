/*
 * Checks how a server's command-line flags, its manifest's `extensions` and the embedding
 * program's read-only pin combine into one write mode, and how a lease label is chosen. Tables of
 * cases feed `resolve_write_mode`, one table for accepted input and one for refused input, so a
 * new rule is usually one more row. Splitting the scope text, naming the overruled opt-ins and the
 * label's fallbacks are checked by calling their functions directly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "write_mode.hpp"

namespace tessel::mcp {
namespace {

TEST(SplitWriteScope, TrimsEachItemAndDropsTheEmptyOnes) {
  // The second item loses its leading space, and the two trailing commas would otherwise give
  // empty names.
  EXPECT_EQ(split_write_scope("Plan, Task,,"), (std::vector<std::string>{"Plan", "Task"}));
  // Text of blanks alone gives an empty list, not a list holding one empty string.
  EXPECT_EQ(split_write_scope(" \t "), std::vector<std::string>{});
  // Duplicates survive the split, in the order they were written.
  EXPECT_EQ(split_write_scope("Plan,Plan"), (std::vector<std::string>{"Plan", "Plan"}));
}

// Builds an expected scope. With no names it gives a scope that is present but empty, which is not
// equal to `std::nullopt`.
graph::engine::WriteScope scope_of(std::initializer_list<const char*> names) {
  graph::engine::WriteScope scope;
  for (const char* name : names) scope.emplace(name);
  return scope;
}

struct ModeCase {
  const char* name;
  bool writable_flag;
  std::optional<std::string> scope_flag;
  const char* extensions;  // JSON of the manifest's `extensions`, "" for no manifest
  bool writable;
  // `std::nullopt` expects no pin at all, while an empty scope expects a pin that admits no type.
  // Comparing the optionals keeps the two apart.
  std::optional<graph::engine::WriteScope> scope;
  bool read_only_pin = false;  // the embedding program's pin, which wins over every opt-in
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails,
// instead of the struct's raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ResolveWriteMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ResolveWriteMode, EitherSurfaceEnablesWritesAndTwoPinsIntersect) {
  const auto& c = GetParam();
  Cli cli;
  cli.writable = c.writable_flag;
  cli.write_scope = c.scope_flag;
  // Tests the first character, so "" becomes an absent manifest and never reaches the JSON parser,
  // which would throw on empty text.
  const std::optional<nlohmann::json> extensions =
      *c.extensions ? std::optional(nlohmann::json::parse(c.extensions)) : std::nullopt;
  const auto mode = resolve_write_mode(cli, extensions, c.read_only_pin);
  // Stops the test here on a refusal, because the lines below read through `mode`.
  ASSERT_TRUE(mode) << mode.error();
  EXPECT_EQ(mode->writable, c.writable);
  EXPECT_EQ(mode->write_scope, c.scope);
}

// The two opt-ins add up: a manifest's `false` does not switch off the flag. Scopes narrow
// instead: {Plan, Task} with {Task, Note} leaves {Task}, and {Plan} with {Note} leaves an empty
// scope, not an absent one. A blank scope flag still counts as given, so it also yields the empty
// scope. Each name becomes part of a test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveWriteMode,
    ::testing::Values(
        ModeCase{"read_only_by_default", false, std::nullopt, "", false, std::nullopt},
        ModeCase{"flag", true, std::nullopt, "", true, std::nullopt},
        ModeCase{"manifest", false, std::nullopt, R"({"writable": true})", true, std::nullopt},
        ModeCase{"manifest_false_keeps_the_flag", true, std::nullopt, R"({"writable": false})", true, std::nullopt},
        ModeCase{"flag_pin", true, "Plan, Task,,", "", true, scope_of({"Plan", "Task"})},
        ModeCase{"manifest_pin", true, std::nullopt, R"({"write_scope": ["Task", "Note"]})", true,
                 scope_of({"Task", "Note"})},
        ModeCase{"both_pins_intersect", true, "Plan, Task", R"({"write_scope": ["Task", "Note"]})", true,
                 scope_of({"Task"})},
        ModeCase{"disjoint_pins_allow_nothing", true, "Plan", R"({"write_scope": ["Note"]})", true, scope_of({})},
        ModeCase{"blank_flag_pins_nothing", true, " ", "", true, scope_of({})},
        ModeCase{"manifest_pin_on_a_read_only_server_is_kept", false, std::nullopt, R"({"write_scope": ["Task"]})",
                 false, scope_of({"Task"})},
        ModeCase{"read_only_pin_over_the_flag", true, std::nullopt, "", false, std::nullopt, true},
        ModeCase{"read_only_pin_over_the_manifest", false, std::nullopt, R"({"writable": true})", false, std::nullopt,
                 true},
        ModeCase{"read_only_pin_keeps_the_scope", true, "Task", R"({"writable": true})", false, scope_of({"Task"}),
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// The pin alone would already make the server read-only, yet the manifest is still validated: the
// number 1 is not taken as a boolean.
TEST(ResolveWriteModeUnderThePin, StillRefusesAMalformedManifest) {
  Cli cli;
  const auto mode = resolve_write_mode(cli, nlohmann::json::parse(R"({"writable": 1})"), true);
  ASSERT_FALSE(mode);
  EXPECT_EQ(mode.error(), "extensions.writable must be a boolean (true or false)");
}

struct InertCase {
  bool flag;
  bool manifest;
  std::optional<std::string> overridden;
};

TEST(InertWriteOptIns, NameWhicheverOptInsWereGiven) {
  // With both opt-ins given, the text names the manifest's first and the flag's second; with
  // neither, there is no text at all.
  const InertCase cases[] = {{false, false, std::nullopt},
                             {true, false, "--writable"},
                             {false, true, "extensions.writable: true"},
                             {true, true, "extensions.writable: true and --writable"}};
  for (const auto& c : cases) {
    // The two inputs are streamed so that a failure inside the loop tells which row it came from.
    EXPECT_EQ(inert_write_opt_ins(c.flag, c.manifest), c.overridden) << c.flag << c.manifest;
  }
}

struct RefusedExtensions {
  const char* name;
  const char* extensions;
  const char* message;
};
void PrintTo(const RefusedExtensions& c, std::ostream* os) { *os << c.name; }

class ResolveWriteModeRefuses : public ::testing::TestWithParam<RefusedExtensions> {};

TEST_P(ResolveWriteModeRefuses, NamesTheKeyAndTheFormItNeeds) {
  Cli cli;
  const auto mode = resolve_write_mode(cli, nlohmann::json::parse(GetParam().extensions));
  ASSERT_FALSE(mode);
  EXPECT_EQ(mode.error(), GetParam().message);
}

// A single bad entry refuses the whole list, even after a valid one: in ["Task", 3] the message
// quotes 3. The offending entry is printed as compact JSON, so an object appears as {"a":1}.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveWriteModeRefuses,
    ::testing::Values(
        RefusedExtensions{"writable_text", R"({"writable": "yes"})",
                          "extensions.writable must be a boolean (true or false)"},
        RefusedExtensions{"scope_text", R"({"write_scope": "Task"})", "extensions.write_scope must be a list of node types"},
        RefusedExtensions{"scope_number", R"({"write_scope": ["Task", 3]})",
                          "extensions.write_scope entries must be node types (strings); found 3"},
        RefusedExtensions{"scope_object", R"({"write_scope": [{"a": 1}]})",
                          R"(extensions.write_scope entries must be node types (strings); found {"a":1})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The environment is the process's: each case sets and clears the variable itself.
TEST(ResolveLeaseLabel, FallsFromTheOptionToTheEnvironmentToTheParentProcess) {
  ::setenv("TESSEL_LEASE_LABEL", "  From Env ", 1);
  // The option wins although the variable is set, and its surrounding blanks are trimmed.
  EXPECT_EQ(resolve_lease_label(std::string(" Desktop "), "vantrel-mcp"), "Desktop");
  // An option of blanks alone counts as not given, so the lookup goes on to the environment.
  EXPECT_EQ(resolve_lease_label(std::string("   "), "vantrel-mcp"), "From Env");
  EXPECT_EQ(resolve_lease_label(std::nullopt, "vantrel-mcp"), "From Env");
  ::setenv("TESSEL_LEASE_LABEL", " ", 1);
  // The variable is set but blank here. The result is kept so that the next check can show that a
  // blank variable and an unset one give the same label.
  const std::string parent = resolve_lease_label(std::nullopt, "vantrel-mcp");
  ::unsetenv("TESSEL_LEASE_LABEL");
  EXPECT_EQ(resolve_lease_label(std::nullopt, "vantrel-mcp"), parent);
  // The kernel's name of this test's parent process, as the operating system reports it.
  std::ifstream comm("/proc/" + std::to_string(::getppid()) + "/comm");
  // Stays empty if the file cannot be read, as on a system without /proc; the expected label is
  // then the fallback passed as the second argument.
  std::string name;
  std::getline(comm, name);
  EXPECT_EQ(parent, name.empty() ? std::string("vantrel-mcp") : name);
}

}  // namespace
}  // namespace tessel::mcp
