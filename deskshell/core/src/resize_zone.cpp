/*
 * Classifies a point inside a window as one of eight resize edges or corners, or as none, and maps
 * each edge to a cursor name. resize_edge_at first rejects windows that cannot be resized and bad
 * geometry. It then finds which border bands the point falls in and widens a band hit to a corner
 * when the point is within zone.corner of that corner along the band. resize_cursor_name returns
 * the matching name, or an empty view for None.
 */
#include "deskshell/resize_zone.hpp"

namespace deskshell {

ResizeEdge resize_edge_at(double x, double y, double width, double height,
                          const WindowResizeState& state, const ResizeZone& zone) noexcept {
  if (!state.resizable || state.maximized || state.fullscreen || state.tiled)
    return ResizeEdge::None;
  // The negated comparisons also reject NaN sizes and NaN border widths, because every comparison
  // with NaN is false.
  if (!(width > 0) || !(height > 0) || !(zone.border > 0)) return ResizeEdge::None;
  if (!(x >= 0 && y >= 0 && x < width && y < height)) return ResizeEdge::None;  // NaN too

  // The right and bottom tests use <= so both sides get equally wide bands. With width 100 and
  // border 4, x from 0 to 3 is near the left, and x from 96 to 99 (right 4 down to 1) is near the
  // right.
  const double right = width - x, bottom = height - y;
  const bool nearLeft = x < zone.border, nearRight = right <= zone.border;
  const bool nearTop = y < zone.border, nearBottom = bottom <= zone.border;
  if (!nearLeft && !nearRight && !nearTop && !nearBottom) return ResizeEdge::None;

  // Inside the band, a press within `corner` of a corner takes the corner.
  const bool leftPart = x < zone.corner, rightPart = right <= zone.corner;
  const bool topPart = y < zone.corner, bottomPart = bottom <= zone.corner;
  // A press in the top or bottom band within corner of the left side counts as west. With border 4
  // and corner 16, the point (10, 2) gives NorthWest.
  const bool west = nearLeft || ((nearTop || nearBottom) && leftPart);
  // East yields to west, and south yields to north. A window narrower than twice the band
  // therefore resolves to the west or north side.
  const bool east = !west && (nearRight || ((nearTop || nearBottom) && rightPart));
  const bool north = nearTop || ((nearLeft || nearRight) && topPart);
  const bool south = !north && (nearBottom || ((nearLeft || nearRight) && bottomPart));

  if (north && west) return ResizeEdge::NorthWest;
  if (north && east) return ResizeEdge::NorthEast;
  if (south && west) return ResizeEdge::SouthWest;
  if (south && east) return ResizeEdge::SouthEast;
  if (north) return ResizeEdge::North;
  if (south) return ResizeEdge::South;
  if (west) return ResizeEdge::West;
  // At least one band was hit. nearLeft or nearRight sets west or east, and nearTop or nearBottom
  // sets north or south, so reaching here means only east is set.
  return ResizeEdge::East;
}

std::string_view resize_cursor_name(ResizeEdge edge) noexcept {
  switch (edge) {
    case ResizeEdge::NorthWest:
      return "nw-resize";
    case ResizeEdge::North:
      return "n-resize";
    case ResizeEdge::NorthEast:
      return "ne-resize";
    case ResizeEdge::West:
      return "w-resize";
    case ResizeEdge::East:
      return "e-resize";
    case ResizeEdge::SouthWest:
      return "sw-resize";
    case ResizeEdge::South:
      return "s-resize";
    case ResizeEdge::SouthEast:
      return "se-resize";
    case ResizeEdge::None:
      break;
  }
  // None, and any value outside the listed enumerators, gives an empty view.
  return {};
}

}  // namespace deskshell
