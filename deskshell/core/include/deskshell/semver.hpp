#pragma once
// Semantic Versioning 2.0.0 parsing (semver.org): MAJOR.MINOR.PATCH with
// optional "-pre.release" and "+build" parts.
#include <string_view>

#include "deskshell/result.hpp"
#include "deskshell/shell_config.hpp"

namespace deskshell {

Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace deskshell
