// The HTML phasing report and the files-produced page.
#include "core/phasing/AbInitioReports.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymbolFromOperators.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FinalResultsTables.h"
#include "core/phasing/Invariants.h"
#include "core/plot/GraphicsArea.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/MtzWriting.h"
#include "core/util/Gateway.h"
#include "core/reflections/Summary.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

PhasingReportBlock PhasingReport;

namespace {

const char* const CourierFont = "<font size=\"2\" style=\"font-family: courier new,courier,monospace;\">";
const char* const Rule = " <hr color=\"#000080\" size=\"1\">";

std::string TrimRightText(std::string_view s) {
    const auto e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

// Opens the named file on the report unit, anew or at its end; false with
// the message shown on failure.
bool OpenReport(const std::string& name, bool anew) {
    OpenSpec how;
    how.status = OpenStatus::Unknown;
    how.formatted = true;
    how.append = !anew;
    if (anew) {
        std::error_code ec;
        std::filesystem::remove(name, ec);
    }
    std::string message;
    const int32_t code = ConnectUnit(ReportUnit, name, how, &message);
    if (code != 0) {
        ShowMessage("ERROR", " *** log file open error  ***  code =" + FormatI(code, 5), 9);
        return false;
    }
    return true;
}

void Write(std::string_view text) { WriteRecord(ReportUnit, text); }

std::string ImageTag(std::string_view name) {
    return "<img border=\"0\" src=\"" + HtmlEscape(name) + "\">";
}

void WriteHead() {
    auto& R = PhasingReport;
    const auto& C = ReflectionCounts;
    const char* title = R.OriginKind == 0 ? "Ab Initio structure determination."
                                          : (R.OriginKind == 1 ? "Imported data" : "Previous run");
    WriteReportHeader(ReportUnit, "", title);
    Write(CourierFont);
    if (!R.PreProcessingText.empty()) {
        Write(R.PreProcessingText);
        R.PreProcessingText.clear();
    }
    Write(" <u><b>Crystallographic Data</b></u> ");
    Write(" ");
    Write(" Cell Parameters:");
    Write("");
    const auto& cell = CrystalData.cell;
    Write("     a = " + FormatF(cell(1), 9, 3) + "     b = " + FormatF(cell(2), 9, 3) + "     c = " + FormatF(cell(3), 9, 3));
    Write(" alpha = " + FormatF(cell(4), 9, 3) + "  beta = " + FormatF(cell(5), 9, 3) + " gamma = " + FormatF(cell(6), 9, 3));
    Write(" ");
    PrintSymmetryOperators(ReportUnit);
    {
        const int saved = UnitNumbers.Output;
        UnitNumbers.Output = ReportUnit;
        int status = 0;
        AnalyseCellContent(status);
        PrintReflectionSummary(C.numbgen != 0 ? 2 : 0);
        UnitNumbers.Output = saved;
    }
    if (ReflectionDataState < 1) {
        RelationSummary.PositiveTriplets = 0;
        R.KeptSetCount = 0;
        return;
    }
    const std::string wilson = ReportFileName(R.BinName, "_Wilson.png");
    std::error_code ec;
    if (std::filesystem::exists(wilson, ec)) Write(ImageTag(wilson));
    if (C.WilsonK > 0.0f) {
        Write(" Thermal factor B(iso) and scale from Wilson Plot = " + FormatF(C.WilsonB, 8, 3) +
              FormatF(std::sqrt(C.WilsonK), 8, 3));
        Write(" ");
    }
    if (R.OriginKind != 0) return;
    Write(Rule);
    Write(" <u><b>Solve section</b></u> ");
    Write(" ");
    if (R.UseVld == 0) {
        for (const std::string& line : RelationCountLines()) Write(line);
        if (R.Psi0Relations > 0) {
            Write("");
            Write(" Psi0 Relationships Actively Used ");
            Write(" Number of Psi0 Relationships  =" + FormatI(R.Psi0Relations, 9));
        }
        if (R.RejectedReflections > 0) {
            Write("");
            Write(" Selection of Reflections to be used Tangent Formula ");
            Write(" Number of Rejected Reflections  =" + FormatI(R.RejectedReflections, 6) + " over" +
                  FormatI(R.ReflectionsToPhase, 6));
        }
    }
    ShowSolveStrategy(ReportUnit);
    if (R.UseVld == 0) {
        Write(std::string(R.UsePatterson == 0 ? " The tangent formula is used to phase the best"
                                              : " The Patterson procedure is used to phase the best") +
              FormatI(R.ReflectionsToPhase, 5) + " reflections");
        Write("");
        if (C.SizeClass > 3) {
            Write("");
            Write(" Stop condition:    Final Fom >" + FormatF(R.StopFom, 8, 2));
        }
        Write(FormatI(R.FirstBlockTrials, 6) + " trials requested and" + FormatI(R.FirstBlockExplored, 6) +
              " trials stored.");
        Write(" They will be used to locate the model on the basis");
        Write(" of the early Figure Of Merit (eFOM).");
        Write("");
    } else {
        Write(" The VLD procedure is used to solve the structure");
        Write("");
        if (C.SizeClass > 3) {
            Write("");
            Write(" Stop condition:    Final Fom >" + FormatF(R.VldStopFom, 8, 2));
        }
        Write(" Trials requested: " + FormatI(R.FirstBlockTrials, 6));
    }
}

void WriteFomTable() {
    Array1<float> values(InitialPhases.keptValue.size());
    Array1<int32_t> order(InitialPhases.keptValue.size());
    int32_t n = 0;
    FetchKeptValues(values, order, n);
    PhasingReport.KeptSetCount = n;
    if (n < 0) return;
    Write("");
    Write(std::string(10, ' ') + "+++++++++++++  Figures  of  merit  ++++++++++++");
    Write("");
    std::string head = " <b>";
    for (int i = 0; i < 3; ++i) head += "Set  (Trial)   eFom" + std::string(8, ' ');
    Write(head + "</b>");
    Write("");
    std::string line;
    const auto slots = static_cast<int32_t>(InitialPhases.initialPhases.size());
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t slot = i <= static_cast<int32_t>(order.size()) ? order(static_cast<std::size_t>(i)) : 0;
        float trial = 0, eFom = 0;
        if (slot >= 1 && slot <= slots) {
            TrialFigures figures{};
            const auto nr = InitialPhases.Slot(slot).packedPhases.size();
            Array1<float> w(nr);
            Array1<int32_t> p(nr);
            KeepTrialPhases(2, slot, figures, w, p);
            trial = figures[9].f();
            eFom = figures[4].f();  // the figure the trial was kept with
        }
        const std::string entry = FormatI(i, 4) + "  (" + FormatI(static_cast<int32_t>(std::lround(trial)), 5) + ")" +
                                  FormatF(eFom, 7, 3);
        if (i % 3 == 1) line = entry;
        else line += std::string(7, ' ') + entry;
        if (i % 3 == 0) {
            Write(line);
            line.clear();
        }
    }
    if (!line.empty()) Write(line);
    Write(" ");
}

} // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string ReportFileName(std::string_view binName, std::string_view suffix) {
    const std::string name = TrimRightText(binName);
    const auto cut = name.find(".bin");
    return (cut == std::string::npos ? std::string() : name.substr(0, cut)) + std::string(suffix);
}

