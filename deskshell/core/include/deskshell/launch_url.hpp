#pragma once
// The URL a page asks the desktop to open, made safe to hand over: parsed
// once, checked in its serialized form, and launched in exactly that form,
// so the handler never sees text the scope check did not.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "deskshell/command_router.hpp"
#include "deskshell/result.hpp"

namespace deskshell {

// Parses `input` as an absolute URL and returns its serialization. Refuses
// input holding control characters, whitespace or backslashes (a browser's
// parser would quietly drop or turn them into something else), and URLs with
// a user name or password. For mailto: URLs only the to, cc, bcc, subject
// and body fields survive; other fields (attach, ...) are dropped.
Result<std::string> url_to_launch(std::string_view input);

// url_to_launch, then the URL scope of the grants that admitted the call on
// the serialized form: the text returned is the one to launch.
Result<std::string> checked_url_to_launch(const Scopes& scopes, std::string_view input);

// How many links one web view may hand to the desktop: a few at once (a
// user clicking through a list), then one a second.
inline constexpr std::size_t kLaunchBurst = 6;
inline constexpr std::chrono::seconds kLaunchInterval{1};
std::string launch_rate_refusal_text();

}  // namespace deskshell
