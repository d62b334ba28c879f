// The core's one path to the GUI. The core fills the shared pixel arrays and
// calls DrawCommand with an opcode; the GUI side installs the dispatcher with
// SetDrawCommandHandler at start-up. Without a handler (batch runs, core
// tests) and while RunFlags.GraphicsWanted is 0 every call returns at once.
//
// Opcode arguments: x0, y0, x1, y1, ... are PixelX[0], PixelY[0], PixelX[1],
// PixelY[1], ... (the arrays are plain 0-based storage shared with the GUI);
// S is the result argument on entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vek {

// Size of each shared pixel array; also the largest point count of the
// polygon opcodes.
inline constexpr int GuiPixelCount = 1534;
// Size of the text buffer: 256 characters and a NUL.
inline constexpr int GuiTextSize = 257;

// The drawing and window opcodes. The GUI dispatcher prints
// "caso non gestito %d \n" for any opcode not listed here.
enum GuiOpcode : int32_t {
    GuiOpClose = 0,              // colour: exit flag
    GuiOpOpen = 1,               // text: title; y1: start hidden
    GuiOpPoint = 2,              // x0, y0
    GuiOpLine = 3,               // x0, y0, x1, y1
    GuiOpThickLine = 4,          // x0..y1, aux: width, S: fill flag
    GuiOpDottedLine = 5,         // x0..y1
    GuiOpShadedLine = 6,         // x0..y1, S: width
    GuiOpClear = 7,              // colour
    GuiOpSetColour = 8,          // colour
    GuiOpTextMarked = 9,         // x0, y0, S: size class, text
    GuiOpCircle = 10,            // x0, y0, S: side of the square
    GuiOpFilledCircle = 11,      // x0, y0, S, aux: fill colour
    GuiOpDashedCircle = 12,      // x0, y0, S
    GuiOpDashedArc = 13,         // x0, y0, S, x1: start, y1: extent (degrees)
    GuiOpPolygon = 14,           // S: point count, points
    GuiOpFilledPolygon = 15,     // S, points
    GuiOpPolyline = 16,          // S, points (open, not antialiased)
    GuiOpRectangle = 17,         // x0..y1, aux: fill colour or negative
    GuiOpLegend = 18,            // aux, colour: count, points, text
    GuiOpImage = 19,             // x0, y0, text: image name
    GuiOpEllipseArc = 20,        // x0, y0, x1: width, y1: height, x2: start, y2: extent
    GuiOpFilledEllipseArc = 21,  // as 20, aux: fill colour
    GuiOpDashedEllipseArc = 22,  // as 20
    GuiOpPie = 23,               // x0, y0, S, x1, y1
    GuiOpFilledDotLine = 25,     // x0..y1
    GuiOpVerticalText = 29,      // x0, y0, x1: alignment, S: size class, text
    GuiOpDepthPicture = 30,      // S: 1 begins, other ends
    GuiOpShadedBall = 31,        // x0..y2, colour
    GuiOpShadedStick = 32,       // x0..x6, y0, y1, colour, aux, S
    GuiOpPlusMarker = 33,        // x0, y0, S
    GuiOpCrossMarker = 34,       // x0, y0, S
    GuiOpArrowPointer = 40,      // x0, y0, colour
    GuiOpFontChoice = 44,        // S: 1 plot font, other fixed font
    GuiOpTooltipRegion = 50,     // x0, y0, x1, y1, colour, text
    GuiOpTextWidth = 70,         // x0: size class, text; width back in x0
    GuiOpNothing = 80,
    GuiOpWindowTitle = 81,       // text
    GuiOpEventPumping = 85,      // S
    GuiOpPumpEvents = 86,
    GuiOpTextAbove = 90,         // x0, y0, S: size class, text
    GuiOpWaitCommand = 999,      // colour: no-wait flag; command code back in the result
    GuiOpProjectInputFile = 2000, // text
    GuiOpTextSlot = 3000,        // text
};

// Whether the dispatcher's table lists the opcode.
constexpr bool IsListedGuiOpcode(int32_t op) {
    if (op >= 0 && op <= 23) return true;
    switch (op) {
    case 25: case 29: case 30: case 31: case 32: case 33: case 34: case 40: case 44: case 50:
    case 70: case 80: case 81: case 85: case 86: case 90: case 999: case 2000: case 3000:
        return true;
    default:
        return false;
    }
}

// Opcodes that set the drawing colour from the colour argument first.
constexpr bool GuiOpcodeSetsColour(int32_t op) {
    switch (op) {
    case 2: case 3: case 4: case 5: case 7: case 8: case 10: case 12: case 13: case 14: case 15:
    case 16: case 20: case 22: case 23: case 25: case 33: case 34:
        return true;
    default:
        return false;
    }
}

// Opcodes whose result argument is a point count into the pixel arrays.
constexpr bool GuiOpcodeTakesPointCount(int32_t op) { return op == 14 || op == 15 || op == 16; }

