#pragma once
// What the path module tells pages that are not the application's own
// (product or development pages in the main web view): the application's own
// directories, and nothing that reveals where the user keeps other things
// (home, documents, the working directory, ...).
#include <span>
#include <string>
#include <string_view>

#include "deskshell/result.hpp"

namespace deskshell {

// The base directories of path.resolve_directory that belong to the
// application itself: its data, cache, config and log directories.
bool is_app_directory(std::string_view name) noexcept;

// Whether a page may learn base directory `name`. Unknown names are the
// caller's business (it answers "unknown base directory").
Result<void> check_directory_for_page(std::string_view name, bool appPage);

// path.resolve: joins `parts` onto `workingDirectory` (an absolute part
// restarts) and normalizes lexically. A page that is not the application's
// own gets an answer only when the parts do not depend on the working
// directory, that is when one of them is absolute.
Result<std::string> resolve_path_for_page(std::span<const std::string> parts,
                                          std::string_view workingDirectory, bool appPage);

}  // namespace deskshell
