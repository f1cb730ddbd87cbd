#pragma once

#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>

// Opening a file by a path that must not lead out of a directory, in one step with no window between the
// check and the open: every component is looked up relative to a descriptor of the directory, so a link or a
// rename that appears meanwhile cannot carry the open elsewhere.
namespace tessel::graph::languages::cypher::executor {

// How `open_beneath` resolves the path. Kernel asks openat2 (RESOLVE_BENEATH) first and walks only what it
// cannot do (a kernel without openat2, a filter that refuses it, an absolute link back into the directory);
// Walk always walks, one component at a time, reading each link itself.
enum class BeneathRoad { Kernel, Walk };
// Writes "Kernel" or "Walk", so that a test parameter reads as the road it is.
void PrintTo(BeneathRoad road, std::ostream* out);

// Opens `relative` beneath the directory open as `root` for reading (non-blocking, so a FIFO cannot hold
// the caller; close-on-exec), and answers the descriptor, or the errno of the failure: EXDEV when the path
// or a link on it leads out of the directory, ELOOP past 40 links. A link may be followed while it stays
// inside: a relative one from where it lies, an absolute one when its target lies beneath `root_path` (the
// directory's absolute path, links resolved); an absolute path is judged as such a link. ".." never climbs
// above the directory. An empty path names the directory itself.
std::expected<int, int> open_beneath(int root, const std::string& root_path, std::string_view relative,
                                     BeneathRoad road = BeneathRoad::Kernel);

}  // namespace tessel::graph::languages::cypher::executor
