#pragma once
// The permission table consulted on every page call before any handler runs.
// Deny by default: an operation is admitted only when one of its grants
// matches both the calling page (local, or a remote URL pattern) and the
// calling window or web-view label.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "deskshell/glob.hpp"
#include "deskshell/invocation.hpp"

namespace deskshell {

// Matches whole page URLs; implemented by the URL-pattern engine.
class UrlMatcher {
 public:
  virtual ~UrlMatcher() = default;
  virtual bool matches(std::string_view url) const = 0;
  virtual const std::string& source() const = 0;
};

struct GrantOrigin {
  bool local = true;
  std::shared_ptr<const UrlMatcher> pattern;  // set for remote origins only

  static GrantOrigin makeLocal() { return {}; }
  static GrantOrigin makeRemote(std::shared_ptr<const UrlMatcher> p) {
    return {false, std::move(p)};
  }
};

struct CommandGrant {
  GrantOrigin origin;
  std::vector<Glob> windowPatterns;
  std::vector<Glob> webViewPatterns;
  std::optional<std::uint64_t> scopeRef;
};

// A module-defined scope: allow and deny entries whose form the module decides.
struct ScopeRecord {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// The bridge's own request for data a native channel buffered for the page.
inline constexpr std::string_view kChannelFetchCommand = "channel.fetch";

class GrantTable {
 public:
  using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

  GrantMap allowed;
  GrantMap denied;
  std::map<std::uint64_t, ScopeRecord> commandScopes;
  std::map<std::string, ScopeRecord, std::less<>> moduleScopes;
  bool checkAppCommands = false;

  struct Decision {
    bool admitted = false;
    std::vector<const CommandGrant*> matched;  // empty for calls admitted without lookup
  };

  // `pageIsLocal`: the calling page is one of the application's own (see
  // is_local_page). Thread-safe: the table is never changed after start.
  Decision check(std::string_view commandName, const CallSource& source, bool pageIsLocal) const;

  // Scope records named by the matched grants, then the module's own record.
  std::vector<const ScopeRecord*> scopes_for(std::string_view commandName,
                                             const Decision& decision) const;

  static std::string refusal_text(std::string_view commandName);
};

// A page is local when its URL is on one of the schemes the shell answers
// itself (the asset scheme with host "localhost", or another shell scheme).
bool is_local_page(std::string_view pageUrl, std::string_view assetScheme,
                   std::span<const std::string_view> otherShellSchemes = {});

}  // namespace deskshell
