#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(InstallationDataDir, EnvironmentOverridesAndLosesTrailingSlash) {
    const char* saved = std::getenv("VEKDATA");
    std::string keep = saved ? saved : "";
    setenv("VEKDATA", "/tmp/vekdata/", 1);
    EXPECT_EQ(vek::InstallationDataDir(), "/tmp/vekdata");
    unsetenv("VEKDATA");
    EXPECT_EQ(vek::InstallationDataDir(), VEK_DATA_BUILD_DIR);
    if (saved) setenv("VEKDATA", keep.c_str(), 1);
}
