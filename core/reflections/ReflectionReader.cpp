#include "core/reflections/ReflectionReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/Anomalous.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/MtzReading.h"
#include "core/reflections/MtzWriting.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/WorkFile.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {

ReflectionWorkFileState ReflectionWorkFile;
DataSettingsBlock DataSettings;
ReadingStatisticsBlock ReadingStatistics;
MergeResultsBlock MergeResults;
const std::array<float, 25> kSummaryShellLimits = {10.0f, 8.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.5f, 2.0f, 1.8f,
                                                    1.6f,  1.4f, 1.3f, 1.2f, 1.1f, 1.0f, 0.9f, 0.8f, 0.7f,
                                                    0.6f,  0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.001f};

namespace {

std::string TrimmedCopy(std::string_view s) { return std::string(Trimmed(s)); }

void ReportError(const std::string& text, int& status) {
    ShowMessage("ERROR", text, 5);
    status = -1;
}

// Width of the field starting at pos: its leading blanks and non-blank run.
int FieldEnd(const std::string& line, int pos) {
    int p = pos;
    const int n = static_cast<int>(line.size());
    while (p < n && line[static_cast<std::size_t>(p)] == ' ') ++p;
    while (p < n && line[static_cast<std::size_t>(p)] != ' ') ++p;
    return p;
}

// Largest magnitude of a measured value or sigma: squares and sums of
// larger values overflow single precision.
constexpr float kLargestMeasurement = 1.0e10f;

// A value of the file in single precision; beyond its range it becomes an
// infinity (the range check then refuses it) instead of an undefined
// conversion.
float SingleValue(double x) {
    if (std::fabs(x) > static_cast<double>(std::numeric_limits<float>::max()))
        return x > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

// A whole number that fits an index (fields of real numbers included).
bool IndexValue(double x, int& out) {
    if (!std::isfinite(x) || std::fabs(x) > 1.0e6 || x != std::trunc(x)) return false;
    out = static_cast<int>(x);
    return true;
}

struct Slot {
    int h = 0, k = 0, l = 0;
    float value = 0, sigma = 0, phase = 0;
    int freeFlag = -1;
    // Value and sigma of each derivative (derivative data, slot 1 only).
    std::array<float, 8> der{};
};

// Stops the reading at a line after blank lines that holds no reflection.
void StopAfterBlankLine(const std::string& fileName, int lineNumber, int blankLine, int count) {
    const std::string text = "Reflection file " + fileName + ": reading stopped at line " + std::to_string(lineNumber) +
                             ", which follows the blank line " + std::to_string(blankLine) + " and holds no reflection; " +
                             std::to_string(count) + " reflections read.";
    WriteListing(" *** Warning: " + text);
    ShowTimedWarning(text);
}

// False when the reflections read are too few for the sphere their largest
// s^2 spans (below 1% of it): a stray reflection far out would make every
// check over that sphere scan a box of indices that no data fill.
bool ResolutionFitsReflections(int accepted) {
    const double s2 = ReadingStatistics.S2Max;
    if (!(s2 > 0.0)) return true;
    // Index points with h >= 0 inside the sphere: half of (4 pi / 3) (1/d)^3 V.
    const double inverseD = 2.0 * std::sqrt(s2);
    const double points = 2.0943951 * inverseD * inverseD * inverseD * static_cast<double>(CrystalData.volume);
    const double perReflection = std::max(1, SymmetryData.generalPositionCount);
    return points <= 2.0e5 || points <= 100.0 * perReflection * accepted;
}

// Derivatives of the data section: 0 for native or anomalous data.
int DerivativeCount() {
    return DataSettings.DataState == 2 ? std::max(0, AnomalousSettings.NDerivatives) : 0;
}

} // namespace

std::string GuessReflectionFormat(const std::string& fileName) {
    std::ifstream in(fileName);
    std::string line;
    bool found = false;
    while (in && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '>') continue;
        found = true;
        break;
    }
    if (!found) return "(3i4,2f8.2)";
    // Derivative data carry a value and a sigma per derivative after the
    // native fields; their widths are measured the same way.
    const int nd = std::min(DerivativeCount(), 4);
    const int nf = 5 + 2 * nd;
    if (line.size() > static_cast<std::size_t>(80 + 20 * nd)) line.resize(static_cast<std::size_t>(80 + 20 * nd));
    int w[13] = {}, d[13] = {};
    int pos = 0;
    for (int f = 0; f < nf; ++f) {
        const int end = FieldEnd(line, pos);
        w[f] = end - pos;
        if (f >= 3 && w[f] > 0) {
            const std::string field = line.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(w[f]));
            const auto dot = field.find('.');
            d[f] = dot == std::string::npos ? 0 : w[f] - static_cast<int>(dot) - 1;
        }
        pos = end;
    }
    const bool five = w[4] > 0;
    DataSettings.SigmaState = five ? 1 : 0;
    std::string f = "(";
    if (w[0] == w[1]) {
        f += "3i" + std::to_string(w[0]) + ",";
    } else {
        for (int j = 0; j < 3; ++j) f += "i" + std::to_string(w[j]) + ",";
    }
    if (five && w[3] == w[4] && d[3] == d[4]) {
        f += "2f" + std::to_string(w[3]) + "." + std::to_string(d[3]);
    } else {
        for (int j = 3; j < (five ? 5 : 4); ++j) f += "f" + std::to_string(w[j]) + "." + std::to_string(d[j]) + ",";
    }
    if (five && nd > 0) {
        if (f.back() != ',') f += ",";
        for (int j = 5; j < nf; ++j)
            if (w[j] > 0) f += "f" + std::to_string(w[j]) + "." + std::to_string(d[j]) + ",";
    }
    if (f.back() == ',') f.back() = ')';
    else f += ")";
    return f;
}

