// Text tools of the numerical core: see Text.h.
#include "core/util/Text.h"
