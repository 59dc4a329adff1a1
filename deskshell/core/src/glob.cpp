#include "deskshell/glob.hpp"

#include <vector>

namespace deskshell {
namespace {

// Parses a class at p[i] == '['; returns the index after ']' or npos when
// the class is not closed. `hit` tells whether c is in the class.
size_t match_class(std::string_view p, size_t i, char c, bool& hit) {
  size_t j = i + 1;
  bool negate = false;
  if (j < p.size() && (p[j] == '!' || p[j] == '^')) {
    negate = true;
    ++j;
  }
  bool found = false;
  bool first = true;
  while (j < p.size() && (p[j] != ']' || first)) {
    first = false;
    char lo = p[j];
    if (lo == '\\' && j + 1 < p.size()) lo = p[++j];
    char hi = lo;
    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
      hi = p[j + 2];
      if (hi == '\\' && j + 3 < p.size()) hi = p[++j + 2];
      j += 2;
    }
    if (lo <= c && c <= hi) found = true;
    ++j;
  }
  if (j >= p.size()) return std::string_view::npos;
  hit = found != negate;
  return j + 1;
}

bool validate(std::string_view p) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      if (++i >= p.size()) return false;  // dangling escape
    } else if (p[i] == '[') {
      bool hit = false;
      size_t end = match_class(p, i, '\0', hit);
      if (end == std::string_view::npos) return false;
      i = end - 1;
    }
  }
  return true;
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
  if (!validate(pattern)) return make_error("invalid glob pattern: " + std::string(pattern));
  bool literal = pattern.find_first_of("*?[\\") == std::string_view::npos;
  return Glob(std::string(pattern), literal);
}

bool Glob::matches(std::string_view text) const noexcept {
  std::string_view p = source_;
  if (literal_) return p == text;
  // Iterative matcher with one backtrack point for the last '*': linear in
  // practice and never recursive, so hostile labels cannot blow the stack.
  size_t pi = 0, ti = 0;
  size_t star_p = std::string_view::npos, star_t = 0;
  while (ti < text.size()) {
    if (pi < p.size()) {
      char pc = p[pi];
      if (pc == '*') {
        star_p = pi++;
        star_t = ti;
        continue;
      }
      if (pc == '?') {
        ++pi;
        ++ti;
        continue;
      }
      if (pc == '[') {
        bool hit = false;
        size_t end = match_class(p, pi, text[ti], hit);
        if (hit) {
          pi = end;
          ++ti;
          continue;
        }
      } else {
        if (pc == '\\') pc = p[pi + 1];
        if (pc == text[ti]) {
          pi += p[pi] == '\\' ? 2 : 1;
          ++ti;
          continue;
        }
      }
    }
    if (star_p == std::string_view::npos) return false;
    pi = star_p + 1;
    ti = ++star_t;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace deskshell
