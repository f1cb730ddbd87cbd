#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "manifest/project_manifest.hpp"
#include "support/temp_tree.hpp"

namespace vantrel::ingest::testing_support {

// Writes `text` as the manifest `file_name` at the tree's root and reads it with `reader`; a read error fails
// the test and yields an empty record.
template <typename Reader>
ProjectManifest read_manifest_text(const TempTree& tree, std::string_view file_name, std::string_view text,
                                   Reader reader) {
  auto manifest = reader(tree.write(file_name, text), tree.root());
  EXPECT_TRUE(manifest) << manifest.error();
  return manifest ? *manifest : ProjectManifest{};
}

}  // namespace vantrel::ingest::testing_support
