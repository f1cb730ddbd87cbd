#pragma once

#include <filesystem>

#include "parsers/shared/file_record.hpp"

namespace vantrel::ingest::cpp {

// Path facts of a C or C++ file under the build root: the stored path, the file name, the module (the path's
// components joined by "/", the file's own C or C++ suffix removed) and the test flag (a stem `test_*`,
// `*_test` or `*_tests`, or a `test` or `tests` directory). Only the texts are examined, never the file system.
FileFacts cpp_file_facts(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace vantrel::ingest::cpp
