#pragma once
// Where a press on a frameless window resizes it: a thin band along each
// edge, with longer stretches at the corners so they are easy to grab. The
// band is thin so that text selection and scroll bars near an edge keep
// working.
#include <string_view>

namespace deskshell {

// Same order and meaning as GdkWindowEdge, so the GTK layer maps it one to one.
enum class ResizeEdge {
  NorthWest,
  North,
  NorthEast,
  West,
  East,
  SouthWest,
  South,
  SouthEast,
  None,
};

struct ResizeZone {
  double border = 5.0;   // width of the band along each edge, in logical pixels
  double corner = 16.0;  // length of each corner stretch along its two edges
};

struct WindowResizeState {
  bool resizable = true;
  bool maximized = false;
  bool fullscreen = false;
  bool tiled = false;  // snapped to a screen edge by the window manager
};

// The edge a press at (x, y) inside a window of the given size grabs, or None
// when the press belongs to the page (outside the band, outside the window,
// or the window cannot be resized in its current state).
ResizeEdge resize_edge_at(double x, double y, double width, double height,
                          const WindowResizeState& state, const ResizeZone& zone = {}) noexcept;

// The cursor shown over an edge: a CSS cursor name ("nw-resize", ...), empty
// for None.
std::string_view resize_cursor_name(ResizeEdge edge) noexcept;

}  // namespace deskshell
