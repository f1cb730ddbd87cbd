#include "server_identity.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>


namespace tessel::mcp {
namespace {

// Case names as test names: letters and digits kept, everything else an underscore.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name = info.param.name;
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
  }
};

struct NameCase {
  std::string name;
  Cli cli;
  std::optional<std::string> manifest_name;
  bool local_workspace;
  std::string expected;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

Cli with_graph() {
  Cli cli;
  cli.graph = "g.tsl";
  return cli;
}
Cli with_source_root() {
  Cli cli;
  cli.source_root = "/src";
  return cli;
}
Cli with_watch() {
  Cli cli;
  cli.watch = "/src";
  return cli;
}
Cli named(Cli cli, std::string name) {
  cli.name = std::move(name);
  return cli;
}

class ServerName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ServerName, OptionThenManifestThenTheModeDefault) {
  const NameCase& c = GetParam();
  EXPECT_EQ(server_name(c.cli, c.manifest_name, c.local_workspace), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerName,
    ::testing::Values(NameCase{"graph", with_graph(), std::nullopt, false, "Tessel (single-graph)"},
                      NameCase{"source root", with_source_root(), std::nullopt, false, "Tessel (source-root)"},
                      NameCase{"watch", with_watch(), std::nullopt, false, "Tessel (watch)"},
                      NameCase{"no mode", Cli{}, std::nullopt, false, "Tessel"},
                      NameCase{"local workspace replaces the graph mode", with_graph(), std::nullopt, true,
                               "Tessel (local-workspace)"},
                      NameCase{"manifest name", with_graph(), "Shop graph", false, "Shop graph"},
                      NameCase{"option over manifest", named(with_graph(), "mine"), "Shop graph", true, "mine"}),
    CaseName{});

struct InstructionsCase {
  std::string name;
  std::optional<std::string> given;
  bool workspace_mode;
  std::optional<std::string> expected;
};
void PrintTo(const InstructionsCase& c, std::ostream* out) { *out << c.name; }

class ServerInstructions : public ::testing::TestWithParam<InstructionsCase> {};

TEST_P(ServerInstructions, AddTheToolDiscoveryNoteInWorkspaceModes) {
  EXPECT_EQ(server_instructions(GetParam().given, GetParam().workspace_mode), GetParam().expected);
}

const std::string kNote =
    "Tool discovery: graph_overview and cypher_query are ALWAYS registered. If a broad first tool-search surfaces "
    "only grep/read_source, search your tool registry for 'cypher' or 'graph_overview' and load those before "
    "falling back to grep \xE2\x80\x94 a discovery miss does not mean the graph path is unavailable.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerInstructions,
    ::testing::Values(
        InstructionsCase{"other modes keep none", std::nullopt, false, std::nullopt},
        InstructionsCase{"other modes keep the manifest's", "Use the graph.", false, "Use the graph."},
        InstructionsCase{"note alone without instructions", std::nullopt, true, kNote},
        InstructionsCase{"note alone after blank instructions", " \n\t", true, kNote},
        InstructionsCase{"note after a blank line", "Use the graph.", true, "Use the graph.\n\n" + kNote},
        InstructionsCase{"already said, in any case", "Tools are Always Registered here.", true,
                         "Tools are Always Registered here."}),
    CaseName{});

}  // namespace
}  // namespace tessel::mcp
