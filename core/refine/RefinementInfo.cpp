#include "core/refine/RefinementInfo.h"

#include "core/crystal/SymbolFromOperators.h"
#include "core/crystal/UnitCell.h"
#include "core/refine/LsqRun.h"
#include "core/refine/RefineState.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

using Z = std::size_t;

constexpr const char* kLimitLabels[LimitRangeSet::Quantities] = {
    "[Sin(Theta)/Lambda]^2", "        2Theta       ", "      Resolution     ", "          Fo         ",
    "          Fc         ", "         Fo/Fc       ", "     Abs(Fo-Fc)/Fo   ", "           h         ",
    "           k         ", "           l         ", "      (Fo+2*Fc)/3    ", "    (Fo^2+2*Fc^2)/3  ",
    "          Fo^2       ", "   Sin(Theta)/Lambda "};

constexpr const char* kOmitClassNames[DataLimitsBlock::OmitClasses] = {
    "ggg ", "ggu ", "gug ", "guu ", "ugg ", "ugu ", "uug ", "uuu ", "h00 ", "0k0 ", "hk0 ",
    "00l ", "h0l ", "0kl ", "hkl ", "g00 ", "u00 ", "0g0 ", "0u0 ", "gk0 ", "uk0 ", "hg0 ",
    "hu0 ", "00g ", "00u ", "g0l ", "u0l ", "h0g ", "h0u ", "0gl ", "0ul ", "0kg ", "0ku "};

std::string CodeText(int32_t code) {
    switch (code) {
    case -1: return "not used";
    case 0: return "internal";
    case 1: return "external";
    default: return "        ";
    }
}

} // namespace

const Array1<std::string>& ParamNameTable() {
    static const Array1<std::string> table = [] {
        const char* const names[] = {"x", "y", "z", "B[iso]", "11", "12", "13", "22", "23",
                                     "33", "occ", "occ1", "occ2", "occ3", "occ4", "scale", "bm"};
        Array1<std::string> t(17);
        for (Z i = 1; i <= 17; ++i) {
            std::string s = std::string("  ") + names[i - 1];
            s.resize(12, ' ');
            t(i) = s;
        }
        return t;
    }();
    return table;
}

void ListRefinementDirectives() {
    const auto& RL = RefinementLists;
    const int out = UnitNumbers.Output;
    if (RL.DirectiveCount <= 0) {
        WriteFormatted(0, "(/,' Warning!: ','No Conditions for the refinement provided!')", {});
        return;
    }
    WriteFormatted(out, "(' Conditions for the refinement',I5)", {RL.DirectiveCount});
    if (RL.MatrixMode >= 0) WriteFormatted(out, "(' No. of block(s)',14X,I5)", {RL.MatrixMode});
    else WriteListing(" No. of block(s) equal no. of atom(s) plus one");
    WriteFormatted(out, "(' No. di restraint(s)',10X,I5)", {RL.RestraintLineCount});
    const Z held = RL.DirectiveLines.size();
    for (int32_t l = 1; l <= RL.DirectiveCount; ++l) {
        std::string line = static_cast<Z>(l) <= held ? RL.DirectiveLines(static_cast<Z>(l)) : std::string();
        const auto first = line.find_first_not_of(' ');
        line = first == std::string::npos ? std::string() : line.substr(first);
        line.erase(line.find_last_not_of(' ') + 1);
        WriteFormatted(out, "(I4,2A)", {l, ") ", line});
    }
    WriteListing(" ");
}

void ListDataLimits() {
    const auto& D = DataLimits;
    const int out = UnitNumbers.Output;
    if (D.LimitsInitialised == 0) {
        WriteListing(" General conditions :");
        return;
    }
    WriteFormatted(out, "(/,' Limit values of the data',/)", {});
    WriteFormatted(out, "(' Max of equivalent indicies : ',3I4)", {D.EquivIndexMax(1), D.EquivIndexMax(2), D.EquivIndexMax(3)});
    WriteListing(" General conditions :");
    WriteFormatted(out, "(33X,' observed',19X,' user defined',11X,'code',/,18X,2(10X,' min.',10X,' max.'))", {});
    for (Z n = 1; n <= LimitRangeSet::Quantities; ++n) {
        const std::string label = kLimitLabels[n - 1];
        const std::string code = CodeText(D.LimitCode(n));
        const float v[4] = {D.Observed.Min(n), D.Observed.Max(n), D.User.Min(n), D.User.Max(n)};
        if (n >= 8 && n <= 10)
            WriteFormatted(out, "(1X,A21,4(I11,4X),2X,A)",
                           {label, static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                            static_cast<int>(v[3]), code});
        else
            WriteFormatted(out, n == 2 || n == 3 ? "(1X,A21,4(F12.2,3X),2X,A)" : "(1X,A21,4F15.5,2X,A)",
                           {label, v[0], v[1], v[2], v[3], code});
    }
    for (Z c = 1; c <= DataLimitsBlock::OmitClasses; ++c)
        if (D.OmitClass(c) == 1) WriteFormatted(out, "(' Omit the reflection class: ',A4)", {kOmitClassNames[c - 1]});
    const Z listed = std::min<Z>(static_cast<Z>(std::max(D.OmitCount, 0)), D.OmitList.cols());
    for (Z r = 1; r <= listed; ++r)
        WriteFormatted(out, "(' Omit the reflection : ',3I5)", {D.OmitList(1, r), D.OmitList(2, r), D.OmitList(3, r)});
    WriteListing(" ");
}

void ListRefinementInformation() {
    PrintCellParameters();
    PrintSymmetryOperators(UnitNumbers.Output);
    PrintWeightingScheme();
    ListRefinementDirectives();
    ListDataLimits();
}

} // namespace vek
