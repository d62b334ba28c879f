// The workbench's own pictures: toolbar and dialog icons, the welcome
// picture, the splash, the application icon and the busy indicator,
// drawn with cairo and written as PNG files into a pixmap directory.
#pragma once

#include <string>
#include <vector>

namespace vek {

// Writes every picture that the directory lacks; false when the directory
// cannot be made. Existing files are never replaced.
bool EnsureArtwork(const std::string& directory);
// The names written (for tests).
std::vector<std::string> ArtworkNames();

} // namespace vek
