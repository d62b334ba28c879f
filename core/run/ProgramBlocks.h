// The blocks the program's entry fills before it calls the core's main
// program: the argument table, the run paths and the program information.
// Texts are fixed-length core texts (std::string of the declared size,
// blank-padded; a NUL after the text, as the entry's copy leaves it, is
// allowed: LastNonBlank skips it).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

inline constexpr int kPathTextLength = 256;

// Command-line arguments: entry 1 the program's path, 2 the directives file,
// 3 the listing. "--sub" and "--nocfg" are taken out by the entry and not
// counted. Entries beyond the capacity are dropped by the entry.
struct ArgumentTableBlock {
    static constexpr int Capacity = 16;
    int32_t Count = 0;
    std::array<std::string, Capacity> Entries; // 256 characters each

    ArgumentTableBlock() { Reset(); }
    void Reset();
    // Entry i (1-based), 256 characters.
    std::string& Argument(int i) { return Entries.at(static_cast<std::size_t>(i - 1)); }
    const std::string& Argument(int i) const { return Entries.at(static_cast<std::size_t>(i - 1)); }
    // Stores a text as entry i (blank-padded to 256; a text of 256 characters
    // or more is not stored and false is returned). Does not change Count.
    bool SetArgument(int i, std::string_view text);
};
extern ArgumentTableBlock ArgumentTable;

// Paths the entry takes from the configuration.
struct RunPathsBlock {
    static constexpr int RecentCapacity = 5;
    int32_t RecentCount = 0;                              // 0..5
    std::array<std::string, RecentCapacity> RecentProjects; // 256 characters each
    std::string ConfigFile;      // the configuration file, 256 characters
    std::string ConfigDirectory; // the per-user configuration directory, 256
    std::string WorkDirectory;   // the last working directory, 256
    std::string GroupsFile;      // the groups file (.gru), 256; blank when none

    RunPathsBlock() { Reset(); }
    void Reset();
};
extern RunPathsBlock RunPaths;

// Program identity and start-up words.
struct ProgramInfoBlock {
    std::string DisplayName;   // "Korvan", 256 characters
    int32_t DisplayNameLength = 0;
    std::string VersionText;   // "qandor 17.10", 256 characters
    int32_t VersionTextLength = 0;
    int32_t StartUp = 1;            // start-up word
    int32_t NoConfig = 0;           // 1 with --nocfg: no configuration writes
    int32_t SubProcess = 0;         // 1 with --sub: started by the launcher
    int32_t ViewActive = 0;         // side views active
    int32_t GraphicsAvailable = 1;  // 0: the core never tries to open a window
    int32_t EndSentence = 0;        // 1 once a procedure's end sentence was set
    int32_t DisplayWord = 0;        // word read by the 2D display, reset with the defaults

    ProgramInfoBlock() { Reset(); }
    void Reset();
    // Sets the display name and the version text with their lengths.
    void SetNames(std::string_view displayName, std::string_view versionText);
    std::string_view Name() const { return std::string_view(DisplayName).substr(0, static_cast<std::size_t>(DisplayNameLength)); }
    std::string_view Version() const { return std::string_view(VersionText).substr(0, static_cast<std::size_t>(VersionTextLength)); }
};
extern ProgramInfoBlock ProgramInfo;

} // namespace vek
