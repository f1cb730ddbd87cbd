#include <gtest/gtest.h>

#include <string>

#include "embedder_extension.hpp"

namespace tessel::mcp {
namespace {

struct EmbedderCase {
  const char* name;
  std::string manifest;
  std::string error;  // empty: accepted
};

class EmbedderExtensionTest : public ::testing::TestWithParam<EmbedderCase> {};

TEST_P(EmbedderExtensionTest, ChecksTheBlockInOrder) {
  auto manifest = ferrule::manifest::parse_manifest_text(GetParam().manifest, "/srv/proj/workspace_mcp.yaml");
  ASSERT_TRUE(manifest) << manifest.error().display();
  const auto registered = register_embedder_extension(&*manifest);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(registered) << registered.error();
  } else {
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error(), GetParam().error);
  }
}

const std::string kTrusted = "trust: {allow_embedder: true}\n";
const std::string kNoHost =
    " is a Python embedding library, but the standalone `tessel-mcp-server` binary has no Python interpreter to host "
    "it.";

INSTANTIATE_TEST_SUITE_P(
    Blocks, EmbedderExtensionTest,
    ::testing::Values(
        EmbedderCase{"no_block_even_when_trusted", kTrusted + "extensions: {csv_http_server: {}}\n", ""},
        EmbedderCase{"no_extensions", "name: x\n", ""},
        // The trust check comes first, before the block's own faults.
        EmbedderCase{"untrusted", "extensions: {embedder: {library: sentence_transformers}}\n",
                     "extensions.embedder is disabled unless the manifest explicitly sets trust.allow_embedder: true"},
        EmbedderCase{"untrusted_and_malformed", "trust: {allow_embedder: false}\nextensions: {embedder: 3}\n",
                     "extensions.embedder is disabled unless the manifest explicitly sets trust.allow_embedder: true"},
        EmbedderCase{"not_a_mapping", kTrusted + "extensions: {embedder: [a, 1]}\n",
                     "extensions.embedder must be a mapping (got: Array [String(\"a\"), Number(1)])"},
        EmbedderCase{"load_capitalised", kTrusted + "extensions: {embedder: {load: Lazy}}\n",
                     "extensions.embedder.load must be \"lazy\" or \"eager\" (got: \"Lazy\")"},
        EmbedderCase{"cooldown_fraction", kTrusted + "extensions: {embedder: {cooldown: 600.0}}\n",
                     "extensions.embedder.cooldown must be a non-negative integer number of seconds (got: 600.0)"},
        EmbedderCase{"cooldown_text", kTrusted + "extensions: {embedder: {cooldown: \"600\"}}\n",
                     "extensions.embedder.cooldown must be a non-negative integer number of seconds (got: \"600\")"},
        EmbedderCase{"cooldown_negative", kTrusted + "extensions: {embedder: {cooldown: -1}}\n",
                     "extensions.embedder.cooldown must be a non-negative integer number of seconds (got: -1)"},
        EmbedderCase{"compiled_in_without_model", kTrusted + "extensions: {embedder: {library: native, model: 3}}\n",
                     "extensions.embedder.model is required when extensions.embedder.library is \"native\""},
        EmbedderCase{"compiled_in_with_model", kTrusted + "extensions: {embedder: {library: native, model: m}}\n",
                     "extensions.embedder.library = \"native\" names an embedding library compiled into the server, "
                     "and this tessel-mcp-server build has none; name a Python embedding library instead (for "
                     "example `sentence-transformers`)"},
        // A sound block reaches the host check, which no server process of this build passes.
        EmbedderCase{"python_library", kTrusted + "extensions: {embedder: {library: sentence_transformers, "
                                                  "load: eager, cooldown: 0}}\n",
                     "extensions.embedder.library = \"sentence_transformers\"" + kNoHost},
        EmbedderCase{"library_not_text", kTrusted + "extensions: {embedder: {library: 12, factory: make}}\n",
                     "extensions.embedder.library = \"<a Python library>\"" + kNoHost}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::mcp
