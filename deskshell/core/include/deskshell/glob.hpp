#pragma once
// Glob patterns for window and web-view labels: "*" any run of characters,
// "?" one character, "[abc]" / "[a-z]" / "[!a]" a class, "\" escapes the next
// character. Everything else matches itself, case-sensitively, so "main"
// matches only "main".
#include <string>
#include <string_view>

#include "deskshell/result.hpp"

namespace deskshell {

class Glob {
 public:
  static Result<Glob> compile(std::string_view pattern);
  bool matches(std::string_view text) const noexcept;
  const std::string& source() const noexcept { return source_; }

 private:
  explicit Glob(std::string source, bool literal) : source_(std::move(source)), literal_(literal) {}
  std::string source_;
  bool literal_;  // no wildcards: a plain comparison
};

}  // namespace deskshell
