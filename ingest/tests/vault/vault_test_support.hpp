#pragma once

#include "vault/vault_patterns.hpp"

namespace vantrel::ingest::vault::test_support {

// The tests share one compiled pattern set, as the threads of a build do.
inline const VaultPatterns& shared_patterns() {
  static const VaultPatterns compiled;
  return compiled;
}

}  // namespace vantrel::ingest::vault::test_support
