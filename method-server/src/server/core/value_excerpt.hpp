#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/core/deferred_rows.hpp"
#include "server/core/json_length.hpp"

namespace ferrule::core {

struct Excerpt {
  nlohmann::json node;       // a self-describing view of the value: complete, unopened, or a page
  std::uint64_t next_offset;  // where a following page of the same value starts
};

// A view of `value` (found at the JSON Pointer `path`) from `offset` (characters, items or fields) whose parts fit
// `budget` bytes: whole when it fits, a page otherwise, every shown part carrying the pointer that fetches more.
// Pages open only down to depth 5 and show only what their budget holds, so the cost stays a small multiple of
// what is shown: whole elements of an array while they fit, members of an object sharing the budget (small ones
// whole, the rest splitting what is left), characters of a string as many as fit once escaped.
// With `deferred`, its placeholder inside `value` reads as the rows it stands for, and only the rows shown are
// turned into JSON. With `memo`, the lengths it holds of these values are used and kept (LengthMemo). Each node's
// position member is named as `naming` says.
struct LengthMemo;
// How a node's position member is named: "path" in a preview, "location" in an overview (relabel_overview_paths).
enum class ExcerptNaming { preview, overview };
Excerpt excerpt_value(const nlohmann::json& value, const std::string& path, std::uint64_t offset, std::uint64_t budget,
                      std::uint64_t depth, const DeferredAt* deferred = nullptr, LengthMemo* memo = nullptr,
                      ExcerptNaming naming = ExcerptNaming::preview);

// An open page of an excerpt: where it lies, where it ends, and how many units it leaves unshown.
struct OpenPage {
  std::string path;
  std::uint64_t end = 0;
  std::uint64_t left = 0;
};

// The open page inside an excerpt's node (not the node itself) with the most units left, the first of them in
// the node's order; none when every page inside shows all it holds.
std::optional<OpenPage> largest_open_page(const nlohmann::json& node);


// Lengths of values measured while sizing excerpts, kept by value: the candidates of one preview measure the
// same values over and over. Valid while the values it was filled from are neither changed nor freed, and for
// one form of text.
struct LengthMemo {
  WholeLengths compact;            // the whole compact text, which the bounded walks step over
  WholeLengths compact_with_rows;  // the same, with the deferred rows
  WholeLengths form;  // the whole text in the memo's form
  WholeLengths form_with_rows;
  // The members of an object in the order its pages show them, each name with its value, so that a page
  // reads a member without looking its name up again (kept where they are: a page holds on to them while the
  // pages inside it add more).
  struct ShownMember {
    const std::string* name;
    const nlohmann::json* value;
  };
  std::unordered_map<const nlohmann::json*, std::vector<ShownMember>> member_order;
  // The whole elements an array page has placed from its first element on, at the page's path and in the
  // naming it was measured in: the room the first n of them take (room[n]) and the length of their nodes
  // (length[n]). The candidates page the same arrays from the same place under other budgets; a candidate takes
  // at once the elements its room holds and measures on from there.
  struct PlacedItems {
    std::string path;
    std::uint64_t path_member = 0;
    std::vector<std::uint64_t> room{0};
    std::vector<std::uint64_t> length{0};
  };
  // The members an object page considers from its first one on, at the page's path and in the naming it was
  // measured in, each with its path, the length of that path's text in the memo's form, the complete node
  // around an empty value and the compact length of its whole value: every candidate pages the same objects
  // from the same place, and only how the room is shared differs.
  struct PagedMember {
    const nlohmann::json* value;
    std::string path;
    std::uint64_t path_text = 0;
    std::uint64_t wrapper = 0;
    std::uint64_t whole = 0;
  };
  struct PagedMembers {
    std::string path;
    std::uint64_t path_member = 0;
    std::vector<PagedMember> members;
  };
  // By the object, whether deferred rows lie inside it, and the page's first member.
  std::map<std::tuple<const nlohmann::json*, bool, std::uint64_t>, PagedMembers> paged;
  // The length of each deferred row a page has shown whole, in the memo's form, by its rows and index.
  hashing::FlatHashMap<std::pair<const DeferredRows*, std::uint64_t>, std::uint64_t> row_form;
  // By the array, whether it stands for deferred rows, and the page's first element.
  std::map<std::tuple<const nlohmann::json*, bool, std::uint64_t>, PlacedItems> placed;
};

// Budgets from `lo` to `hi`, both included.
struct BudgetRange {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  bool holds(std::uint64_t budget) const { return lo <= budget && budget <= hi; }
  void narrow(BudgetRange other) {
    lo = std::max(lo, other.lo);
    hi = std::min(hi, other.hi);
  }
};

// What excerpt_value(value, path, offset, budget, 0, deferred) would give, without writing it: the length of
// its node's text in `form` (named as `naming` says), its next offset, and largest_open_page of its node. With
// `find_range`, also the budgets around `budget` under which the excerpt is this very one, found from the
// points where each of its pages would show another part: a caller that asks again under a budget among them
// knows the answer already.
struct ExcerptSize {
  std::uint64_t length = 0;
  std::uint64_t next_offset = 0;
  std::optional<OpenPage> open_page;
  BudgetRange same;  // with find_range only: the budgets that give this excerpt, `budget` among them
};
ExcerptSize excerpt_size(const nlohmann::json& value, const std::string& path, std::uint64_t offset,
                         std::uint64_t budget, const DeferredAt* deferred, TextForm form, ExcerptNaming naming,
                         LengthMemo& memo, bool find_range = false);

// What excerpt_value(value, path, offset, budget, 0, deferred, memo, naming) would give, written as its node's
// text in `form` without building the node: the text, its next offset, and largest_open_page of its node. The
// budget writes the preview it answers this way.
struct ExcerptText {
  std::string text;
  std::uint64_t next_offset = 0;
  std::optional<OpenPage> open_page;
};
ExcerptText excerpt_text(const nlohmann::json& value, const std::string& path, std::uint64_t offset,
                         std::uint64_t budget, const DeferredAt* deferred, LengthMemo* memo, ExcerptNaming naming,
                         TextForm form = TextForm::compact);

// The pointer extended by one reference token ("~" written "~0", "/" written "~1").
std::string pointer_child(const std::string& pointer, std::string_view token);

// 0 for the names an agent wants first (status, errors, diagnostics...), 1 for the rest.
int field_priority_bucket(std::string_view name);

// Renames `path` to `location` throughout an overview, whose positions are not pointers into the payload.
void relabel_overview_paths(nlohmann::json& node);

// The size of a value in paging units: characters (Unicode scalar values) of a string, elements of an array,
// members of an object, 1 for anything else.
std::uint64_t value_unit_count(const nlohmann::json& value, const DeferredAt* deferred = nullptr);

// A copy of `value` with the rows of `deferred` written in place of its placeholder.
nlohmann::json written_value(const nlohmann::json& value, const DeferredAt* deferred);

}  // namespace ferrule::core
