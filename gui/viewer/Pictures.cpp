#include "gui/viewer/Pictures.h"

#include "gui/viewer/GlWindow.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vek {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::vector<std::string> WritableImageFormats(std::vector<std::string>* extensions) {
    std::vector<std::string> names, exts;
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* f = formats; f; f = f->next) {
        auto* format = static_cast<GdkPixbufFormat*>(f->data);
        if (!gdk_pixbuf_format_is_writable(format)) continue;
        gchar* name = gdk_pixbuf_format_get_name(format);
        const std::string n = name ? name : "";
        g_free(name);
        const std::string e = n == "jpeg" ? "jpg" : n == "tiff" ? "tif" : n;
        if (n == "png") {
            names.insert(names.begin(), n);
            exts.insert(exts.begin(), e);
        } else {
            names.push_back(n);
            exts.push_back(e);
        }
    }
    g_slist_free(formats);
    if (extensions) *extensions = exts;
    return names;
}

std::string ImageFormatOfFile(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    const std::string ext = Lower(path.substr(dot + 1));
    std::vector<std::string> exts;
    const std::vector<std::string> names = WritableImageFormats(&exts);
    for (std::size_t i = 0; i < exts.size(); ++i)
        if (exts[i] == ext) return names[i];
    return "";
}

std::string SaveFramePixels(const std::vector<unsigned char>& pixels, int width, int height, int stride,
                            const std::string& path, const std::string& format, bool transparent,
                            const std::array<unsigned char, 3>& key) {
    if (width < 1 || height < 1 || stride < 3 * width ||
        pixels.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(height - 1) + 3u * static_cast<std::size_t>(width))
        return "No picture was read back";
    const int channels = transparent ? 4 : 3;
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, transparent ? TRUE : FALSE, 8, width, height);
    if (!image) return "Cannot make the picture";
    const int outStride = gdk_pixbuf_get_rowstride(image);
    guchar* out = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = pixels.data() + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(stride);
        guchar* dst = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(outStride);
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = src + 3 * x;
            std::memcpy(dst + channels * x, p, 3);
            if (transparent) dst[4 * x + 3] = p[0] == key[0] && p[1] == key[1] && p[2] == key[2] ? 0 : 255;
        }
    }
    std::string message;
    GError* error = nullptr;
    if (!gdk_pixbuf_save(image, path.c_str(), format.c_str(), &error, nullptr)) {
        message = "Cannot save the picture " + path + (error && error->message ? std::string(": ") + error->message : "");
    }
    if (error) g_error_free(error);
    g_object_unref(image);
    return message;
}

std::string SaveScreenshotFile(GlWindow& w, const std::string& path, bool transparent) {
    const std::string format = ImageFormatOfFile(path);
    if (format.empty()) return "No image format for the file " + path;
    const int inset = w.showInset;
    const int type = w.backgroundType;
    const std::array<float, 4> colour = w.backgroundColour;
    w.showInset = 0; // the orientation inset is not part of the picture
    if (transparent) {
        w.backgroundType = 0;
        w.backgroundColour = {0, 0, 0, 1};
    }
    const std::vector<unsigned char> pixels = RenderAndReadFrame(w);
    std::string message = pixels.empty() ? "No picture was read back"
                                         : SaveFramePixels(pixels, w.width, w.height, 3 * w.width, path, format,
                                                           transparent, {0, 0, 0});
    w.showInset = inset;
    if (transparent) {
        w.backgroundType = type;
        w.backgroundColour = colour;
    }
    RedrawViewer(w);
    return message;
}

} // namespace vek
