// Atoms named in a directive's text.
#include "core/model/AtomNameLists.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

AtomArray Labelled(std::initializer_list<const char*> labels) {
    AtomArray atoms;
    for (const char* l : labels) {
        AtomRecord a;
        a.Label = std::string(l) + std::string(16 - std::string(l).size(), ' ');
        atoms.push_back(a);
    }
    return atoms;
}

TEST(AtomNameLists, NamesValuesAndErrors) {
    const AtomArray atoms = Labelled({"C1", "C2", "O1", "C3", "N1"});
    struct Case {
        const char* text;
        bool withValue;
        std::vector<int32_t> atoms;
        float value;
        const char* error;
    } const cases[] = {
        {"C1 c2 O1 0.5", true, {1, 2, 3}, 0.5f, ""},
        {"C1 c2 O1 0.5", false, {1, 2, 3}, -1.0f, "Undefined atom(s) 0.5"},
        {"C1 X9 C2 Y7", true, {1, 2}, -1.0f, "Undefined atom(s) X9, Y7"},
        {"C1 C2 C1 C3", true, {1, 2}, -1.0f, "Duplicate atom: C1"},
        {"   ", true, {}, -1.0f, ""},
        {"C1 C2 O1 C3 N1 X1 X2", true, {1, 2, 3, 4, 5}, -1.0f, ""}, // words beyond the atom count ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ERROR_TYPE error;
        std::vector<int32_t> list;
        float value = 99;
        ListAtomsByName(c.text, atoms, list, c.withValue ? &value : nullptr, -1.0f, error);
        EXPECT_EQ(list, c.atoms);
        if (c.withValue) EXPECT_EQ(value, c.value);
        EXPECT_EQ(std::string(error.message.substr(0, error.message.find_last_not_of(' ') + 1)), c.error);
        EXPECT_EQ(error.error != 0, std::string(c.error) != "");
    }
    std::vector<bool> flags(5, false);
    flags[4] = true;
    ERROR_TYPE error;
    MarkAtomsByName("O1 C1 C1", atoms, flags, nullptr, 0, error);
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_TRUE(error.error);
}

} // namespace
} // namespace vek
