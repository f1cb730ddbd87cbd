#pragma once

#include <filesystem>

#include "parsers/shared/file_record.hpp"

namespace vantrel::ingest {

// The path facts of a file of a language without modules of its own (markup, style sheets): the module is the
// root's name, the directories and the stem joined by "." (`module_path_for_file`), and only the directory rule
// makes a test file, since no file-name suffix marks one.
FileFacts dotted_module_facts(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace vantrel::ingest
