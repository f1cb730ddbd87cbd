#pragma once

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// Removes, in place and keeping the order of the survivors, the test files and everything defined in them:
// records whose file path is a test file's path, links whose endpoints no longer exist, methods of test files
// from type relations, and relations of types defined only in test files.
void drop_test_entities(ParseResult& result);

}  // namespace vantrel::ingest
