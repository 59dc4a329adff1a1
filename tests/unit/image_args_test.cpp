/*
 * Covers argument reading for image commands. PageArgs::of wraps an Invocation's JSON arguments,
 * offering readers for text, numbers and rid. image_from_args builds an ImageResource from rgba,
 * width and height. encoded_image_from_call takes encoded bytes either from a raw body or from
 * base64 JSON. Errors are compared as message prefixes that begin with the command name. The file
 * also checks the base64 helpers and path_within.
 */
#include <gtest/gtest.h>

#include <deskshell/bridge_message.hpp>
#include <deskshell/image_resource.hpp>
#include <deskshell/page_args.hpp>
#include <deskshell/path_within.hpp>

using namespace deskshell;
using json = nlohmann::json;

namespace {

Invocation call_with(json args, std::string command = "image.new") {
  // The call has an empty source and a Reply with no callback, which is enough for argument
  // reading alone.
  return Invocation{std::move(command), std::move(args), {}, Reply()};
}

// Runs argument parsing and image building in turn, returning the first error either step gives.
Result<std::shared_ptr<ImageResource>> new_image(json args) {
  auto call = call_with(std::move(args));
  auto parsed = PageArgs::of(call);
  if (!parsed) return parsed.error();
  return image_from_args(*parsed);
}

}  // namespace

TEST(ImageArgs, NewImageFromBase64OrArray) {
  // Two pixels: opaque red, half-transparent blue.
  const Bytes px = {255, 0, 0, 255, 0, 0, 255, 128};
  // rgba may be base64 text or a JSON array of byte values, and both forms must yield the same
  // pixels. weight is 8, equal to the byte count of 2*1*4.
  for (const json& rgba : {json(encode_base64(px.data(), px.size())), json(px)}) {
    auto image = new_image({{"rgba", rgba}, {"width", 2}, {"height", 1}});
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ((*image)->rgba(), px);
    EXPECT_EQ((*image)->width(), 2u);
    EXPECT_EQ((*image)->height(), 1u);
    EXPECT_EQ((*image)->weight(), 8u);
    EXPECT_TRUE((*image)->view().consistent());
  }
}

TEST(ImageArgs, BadNewImageArgumentsAreNamed) {
  const json four = json::array({1, 2, 3, 4});
  const struct {
    json args;
    const char* expected;
  } cases[] = {
      {{{"width", 1}, {"height", 1}}, "image.new: `rgba` is missing"},
      {{{"rgba", four}, {"height", 1}}, "image.new: `width` is missing"},
      {{{"rgba", four}, {"width", "1"}, {"height", 1}},
       "image.new: `width` must be a whole number"},
      {{{"rgba", four}, {"width", -1}, {"height", 1}}, "image.new: `width` must not be negative"},
      {{{"rgba", four}, {"width", 1.5}, {"height", 1}},
       "image.new: `width` must be a whole number"},
      {{{"rgba", four}, {"width", 0}, {"height", 1}},
       "image.new: image width and height must be at least 1"},
      {{{"rgba", four}, {"width", 16385}, {"height", 1}}, "image.new: image is too large: 16385x1"},
      {{{"rgba", four}, {"width", 16384}, {"height", 16384}},
       "image.new: image is too large: 268435456 pixels"},
      {{{"rgba", four}, {"width", 1e300}, {"height", 1}},
       "image.new: `width` must be a whole number"},
      {{{"rgba", four}, {"width", 2}, {"height", 1}},
       "image.new: `rgba` holds 4 bytes, but 2x1 RGBA needs 8"},
      {{{"rgba", json::array({1, 2, 3, 4, 5})}, {"width", 1}, {"height", 1}},
       "image.new: `rgba` too many bytes"},
      {{{"rgba", json::array({1, 2, 3, 256})}, {"width", 1}, {"height", 1}},
       "image.new: `rgba` byte arrays may hold only"},
      {{{"rgba", json::array({1, 2, 3, "x"})}, {"width", 1}, {"height", 1}},
       "image.new: `rgba` byte arrays may hold only"},
      {{{"rgba", "AQID!A=="}, {"width", 1}, {"height", 1}}, "image.new: `rgba` invalid base64"},
      {{{"rgba", 7}, {"width", 1}, {"height", 1}}, "image.new: `rgba` bytes must be base64 text"},
  };
  for (const auto& c : cases) {
    auto image = new_image(c.args);
    ASSERT_FALSE(image) << c.args.dump();
    // rfind with position 0 only finds the text at the start, so this checks the prefix and leaves
    // the rest of the message free.
    EXPECT_EQ(image.error().message.rfind(c.expected, 0), 0u)
        << c.args.dump() << " -> " << image.error().message;
  }
}

