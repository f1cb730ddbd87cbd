/*
 * Holds the parameter tables that bind_arguments matches keywords against. A row's position is
 * also its slot in the converted values and its turn in conversion, and the first row is the
 * required one, so row order carries meaning.
 */
#include "binding/parameters.hpp"

namespace vantrel::py {
namespace {

using enum ArgumentKind;

// Rows must stay in step with BuildParameter and with the count given to bound_call: `rev` is at
// index 6, as kRev is, and there are 10 rows.
constexpr Parameter kBuild[] = {
    {"src_dir", path},       {"save_to", path}, {"verbose", flag}, {"include_tests", flag},
    {"max_loc_per_file", count}, {"include_docs", flag}, {"rev", path_text}, {"revs", text_list},
    {"repo_root", path},     {"embed_skills", flag},
};
// Nine rows, in the order of RepoTreeParameter.
constexpr Parameter kRepoTree[] = {
    {"repo", text},          {"save_to", path},        {"clone_to", path},         {"branch", text},
    {"token", text},         {"verbose", flag},        {"include_tests", flag},    {"max_loc_per_file", count},
    {"include_docs", flag},
};
constexpr Parameter kReadManifest[] = {{"project_root", path}};
constexpr Parameter kLanguageForPath[] = {{"path", path_text}};
constexpr Parameter kArgv[] = {{"argv", text_list}};
constexpr Parameter kCliArgv[] = {{"argv", text_list}, {"embedder", object}};
constexpr Parameter kMcpArgv[] = {{"argv", text_list}, {"embedder_host", object}};

}  // namespace

const Signature kBuildSignature{"build", kBuild};
const Signature kRepoTreeSignature{"repo_tree", kRepoTree};
const Signature kReadManifestSignature{"read_manifest", kReadManifest};
const Signature kLanguageForPathSignature{"language_for_path", kLanguageForPath};
const Signature kRunCliSignature{"_run_cli", kCliArgv};
const Signature kRunMcpServerSignature{"_run_mcp_server", kMcpArgv};

}  // namespace vantrel::py