void WriteReportHeader(int unit, std::string_view anchor, std::string_view heading) {
    const auto& R = PhasingReport;
    if (!anchor.empty() && anchor.front() != ' ') WriteRecord(unit, "<a name=\"" + HtmlEscape(anchor) + "\"></a>");
    WriteRecord(unit, "<p align=\"center\"><font size=\"6\" style=\"font-family: times new roman,times,serif;\" "
                      "color=\"#FF0000\"><b>" + HtmlEscape(TrimRightText(heading)) + "</b></font></p>");
    const std::string cell = "<td><font size=\"4\" color=\"#FF0000\"><b>";
    WriteRecord(unit, "<table width=\"100%\"><tr>" + cell + HtmlEscape(TrimRightText(R.DateLine)) + "</b></font></td>" +
                          cell + HtmlEscape(TrimRightText(R.StructureLine)) + "</b></font></td></tr></table>");
    WriteRecord(unit, Rule);
    WriteRecord(unit, CourierFont);
}

void WriteReportTrailer(int unit) {
    const auto& R = PhasingReport;
    WriteRecord(unit, Rule);
    WriteRecord(unit, "<table width=\"100%\"><tr><td>" + HtmlEscape(TrimRightText(R.EndDateLine)) + "</td><td>" +
                          HtmlEscape(TrimRightText(R.ElapsedLine)) + "</td></tr></table>");
    WriteRecord(unit, "<p align=\"right\"><a href=\"#home\"><font color=\"#0000FF\">Top</font></a></p>");
}

