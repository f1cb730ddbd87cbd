#pragma once

#include <memory>
#include <string>

#include <re2/re2.h>

// The seven regular expressions of vault reading. They run on RE2, whose matching time is linear in the text,
// so a hostile note (a 10 MB line of brackets) costs one pass per pattern and never backtracks.
namespace vantrel::ingest::vault {

class VaultPatterns {
 public:
  // Compiles the set once; a build makes one and shares it read-only with every parsing thread (const RE2
  // objects may be used by several threads at once).
  VaultPatterns();
  VaultPatterns(const VaultPatterns&) = delete;
  VaultPatterns& operator=(const VaultPatterns&) = delete;

  const RE2& wikilink() const { return *wikilink_; }            // [[target|alias]]
  const RE2& wikilink_line() const { return *wikilink_line_; }  // a text that is one wiki link
  const RE2& markdown_link() const { return *markdown_link_; }  // [text](destination "title")
  const RE2& markdown_image() const { return *markdown_image_; }
  const RE2& callout() const { return *callout_; }        // > [!kind]+ title
  const RE2& block_id() const { return *block_id_; }      // a trailing ^block-id
  const RE2& placeholder() const { return *placeholder_; }  // {name} in a template

 private:
  std::unique_ptr<RE2> wikilink_, wikilink_line_, markdown_link_, markdown_image_, callout_, block_id_, placeholder_;
};

}  // namespace vantrel::ingest::vault
