// The viewer's OpenGL context on X11: frame-buffer configurations chosen
// with GLX (double-buffered RGBA with depth, optionally multisampled), one
// context made current on an X window, buffer swaps and release.
#pragma once

#include <vector>

typedef struct _XDisplay Display;

namespace vek {

// One GLX context bound to one X drawable.
struct GlxContext {
    Display* display = nullptr;
    unsigned long drawable = 0;   // X window id
    void* context = nullptr;      // GLXContext
    int fbConfigId = 0;           // GLX_FBCONFIG_ID of the configuration in use
    int samples = 0;              // samples per pixel of that configuration (0 none)
    bool Valid() const { return context != nullptr; }
};

// The sample counts among 2, 4, 8 and 16 for which the screen offers a
// double-buffered RGBA configuration with depth and sample buffers,
// ascending and without repeats; per count the configuration's id.
struct MultisampleOffer {
    std::vector<int> sampleCounts;
    std::vector<int> fbConfigIds;
};
MultisampleOffer ProbeMultisampleConfigs(Display* display, int screen);

// The id of a double-buffered RGBA configuration with depth: the one with
// the wanted id when the screen has it (0: any), else the first plain one.
int ChooseFbConfigId(Display* display, int screen, int wantedId);

// Creates a context for the configuration id on the window and makes it
// current. software: Mesa's software path (LIBGL_ALWAYS_SOFTWARE) for this
// and later contexts. A failure leaves the record invalid.
GlxContext CreateGlxContext(Display* display, int screen, unsigned long window, int fbConfigId);
bool MakeGlxCurrent(const GlxContext& c);
void SwapGlxBuffers(const GlxContext& c);
// Makes no context current and destroys the context.
void DestroyGlxContext(GlxContext& c);
// Asks Mesa for its software renderer in contexts created from now on.
void RequestSoftwareRendering();

} // namespace vek

namespace vek {
// The X visual id of a configuration (0 when the screen lacks it): the GL
// widget's window must be made with this visual.
unsigned long FbConfigVisualId(Display* display, int screen, int fbConfigId);
} // namespace vek

namespace vek {
// Bitmap display lists of the X font's characters first..first+count-1
// starting at list base (the context must be current). False when the
// font is missing.
bool UseXFontLists(const GlxContext& c, const char* fontName, unsigned base, int first, int count);
} // namespace vek
