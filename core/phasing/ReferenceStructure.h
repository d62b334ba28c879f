// Test mode: the current atoms or peaks against a reference structure,
// after the origin and hand of the phase comparison, with the matches
// within a distance limit, their mean distance and the root-mean-square
// nearest distance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

struct ReferenceSettingsBlock {
    std::string ReferenceStructureFile = std::string(256, ' ');
    std::string ReferenceDirectory = std::string(256, ' ');
    // Settings: the directories of reference fragments for size classes 1-3
    // and above 3 (empty: the reference directory).
    std::string FragmentDirectorySmall, FragmentDirectoryLarge;
    // The project's work file (".bin") whose name the fragment file takes.
    std::string WorkFileName;
    float DistanceLimit = 0.6f;     // 0.99 for anomalous data
    int32_t CAlphaMode = 0;         // set while protein models are compared
    int32_t ComparisonOff = 0;      // phasing directive noma
    void Reset() { *this = ReferenceSettingsBlock{}; }
};
extern ReferenceSettingsBlock ReferenceSettings;

struct ReferenceAtomsBlock {
    int32_t Loaded = 0;
    std::vector<std::string> Labels;
    std::vector<int32_t> Element, Kind; // Kind 3: C-alpha
    std::vector<Vec3f> Position;
    std::vector<float> Nearest;
    std::vector<Vec3f> Orthogonal;
    int32_t CAlphaCount = 0;
    void Reset() { *this = ReferenceAtomsBlock{}; }
};
extern ReferenceAtomsBlock ReferenceAtoms;

struct ReferenceMatchResultBlock {
    float ReferenceCount = 0.0f;
    float ComparedModelAtoms = 0.0f;
    float MatchCount = 0.0f;
    int32_t Matches = 0;
    float MeanMatchDistance = 0.0f;
    float RmsDistance = 0.0f;
    float RmsDistanceReport = 0.0f;
    void Reset() { *this = ReferenceMatchResultBlock{}; }
};
extern ReferenceMatchResultBlock ReferenceMatchResult;

// Per model atom after a comparison: the shifted position, the reference
// atom matched (0 none), its distance and the nearest distance.
struct ModelMatchBlock {
    std::vector<Vec3f> Shifted;
    std::vector<float> Fourth;
    std::vector<int32_t> Matched;
    std::vector<float> Distance, Nearest;
    void Reset() { *this = ModelMatchBlock{}; }
};
extern ModelMatchBlock ModelMatch;

// Reads a reference fragment file (.fra); false when it cannot be opened.
bool ReadReferenceFragment(const std::string& file);
// mode < 0 quiet; >= 0 the summary; > 0 also the matched atoms (2 as
// peaks); 99 without the phase comparison. last: reflections compared.
void CompareWithReferenceStructure(int mode, int last);
void ReferenceFragmentFileName(std::string& name);

} // namespace vek
