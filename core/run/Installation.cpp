// Names and presence of the installation data files, and the release of
// the element data file.
#include "core/reflections/Sequence.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/util/CoreBlocks.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <cerrno>
#include <fstream>

namespace vek {

namespace {
bool CanOpen(const std::string& path) {
    std::ifstream f(path);
    return static_cast<bool>(f);
}
} // namespace

void CheckInstallationFiles(int& status) {
    auto& I = InstallationFiles;
    I.ExpectedRelease = "01.12";
    if (RunFlags.ConsoleOpen == 0) ConsoleControl(1);
    status = 0;
    const std::string dataDir(Trimmed(I.DataDirectory));
    std::string filesDir = dataDir;
    if (const int p = run::LastIndex(dataDir, "vekdir"); p > 0)
        filesDir = dataDir.substr(0, static_cast<std::size_t>(p - 1)) + "files" + JobTitle.PathSeparator;
    const std::string name(ProgramInfo.Name());
    auto set = [&](InstallFile f, const std::string& file, const std::string& dir) {
        I.Names[static_cast<std::size_t>(f)] = Padded(dir + file, 256);
    };
    set(InstHtml, name + ".htm", dataDir);
    set(InstXen, "Vek.xen", filesDir);
    set(InstSpg, "Vek.spg", filesDir);
    set(InstCif, "Vek.cif", filesDir);
    set(InstPs, "Vek.ps", filesDir);
    set(InstRot, "Vek.rot", filesDir);
    set(InstEgr, "Vek.egr", filesDir);
    set(InstMac, "Vek.mac", filesDir);
    set(InstF12, "Vek.f12", filesDir);
    set(InstMsg, "PirnWare.msg", filesDir);
    set(InstHlp, "PirnWare.hlp", filesDir);
    set(InstCnv, "Vek.cnv", filesDir);
    set(InstSyminfo, "syminfo.lib", filesDir);
    set(InstHist, "hist.lib", filesDir);
    set(InstHetero, "hetero.txt", filesDir);
    set(InstMutate, "mutate-res.scm", filesDir);
    set(InstAddRes, "add-res.scm", filesDir);
    set(InstLoop, "loop.scm", filesDir);
    I.Names[InstGroups] = Padded(Trimmed(RunPaths.GroupsFile), 256);
    SpaceGroupListPath.Path = Padded(I.Trimmed(InstSpg), SpaceGroupListPathBlock::kLength);
    // The residue library and hetero groups are read from the run's own
    // copies (the groups file in the user's configuration directory).
    ResidueFiles.GroupsFile = I.Trimmed(InstGroups);
    ResidueFiles.HeteroFile = I.Trimmed(InstHetero);

    const InstallFile order[] = {InstHtml, InstXen,  InstSpg, InstCif, InstPs,  InstGroups, InstRot, InstEgr, InstSyminfo,
                                 InstHist, InstHetero, InstMac, InstF12, InstHlp, InstCnv,    InstMutate, InstAddRes, InstLoop};
    bool anyMissing = false;
    for (InstallFile f : order) {
        const std::string path = I.Trimmed(f);
        // A configuration without a groups file names none: nothing to test.
        if (f == InstGroups && path.empty()) continue;
        if (CanOpen(path)) continue;
        if (!anyMissing) {
            ConsoleLine("");
            ConsoleLine("");
            ConsoleLine(" ***** ERROR *****");
            ConsoleLine(" Missing files:");
            anyMissing = true;
        }
        ConsoleLine(path);
        if (f == InstHtml || RunFlags.GraphicsWanted == 1) {
            ShowRunMessage("ERROR", " File " + path + " does not exist.", 8);
            status = -2;
        } else {
            WriteListing("");
            WriteListing("");
            WriteListing(" *** WARNING ***  File " + path + " does not exist.");
        }
    }
    if (anyMissing) {
        UpdateJobLock(-1, 0);
        if (status == 0 && RunFlags.ConsoleOpen == 0) ConsoleControl(2);
        return;
    }
    // Release of the element data: the first five characters of Vek.xen.
    std::ifstream xen(I.Trimmed(InstXen));
    std::string first;
    if (!std::getline(xen, first) && xen.bad()) {
        ShowRunMessage("ERROR", " Error " + run::IntField(errno, 5) + " reading record #" + run::IntField(1, 3) + " in file " +
                                    I.Trimmed(InstXen), 8);
        status = -2;
        return;
    }
    I.Release = Padded(first.substr(0, std::min<std::size_t>(5, first.size())), 5);
    if (I.Release != I.ExpectedRelease) {
        const std::string text = "In Vek.xen file the release should be " + I.ExpectedRelease + " !!";
        if (RunFlags.GraphicsWanted == 1) {
            ShowRunMessage("ERROR", text, 8);
        } else {
            WriteListing("");
            WriteListing(" ERROR: " + text);
            WriteListing("");
        }
        status = -2;
        return;
    }
    if (status == 0 && RunFlags.ConsoleOpen == 0) ConsoleControl(2);
}

} // namespace vek
