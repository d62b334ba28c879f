// Fallback system font text.
#include "platform/SystemFont.h"

namespace vek {

std::string FallbackSystemFontName() { return "Sans 10"; }

} // namespace vek
