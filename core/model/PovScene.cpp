#include "core/model/PovScene.h"

#include "core/model/AtomArrays.h"
#include "core/model/AtomSetGeometry.h"
#include "core/util/Text.h"
#include "platform/Process.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace vek {

PovraySettingsBlock PovraySettings;

namespace {

class SceneFile {
public:
    explicit SceneFile(const std::string& name) : f_(std::fopen(std::string(Trimmed(name)).c_str(), "w")) {}
    ~SceneFile() {
        if (f_) std::fclose(f_);
    }
    bool Ok() const { return f_ != nullptr; }
    void Printf(const char* format, ...) {
        va_list args;
        va_start(args, format);
        if (std::vfprintf(f_, format, args) < 0) failed_ = true;
        va_end(args);
        if (std::fputc('\n', f_) == EOF) failed_ = true;
    }
    bool Close() {
        const bool ok = !failed_ && std::fflush(f_) == 0 && !std::ferror(f_);
        const bool closed = std::fclose(f_) == 0;
        f_ = nullptr;
        return ok && closed;
    }

private:
    std::FILE* f_;
    bool failed_ = false;
};

std::string Symbol(const ContentList& content, int species) {
    if (species < 1 || species > static_cast<int>(content.size())) return "Q";
    return std::string(Trimmed(content[static_cast<std::size_t>(species - 1)].symbol));
}

void Cylinder(SceneFile& f, const Vec3f& p, const Vec3f& q, const std::string& texture) {
    f.Printf("cylinder{ <%.5f,%.5f,%.5f>,", p(1), p(2), p(3));
    f.Printf("          <%.5f,%.5f,%.5f>, Wire", q(1), q(2), q(3));
    f.Printf("%s }", std::string(Trimmed(texture)).c_str());
}

std::string Texture(const std::string& colour) {
    return "       texture { pigment { color color_" + colour + " } finish { Surface } }";
}

} // namespace

bool WriteViewerPovScene(const std::string& file, const AtomArray& atoms, const BondArray& bonds, const CellParams& cell,
                         const ContentList& content, const std::vector<float>& ballRadius, const PovViewParameters& view) {
    SceneFile f(file);
    if (!f.Ok()) return false;
    f.Printf("#include \"colors.inc\"");
    for (std::size_t s = 0; s < content.size(); ++s) {
        const std::array<float, 3> c = s < view.SpeciesColour.size() ? view.SpeciesColour[s] : std::array<float, 3>{0.5f, 0.5f, 0.5f};
        f.Printf("#declare color_%s = rgb < %.2f,%.2f,%.2f >;", Symbol(content, static_cast<int>(s + 1)).c_str(), c[0], c[1], c[2]);
    }
    // A bond half of an atom without species takes this grey.
    f.Printf("#declare color_Q = rgb < 0.50,0.50,0.50 >;");
    if (view.CellShown)
        f.Printf("#declare color_cell = rgb < %.2f,%.2f,%.2f >;", view.CellColour[0], view.CellColour[1], view.CellColour[2]);
    f.Printf("#declare Wire =%.3f; // Wire thickness", 0.1);

    AtomArray points = atoms;
    if (view.CellShown) {
        static const float kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
        for (const auto& c : kCorners) {
            AtomRecord corner;
            SetPosition(corner, Vec3f(c[0], c[1], c[2]));
            points.push_back(corner);
        }
    }
    TransformAtoms(points, OrthMatrix_AstarX(cell));
    Mat3f r;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) r(i, j) = view.Rotation[static_cast<std::size_t>((j - 1) * 3 + (i - 1))];
    TransformAtoms(points, r);
    f.Printf("#declare Surface = finish { ambient < 0.5 0.5 0.5 1 1 > phong 1 phong_size 10 }");
    f.Printf("background { color White }");
    float radius = 0;
    if (!points.empty()) {
        Vec3f centre;
        radius = EnclosingSphere(points, &centre);
        ShiftAtoms(points, centre * -1.0f);
    }
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const AtomRecord& p = points[i];
        if (i == 0 || p.X < minX) minX = p.X;
        if (i == 0 || p.X > maxX) maxX = p.X;
        if (i == 0 || p.Y < minY) minY = p.Y;
        if (i == 0 || p.Y > maxY) maxY = p.Y;
    }
    const float dx = maxX - minX, dy = maxY - minY;
    const float e = dx > dy ? dx : dy;
    const float scale = e > 0.001f ? 0.5f / e : 0.5f;
    const float z = 1.8f * radius;
    f.Printf("camera { orthographic");
    f.Printf("         location < %.2f,%.2f,%.2f >", 0.0, 0.0, z);
    f.Printf("         look_at  < 0 0 0 >");
    f.Printf("         up y");
    f.Printf("         right -4/3*x");
    f.Printf("       }");
    f.Printf("light_source { <%.2f,%.2f,%.2f> color White }", 0.0, 0.0, z);
    f.Printf("#declare molecule = union {");
    auto at = [&](int32_t i) { return PositionOf(points[static_cast<std::size_t>(i - 1)]); };
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const int species = SpeciesOf(atoms[i]);
        if (species == 0) continue;
        const float ball = species <= static_cast<int>(ballRadius.size()) ? ballRadius[static_cast<std::size_t>(species - 1)] : 0.7f;
        const Vec3f p = PositionOf(points[i]);
        f.Printf("// Atom %s", std::string(Trimmed(atoms[i].Label)).c_str());
        f.Printf("sphere{<%.5f,%.5f,%.5f>,%.3f", p(1), p(2), p(3), 0.5f * ball);
        f.Printf("       texture { pigment { color color_%s } finish { Surface } } }", Symbol(content, species).c_str());
    }
    const auto n = static_cast<int32_t>(atoms.size());
    for (const BondRecord& b : bonds) {
        if (b.Atom1 < 1 || b.Atom2 < 1 || b.Atom1 > n || b.Atom2 > n) continue;
        const AtomRecord& a1 = atoms[static_cast<std::size_t>(b.Atom1 - 1)];
        const AtomRecord& a2 = atoms[static_cast<std::size_t>(b.Atom2 - 1)];
        f.Printf("// Bond %s-%s", std::string(Trimmed(a1.Label)).c_str(), std::string(Trimmed(a2.Label)).c_str());
        const Vec3f m = (at(b.Atom1) + at(b.Atom2)) * 0.5f;
        Cylinder(f, at(b.Atom1), m, Texture(Symbol(content, SpeciesOf(a1))));
        Cylinder(f, at(b.Atom2), m, Texture(Symbol(content, SpeciesOf(a2))));
    }
    if (view.CellShown) {
        f.Printf("// Cell ");
        static const int kEdges[12][2] = {{1, 2}, {1, 3}, {1, 4}, {5, 6}, {5, 7}, {5, 8}, {7, 4}, {7, 2}, {4, 6}, {3, 6}, {3, 8}, {8, 2}};
        for (const auto& edge : kEdges) Cylinder(f, at(n + edge[0]), at(n + edge[1]), Texture("cell"));
    }
    f.Printf("                          }");
    f.Printf("object { molecule");
    f.Printf("         translate <0.0, 0.0, 0.0>");
    f.Printf("         rotate    <0.0, 0.0, 0.0>");
    f.Printf("         scale     < %.5f,%.5f,%.5f >", scale, scale, scale);
    f.Printf("       }");
    return f.Close();
}

bool StartPovray(const std::string& scene, std::string* error) {
    std::string program(Trimmed(PovraySettings.Program));
    if (program.empty()) program = "povray";
    return StartProcess({program, "+I" + std::string(Trimmed(scene))}, {}, error);
}

} // namespace vek
