// Installation data directory lookup.
#include "platform/Paths.h"

#include <cstdlib>
#include <sys/stat.h>

namespace vek {

namespace {
bool IsDirectory(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
std::string WithoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
} // namespace

std::string InstallationDataDir() {
    if (const char* env = std::getenv("VEKDATA"); env && *env) return WithoutTrailingSlash(env);
    if (IsDirectory(VEK_DATA_BUILD_DIR)) return VEK_DATA_BUILD_DIR;
    return VEK_DATA_INSTALL_DIR;
}

} // namespace vek
