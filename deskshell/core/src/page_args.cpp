/*
 * Validates page-supplied command arguments. PageArgs wraps the JSON object of an Invocation, and
 * each typed reader returns either the value or an error naming the operation and the field. Every
 * reader goes through raw(), so all of them treat null as absent. Padded base64 encoding and a
 * bounded byte-buffer reader sit alongside.
 */
#include "deskshell/page_args.hpp"

#include "deskshell/bridge_message.hpp"

namespace deskshell {

using json = nlohmann::json;

// Byte payloads and non-object JSON are refused. JSON null stands for "no arguments" and is
// pointed at a static empty object that outlives every PageArgs, so lookups through object_ never
// meet a null pointer.
Result<PageArgs> PageArgs::of(const Invocation& call) {
  static const json kEmpty = json::object();
  const auto* args = std::get_if<json>(&call.args);
  if (!args) return make_error(call.command + ": arguments must be a JSON object, not raw bytes");
  if (args->is_null()) return PageArgs(call.command, &kEmpty);
  if (!args->is_object()) return make_error(call.command + ": arguments must be a JSON object");
  return PageArgs(call.command, args);
}

// Messages read "<operation>: `<name>` <problem>", the format every reader below uses.
Error PageArgs::error(std::string_view name, std::string_view problem) const {
  return make_error(operation_ + ": `" + std::string(name) + "` " + std::string(problem));
}

// An explicit null counts as missing, so {"id": null} makes has("id") false and text("id") report
// "is missing".
const json* PageArgs::raw(std::string_view name) const {
  auto it = object_->find(name);
  if (it == object_->end() || it->is_null()) return nullptr;
  return &*it;
}

// Returns a pointer into the argument object, or null both when the field is absent and when it
// has another type; callers cannot tell these apart.
const std::string* PageArgs::string(std::string_view name) const {
  const json* v = raw(name);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

const json* PageArgs::number(std::string_view name) const {
  const json* v = raw(name);
  return v && v->is_number() ? v : nullptr;
}

bool PageArgs::has(std::string_view name) const {
  return raw(name) != nullptr;
}

// Every JSON number form is turned into a double before resource_id_from, and a zero result is
// taken as rejection.
Result<ResourceId> PageArgs::rid(std::string_view name) const {
  const json* v = raw(name);
  if (!v) return error(name, "is missing: it must be a resource id");
  if (!v->is_number()) return error(name, "must be a resource id (a positive integer)");
  ResourceId id = 0;
  if (v->is_number_unsigned())
    id = resource_id_from(double(v->get<std::uint64_t>()));
  else if (v->is_number_integer())
    id = resource_id_from(double(v->get<std::int64_t>()));
  else
    id = resource_id_from(v->get<double>());
  if (!id) return error(name, "must be a resource id (a positive integer)");
  return id;
}

Result<std::string> PageArgs::text(std::string_view name, std::size_t maxLength) const {
  const json* v = raw(name);
  if (!v) return error(name, "is missing: it must be a string");
  if (!v->is_string()) return error(name, "must be a string");
  const std::string& s = v->get_ref<const std::string&>();
  if (s.size() > maxLength)
    return error(name, "is too long: " + std::to_string(s.size()) + " bytes, the limit is " +
                           std::to_string(maxLength));
  return s;
}

Result<bool> PageArgs::flag(std::string_view name) const {
  const json* v = raw(name);
  if (!v) return error(name, "is missing: it must be true or false");
  if (!v->is_boolean()) return error(name, "must be true or false");
  return v->get<bool>();
}

// Unsigned and non-negative signed integers are taken as they are. Floats count only when whole
// and at most 2^53−1, so 3.0 gives 3 while 3.5, -1.0 and NaN are refused. The max check then
// applies to all three forms.
Result<std::uint64_t> PageArgs::count(std::string_view name, std::uint64_t max) const {
  const json* v = raw(name);
  if (!v) return error(name, "is missing: it must be a whole number");
  std::uint64_t n = 0;
  if (v->is_number_unsigned()) {
    n = v->get<std::uint64_t>();
  } else if (v->is_number_integer()) {
    if (v->get<std::int64_t>() < 0) return error(name, "must not be negative");
    n = std::uint64_t(v->get<std::int64_t>());
  } else if (v->is_number_float()) {
    const double d = v->get<double>();
    if (!(d >= 0) || d != double(std::uint64_t(d)) || d > 9007199254740991.0)
      return error(name, "must be a whole number");
    n = std::uint64_t(d);
  } else {
    return error(name, "must be a whole number");
  }
  if (n > max)
    return error(name,
                 "is too large: " + std::to_string(n) + ", the limit is " + std::to_string(max));
  return n;
}

// Standard padded base64: each full 3-byte group becomes four characters, and a tail of one or two
// bytes is padded with "==" or "=". For example, "Ma" (0x4D 0x61) gives "TWE=".
std::string encode_base64(const std::uint8_t* data, std::size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < size; i += 3) {
    const std::uint32_t v =
        (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < size) {
    const bool two = i + 1 < size;
    const std::uint32_t v =
        (std::uint32_t(data[i]) << 16) | (two ? std::uint32_t(data[i + 1]) << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += two ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<Bytes> bytes_from_json(const json& value, std::size_t maxSize) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // Four base64 characters decode to at most three bytes, so text too long for the limit,
    // allowing for padding, is refused before decoding. With maxSize 3, eight characters give 6 >
    // 5. The exact size is checked again after decoding.
    if (text.size() / 4 * 3 > maxSize + 2)
      return make_error("too many bytes: the limit is " + std::to_string(maxSize));
    auto decoded = decode_base64(text);
    if (!decoded) return decoded.error();
    if (decoded->size() > maxSize)
      return make_error("too many bytes: the limit is " + std::to_string(maxSize));
    return decoded;
  }
  if (value.is_array()) {
    if (value.size() > maxSize)
      return make_error("too many bytes: the limit is " + std::to_string(maxSize));
    Bytes out;
    out.reserve(value.size());
    for (const json& b : value) {
      // Only JSON integers are accepted, so 1.0 or "1" is refused rather than converted.
      if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255)
        return make_error("byte arrays may hold only integers from 0 to 255");
      out.push_back(std::uint8_t(b.get<std::int64_t>()));
    }
    return out;
  }
  return make_error("bytes must be base64 text or an array of integers from 0 to 255");
}

}  // namespace deskshell
