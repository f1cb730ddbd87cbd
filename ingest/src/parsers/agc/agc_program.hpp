#pragma once

#include <filesystem>
#include <string>

namespace vantrel::ingest::agc {

// Where an AGC file sits: its stored path, its module path and the program whose symbol space it shares.
struct AgcFilePlace {
  std::string path;      // relative to the root, "/"-separated
  std::string filename;  // empty when not valid UTF-8
  std::string module;    // the relative components joined by "/", a trailing ".agc" removed: PROG/MAIN
  std::string program;   // the top-level directory under the root; the file stem for a file directly under it
};

AgcFilePlace agc_file_place(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace vantrel::ingest::agc
