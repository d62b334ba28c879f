// A scratch home and configuration directory for a workbench test suite,
// so that the program's per-user files never touch the real home.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace vek::test {

// Creates <test scratch>/<stem><pid> with its cfg directory and points HOME
// and VEKCFGDIR at them; returns the directory.
inline std::filesystem::path MakeScratchHome(const std::string& stem) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / (stem + std::to_string(::getpid()));
    fs::create_directories(root / "cfg");
    ::setenv("VEKCFGDIR", (root / "cfg").c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    return root;
}

} // namespace vek::test
