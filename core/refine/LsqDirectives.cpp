// The least-squares directive lines of the project file.
#include "core/refine/LsqDirectives.h"

#include "core/refine/DirectiveWriter.h"

#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>

namespace vek {

LsqSectionStoreBlock LsqSectionStore;

void LsqSectionStoreBlock::Reset() {
    LsqSwitch = 0;
    Lines.assign(0);
    Settings.fill(0u);
}

void SaveLsqDirectives(int32_t mode, RecordSink* out, RecordSource* in, int32_t& status) {
    using Z = std::size_t;
    LsqSectionStoreBlock& s = LsqSectionStore;
    status = 0;
    if (mode == 1) {
        if (!out) {
            status = -1;
            return;
        }
        std::string p;
        AppendInt(p, static_cast<int32_t>(s.Lines.size()));
        AppendInt(p, s.LsqSwitch);
        out->PutRecord(p);
        p.clear();
        for (uint32_t w : s.Settings) AppendWord(p, w);
        out->PutRecord(p);
        for (Z i = 1; i <= s.Lines.size(); ++i) {
            p.clear();
            AppendText(p, s.Lines(i), LsqSectionStoreBlock::LineLength);
            out->PutRecord(p);
        }
        return;
    }
    if (!in) {
        status = -1;
        return;
    }
    // Everything is read before the store changes.
    std::string p;
    if (!in->GetRecord(p) || p.size() < 8) {
        status = -1;
        return;
    }
    const int32_t n = IntAt(p, 0);
    const int32_t sw = IntAt(p, 4);
    if (n < 0 || !in->GetRecord(p) || p.size() < 4 * LsqSectionStoreBlock::SettingWords) {
        status = -1;
        return;
    }
    std::array<uint32_t, LsqSectionStoreBlock::SettingWords> settings{};
    for (Z k = 0; k < settings.size(); ++k) settings[k] = WordAt(p, 4 * k);
    Array1<std::string> lines(static_cast<Z>(n));
    for (Z i = 1; i <= lines.size(); ++i) {
        if (!in->GetRecord(p) || p.size() < LsqSectionStoreBlock::LineLength) {
            status = -1;
            return;
        }
        lines(i) = p.substr(0, LsqSectionStoreBlock::LineLength);
    }
    s.LsqSwitch = sw;
    s.Settings = settings;
    s.Lines = std::move(lines);

    const int unit = LsqSectionStoreBlock::ScratchUnit;
    int32_t count = 0, st = 0;
    OpenLsqScratch(count, st);
    if (st != 0) return;
    for (Z i = 1; i <= s.Lines.size(); ++i) WriteRecord(unit, s.Lines(i));
    RewindUnit(unit);
}

} // namespace vek
