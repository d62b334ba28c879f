// Routines of the run driver: directive reading, the section program,
// the dispatcher and section loop, work-file names and pre-scans, the
// installation check, listings and the end of a run.
#pragma once

#include "core/model/ModelExport.h"

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace vek {

// ---- Section program builder ----
// Adds a section line ("%gra") or a directive line to the program behind
// SectionPointer. Status -1 for a section word that matches none of the
// first 40 table words, or when the directive records are full.
void AddSectionToProgram(int& inserted, std::string_view line, int& status);
// Saves the sections after SectionPointer (with their records) aside.
void SaveProgramTail(int& saved, int& status);
// Puts the saved sections back behind the inserted ones.
void RestoreProgramTail(int inserted, int keptDirectivePointer);
// Copies the work unit 32 into unit 31 line by line (80 characters).
void CopyWorkUnit(int& status);
// Inserts one section line as section number position.
void InsertSectionBefore(int position, std::string_view line, int& status);
// The section code a "%word" line selects (first table word whose first n
// characters equal the word's n), 0 when none.
int MatchSectionWord(std::string_view lineAfterPercent);

// ---- Directives file ----
// Reads the directives file into the section program. Status 0, -1 the file
// cannot be opened, -2 an error reported in a message box.
void ReadDirectiveSections(std::string_view fileName, int& status);
// The stream of the directives file while reflections follow in it, else null.
std::istream* DirectivesStream();
void CloseDirectivesStream();
// Tests may clear the status-flag numbers of %cancel through this hook
// until the data-status table is available: it receives each number.
void ApplyCancelList();

// ---- Work-file names and pre-scans ----
// A structure name a run may use for its files: no path separator, no
// control character, not empty. Returns an empty text when fine, else why.
std::string CheckStructureName(std::string_view name);
void SetWorkFileNames(std::string_view stem, bool dropBlanks);
void ScanStructureName(std::string_view input, int& status);
void ScanJobSettings(std::string_view input, int& width, int& height, int& status);
int TaskSuffixPosition(int p);
// Slot 1 up to ".bin" (or its first '.'), shortened before a task suffix.
std::string ProjectStemFromBin(std::string_view binName);

// ---- Start-up and run files ----
void ResolveRunFileNames(int& status);
void OpenWorkbenchWindow();
void NoGraphicsNotice();
void CheckInstallationFiles(int& status);

// ---- Section loop and dispatcher ----
void RunDirectivesFile(int mode, int& status, std::string& input);
void RunSectionProcedures(int& stop, int& status);
// The phase section's solve in its dialog mode: the plan of the restart
// dialog (DialogSolvePlan) over the defaults, no directive lines.
void RunSolveFromDialog(int& status);
// The final model files of the run, as the graphics section writes them.
void WriteRunFinalModelFiles(int& status);
// Moves the section pointer past a %edm section that is the next or the
// one after it (the dispatcher goes on after the pointer).
void PassOverFollowingEdmSection();
// Sets the run display mode in every block that reads it and tells the
// main window; InstallRunDisplayMode makes it the setter of the phasing
// routines (RunDisplayHooks).
void SetRunDisplayMode(int32_t mode);
void InstallRunDisplayMode();
void ReportRunError(int status);
// The import section: reads the structure file into the current model
// (mode with its lowest bit set: adds it to the model, renaming repeated
// labels). status 0, -1 for an unknown file kind, or the reader's status;
// on failure the model stays as it was.
void ImportSectionFile(const std::string& file, int& status, int mode);

// ---- Listing texts ----
void WriteRoutineBanner(std::string_view name);
void EchoPreprocessingFile(int unit, int& status);
void GpuNotice();
void WriteRunHeader(int reflectionKind, int scatteringSwitch, int continuing);
void WriteProcedureBanner();
void ShowStatusProgress(std::string_view text, int current, int total);
void ShowRunSteps();
// The one-line summary of a trial on the console (runs without a window).
void FormatTrialSummary(float r, float fom);
// Puts the 12-character time text in front of text; length grows by 12.
void StampEndTime(std::string& text, int& length);
void SetEndSentence();
void CoreExit();
// End of a run without a window: a run that holds a current model stores
// it in its slot and closes the project (which writes the project file).
void CloseBatchRunProject(int& status);
// Hooks of the graphics-area picture into the run driver.
void InstallGraphicsAreaServices();
// The project file and job names written into exported model files.
ExportIdentity ModelExportIdentity();
// The model writers behind the best-trial report.
void InstallModelExportServices();

// ---- The listing file (unit 6) ----
bool OpenListingFile(const std::string& path);
void CloseListingFile();

// ---- Project resumption and contents ----
// Mode 0 checks that the project file begins with "Head" and reads it;
// mode 1 acts on the state in memory. Status 0, or -2 when the file cannot
// be opened, is not a project file or cannot be read.
void ResumeProject(int mode, int& done, int& status);
void WriteProjectContents(int& status);
void ReportProjectLoaded(std::string_view binName, std::string_view listing, int& status);

// ---- Small run-state routines ----
void SetUpAnnealingCell();

// ---- SHELX input ----
void ConvertShelxInput(std::string_view input, std::string_view stem, int& status);

// ---- Configuration file ----
void RecordRecentProject(int mode, std::string_view name, std::string_view listing);
void UpdateRecentProjects_Core();

} // namespace vek
