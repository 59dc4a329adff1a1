/*
 * Tests ResourceTable, which stores shared resources under numeric ids per owner string and per
 * holder type, with count and byte budgets. Thing reports a chosen weight and flips a flag on
 * construction and destruction, so tests can see when the last reference goes. Other exists only
 * to have a different kind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deskshell/resource_table.hpp>
#include <limits>

using namespace deskshell;

namespace {

struct Thing final : Resource {
  static constexpr std::string_view kKind = "thing";
  explicit Thing(std::size_t w = 0, bool* alive = nullptr) : bytes(w), flag(alive) {
    if (flag) *flag = true;
  }
  ~Thing() override {
    if (flag) *flag = false;
  }
  std::string_view kind() const noexcept override { return kKind; }
  std::size_t weight() const noexcept override { return bytes; }
  std::size_t bytes;
  bool* flag;
};

struct Other final : Resource {
  static constexpr std::string_view kKind = "other";
  std::string_view kind() const noexcept override { return kKind; }
};

}  // namespace

TEST(ResourceTable, IdsAreUniqueAndReachableOnlyByTheirOwner) {
  ResourceTable table;
  auto a = table.add("main", std::make_shared<Thing>());
  auto b = table.add("other", std::make_shared<Thing>());
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(table.get<Thing>("main", *a));
  // An id held by another owner gets the same not-found message as a missing id, so a page cannot
  // tell the two apart.
  auto foreign = table.get<Thing>("main", *b);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().message, "resource " + std::to_string(*b) + " not found");
  EXPECT_FALSE(table.close("main", *b)) << "a page cannot release another page's resource";
  EXPECT_TRUE(table.get<Thing>("other", *b));
  EXPECT_FALSE(table.get<Thing>("main", 999999));
}

TEST(ResourceTable, WrongKindIsNamed) {
  ResourceTable table;
  auto id = table.add("main", std::make_shared<Other>());
  ASSERT_TRUE(id);
  auto got = table.get<Thing>("main", *id);
  ASSERT_FALSE(got);
  // The stored kind is checked against the requested type's kKind, and both are named in the
  // message.
  EXPECT_EQ(got.error().message, "resource " + std::to_string(*id) + " is an other, not a thing");
}

TEST(ResourceTable, CloseReleasesOnceAndTheObjectDiesWithItsLastHolder) {
  ResourceTable table;
  bool alive = false;
  auto id = table.add("main", std::make_shared<Thing>(0, &alive));
  ASSERT_TRUE(id && alive);
  // held keeps its own shared pointer, so close drops only the table's reference, and the object
  // lives until held is reset.
  auto held = table.get<Thing>("main", *id).value();
  EXPECT_TRUE(table.close("main", *id));
  EXPECT_TRUE(alive) << "still held elsewhere";
  held.reset();
  EXPECT_FALSE(alive);
  auto again = table.close("main", *id);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "resource " + std::to_string(*id) + " not found");
  EXPECT_FALSE(table.get<Thing>("main", *id)) << "a closed id is not reused";
}

TEST(ResourceTable, CountAndByteLimitsPerOwner) {
  // The app page budget here is 3 entries and 100 bytes. The byte limit is inclusive, so 60 + 41 =
  // 101 is refused but 60 + 40 = 100 fits.
  ResourceTable table({.appPage = {.maxEntries = 3, .maxBytes = 100}});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(table.add("main", std::make_shared<Thing>(10)));
  auto full = table.add("main", std::make_shared<Thing>());
  ASSERT_FALSE(full);
  EXPECT_NE(full.error().message.find("too many resources"), std::string::npos);
  EXPECT_TRUE(table.add("other", std::make_shared<Thing>())) << "limits are per owner";

  ASSERT_TRUE(table.add("other", std::make_shared<Thing>(60)));
  auto heavy = table.add("other", std::make_shared<Thing>(41));
  ASSERT_FALSE(heavy);
  EXPECT_NE(heavy.error().message.find("too much resource memory"), std::string::npos);
  EXPECT_EQ(table.count("other"), 2u) << "a refusal stores nothing";
  auto fits = table.add("other", std::make_shared<Thing>(40));
  ASSERT_TRUE(fits);
  EXPECT_EQ(table.bytes("other"), 100u);
  EXPECT_TRUE(table.close("other", *fits));
  EXPECT_EQ(table.bytes("other"), 60u) << "closing gives the bytes back";
}

TEST(ResourceTable, ClearOwnerDropsOnlyThatOwner) {
  ResourceTable table;
  bool mine = false, theirs = false;
  auto a = table.add("main", std::make_shared<Thing>(0, &mine));
  auto b = table.add("other", std::make_shared<Thing>(0, &theirs));
  ASSERT_TRUE(a && b);
  // clear_owner destroys only main's objects; clear then drops every owner.
  table.clear_owner("main");
  EXPECT_FALSE(mine);
  EXPECT_TRUE(theirs);
  EXPECT_EQ(table.count("main"), 0u);
  table.clear();
  EXPECT_FALSE(theirs);
}

TEST(ResourceTable, IdOfFindsTheCallersIdOnly) {
  ResourceTable table;
  auto thing = std::make_shared<Thing>();
  auto id = table.add("main", thing);
  ASSERT_TRUE(id);
  // 0 serves as the not-found answer when the caller does not own the object.
  EXPECT_EQ(table.id_of("main", thing.get()), *id);
  EXPECT_EQ(table.id_of("other", thing.get()), 0u);
}

TEST(ResourceTable, IdsFromPageNumbers) {
  const struct {
    double value;
    ResourceId id;
  } cases[] = {{1, 1},
               {42, 42},
               {0, 0},
               {-1, 0},
               {1.5, 0},
               {9007199254740992.0, 0},
               {std::numeric_limits<double>::infinity(), 0},
               {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(resource_id_from(c.value), c.id) << c.value;
}

TEST(ResourceTable, OtherPagesCannotUseUpTheAppPagesBudget) {
  // main is one owner with two holders. OtherPage entries use the 2-entry, 50-byte budget, and add
  // without a holder counts against the app page budget.
  ResourceTable table({.appPage = {.maxEntries = 4, .maxBytes = 100},
                       .otherPages = {.maxEntries = 2, .maxBytes = 50}});
  const auto other = ResourceHolder::OtherPage;
  ASSERT_TRUE(table.add("main", std::make_shared<Thing>(10), other));
  ASSERT_TRUE(table.add("main", std::make_shared<Thing>(10), other));
  auto full = table.add("main", std::make_shared<Thing>(10), other);
  ASSERT_FALSE(full);
  EXPECT_NE(full.error().message.find("too many resources: this page holds 2, the limit is 2"),
            std::string::npos)
      << full.error().message;
  // The application's page in the same web view still has all of its own.
  std::vector<ResourceId> mine;
  for (int i = 0; i < 4; ++i) {
    auto id = table.add("main", std::make_shared<Thing>(25));
    ASSERT_TRUE(id) << id.error().message;
    mine.push_back(*id);
  }
  EXPECT_FALSE(table.add("main", std::make_shared<Thing>()));
  EXPECT_EQ(table.count("main", ResourceHolder::AppPage), 4u);
  EXPECT_EQ(table.count("main", other), 2u);
  // bytes(main) sums both holders: 2 × 10 + 4 × 25 = 120.
  EXPECT_EQ(table.bytes("main"), 120u);
  // Bytes are kept apart too, and closing gives back to the right budget.
  EXPECT_TRUE(table.close("main", mine[0]));
  // Closing an app page entry frees room on the app page only: other pages stay at 2 entries. App
  // bytes drop to 75, so 51 more would reach 126, while 25 reaches exactly 100.
  EXPECT_FALSE(table.add("main", std::make_shared<Thing>(10), other));
  auto heavy = table.add("main", std::make_shared<Thing>(51));
  ASSERT_FALSE(heavy);
  EXPECT_NE(heavy.error().message.find("too much resource memory"), std::string::npos);
  EXPECT_TRUE(table.add("main", std::make_shared<Thing>(25)));
}
