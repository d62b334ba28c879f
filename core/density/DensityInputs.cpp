#include "core/density/DensityInputs.h"

#include "core/util/Listing.h"

namespace vek {

DensityInputsBlock DensityInputs;

std::string DiagnosticFileName(int unit) {
    std::string stem = DensityInputs.StructureName;
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    if (stem.empty()) stem = "struct";
    return stem + "_" + std::to_string(unit) + ".txt";
}

DiagnosticStream::DiagnosticStream(int unit) : unit_(unit) {
    file_ = std::fopen(DiagnosticFileName(unit).c_str(), "w");
    if (file_) AttachUnit(unit, file_);
}

DiagnosticStream::~DiagnosticStream() {
    if (!file_) return;
    AttachUnit(unit_, nullptr);
    std::fclose(file_);
}

} // namespace vek
