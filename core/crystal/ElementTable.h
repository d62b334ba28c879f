// The program-wide table of elements and ions, read once at start-up from
// the element configuration file Vek.xen, and its look-ups.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

struct ElementRecord {
    int32_t atomicNumber = 0;          // Z; 0 for the peak pseudo-element
    std::string name = std::string(20, ' ');
    std::string symbol = std::string(8, ' '); // 'Fe', 'Fe3+'; first letter upper case
    float mass = 0;                    // u
    float covalentRadius = 0;          // Å
    float contactRadius = 0;           // Å (ElementRadius)
    std::array<float, 4> xrayA{}, xrayB{};
    float xrayC = 0;                   // f(s) = Σ a_i exp(-b_i s²) + c, s = sinθ/λ
    std::array<float, 3> dispersion1{}; // f', f'', third value at Mo Kα
    std::array<float, 3> dispersion2{}; // the same at Cu Kα
    std::array<float, 4> electronA{}, electronB{};
    float electronC = 0;
    float neutronLength = 0;           // fm
    float countInCell = 0;             // cell-content lists; 0 in the table
    int32_t radiationKind = 0;         // 0 X-ray, 1 neutron, 2 electron
    int32_t charge = 0;                // ChargeFromSymbol
    int32_t tableIndex = 0;            // own position in the table
    float speciesValue = 0;
    int32_t spare = 0;
};

// Entries 0..n: entry 0 is the peak pseudo-element "Q".
struct ElementTableBlock {
    std::vector<ElementRecord> entries;  // positions 0..n
    int count = 0;                       // n
    std::array<int, 112> byNumber{};     // first position of each Z 0..111
    void Reset() { *this = ElementTableBlock{}; }
};
extern ElementTableBlock ElementTable;

// Fills the table from the file; on a fault the message goes to standard
// error and the table is empty. Returns 0 on success, -1 otherwise.
int ReadElementConfiguration(const std::string& path);

int ElementListSize(const std::vector<ElementRecord>& list);
void ResizeElementList(std::vector<ElementRecord>& list, int n);
ElementRecord ElementRecordOfPosition(int p);
ElementRecord ElementRecordOfSymbol(std::string_view symbol);
ElementRecord ElementRecordOfNumber(int z);
float ElementRadius(int z);
int FindElementBySymbol(std::string_view symbol);
std::vector<int> FindElementsBySymbols(const std::vector<std::string>& symbols);
int ElementNumberBySymbol(std::string_view symbol);
std::vector<int> ElementNumbersBySymbols(const std::vector<std::string>& symbols);
int ElementNumberOfEntry(int p);
int ElementNumberOfRecord(const ElementRecord& r);
std::string ElementSymbol(int p);
int FindElementByNumberAndCharge(int z, int q);
int FindElementForIon(std::string_view text);
int ParseIonSymbol(std::string_view text, int* atomicNumber = nullptr);
int FindElementForLabel(std::string_view label);
int ChargeFromSymbol(std::string_view text);
int DefaultOxidationState(int z);
int HighestOxidationState(int z);
float Electronegativity(int z);
float AtomicVolume(int z);
float ElementMassSum(const std::vector<int>& positions, const std::vector<float>& weights);
float AtomicVolumeSum(const std::vector<int>& positions, const std::vector<float>& weights);
int CountEqualValues(const std::vector<int>& values, int value);
bool ElementRecordsEqual(const ElementRecord& a, const ElementRecord& b);
bool ContentListsEqual(const std::vector<ElementRecord>& a, const std::vector<ElementRecord>& b);

} // namespace vek
