#pragma once

#include <filesystem>
#include <string_view>

namespace vantrel::ingest {

// Told of every source file a parse reads, with the very bytes it parses, so that a caller who needs the
// files' contents as well (the freshness fingerprint of a build) need not read the tree a second time. The
// parser pool calls it from all its threads at once, each file once, before the file is parsed; an
// implementation must be safe under such concurrent calls, and a fault it raises costs that file's parse as a
// parser fault does.
class SourceReadObserver {
 public:
  virtual ~SourceReadObserver() = default;
  virtual void source_read(const std::filesystem::path& path, std::string_view bytes) = 0;

 protected:
  SourceReadObserver() = default;
  SourceReadObserver(const SourceReadObserver&) = default;
  SourceReadObserver& operator=(const SourceReadObserver&) = default;
};

}  // namespace vantrel::ingest
