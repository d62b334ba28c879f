// The system's message font as a Pango font description text. GTK's own
// default font (the "gtk-font-name" setting) is asked by the widget layer;
// this is the text used before GTK runs or when GTK names none.
#pragma once

#include <string>

namespace vek {

// "Sans 10": the family and size GTK itself falls back to.
std::string FallbackSystemFontName();

} // namespace vek
