// The HTML report of a phasing run ("<bin stem>.log"), grown piece by
// piece while the run goes on, and the files-produced page beside it
// ("<bin stem>_files.log"). Each call opens the file on the report unit,
// writes its piece and closes it again. Structure names, titles and file
// names are written with the HTML special characters escaped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

namespace vek {

inline constexpr int ReportUnit = 46;

// What the report pieces read that the run owns: the project's .bin name,
// the stem of derived file names (the .bin name before its task suffix),
// the run's origin kind (0 ab initio, 1 imported, -1 defaults), the run
// display mode, the text a caller puts before asking for modes 3, 4 and 9,
// the lines of the header and trailer tables, the pre-processing text
// (copied into the next head and then dropped), the phase-set MTZ name and
// the hand-over file name of the files-produced entries.
struct PhasingReportBlock {
    std::string BinName;
    std::string DerivedStem;
    int32_t OriginKind = -1;
    int32_t DisplayMode = 0;
    char PathSeparator = '/';
    std::string ReportLine;
    std::string DateLine, StructureLine, EndDateLine, ElapsedLine;
    std::string PreProcessingText;
    std::string PhaseSetMtzName;
    std::string HandOverName;
    int32_t MacromolecularMode = 0;
    int32_t KeptSetCount = 0;
    // The end of a procedure: the notice of the phase sets, the best model
    // file with its R (a fraction) and format (0 PDB, else SHELX), the
    // molecular-replacement section and automatic model-building switches,
    // the GUI (panel lines) and the reference comparison of the test mode.
    std::string MessageText;
    std::string LastMtzName;
    std::string BestModelFile;
    float BestModelR = 0;
    int32_t OutputFormat = 0;
    int32_t ReplacementRun = 0, AutomaticBuilding = 0;
    int32_t GuiUp = 0;
    int32_t FreeLunchSwitch = 0;
    // Counts of the solve section: psi-zero relations used, rejected
    // reflections of the alpha-prime selection, reflections to phase,
    // trials requested and kept in the first block; VLD instead of the
    // tangent formula; the Patterson route; the stop figures.
    int32_t Psi0Relations = 0, RejectedReflections = 0, ReflectionsToPhase = 0;
    int32_t FirstBlockTrials = 0, FirstBlockExplored = 0;
    int32_t UseVld = 0, UsePatterson = 0;
    float StopFom = 0, VldStopFom = 0;
    void Reset() { *this = PhasingReportBlock{}; }
};
extern PhasingReportBlock PhasingReport;

// & < > " and ' as character references.
std::string HtmlEscape(std::string_view text);

// The .bin name cut before its first ".bin" (the whole name without one:
// an empty stem), then `suffix`.
std::string ReportFileName(std::string_view binName, std::string_view suffix);

// The heading block of a report page (anchor line unless the anchor is
// empty or begins with a blank) and the closing block.
void WriteReportHeader(int unit, std::string_view anchor, std::string_view heading);
void WriteReportTrailer(int unit);

// One piece of the HTML phasing report: 0 the head (the file written
// anew), 1 the figures-of-merit table of the kept trials, 2 the final
// results table, 3 ReportLine, 4 ReportLine with the figure-of-merit plot
// and the trailer, 5 the files-produced section, 9 ReportLine as a red
// title; other modes create the file and write nothing.
void WritePhasingReportHtml(int32_t mode);
// The counts of the estimated triplets and quartets in use, one line each
// (only the kinds present), as the listing and the report write them.
std::vector<std::string> RelationCountLines();

// The "Files produced" block about the MTZ file of the phase sets (or the
// substructure hand-over file) on an open unit.
void WriteFilesProducedSection(int unit);

// One entry of the files-produced page: 0 starts it anew, 1 the best
// model (HandOverName), 2 the MTZ of EDM-refined phases, 3 `count` heavy
// atoms in PDB format, 9 the trailer.
void WriteFilesProducedHtml(int32_t mode, int32_t count);

// The notice of `count` phase sets ("... set of phases available. Click
// on Final Stage Procedures (F.S.P.) to manage them." and "MTZ file
// produced:" with the file) in MessageText, the sets written to MTZ
// (selector and final flag handed to the writer) and the files-produced
// page begun. status < 0 from the writer stops before the page.
void AnnouncePhaseSets(int32_t count, int32_t selector, int32_t final, int32_t& status);

// The end-of-procedure summary: the phase sets stored in their MTZ file
// and the best model file with its R, to the listing (or the message
// panel with the GUI up) and the HTML report.
void ReportPhaseSetsAndBestModel();

// Removes the report of an earlier run before a solve; false (with the
// message shown) when it cannot be removed.
bool RemoveOldPhasingReport();

} // namespace vek
