#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

namespace vantrel::dir_listing {

// What a listed entry is in itself: a symbolic link is a link, never what it points to.
enum class EntryKind : std::uint8_t {
  regular,
  directory,
  symlink,
  other,       // a FIFO, a socket, a device
  unreadable,  // the directory gave no type and the entry could not be examined (see `kind_error`)
};

struct ListedEntry {
  std::string_view name;       // the raw bytes of the name; valid only during the visit
  EntryKind kind = EntryKind::other;
  std::error_code kind_error;  // set only for `unreadable`
};

// What a visit tells the listing: go on to the next entry or stop here.
enum class Visit : std::uint8_t { next, stop };

using EntryVisitor = Visit (*)(void* context, const ListedEntry& entry);

// How a listing ended. Both are clear when every entry was visited or the visitor stopped the listing.
struct ListingEnd {
  std::error_code open_error;  // the directory could not be opened: nothing was visited
  std::error_code read_error;  // a read failed part way: the entries before it were visited

  // Whichever of the two ended the listing.
  std::error_code error() const { return open_error ? open_error : read_error; }
};

// Hands `visit` every entry of `directory` but "." and "..", in the order the system lists them (never sorted),
// and tells how the listing ended.
//
// Listed with opendir/readdir, not the library's directory iterator: the iterator's forms that report through
// an error code allocate inside functions that may not throw, so memory refused there ends the process. This
// listing allocates nothing of its own beyond what opendir does; a visitor that throws (std::bad_alloc) closes
// the directory on its way out.
ListingEnd list_directory(const std::filesystem::path& directory, EntryVisitor visit, void* context);

// The same with any callable taking a `const ListedEntry&` and returning `Visit` or nothing (visit every entry).
template <typename Visitor>
ListingEnd for_each_entry(const std::filesystem::path& directory, Visitor&& visitor) {
  return list_directory(
      directory,
      [](void* context, const ListedEntry& entry) {
        auto& call = *static_cast<std::remove_reference_t<Visitor>*>(context);
        if constexpr (std::is_void_v<decltype(call(entry))>) {
          call(entry);
          return Visit::next;
        } else {
          return call(entry);
        }
      },
      const_cast<void*>(static_cast<const void*>(std::addressof(visitor))));
}

}  // namespace vantrel::dir_listing