std::vector<std::string> RelationCountLines() {
    const auto& RS = RelationSummary;
    std::vector<std::string> lines;
    if (RS.PositiveTriplets > 0)
        lines.push_back(" Number of Pos. Est. Triplets =" + FormatI(RS.PositiveTriplets, 9) + " with  G  > " +
                        FormatF(RS.GminReached, 5, 2));
    if (RS.NegativeTriplets > 0)
        lines.push_back(" Number of Neg. Est. Triplets =" + FormatI(RS.NegativeTriplets, 9) + " with |G| > " +
                        FormatF(RS.NegativeThreshold, 5, 2));
    if (RS.NegativeQuartets > 0)
        lines.push_back(" Number of Neg. Est. Quartets =" + FormatI(RS.NegativeQuartets, 9) + " with |G| > " +
                        FormatF(RS.QuartetThreshold, 5, 2));
    return lines;
}

void WritePhasingReportHtml(int32_t mode) {
    auto& R = PhasingReport;
    if (!OpenReport(ReportFileName(R.BinName, ".log"), mode == 0)) return;
    const std::string line = TrimRightText(R.ReportLine);
    switch (mode) {
    case 0: WriteHead(); break;
    case 1: WriteFomTable(); break;
    case 2:
        WriteFinalResultsTable(ReportUnit, 1);
        Write(" ");
        break;
    case 3: Write(line.empty() ? std::string(" ") : line); break;
    case 4: {
        Write(line);
        const std::string plot = ReportFileName(R.BinName, "_Foms.png");
        std::error_code ec;
        if (R.DisplayMode == 0 && std::filesystem::exists(plot, ec)) {
            Write("<p align=\"left\"><b><u>Image File: " + HtmlEscape(plot) + "</u></b></p>");
            const auto sep = plot.find_last_of(R.PathSeparator);
            Write(ImageTag(sep == std::string::npos ? plot : plot.substr(sep + 1)));
        }
        WriteReportTrailer(ReportUnit);
        break;
    }
    case 5: WriteFilesProducedSection(ReportUnit); break;
    case 9:
        Write("<font size=\"4\" style=\"font-family: times new roman,times,serif;\" color=\"#FF0000\"><b>" +
              HtmlEscape(line) + "</b></font>");
        break;
    default: break;
    }
    CloseUnit(ReportUnit);
}

void WriteFilesProducedSection(int unit) {
    const auto& R = PhasingReport;
    const auto& C = ReflectionCounts;
    WriteRecord(unit, CourierFont);
    WriteRecord(unit, " <u><b>Files produced</b></u> ");
    WriteRecord(unit, " ");
    if (C.DerivativeKind != 0) {
        WriteRecord(unit, "File used to pass substructure information to Task2");
        WriteRecord(unit, HtmlEscape(TrimRightText(R.HandOverName)));
        return;
    }
    const bool mr = R.MacromolecularMode != 0;
    WriteRecord(unit, "MTZ file containing " + FormatI(R.KeptSetCount, 2) + (mr ? " solution(s)," : " set(s) of phases,") +
                          " ordered by figure of merit ");
    WriteRecord(unit, "");
    PhasingReport.HandOverName = R.PhaseSetMtzName;
    WriteRecord(unit, HtmlEscape(TrimRightText(R.PhaseSetMtzName)));
    WriteRecord(unit, "");
    WriteRecord(unit, mr ? "    Each solution corresponds to a group of columns: "
                         : "     Each set includes the group of columns: ");
    if (mr) {
        WriteRecord(unit, "        FMR   (calculated moduli)");
        WriteRecord(unit, "        PHIC  (phases)");
        WriteRecord(unit, "        FOM   (weights)");
    } else {
        WriteRecord(unit, "        FCAB  (calculated moduli)");
        WriteRecord(unit, "        PHIAB (phases)");
        WriteRecord(unit, "        WTAB  (weights)");
    }
    for (const char* hl : {"HLA", "HLB", "HLC", "HLD"})
        WriteRecord(unit, std::string("        ") + hl + "   (Hendrickson-Lattman coefficient)");
}

