#pragma once
// Reading the arguments of page calls with clear errors. Every reader names
// the operation and the argument in its error text, so a page author sees
// at once what was wrong ("menu.set_text: `text` must be a string").
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "deskshell/invocation.hpp"
#include "deskshell/resource_table.hpp"
#include "deskshell/result.hpp"

namespace deskshell {

class PageArgs {
 public:
  // Fails unless the call carries a JSON object (an absent argument object
  // counts as empty).
  static Result<PageArgs> of(const Invocation& call);
  PageArgs(std::string operation, const nlohmann::json* object)
      : operation_(std::move(operation)), object_(object) {}

  bool has(std::string_view name) const;  // present and not null
  Result<ResourceId> rid(std::string_view name = "rid") const;
  Result<std::string> text(std::string_view name, std::size_t maxLength = 4096) const;
  Result<bool> flag(std::string_view name) const;
  Result<std::uint64_t> count(std::string_view name, std::uint64_t max) const;
  const nlohmann::json* raw(std::string_view name) const;  // nullptr when absent or null
  // The text of argument `name`, or nullptr unless it is a string (for
  // optional arguments and operations that word their own errors).
  const std::string* string(std::string_view name) const;
  // The number of argument `name`, or nullptr unless it is a number.
  const nlohmann::json* number(std::string_view name) const;

  // An error text about argument `name`.
  Error error(std::string_view name, std::string_view problem) const;
  const std::string& operation() const noexcept { return operation_; }

 private:
  std::string operation_;
  const nlohmann::json* object_;
};

// RFC 4648 base64 with padding.
std::string encode_base64(const std::uint8_t* data, std::size_t size);

// Bytes given as base64 text or as an array of integers 0..255.
Result<Bytes> bytes_from_json(const nlohmann::json& value, std::size_t maxSize);

}  // namespace deskshell