// The arguments of one gateway call.
struct GuiCallArgs {
    std::array<int32_t, GuiPixelCount> PixelX{};
    std::array<int32_t, GuiPixelCount> PixelY{};
    int32_t result = 0; // in: size, count or flag; out: -1 on failure, command code for 999
    int32_t opcode = 0;
    int32_t colour = 0; // colour index or flag
    int32_t aux = 0;    // second colour or width
    std::array<char, GuiTextSize> GuiText{}; // trimmed text, NUL-terminated
    void Reset() { *this = GuiCallArgs{}; }
};
// The program-wide instance: the plotting routines fill its pixel arrays.
extern GuiCallArgs GuiCall;

// Colour indices and codes the core attaches to message lines and plot
// elements, addressed by word number (1-based). Opening the GUI writes
// words 1-21 (SetOpenedValues); other words are kept by their users.
struct MessageColoursBlock {
    static constexpr int WordCount = 32;
    std::array<int32_t, WordCount> Words{};
    int32_t& Word(int i) { return Words.at(static_cast<std::size_t>(i - 1)); }
    int32_t Word(int i) const { return Words.at(static_cast<std::size_t>(i - 1)); }
    // Words 1-16: the 16 configurable colours of the colour table (374-389);
    // words 17-21: the codes 2 to 6.
    void SetOpenedValues() {
        static constexpr int32_t v[21] = {374, 378, 379, 380, 381, 382, 383, 376, 377, 384, 385,
                                          386, 387, 388, 389, 375, 2,   3,   4,   5,   6};
        for (int i = 0; i < 21; ++i) Words[static_cast<std::size_t>(i)] = v[i];
    }
    // Two of those codes are already set by the workbench before the core
    // starts: word 17 (code 2) and word 20 (code 5).
    static constexpr int StartCodeWordA = 17, StartCodeWordB = 20;
    void SetStartCodes() {
        Word(StartCodeWordA) = 2;
        Word(StartCodeWordB) = 5;
    }
    void Reset() { *this = MessageColoursBlock{}; }
};
extern MessageColoursBlock MessageColours;

// The GUI state words shared by the core and the GUI side that the gateway
// and the plotting routines use.
struct GuiStateBlock {
    int32_t BackgroundToggle = 0; // 0 black, 1 white; also the background colour index
    int32_t SymmetryToggle = 0;   // symmetry display on the 2D area
    int32_t LabelToggle = 0;      // labels on the 2D area (the configured move-labels mode)
    int32_t StarColour = 0;       // colour of the arrow pointer (opcode 40)
    int32_t OpenedWordA = 0;      // set to 374 when the GUI opens
    int32_t OpenedWordB = 0;      // set to 15 when the GUI opens
    int32_t LabelMode = 0;        // label mode of the configuration (1-7)
    int32_t SettingFour = 0;      // fourth integer of the configuration's settings line
    int32_t RunActionCode = 0;    // run tool bar request read by the stop poll: 1 skip, 2 stop
    int32_t CellToggle = 1;       // the unit cell is drawn on the 2D area (contour map: also fitted)
    void Reset() { *this = GuiStateBlock{}; }
};
extern GuiStateBlock GuiState;

// The GUI side's dispatcher: returns 0, or a negative value on failure
// (other non-negative values are ignored).
using DrawCommandHandler = std::function<int(GuiCallArgs& args)>;
// Installs the dispatcher and returns the previous one; an empty handler
// restores the null gateway.
DrawCommandHandler SetDrawCommandHandler(DrawCommandHandler handler);
bool HasDrawCommandHandler();

// Copies the trimmed text (up to its last character that is neither blank
// nor NUL, at most 256 characters) with a NUL after it into GuiText.
void SetGuiText(GuiCallArgs& args, std::string_view text);

// The gateway. With RunFlags.GraphicsWanted = 0 returns at once and touches
// nothing, the result included. Otherwise stores opcode, colour, aux and the
// text in GuiCall (result on entry as well), calls the dispatcher and copies
// the result back; the result becomes -1 when the dispatcher fails.
// A point count of opcodes 14-16 outside 1..GuiPixelCount is refused with
// result -1 and never reaches the dispatcher. Without a dispatcher the call
// returns at once, except that opening the GUI (opcode 1) answers -1: this
// run has no GUI to open.
void DrawCommand(int32_t& result, int32_t opcode, std::string_view text = {}, int32_t colour = 0,
                 int32_t aux = 0);

// Records every call that reaches it (tests). While it lives it is the
// installed dispatcher; the previous one comes back when it goes.
class RecordingGateway {
public:
    struct Call {
        int32_t opcode = 0;
        int32_t result = 0; // on entry
        int32_t colour = 0;
        int32_t aux = 0;
        std::string_view textView() const { return {text.data()}; }
        std::array<char, GuiTextSize> text{};
        std::array<int32_t, GuiPixelCount> x{};
        std::array<int32_t, GuiPixelCount> y{};
    };
    // answer(args) may change args (measurements, command codes) and returns
    // what the dispatcher would; by default every call returns 0.
    explicit RecordingGateway(DrawCommandHandler answer = {});
    ~RecordingGateway();
    RecordingGateway(const RecordingGateway&) = delete;
    RecordingGateway& operator=(const RecordingGateway&) = delete;

    const std::vector<Call>& calls() const { return calls_; }
    std::vector<int32_t> opcodes() const;
    void clear() { calls_.clear(); }

private:
    std::vector<Call> calls_;
    DrawCommandHandler answer_;
    DrawCommandHandler previous_;
};

} // namespace vek