TEST(ImageArgs, ArgumentsMustBeAnObject) {
  for (const json& args : {json::array(), json("x"), json(3)}) {
    auto call = call_with(args);
    auto parsed = PageArgs::of(call);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, "image.new: arguments must be a JSON object");
  }
  auto none = call_with(nullptr);
  // Null arguments read as an empty object, while an array, a string or a number are refused.
  EXPECT_TRUE(PageArgs::of(none)) << "no arguments read as an empty object";
}

TEST(ImageArgs, EncodedBytesFromRawBodyOrJson) {
  Invocation raw{"image.from_bytes", Bytes{0x89, 'P', 'N', 'G'}, {}, Reply()};
  // A raw byte body is taken as the image directly, without JSON.
  auto got = encoded_image_from_call(raw);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 4u);
  // In the JSON form, the bytes key holds base64 text, decoded to the same four bytes as the raw
  // body.
  auto viaJson = encoded_image_from_call(call_with({{"bytes", "iVBORw=="}}, "image.from_bytes"));
  ASSERT_TRUE(viaJson);
  EXPECT_EQ(*viaJson, (Bytes{0x89, 'P', 'N', 'G'}));
  const struct {
    CallArgs args;
    const char* expected;
  } bad[] = {
      {Bytes{}, "image.from_bytes: no image bytes given"},
      {json::object(), "image.from_bytes: `bytes` is missing"},
      {json{{"bytes", ""}}, "image.from_bytes: `bytes` is empty"},
      {json{{"bytes", true}}, "image.from_bytes: `bytes` bytes must be base64 text"},
      {Bytes(kMaxEncodedImageBytes + 1), "image.from_bytes: too many bytes"},
  };
  for (const auto& c : bad) {
    Invocation call{"image.from_bytes", c.args, {}, Reply()};
    auto r = encoded_image_from_call(call);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message.rfind(c.expected, 0), 0u) << r.error().message;
  }
}

TEST(ImageArgs, Base64RoundTrip) {
  const struct {
    Bytes in;
    const char* out;
  } cases[] = {{{}, ""},
               {{'f'}, "Zg=="},
               {{'f', 'o'}, "Zm8="},
               {{'f', 'o', 'o'}, "Zm9v"},
               {{0xff, 0xfe, 0x00, 0x10}, "//4AEA=="}};
  for (const auto& c : cases) {
    EXPECT_EQ(encode_base64(c.in.data(), c.in.size()), c.out);
    EXPECT_EQ(decode_base64(c.out).value(), c.in);
  }
}

TEST(ImageArgs, ResourceIdArguments) {
  const struct {
    json value;
    bool ok;
  } cases[] = {{json(3), true},    {json(3.0), true},  {json(0), false},      {json(-2), false},
               {json(2.5), false}, {json("3"), false}, {json(nullptr), false}};
  for (const auto& c : cases) {
    auto call = call_with({{"rid", c.value}}, "image.size");
    // Object arguments always parse, so the result is dereferenced without a check.
    auto id = PageArgs::of(call)->rid();
    EXPECT_EQ(bool(id), c.ok) << c.value.dump();
    if (!c.ok) {
      EXPECT_EQ(id.error().message.rfind("image.size: `rid` ", 0), 0u);
    }
  }
}

TEST(PageArgs, OptionalTextAndNumberReaders) {
  // string() returns a pointer only when the value is text, and number() only when it is a number.
  // Null, other types and missing keys give nullptr, so "3" is not a number.
  auto call = call_with({{"title", "hi"}, {"x", 2.5}, {"y", "3"}, {"none", nullptr}}, "window.x");
  auto args = PageArgs::of(call);
  ASSERT_TRUE(args);
  ASSERT_NE(args->string("title"), nullptr);
  EXPECT_EQ(*args->string("title"), "hi");
  EXPECT_EQ(args->string("x"), nullptr);
  EXPECT_EQ(args->string("none"), nullptr);
  EXPECT_EQ(args->string("absent"), nullptr);
  ASSERT_NE(args->number("x"), nullptr);
  EXPECT_EQ(args->number("x")->get<double>(), 2.5);
  EXPECT_EQ(args->number("y"), nullptr);
}

// path_within compares whole path components: app2 is not inside app despite the shared prefix.
// The directory itself counts as inside, and a trailing slash on the directory is ignored.
TEST(PathWithin, WholeComponentsOnly) {
  const struct {
    const char* path;
    const char* dir;
    bool inside;
  } cases[] = {
      {"/home/u/.local/share/app/icon.png", "/home/u/.local/share/app", true},
      {"/home/u/.local/share/app", "/home/u/.local/share/app/", true},
      {"/home/u/.local/share/app2/x.png", "/home/u/.local/share/app", false},
      {"/home/u/.ssh/id_rsa", "/home/u/.local/share/app", false},
      {"/etc/passwd", "/", true},
      {"relative/x", "/home", false},
      {"/home/x", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_within(c.path, c.dir), c.inside) << c.path << " in " << c.dir;
}