void WriteFilesProducedHtml(int32_t mode, int32_t count) {
    auto& R = PhasingReport;
    const auto& C = ReflectionCounts;
    if (!OpenReport(ReportFileName(R.BinName, "_files.log"), mode == 0)) return;
    auto title = [&]() -> std::string {
        if (C.DerivativeKind == 1) return "Mad/Sad: Finding the anomalous scatterers";
        if (C.DerivativeKind == 2) return "Mir/Sir: Finding the Heavy Atom substructure.";
        return R.MacromolecularMode != 0 ? "Molecular Replacement procedure." : "Ab Initio structure determination.";
    };
    switch (mode) {
    case 0:
        WriteReportHeader(ReportUnit, "", title());
        WriteFilesProducedSection(ReportUnit);
        Write(CourierFont);
        Write(" <u><b>Files produced</b></u> ");
        Write(" ");
        WriteReportHeader(ReportUnit, "", title());
        break;
    case 1:
        Write(" ");
        if (C.DerivativeKind == 0) {
            Write("    Best Model produced by the program in PDB format");
            Write("      " + HtmlEscape(TrimRightText(R.HandOverName)));
        } else if (R.MacromolecularMode == 1) {
            Write("    Substructure model in PDB format, for every trial");
            R.HandOverName = R.DerivedStem + "_NN.pdb";
            Write("      " + HtmlEscape(R.HandOverName));
        }
        break;
    case 2:
        Write(" ");
        Write("    MTZ file containing phases refined by EDM");
        Write("");
        Write("      " + HtmlEscape(TrimRightText(R.HandOverName)));
        Write("");
        Write("    Columns: ");
        Write("        PHI_EDM (phases)");
        Write("        WT_EDM  (weights)");
        for (const char* hl : {"HLA", "HLB", "HLC", "HLD"})
            Write(std::string("        ") + hl + "   (Hendrickson-Lattman coefficient)");
        break;
    case 3:
        Write(" ");
        Write("    Information about " + FormatI(count, 3) + " heavy atom(s) in PDB format");
        Write("      " + HtmlEscape(TrimRightText(R.HandOverName)));
        break;
    case 9: WriteReportTrailer(ReportUnit); break;
    default: break;
    }
    CloseUnit(ReportUnit);
}

void AnnouncePhaseSets(int32_t count, int32_t selector, int32_t final, int32_t& status) {
    auto& R = PhasingReport;
    R.MessageText = FormatI(count, 3) + " set of phases available. Click on Final Stage " +
                    "Procedures (F.S.P.) to manage them.\n \n";
    R.FreeLunchSwitch = 0;
    std::string name = ReportFileName(R.BinName, ".mtz");
    std::string written;
    status = 0;
    StorePhaseSetsMtz(DataSectionContext.ProjectStem, DataSectionContext.JobName, 1, selector, count, final, status,
                      &written);
    // The notice names the file the writer produced.
    if (!written.empty()) name = written;
    R.LastMtzName = name;
    R.PhaseSetMtzName = name;
    R.KeptSetCount = count;
    R.MessageText = TrimRightText(R.MessageText) + "MTZ file produced:\n" + TrimRightText(name);
    if (status < 0) return;
    WriteFilesProducedHtml(0, count);
}

void ReportPhaseSetsAndBestModel() {
    auto& R = PhasingReport;
    if (R.ReplacementRun != 0) return;
    auto panel = [&](const std::string& text, int colourWord) {
        AddGraphicsMessageText(text, MessageColours.Word(colourWord), 2, 3);
    };
    if (R.KeptSetCount < 1) {
        R.MessageText = "No sets of phases produced !!!";
        WriteListing("  " + R.MessageText);
        if (R.GuiUp > 0) panel(R.MessageText, 5);
        return;
    }
    std::error_code ec;
    const std::string mtz = TrimRightText(R.PhaseSetMtzName);
    if (!mtz.empty() && std::filesystem::exists(mtz, ec)) {
        std::string sentence = R.KeptSetCount == 1 ? std::string("1 set of phases stored in MTZ file:")
                                                   : FormatI(R.KeptSetCount, 5) + " sets of phases stored in MTZ file:";
        const auto sep = mtz.find_last_of(R.PathSeparator);
        sentence += " " + (sep == std::string::npos ? mtz : mtz.substr(sep + 1));
        R.MessageText = sentence;
        WritePhasingReportHtml(5);
        if (R.GuiUp > 0) panel(sentence, 3);
        else WriteListing("  " + sentence);
    }
    if (R.AutomaticBuilding != 0) return;
    std::string model = std::string("    Best model coordinates stored in ") + (R.OutputFormat > 0 ? "INS" : "PDB") +
                        " file: " + TrimRightText(R.BestModelFile) + " (R =" + FormatF(100.0f * R.BestModelR, 6, 2) +
                        "%)";
    R.ReportLine = " ";
    WritePhasingReportHtml(3);
    R.ReportLine = model.substr(0, 256);
    WritePhasingReportHtml(3);
    R.ReportLine.clear();
    const std::string shifted = model.substr(model.find_first_not_of(' '));
    WriteListing(" " + shifted);
    if (R.GuiUp > 0) panel(shifted, 3);
}

bool RemoveOldPhasingReport() {
    const std::string name = ReportFileName(PhasingReport.BinName, ".log");
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) return true;
    if (std::filesystem::remove(name, ec) && !ec) return true;
    ShowMessage("Protected file", "Cannot delete log file :" + name, 9);
    return false;
}

} // namespace vek
