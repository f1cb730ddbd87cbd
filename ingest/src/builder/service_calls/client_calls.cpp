#include "builder/service_calls/client_calls.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::service_calls {
namespace {

// One step of a call shape. The steps of every shape are: literal text, optional white space, a choice of
// texts, and finally an opening quote followed by the captured run of non-quote characters.
enum class Step { literal, spaces, choice, quoted };

struct ShapeStep {
  Step step;
  std::span<const std::string_view> texts;  // the literal (one text) or the choices, tried in order
  std::string_view quotes = {};             // for `quoted`: the opening and closing quote characters
};

constexpr std::string_view kFetch[] = {"fetch("};
constexpr std::string_view kAxios[] = {"axios"};
constexpr std::string_view kRequests[] = {"requests"};
constexpr std::string_view kHttpx[] = {"httpx"};
constexpr std::string_view kReqwest[] = {"reqwest::"};
constexpr std::string_view kGoHttp[] = {"http."};
constexpr std::string_view kDot[] = {"."};
constexpr std::string_view kPythonVerbs[] = {"get(", "post(", "put(", "delete(", "patch(", "head("};
constexpr std::string_view kBlocking[] = {"blocking::get(", "get("};
constexpr std::string_view kGoVerbs[] = {"Get(", "Post(", "Head(", "PostForm("};

constexpr std::string_view kThreeQuotes = "'\"`";
constexpr std::string_view kTwoQuotes = "'\"";
constexpr std::string_view kDoubleQuote = "\"";

constexpr ShapeStep kFetchShape[] = {
    {Step::literal, kFetch}, {Step::spaces, {}}, {Step::quoted, {}, kThreeQuotes}};
constexpr ShapeStep kAxiosShape[] = {{Step::literal, kAxios},       {Step::spaces, {}},
                                     {Step::literal, kDot},         {Step::spaces, {}},
                                     {Step::choice, kPythonVerbs},  {Step::spaces, {}},
                                     {Step::quoted, {}, kThreeQuotes}};
constexpr ShapeStep kRequestsShape[] = {{Step::literal, kRequests},   {Step::spaces, {}},
                                        {Step::literal, kDot},        {Step::spaces, {}},
                                        {Step::choice, kPythonVerbs}, {Step::spaces, {}},
                                        {Step::quoted, {}, kTwoQuotes}};
constexpr ShapeStep kHttpxShape[] = {{Step::literal, kHttpx},      {Step::spaces, {}},
                                     {Step::literal, kDot},        {Step::spaces, {}},
                                     {Step::choice, kPythonVerbs}, {Step::spaces, {}},
                                     {Step::quoted, {}, kTwoQuotes}};
constexpr ShapeStep kReqwestShape[] = {
    {Step::literal, kReqwest}, {Step::choice, kBlocking}, {Step::spaces, {}}, {Step::quoted, {}, kDoubleQuote}};
constexpr ShapeStep kGoShape[] = {
    {Step::literal, kGoHttp}, {Step::choice, kGoVerbs}, {Step::spaces, {}}, {Step::quoted, {}, kDoubleQuote}};

constexpr std::array<std::span<const ShapeStep>, 6> kShapes = {kFetchShape,   kAxiosShape,   kRequestsShape,
                                                               kHttpxShape,   kReqwestShape, kGoShape};

struct Capture {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Matches the steps from `step` at `at`; on success returns the captured run (which ends the match).
// White space is matched greedily: no step after it can start with white space, so nothing is given back.
std::optional<Capture> match_from(std::span<const ShapeStep> steps, std::size_t step, std::string_view line,
                                  std::size_t at) {
  const ShapeStep& s = steps[step];
  switch (s.step) {
    case Step::literal:
      if (!line.substr(at).starts_with(s.texts.front())) return std::nullopt;
      return match_from(steps, step + 1, line, at + s.texts.front().size());
    case Step::spaces:
      while (const std::size_t length = unicode_space_length(line, at)) at += length;
      return match_from(steps, step + 1, line, at);
    case Step::choice:
      for (const std::string_view text : s.texts) {
        if (!line.substr(at).starts_with(text)) continue;
        if (auto found = match_from(steps, step + 1, line, at + text.size())) return found;
      }
      return std::nullopt;
    case Step::quoted: {
      if (at >= line.size() || s.quotes.find(line[at]) == std::string_view::npos) return std::nullopt;
      const std::size_t begin = at + 1;
      const std::size_t end = std::min(line.find_first_of(s.quotes, begin), line.size());
      if (end == begin) return std::nullopt;  // the run needs one character at least
      return Capture{begin, end};
    }
  }
  return std::nullopt;
}

}  // namespace

void for_each_client_url(std::string_view line, void (*on_url)(void*, std::string_view), void* context) {
  for (const std::span<const ShapeStep> shape : kShapes) {
    const std::string_view prefix = shape.front().texts.front();
    std::size_t at = line.find(prefix);
    while (at != std::string_view::npos) {
      if (const auto capture = match_from(shape, 0, line, at)) {
        on_url(context, line.substr(capture->begin, capture->end - capture->begin));
        at = line.find(prefix, capture->end);
      } else {
        at = line.find(prefix, at + 1);
      }
    }
  }
}

bool is_comment_line(std::string_view line) {
  std::size_t at = 0;
  while (const std::size_t length = unicode_space_length(line, at)) at += length;
  const std::string_view rest = line.substr(at);
  return rest.starts_with("//") || rest.starts_with('#') || rest.starts_with('*');
}

}  // namespace vantrel::ingest::service_calls
