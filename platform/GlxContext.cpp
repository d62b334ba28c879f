#include "platform/GlxContext.h"

#include <GL/glx.h>
#include <cstdlib>

namespace vek {

namespace {

const int kBaseAttributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                               GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                               GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16};

std::vector<int> Attributes(int samples, int id) {
    std::vector<int> a(std::begin(kBaseAttributes), std::end(kBaseAttributes));
    if (samples > 0) {
        a.insert(a.end(), {GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, samples});
    }
    if (id > 0) a.insert(a.end(), {GLX_FBCONFIG_ID, id});
    a.push_back(None);
    return a;
}

GLXFBConfig FindConfig(Display* d, int screen, int samples, int id) {
    int n = 0;
    std::vector<int> attrs = Attributes(samples, id);
    GLXFBConfig* list = glXChooseFBConfig(d, screen, attrs.data(), &n);
    GLXFBConfig found = nullptr;
    if (list && n > 0) {
        // glXChooseFBConfig orders by samples ascending among equal others;
        // take the first with exactly the wanted count when one has it.
        found = list[0];
        if (samples > 0) {
            found = nullptr;
            for (int i = 0; i < n && !found; ++i) {
                int s = 0;
                glXGetFBConfigAttrib(d, list[i], GLX_SAMPLES, &s);
                if (s == samples) found = list[i];
            }
        }
    }
    if (list) XFree(list);
    return found;
}

int ConfigId(Display* d, GLXFBConfig c) {
    int id = 0;
    glXGetFBConfigAttrib(d, c, GLX_FBCONFIG_ID, &id);
    return id;
}

} // namespace

MultisampleOffer ProbeMultisampleConfigs(Display* display, int screen) {
    MultisampleOffer offer;
    if (!display) return offer;
    for (int s : {2, 4, 8, 16}) {
        GLXFBConfig c = FindConfig(display, screen, s, 0);
        if (!c) continue;
        if (!offer.sampleCounts.empty() && offer.sampleCounts.back() == s) continue;
        offer.sampleCounts.push_back(s);
        offer.fbConfigIds.push_back(ConfigId(display, c));
    }
    return offer;
}

int ChooseFbConfigId(Display* display, int screen, int wantedId) {
    if (!display) return 0;
    if (wantedId > 0) {
        if (GLXFBConfig c = FindConfig(display, screen, 0, wantedId)) return ConfigId(display, c);
    }
    GLXFBConfig c = FindConfig(display, screen, 0, 0);
    return c ? ConfigId(display, c) : 0;
}

GlxContext CreateGlxContext(Display* display, int screen, unsigned long window, int fbConfigId) {
    GlxContext out;
    if (!display || window == 0) return out;
    int id = ChooseFbConfigId(display, screen, fbConfigId);
    if (id == 0) return out;
    GLXFBConfig config = FindConfig(display, screen, 0, id);
    if (!config) return out;
    GLXContext ctx = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (!ctx) return out;
    out.display = display;
    out.drawable = window;
    out.context = ctx;
    out.fbConfigId = id;
    glXGetFBConfigAttrib(display, config, GLX_SAMPLES, &out.samples);
    if (!MakeGlxCurrent(out)) DestroyGlxContext(out);
    return out;
}

bool MakeGlxCurrent(const GlxContext& c) {
    if (!c.Valid()) return false;
    return glXMakeCurrent(c.display, c.drawable, static_cast<GLXContext>(c.context)) == True;
}

void SwapGlxBuffers(const GlxContext& c) {
    if (c.Valid()) glXSwapBuffers(c.display, c.drawable);
}

void DestroyGlxContext(GlxContext& c) {
    if (c.Valid()) {
        glXMakeCurrent(c.display, None, nullptr);
        glXDestroyContext(c.display, static_cast<GLXContext>(c.context));
    }
    c = GlxContext{};
}

void RequestSoftwareRendering() { setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1); }

} // namespace vek

namespace vek {
unsigned long FbConfigVisualId(Display* display, int screen, int fbConfigId) {
    if (!display) return 0;
    const int attrs[] = {GLX_FBCONFIG_ID, fbConfigId, None};
    int n = 0;
    GLXFBConfig* list = glXChooseFBConfig(display, screen, attrs, &n);
    unsigned long id = 0;
    if (list && n > 0) {
        if (XVisualInfo* vi = glXGetVisualFromFBConfig(display, list[0])) {
            id = vi->visualid;
            XFree(vi);
        }
    }
    if (list) XFree(list);
    return id;
}
} // namespace vek

namespace vek {
bool UseXFontLists(const GlxContext& c, const char* fontName, unsigned base, int first, int count) {
    if (!c.Valid()) return false;
    XFontStruct* font = XLoadQueryFont(c.display, fontName);
    if (!font) font = XLoadQueryFont(c.display, "fixed");
    if (!font) return false;
    glXUseXFont(font->fid, first, count, static_cast<int>(base));
    XFreeFont(c.display, font);
    return true;
}
} // namespace vek
