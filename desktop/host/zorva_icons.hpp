#pragma once
#include <deskshell/rgba_image.hpp>

// Zorva's two compiled-in pictures, decoded from desktop/host/icons/ while
// building: 32 x 32, fully opaque RGBA in the program's constant data.
namespace zorva::icons {

// Given to every window that brings no icon of its own.
extern const deskshell::RgbaImage windowIcon;
// Shown by the tray icon, in its own colours.
extern const deskshell::RgbaImage trayImage;

}  // namespace zorva::icons
