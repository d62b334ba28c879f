// Shared blocks of the core used by the utility routines: see CoreBlocks.h.
#include "core/util/CoreBlocks.h"

namespace vek {

LineBuffersBlock LineBuffers;
JobNamesBlock JobNames;
MathConstantsBlock MathConstants;
SpaceGroupListPathBlock SpaceGroupListPath;

} // namespace vek
