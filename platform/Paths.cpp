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
bool IsFile(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
std::string WithoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
} // namespace

std::string InstallationDataDir() {
    if (const char* env = std::getenv("VEKDATA"); env && *env) return WithoutTrailingSlash(env);
    // The build tree's directory exists as soon as CMake has run; it serves
    // only once the data files have been copied into it.
    if (IsDirectory(VEK_DATA_BUILD_DIR) && IsFile(std::string(VEK_DATA_BUILD_DIR) + "/Vek.xen")) return VEK_DATA_BUILD_DIR;
    return VEK_DATA_INSTALL_DIR;
}

} // namespace vek