void ReadReflectionFile(std::string& format, int& count, int& status, int mode) {
    auto& S = DataSettings;
    auto& R = ReadingStatistics;
    const std::string fileName = TrimmedCopy(S.ReflectionFileName);
    if (S.FormatGuess == 1 && S.MtzInput == 0) format = Padded(GuessReflectionFormat(fileName), 80);
    R.Reset();
    ReflectionWorkFile.Clear();
    const int nd = DerivativeCount();
    ReflectionWorkFile.derivatives = nd;
    ReflectionWorkFile.wordsPerEntry = ReflectionWorkFileState::NativeWords + 3 * nd;
    ReflectionCounts.nrefl = 0;
    for (int j = 0; j < 3; ++j) ReflectionCounts.HklMax[j] = -100;
    if (S.ReflectionsPerLine < 1 || S.ReflectionsPerLine > kMaxReflectionsPerLine) {
        ReportError("Reflections per line must be 1 to 12, not " + std::to_string(S.ReflectionsPerLine) + ".", status);
        return;
    }
    if (S.DataState == 2 && (nd < 1 || nd > 4)) {
        ReportError("Derivative data need one to four derivative lines, not " + std::to_string(nd) + ".", status);
        return;
    }
    if (nd > 0 && S.ReflectionsPerLine != 1) {
        ReportError("Derivative data are read one reflection a line (" + fileName + ").", status);
        return;
    }
    const std::string fmt = TrimmedCopy(format);
    const bool freeFormat = LowerCaseCopy(fmt.substr(0, std::min<std::size_t>(4, fmt.size()))) == "free";
    const int fields = (S.SigmaState != 0 || (S.PhasesPresent && !S.PhasesFromFile)) ? 5 : 4;
    const bool readPhase = S.PhasesPresent == 1 && S.PhasesFromFile == 0;

    std::vector<MtzRow> mtzRows;
    std::ifstream in;
    int lineNumber = 0;
    std::string line;
    bool haveLine = false;
    if (S.MtzInput == 1) {
        int st = 0;
        ReadMtzReflections(TrimmedCopy(S.MtzFileName), mtzRows, st);
        if (st < 0) {
            status = -1;
            return;
        }
    } else {
        in.open(fileName);
        if (!in) {
            ReportError(" Open error, code =" + FormatI(2, 5) + " file is " + fileName + ". Reflections expected", status);
            return;
        }
        while (std::getline(in, line)) {
            ++lineNumber;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto first = line.find_first_not_of(' ');
            if (first != std::string::npos && line[first] == '>') continue;
            haveLine = true;
            break;
        }
        if (!haveLine) {
            ReportError(" EOF on channel #" + FormatI(1, 2) + ". Reflections expected (" + fileName + ")", status);
            return;
        }
    }
    FortranReader reader(freeFormat || S.MtzInput == 1 ? "(3i4)" : fmt);
    if (!freeFormat && S.MtzInput == 0 && !reader.ok()) {
        ReportError("Reflection format " + fmt + " cannot be used: " + reader.error(), status);
        return;
    }
    const int nativeItems = 4 + (fields == 5 ? 1 : 0) + (readPhase ? 1 : 0);
    if (nd > 0 && !freeFormat && S.MtzInput == 0 && reader.ItemCount() < nativeItems + 2 * nd) {
        ReportError("Reflection format " + fmt + " has no fields for the value and sigma of " + std::to_string(nd) +
                        " derivative(s) (" + fileName + ").",
                    status);
        return;
    }

    bool endMarker = false;
    bool first = true;
    int blankLine = 0; // the first of the blank lines just read
    // The reflection of the largest s^2 accepted and where it stood.
    std::array<int, 3> farthest{};
    int farthestAt = 0;
    std::size_t mtzNext = 0;
    int acceptedHere = 0;
    std::vector<FortranField> values;
    const float centroPhase = SymmetryData.centro == 1 ? 1.0f : 0.0f;
    while (!endMarker) {
        std::vector<Slot> slots;
        if (S.MtzInput == 1) {
            if (mtzNext >= mtzRows.size()) break;
            const MtzRow& row = mtzRows[mtzNext++];
            if (row.missing) continue;
            Slot s;
            s.h = row.h; s.k = row.k; s.l = row.l;
            s.value = row.value;
            s.sigma = row.sigma;
            s.phase = row.phase;
            s.freeFlag = row.freeFlag;
            for (int j = 0; j < 2 * nd; ++j) s.der[static_cast<std::size_t>(j)] = row.der[static_cast<std::size_t>(j)];
            slots.push_back(s);
        } else {
            if (!first) {
                if (!std::getline(in, line)) break;
                ++lineNumber;
                if (!line.empty() && line.back() == '\r') line.pop_back();
            }
            first = false;
            if (freeFormat) {
                std::string t = line;
                int n = 0;
                LeftJustify(t, n);
                if (LastNonBlank(t) == 0) {
                    // Reading goes on past a blank line.
                    if (blankLine == 0) blankLine = lineNumber;
                    continue;
                }
                std::istringstream ss(t);
                double v[6] = {0, 0, 0, 0, 0, 0};
                const int want = readPhase ? 6 : 5;
                int got = 0;
                while (got < want && (ss >> v[got])) ++got;
                double dv[8] = {};
                int gotDer = 0;
                if (got == want && !(v[0] == 0 && v[1] == 0 && v[2] == 0))
                    while (gotDer < 2 * nd && (ss >> dv[gotDer])) ++gotDer;
                if (got == want && gotDer < 2 * nd && !(v[0] == 0 && v[1] == 0 && v[2] == 0)) {
                    ReportError(" Read error in the derivative columns of file " + fileName + " line number " +
                                    FormatI(lineNumber, 5) + ": " + std::to_string(2 * nd) +
                                    " values (value and sigma of each derivative) expected",
                                status);
                    return;
                }
                if (got < want) {
                    if (blankLine > 0) {
                        StopAfterBlankLine(fileName, lineNumber, blankLine, count);
                        break;
                    }
                    ReportError(" Read error on file " + fileName + " code =" + FormatI(1, 5) + " line number " +
                                    FormatI(lineNumber, 5) + ". Reflections expected",
                                status);
                    return;
                }
                blankLine = 0;
                Slot s;
                if (!IndexValue(v[0], s.h) || !IndexValue(v[1], s.k) || !IndexValue(v[2], s.l)) {
                    ReportError("Reflection file " + fileName + ", line " + std::to_string(lineNumber) +
                                    ": the indices h, k, l must be whole numbers",
                                status);
                    return;
                }
                s.value = SingleValue(v[3]);
                s.sigma = SingleValue(v[4]);
                s.phase = SingleValue(v[5]);
                for (int j = 0; j < 2 * nd; ++j) s.der[static_cast<std::size_t>(j)] = SingleValue(dv[j]);
                slots.push_back(s);
            } else {
                if (line.find_first_not_of(" \t") == std::string::npos) {
                    if (blankLine == 0) blankLine = lineNumber;
                    continue;
                }
                if (!reader.Read(line, values)) {
                    if (blankLine > 0) {
                        StopAfterBlankLine(fileName, lineNumber, blankLine, count);
                        break;
                    }
                    ReportError(" Read error on file " + fileName + " code =" + FormatI(1, 5) + " line number " +
                                    FormatI(lineNumber, 5) + ". Reflections expected (" + reader.error() + ")",
                                status);
                    return;
                }
                blankLine = 0;
                std::size_t p = 0;
                auto next = [&]() { return p < values.size() ? values[p++].number() : 0.0; };
                for (int slot = 0; slot < S.ReflectionsPerLine; ++slot) {
                    Slot s;
                    if (!IndexValue(next(), s.h) || !IndexValue(next(), s.k) || !IndexValue(next(), s.l)) {
                        ReportError("Reflection file " + fileName + ", line " + std::to_string(lineNumber) +
                                        ": the indices h, k, l must be whole numbers",
                                    status);
                        return;
                    }
                    s.value = SingleValue(next());
                    if (fields == 5) s.sigma = SingleValue(next());
                    if (readPhase) s.phase = SingleValue(next());
                    for (int j = 0; j < 2 * nd; ++j) s.der[static_cast<std::size_t>(j)] = SingleValue(next());
                    slots.push_back(s);
                }
            }
        }
        for (Slot s : slots) {
            if ((s.h == 0 && s.k == 0 && s.l == 0) || (s.h == 512 && s.k == 512 && s.l == 512)) {
                endMarker = true;
                break;
            }
            {
                bool sane = std::isfinite(s.value) && std::isfinite(s.sigma) && std::fabs(s.phase) <= 1.0e6f &&
                            std::fabs(s.value) <= kLargestMeasurement && std::fabs(s.sigma) <= kLargestMeasurement;
                for (int j = 0; j < 2 * nd; ++j)
                    sane = sane && std::isfinite(s.der[static_cast<std::size_t>(j)]) &&
                           std::fabs(s.der[static_cast<std::size_t>(j)]) <= kLargestMeasurement;
                if (!sane) {
                    ReportError((S.MtzInput == 1 ? "MTZ file " + TrimmedCopy(S.MtzFileName) + ", reflection " + std::to_string(mtzNext)
                                                 : "Reflection file " + fileName + ", line " + std::to_string(lineNumber)) +
                                    ": value or sigma out of range for reflection " + std::to_string(s.h) + " " +
                                    std::to_string(s.k) + " " + std::to_string(s.l),
                                status);
                    return;
                }
            }
            ++R.NInput;
            if (s.h != 0) R.IndexSeen[0] = 1;
            if (s.k != 0) R.IndexSeen[1] = 1;
            if (s.l != 0) R.IndexSeen[2] = 1;
            if (S.IndexTransformOn) {
                const auto& m = S.IndexTransform;
                const int h = m[0] * s.h + m[1] * s.k + m[2] * s.l;
                const int k = m[3] * s.h + m[4] * s.k + m[5] * s.l;
                const int l = m[6] * s.h + m[7] * s.k + m[8] * s.l;
                s.h = h; s.k = k; s.l = l;
            }
            if (S.RadiationKind == 2 && S.PlotSwitch == 1)
                R.PlotPoints.push_back({static_cast<float>(s.h), static_cast<float>(s.k), static_cast<float>(s.l),
                                        std::sqrt(std::max(0.0f, s.value))});
            if (S.SigmaState == 0) s.sigma = 0.0f;
            if (s.phase < 0) s.phase += 360.0f;
            if (centroPhase > 0 && S.PhasesPresent) s.phase = std::cos(s.phase * 0.017453292f) > 0 ? 0.0f : 180.0f;
            int phase = static_cast<int>(s.phase);
            if (!IndexFitsKey(s.h, s.k, s.l)) {
                ++R.NRejectedIndex;
                continue;
            }
            if (s.sigma < 0) {
                ++R.NRejectedSigma;
                continue;
            }
            // A derivative reflection without a native value is dropped.
            if (nd > 0 && s.value < 0) continue;
            if (s.value < 0) {
                // A negative measurement is stored as 0 with the sigma it was
                // measured with: it stays one observation among its
                // equivalents, weighted like them in the merge.
                ++R.NNegative;
                s.value = 0.0f;
            } else if (s.value < 1.0e-4f) {
                s.sigma = 0.0f;
            }
            if (s.sigma < 0.001f) s.sigma = 1.0f;
            if (mode != 1) {
                bool absent = SystematicAbsenceTest(s.h, s.k, s.l) == 1;
                if (!absent && S.ElimOn && S.ElimThreshold > s.value / s.sigma) absent = true;
                if (absent) {
                    ++R.NAbsent;
                    if (R.AbsentList.size() < 10) {
                        R.AbsentList.push_back({s.h, s.k, s.l, static_cast<int32_t>(std::lround(s.value * 1000.0)),
                                                static_cast<int32_t>(std::lround(s.sigma * 1000.0))});
                    } else if (R.AbsentList.size() == 10) {
                        R.AbsentList.push_back({-9999, -9999, -9999, -9999, -9999});
                    }
                    if (S.SigmaState >= 1 && s.sigma > 0)
                        for (int t = 0; t < 11; ++t)
                            if (s.value > (0.5f * static_cast<float>(t) - 0.001f) * s.sigma) ++R.AbsentSigmaCounts[static_cast<std::size_t>(t)];
                    continue;
                }
            }
            int h = s.h, k = s.k, l = s.l, shift = 0, code = 0, sign = 1, same = 0, outside = 0;
            float s2 = 0;
            ReflectionSymmetryInfo(1, h, k, l, shift, code, sign, same, s2, outside);
            const float d = s2 > 0 ? 0.5f / std::sqrt(s2) : 1.0e6f;
            if (d < S.ResolutionLimit) {
                ++R.NBeyondLimit;
                continue;
            }
            if (d >= S.LowResolutionLimit) {
                ++R.NBelowLowLimit;
                continue;
            }
            if (outside == 1) continue;
            ++acceptedHere;
            ++count;
            ++ReflectionCounts.nrefl;
            if (s2 > R.S2Max) {
                farthest = {s.h, s.k, s.l};
                farthestAt = S.MtzInput == 1 ? static_cast<int>(mtzNext) : lineNumber;
            }
            R.S2Max = std::max(R.S2Max, s2);
            R.S2Min = std::min(R.S2Min, s2);
            if (S.PhasesPresent) {
                phase = ((phase + shift) * sign) % 360;
                if (phase < 1) phase += 360;
            } else {
                phase = 0;
            }
            WorkEntry e;
            e.key = HklKey(h, k, l);
            e.code = code;
            e.s2 = s2;
            e.phase = phase;
            if (S.AmplitudeKind == 2) {
                const float I = s.value, sI = s.sigma;
                const float F = std::sqrt(std::max(0.0f, I));
                float sF = sI;
                if (S.SigmaState == 1) {
                    if (I >= sI && F > 0) sF = sI / (2.0f * F);
                    else if (I < sI) sF = sI / 2.0f;
                }
                e.f = F; e.sigF = sF; e.i = I; e.sigI = sI;
            } else {
                e.f = s.value; e.sigF = s.sigma;
                e.i = s.value * s.value; e.sigI = 2.0f * s.value * s.sigma;
            }
            if (e.i < 1.0e-4f) e.sigI = 1.0f;
            for (int j = 0; j < nd; ++j) {
                const auto u = static_cast<std::size_t>(j);
                float v = s.der[2 * u], sv = s.der[2 * u + 1];
                if (S.AmplitudeKind == 2 && v >= 0) {
                    // Squared amplitudes of the derivative as of the native.
                    const float F = std::sqrt(v);
                    if (S.SigmaState == 1) sv = (v >= sv && F > 0) ? sv / (2.0f * F) : sv / 2.0f;
                    v = F;
                }
                e.der[3 * u] = v;
                e.der[3 * u + 1] = sv;
                e.der[3 * u + 2] = 0.0f;
            }
            ReflectionWorkFile.entries.push_back(e);
            if (s.freeFlag >= 0) {
                // The file's own flag stays with the reflection.
                FreeRFlags.byKey.emplace(e.key, s.freeFlag);
                FreeRFlags.fromFile = 1;
            }
        }
    }
    R.NWorkRecords = ReflectionWorkFile.Records();
    if (acceptedHere > 0 && !ResolutionFitsReflections(acceptedHere)) {
        ReportError((S.MtzInput == 1 ? "MTZ file " + TrimmedCopy(S.MtzFileName) + ", reflection " + std::to_string(farthestAt)
                                     : "Reflection file " + fileName + ", line " + std::to_string(farthestAt)) +
                        ": reflection " + std::to_string(farthest[0]) + " " + std::to_string(farthest[1]) + " " +
                        std::to_string(farthest[2]) + " lies far beyond the resolution of the other " +
                        std::to_string(acceptedHere - 1) + " reflections.\nCheck file contents.",
                    status);
        return;
    }
    if (acceptedHere == 0) {
        if (endMarker) ReportError("Problems reading reflections. (" + fileName + ")", status);
        else ReportError("Unexpected EOF in reflection file.\nCheck file contents and format. (" + fileName + ")", status);
    }
}

} // namespace vek
