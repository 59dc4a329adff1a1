// Page-controlled URLs against the program's origin patterns, and arbitrary
// pattern sources through the constructor-string and init forms. The first
// byte picks the mode; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <deskshell/url.hpp>
#include <deskshell/url_pattern.hpp>
#include <deskshell/url_scope.hpp>
#include <string>

namespace {

const deskshell::UrlPattern& origin(int which) {
  static const deskshell::UrlPattern patterns[] = {
      **deskshell::compile_origin_pattern("https://zorva.dev/*"),
      **deskshell::compile_origin_pattern("https://*.zorva.dev/*"),
      **deskshell::compile_origin_pattern("http://localhost:*/*"),
      **deskshell::compile_origin_pattern("http://127.0.0.1:*/*"),
      *deskshell::UrlPattern::create("https://:sub.zorva.dev/:a/(\\d+)?/*"),
  };
  return patterns[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (mode % 4) {
    case 0: {  // a page URL against the table's patterns
      for (int i = 0; i < 5; ++i) (void)origin(i).matches(text);
      (void)origin(4).exec(text);
      break;
    }
    case 1: {  // a URL with a base
      auto base = deskshell::url::parse("https://zorva.dev/a/b?c#d");
      auto url = deskshell::url::parse(text, &*base);
      if (url) (void)url->href();
      break;
    }
    case 2: {  // a constructor string, then match it against itself
      auto p = deskshell::UrlPattern::create(text, std::nullopt, {(mode & 4) != 0});
      if (p) {
        (void)p->exec(text);
        (void)p->test(std::string("https://zorva.dev/x?y#z"));
      }
      break;
    }
    case 3: {  // one component of an init
      deskshell::UrlPatternInit init;
      init.components[(mode >> 2) % deskshell::kUrlComponentCount] = text;
      auto p = deskshell::UrlPattern::create(init, {(mode & 0x80) != 0});
      if (p) (void)p->exec(init);
      break;
    }
  }
  return 0;
}
