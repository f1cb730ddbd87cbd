#pragma once

#include <span>
#include <string_view>

namespace vantrel::cli::skill {

// One file of the code-review skill: its path below the skill directory and its bytes.
struct SkillFile {
  std::string_view relative_path;
  std::string_view contents;
};

// The files of the skill in the order they are written: the four documents, then the marker.
std::span<const SkillFile> skill_files();

}  // namespace vantrel::cli::skill
