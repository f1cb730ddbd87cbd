// A bounded random and truncation driver for the Cypher parser, run under the sanitizer build:
//   cypher_parse_fuzz <seed statements file> <seconds> [random seed]
// Each round takes a statement of the file, truncates, splices or mutates it, and parses the result. A parsed
// statement must also read back from its own Cypher text to an equal statement. Prints the counts at the end;
// the exit status is 1 when any round-trip differed.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/parser/statement.hpp"

namespace {

using namespace tessel::graph::languages::cypher;

constexpr std::string_view kAlphabet =
    "()[]{}:,.;-><*=+/%^&|!$`'\"\\ \n\t0123456789eExXabnMATCHRETURNWHEREWITHCALLUNIONEXISTSCOUNT\u00e9";

std::string mutate(const std::vector<std::string>& seeds, std::mt19937_64& rng) {
  std::string s = seeds[rng() % seeds.size()];
  switch (rng() % 5) {
    case 0:  // truncation
      s.resize(s.empty() ? 0 : rng() % (s.size() + 1));
      break;
    case 1: {  // splice two statements
      const std::string& other = seeds[rng() % seeds.size()];
      const std::size_t a = s.empty() ? 0 : rng() % s.size();
      const std::size_t b = other.empty() ? 0 : rng() % other.size();
      s = s.substr(0, a) + other.substr(b);
      break;
    }
    case 2: {  // repeat a slice, which deepens nesting
      if (s.empty()) break;
      const std::size_t a = rng() % s.size();
      const std::size_t n = 1 + rng() % std::min<std::size_t>(8, s.size() - a);
      const std::string slice = s.substr(a, n);
      const std::size_t times = 1 + rng() % 600;
      std::string grown = s.substr(0, a);
      for (std::size_t k = 0; k < times; ++k) grown += slice;
      s = grown + s.substr(a);
      break;
    }
    default: {  // point mutations
      const std::size_t edits = 1 + rng() % 4;
      for (std::size_t k = 0; k < edits; ++k) {
        const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        const char ch = kAlphabet[rng() % kAlphabet.size()];
        switch (rng() % 3) {
          case 0: s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), ch); break;
          case 1:
            if (at < s.size()) s.erase(at, 1);
            break;
          default:
            if (at < s.size()) s[at] = ch;
        }
      }
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: cypher_parse_fuzz <statements file> <seconds> [random seed]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<std::string> seeds;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) seeds.push_back(line);
  if (seeds.empty()) {
    std::cerr << "no statements in " << argv[1] << "\n";
    return 2;
  }
  const auto seconds = std::stoul(argv[2]);
  std::mt19937_64 rng(argc > 3 ? std::stoull(argv[3]) : 20261214);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::uint64_t rounds = 0, parsed = 0, refused = 0, mismatched = 0;
  while (std::chrono::steady_clock::now() < end) {
    const std::string text = mutate(seeds, rng);
    ++rounds;
    const auto q = parse_statement(text);
    if (!q) {
      ++refused;
      continue;
    }
    ++parsed;
    const std::string written = format_query(*q);
    const auto again = parse_statement(written);
    if (!again || !(*again == *q)) {
      ++mismatched;
      if (mismatched <= 10) std::cerr << "round-trip differs:\n  " << text << "\n  " << written << "\n";
    }
  }
  std::cout << "rounds " << rounds << " parsed " << parsed << " refused " << refused << " round-trip mismatches "
            << mismatched << "\n";
  return mismatched == 0 ? 0 : 1;
}
