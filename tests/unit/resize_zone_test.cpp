/*
 * Tests resize_edge_at, which maps a pointer position in a window of given size and state to the
 * resize edge under it, and resize_cursor_name, which names the cursor for an edge. The window
 * here is 1100 by 700 in default state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deskshell/resize_zone.hpp>

using namespace deskshell;

namespace {
constexpr double W = 1100, H = 700;
const WindowResizeState kNormal{};
}  // namespace

TEST(ResizeZone, EdgesAndCornersOfTheBand) {
  struct Case {
    double x, y;
    ResizeEdge edge;
  } const cases[] = {
      {0, 0, ResizeEdge::NorthWest},      {4, 15, ResizeEdge::NorthWest},
      {15, 4, ResizeEdge::NorthWest},     {16, 2, ResizeEdge::North},
      {550, 0, ResizeEdge::North},        {550, 4.9, ResizeEdge::North},
      {1099, 0, ResizeEdge::NorthEast},   {1084, 3, ResizeEdge::NorthEast},
      {1083, 3, ResizeEdge::North},       {0, 350, ResizeEdge::West},
      {1099, 350, ResizeEdge::East},      {1095, 350, ResizeEdge::East},
      {0, 699, ResizeEdge::SouthWest},    {2, 684, ResizeEdge::SouthWest},
      {2, 683, ResizeEdge::West},         {550, 699, ResizeEdge::South},
      {550, 695, ResizeEdge::South},      {1099, 699, ResizeEdge::SouthEast},
      {1090, 697, ResizeEdge::SouthEast},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resize_edge_at(c.x, c.y, W, H, kNormal), c.edge) << c.x << "," << c.y;
}

TEST(ResizeZone, PressesInsideTheBandBelongToThePage) {
  // (5, 350) and (1094, 350) sit just inside the band, so a press there goes to the page.
  const double inside[][2] = {{5, 350}, {550, 5}, {550, 350}, {1094, 350}, {550, 694}, {20, 20}};
  for (const auto& p : inside)
    EXPECT_EQ(resize_edge_at(p[0], p[1], W, H, kNormal), ResizeEdge::None) << p[0] << "," << p[1];
}

TEST(ResizeZone, OutsideTheWindowOrNoSizeIsNone) {
  const double outside[][2] = {{-1, 10}, {10, -1}, {1100, 10}, {10, 700}, {NAN, 1}, {1, NAN}};
  for (const auto& p : outside)
    EXPECT_EQ(resize_edge_at(p[0], p[1], W, H, kNormal), ResizeEdge::None);
  EXPECT_EQ(resize_edge_at(0, 0, 0, 0, kNormal), ResizeEdge::None);
  // With the optional sizes {0, 16}, even the corner pixel gives None.
  EXPECT_EQ(resize_edge_at(0, 0, W, H, kNormal, {0, 16}), ResizeEdge::None);
}

TEST(ResizeZone, NoResizeWhileMaximizedFullscreenTiledOrFixed) {
  WindowResizeState states[4];
  states[0].maximized = true;
  states[1].fullscreen = true;
  states[2].tiled = true;
  states[3].resizable = false;
  // Any one of these states alone turns every edge off.
  for (const auto& s : states) {
    EXPECT_EQ(resize_edge_at(0, 0, W, H, s), ResizeEdge::None);
    EXPECT_EQ(resize_edge_at(1099, 350, W, H, s), ResizeEdge::None);
  }
}

TEST(ResizeZone, CursorNames) {
  EXPECT_EQ(resize_cursor_name(ResizeEdge::NorthWest), "nw-resize");
  EXPECT_EQ(resize_cursor_name(ResizeEdge::East), "e-resize");
  EXPECT_EQ(resize_cursor_name(ResizeEdge::SouthEast), "se-resize");
  EXPECT_EQ(resize_cursor_name(ResizeEdge::None), "");
}
