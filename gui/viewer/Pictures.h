// Pictures of the viewer's scene: the frame read back from OpenGL saved in
// any writable image format, optionally with a transparent background.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vek {

struct GlWindow;

// Writable image formats of the image library, PNG first, with their file
// extensions ("jpg" for JPEG, "tif" for TIFF, else the format's name).
std::vector<std::string> WritableImageFormats(std::vector<std::string>* extensions = nullptr);
// The format whose extension equals the file name's, case ignored; "" none.
std::string ImageFormatOfFile(const std::string& path);

// Pixels as OpenGL reads them: RGB, bottom row first, rows `stride` bytes
// apart. Saved top row first; with `transparent` every pixel of exactly
// the key colour gets alpha 0 and the others alpha 255. Returns "" when
// saved, else why not.
std::string SaveFramePixels(const std::vector<unsigned char>& pixels, int width, int height, int stride,
                            const std::string& path, const std::string& format, bool transparent,
                            const std::array<unsigned char, 3>& key);

// The window's frame without the orientation inset (with a black
// background that becomes transparent when asked) saved under the path in
// the format of its extension. "" when saved, else why not.
std::string SaveScreenshotFile(GlWindow& w, const std::string& path, bool transparent);

} // namespace vek
