// The STL export's meshes and files: a sphere and a cylinder are closed
// (every edge in exactly two facets), the binary and ASCII files agree,
// degenerate facets are counted with a zero normal, and a file that cannot
// be opened is reported.
#include "gui/viewer/SceneStl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vek {
namespace {

struct Facet {
    std::array<float, 3> n{};
    std::array<std::array<float, 3>, 3> v{};
};

std::vector<Facet> ReadBinary(const std::string& path, std::string& header) {
    std::ifstream in(path, std::ios::binary);
    char h[80];
    in.read(h, 80);
    header.assign(h, 80);
    uint32_t n = 0;
    in.read(reinterpret_cast<char*>(&n), 4);
    std::vector<Facet> out(n);
    for (Facet& f : out) {
        in.read(reinterpret_cast<char*>(f.n.data()), 12);
        for (auto& v : f.v) in.read(reinterpret_cast<char*>(v.data()), 12);
        uint16_t attr = 1;
        in.read(reinterpret_cast<char*>(&attr), 2);
        EXPECT_EQ(attr, 0);
    }
    EXPECT_TRUE(in.good());
    in.peek();
    EXPECT_TRUE(in.eof());
    return out;
}

std::vector<Facet> ReadAscii(const std::string& path, std::string& first, std::string& last) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, first);
    std::vector<Facet> out;
    while (std::getline(in, line)) {
        if (line.rfind("facet normal", 0) == 0) {
            Facet f;
            std::sscanf(line.c_str(), "facet normal %f %f %f", &f.n[0], &f.n[1], &f.n[2]);
            std::getline(in, line);
            for (auto& v : f.v) {
                std::getline(in, line);
                std::sscanf(line.c_str(), " vertex %f %f %f", &v[0], &v[1], &v[2]);
            }
            std::getline(in, line);
            std::getline(in, line);
            out.push_back(f);
        } else {
            last = line;
        }
    }
    return out;
}

// Every undirected edge of the mesh lies in exactly two facets.
bool Closed(const std::vector<Facet>& facets) {
    std::map<std::pair<std::array<long, 3>, std::array<long, 3>>, int> edges;
    auto key = [](const std::array<float, 3>& p) {
        return std::array<long, 3>{std::lround(p[0] * 1e4), std::lround(p[1] * 1e4), std::lround(p[2] * 1e4)};
    };
    for (const Facet& f : facets)
        for (int i = 0; i < 3; ++i) {
            auto a = key(f.v[static_cast<std::size_t>(i)]), b = key(f.v[static_cast<std::size_t>((i + 1) % 3)]);
            if (b < a) std::swap(a, b);
            ++edges[{a, b}];
        }
    for (const auto& [e, count] : edges)
        if (count != 2) return false;
    return !edges.empty();
}

class SceneStlTest : public ::testing::Test {
protected:
    std::string dir = ::testing::TempDir() + "stl.d/";
    void SetUp() override { std::filesystem::create_directories(dir); }
};

TEST_F(SceneStlTest, OneSphereIsClosedAndBothFilesAgree) {
    for (int detail : {0, 60}) {
        SCOPED_TRACE(detail);
        SceneMesh mesh;
        AddIcosphere(mesh, 0, detail, 0.25);
        mesh.centres.push_back({0.1, -0.2, 0.3});
        ASSERT_EQ(mesh.triangles.size(), detail == 0 ? 320u : 1280u);
        const std::string path = dir + "scene.stl";
        const StlResult r = WriteStlFiles(path, mesh);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.degenerate, 0);
        std::string header, first, last;
        const auto bin = ReadBinary(path, header);
        EXPECT_EQ(header.substr(0, 12), "made by Ovix");
        EXPECT_EQ(header.find_first_not_of(' ', 12), std::string::npos);
        const auto asc = ReadAscii(dir + "scene_ascii.stl", first, last);
        EXPECT_EQ(first, "solid scene");
        EXPECT_EQ(last, "endsolid sfera");
        ASSERT_EQ(bin.size(), mesh.triangles.size());
        ASSERT_EQ(asc.size(), bin.size());
        EXPECT_TRUE(Closed(bin));
        for (std::size_t i = 0; i < bin.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(asc[i].n[static_cast<std::size_t>(k)], bin[i].n[static_cast<std::size_t>(k)], 1e-6);
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(asc[i].v[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)],
                                bin[i].v[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)], 1e-6);
            }
        // Vertices lie on the sphere about its centre shifted by 2; the
        // normals follow the faces' winding (clockwise seen from outside, as
        // the viewer draws them), so all point inwards alike.
        const std::array<float, 3> c{2.1f, 1.8f, 2.3f};
        for (const Facet& f : bin) {
            float dot = 0;
            for (int k = 0; k < 3; ++k) {
                const auto ks = static_cast<std::size_t>(k);
                const float dx = f.v[0][0] - c[0], dy = f.v[0][1] - c[1], dz = f.v[0][2] - c[2];
                EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.25f, 1e-5f);
                dot += f.n[ks] * (f.v[0][ks] - c[ks]);
            }
            EXPECT_LT(dot, 0);
        }
    }
}

TEST_F(SceneStlTest, CylinderIsClosedAndDegenerateFacetsGetZeroNormals) {
    SceneMesh mesh;
    AddCylinderMesh(mesh, {0, 0, 0}, {0.5, 0.2, -0.1}, 0.05);
    ASSERT_EQ(mesh.triangles.size(), 128u);
    const std::string path = dir + "rod.stl";
    ASSERT_TRUE(WriteStlFiles(path, mesh).ok);
    std::string header;
    EXPECT_TRUE(Closed(ReadBinary(path, header)));
    // A zero-length bond: its caps and side have no area.
    SceneMesh flat;
    AddCylinderMesh(flat, {0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}, 0.05);
    const StlResult r = WriteStlFiles(path, flat);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.degenerate, 128);
    for (const Facet& f : ReadBinary(path, header))
        for (float x : f.n) EXPECT_EQ(x, 0.0f);
}

TEST_F(SceneStlTest, NamesOfTheTwoFilesAndAnUnwritablePath) {
    EXPECT_EQ(AsciiStlPath("out/scene.stl"), "out/scene_ascii.stl");
    EXPECT_EQ(AsciiStlPath("out.d/scene"), "out.d/scene_ascii.stl");
    SceneMesh empty;
    ASSERT_TRUE(WriteStlFiles(dir + "scene", empty).ok);
    EXPECT_EQ(std::filesystem::file_size(dir + "scene"), 84u);
    std::string first, last;
    EXPECT_TRUE(ReadAscii(dir + "scene_ascii.stl", first, last).empty());
    EXPECT_EQ(first, "solid scene");
    const StlResult r = WriteStlFiles(dir + "no/such/dir/x.stl", empty);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("no/such/dir"), std::string::npos);
}

} // namespace
} // namespace vek
