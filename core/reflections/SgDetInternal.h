// Helpers shared by the extinction-symbol routines of the crystal systems.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace vek {

// One scored extinction symbol of a crystal system.
struct SymbolScore {
    int lattice = 1, part = 29, laue = 11;
    float product = 0; // figure of merit before the Laue weight
};

// Appends the candidates of one crystal system by the entry protocol:
// pass 0 with score(0), pass 1 with score(1) when iappl is set, the ranking
// after the last crystal-system row. printTwice: list the unranked and the
// ranked groups (tetragonal systems).
void AppendExtinctionEntries(const std::function<std::vector<SymbolScore>(int pass)>& score, bool printTwice = false);

// Writes a line to the determination's markup file when it is open.
void SgDetMarkup(std::string_view text);

// Condition probabilities shared by the per-system routines.
float SgDetF(float v);             // floor 0.1 except electron data
float SgDetNone(std::initializer_list<float> ps); // F(1 - max(ps))
float SgDetClamp(float v);         // min(0.9, max(0.1, v))
// Base value of a lattice centring from condition j of class h k l.
float CentringBase(int j);
// Base value of a screw axis on (class k, condition j); lowFloor false
// drops the 0.1 floor of the ratio.
float ScrewBase(int k, int j, bool lowFloor = true);
// 1 - clamp([E]) (electron data: 1 - min(0.9, [E])) of a zonal condition.
float ZoneBase(int k, int j);
bool SgDetElectron();
// Electron rule: an element of an empty class or without obeying reflections is 0.5.
float EleEmpty(int k, int j, float p);

bool SgDetUseLaueCandidate(int g);
bool SgDetNormalise();

} // namespace vek
