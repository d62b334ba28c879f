// The message panel of the graphics area: progress lines of the
// procedures in five groups between a title strip and a footer strip, with
// the Greek-letter and Angstrom markup turned into the characters.
#include "core/plot/Charts.h"
#include "core/plot/GraphicsArea.h"

#include "core/data/PlotSets.h"
#include "core/util/Gateway.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/Text.h"

#include <algorithm>

namespace vek {

GraphicsAreaBlock GraphicsArea;
PreviewRecordBlock PreviewRecord;
GraphicsAreaHooksBlock GraphicsAreaHooks;
GraphicsMessagesBlock GraphicsMessages;

void GraphicsMessagesBlock::Reset() {
    LineCount = 0;
    for (auto& l : Lines) l.assign(LineLength, ' ');
    LineGroup.fill(0);
    LineSize.fill(0);
    LineColour.fill(0);
    GroupCount.fill(0);
    GroupMark.fill(0);
    LastGroup = 0;
    Title.assign(100, ' ');
    Footer.assign(100, ' ');
    TitleStrip.fill(0);
    FooterStrip.fill(0);
    LineHeight = 0;
    Top = 0;
    Cursor = 0;
    BoxWidth = 0.5f;
    PanelOn = false;
    FrameGroupThreshold = 4;
    Snapshot.fill(0);
}

void ResetGraphicsMessages() {
    auto& M = GraphicsMessages;
    M.LineCount = 0;
    M.GroupCount.fill(0);
    M.PanelOn = false;
    M.FrameGroupThreshold = 4;
    GraphicsArea.FomChartsInWindow = true;
}

int32_t GraphicsAreaWidth() { return PlotPanels.GraphicsAreaWidth > 0 ? PlotPanels.GraphicsAreaWidth : 1020; }
int32_t GraphicsAreaHeight() { return PlotPanels.GraphicsAreaHeight > 0 ? PlotPanels.GraphicsAreaHeight : 713; }

// ---- Greek letters -------------------------------------------------------------

namespace {

constexpr int32_t kFirstCode = 65, kLastCode = 124;
constexpr int32_t kAngstromEntry = 123;
std::array<int32_t, kLastCode - kFirstCode + 1> greekCodes{};

// GDK key values of the capital Greek letters for A..Z (J as I, V as N);
// the small letters are 32 above.
constexpr std::array<int32_t, 26> kCapitals = {
    0x7C1, 0x7C2, 0x7D7, 0x7C4, 0x7C5, 0x7D6, 0x7C3, 0x7C7, 0x7C9, 0x7C9, 0x7CA, 0x7CB, 0x7CC,
    0x7CD, 0x7CF, 0x7D0, 0x7C8, 0x7D1, 0x7D2, 0x7D4, 0x7D5, 0x7CD, 0x7D9, 0x7CE, 0x7D8, 0x7C6};

std::string Utf8OfKey(int32_t key) {
    if (key == 0) return {};
    std::string buffer(8, ' ');
    int n = 0;
    KeyvalToUtf8Text(key, buffer, n);
    return buffer.substr(0, static_cast<std::size_t>(std::max(n, 0)));
}

std::string Utf8OfCharacter(char ch) {
    const auto code = static_cast<unsigned char>(ch);
    if (code < kFirstCode || code > kLastCode) return std::string(1, ch);
    return Utf8OfKey(GreekCode(code));
}

// Replaces [from, to) of the text by `with`, keeping 256 characters.
void Splice(std::string& t, std::size_t from, std::size_t to, std::string_view with) {
    t = t.substr(0, from) + std::string(with) + t.substr(std::min(to, t.size()));
    t = Padded(t, GraphicsMessagesBlock::LineLength);
}

} // namespace

void InitGreekCodes() {
    greekCodes.fill(0);
    for (int i = 0; i < 26; ++i) {
        greekCodes[static_cast<std::size_t>('A' + i - kFirstCode)] = kCapitals[static_cast<std::size_t>(i)];
        greekCodes[static_cast<std::size_t>('a' + i - kFirstCode)] = kCapitals[static_cast<std::size_t>(i)] + 32;
    }
    greekCodes[kAngstromEntry - kFirstCode] = 197;
}

int32_t GreekCode(int32_t characterCode) {
    if (characterCode < kFirstCode || characterCode > kLastCode) return 0;
    return greekCodes[static_cast<std::size_t>(characterCode - kFirstCode)];
}

void ConvertGreekMarkup(std::string& text, int& length) {
    constexpr std::string_view kAngstromTag = "<span lang=\"a\">";   // 15
    constexpr std::string_view kGreekTag = "<span lang=\"greek\">";  // 19
    constexpr std::string_view kClose = "</span>";                    // 7
    std::string t = Padded(std::string_view(text).substr(0, GraphicsMessagesBlock::LineLength),
                           GraphicsMessagesBlock::LineLength);
    // Angstrom runs: the tag, one character and the closing tag.
    for (std::size_t p; (p = LowerCaseCopy(t).find(kAngstromTag)) != std::string::npos;)
        Splice(t, p, p + kAngstromTag.size() + 1 + kClose.size(), Utf8OfKey(GreekCode(kAngstromEntry)));
    // Greek runs: each letter up to the closing tag (to the end of the text
    // when the span is not closed).
    for (std::size_t p; (p = LowerCaseCopy(t).find(kGreekTag)) != std::string::npos;) {
        const std::size_t first = p + kGreekTag.size();
        std::size_t e = t.find(kClose, first);
        std::size_t end = e;
        if (e == std::string::npos) {
            e = std::max(first, static_cast<std::size_t>(LastNonBlank(t)));
            end = e;
        } else {
            end = e + kClose.size();
        }
        std::string letters;
        for (std::size_t i = first; i < e; ++i) letters += Utf8OfCharacter(t[i]);
        Splice(t, p, end, letters);
    }
    // The caller's text keeps its size; characters past the first 256 are
    // left as they were.
    for (std::size_t i = 0; i < std::min(text.size(), t.size()); ++i) text[i] = t[i];
    length = LastNonBlank(t);
}

void FillAreaRectangle(int32_t W, int32_t H, float x1, float x2, float y1, float y2, int32_t colour, int32_t fill) {
    const float w = static_cast<float>(W), h = static_cast<float>(H);
    DrawRectangle(NearestInt(w * x1), H - NearestInt(h * y1), NearestInt(w * x2), H - NearestInt(h * y2), colour, fill);
}

// ---- The panel -----------------------------------------------------------------

namespace {

int32_t StripColour() { return MessageColours.Word(15); }
int32_t HeadingColour() { return MessageColours.Word(5); }
int32_t MessageLineColour() { return MessageColours.Word(10); }

bool HasBig(std::string_view line) { return line.find("<big>") != std::string_view::npos; }

void RedrawPanel() {
    auto& M = GraphicsMessages;
    const int32_t W = PlotPanels.PlotPanelWidth, H = PlotPanels.PlotPanelHeight;
    const float h = M.LineHeight;
    SetViewport(0.0f, 1.0f, 0.0f, 1.0f);

    // Title strip.
    const auto& T = M.TitleStrip;
    FillAreaRectangle(W, H, T[0], T[1], T[2], T[3], StripColour(), StripColour());
    M.Cursor -= h;
    SetChartColour(HeadingColour());
    DrawWorldText(0.01f, M.Cursor + h / 5.0f, 0.0f, M.Title, 2);
    M.Cursor += h / 2.0f;

    if (M.LineCount > 0) {
        const auto& F = M.FooterStrip;
        FillAreaRectangle(W, H, 0.0f, M.BoxWidth, T[2] - h / 2.0f, F[3] + h / 2.0f, PageColour(), PageColour());
        const float left = 0.01f + h;
        M.Cursor -= h / 2.0f;
        int32_t widest = -99;
        const auto& frame3 = GraphicsLayout.Frame(3);
        int32_t inFrame = 0;
        const int32_t n = std::min(M.LineCount, GraphicsMessagesBlock::Capacity);
        for (int32_t g = 1; g <= 5; ++g)
            for (int32_t i = 1; i <= n; ++i) {
                if (M.Group(i) != g) continue;
                SetChartColour(M.Colour(i));
                M.Cursor -= 0.9f * h;
                float x = left, y = M.Cursor;
                if (g > M.FrameGroupThreshold) {
                    x = frame3[0] + 1.5f * h;
                    y = frame3[3] - h - static_cast<float>(inFrame) * h;
                    ++inFrame;
                }
                const std::string_view line = Trimmed(M.Line(i));
                if (line.empty()) continue; // a blank line only moves the lines below it
                DrawWorldText(HasBig(line) ? x / 2.0f : x, y, 0.0f, line, M.Size(i));
                const int32_t w = TextWidth(line, M.Size(i));
                if (w > widest) {
                    widest = w;
                    if (W > 0)
                        M.BoxWidth = std::max(M.BoxWidth, static_cast<float>(w) / static_cast<float>(W) + 2.0f * x -
                                                              (0.01f + h / 2.0f));
                }
            }
        for (int32_t i = 1; i <= n; ++i) {
            if (M.Group(i) >= 1) continue;
            SetChartColour(M.Colour(i));
            M.Cursor -= h;
            const std::string_view line = Trimmed(M.Line(i));
            if (line.empty()) continue;
            DrawWorldText(HasBig(line) ? 0.005f : 0.01f, M.Cursor, 0.0f, line, M.Size(i));
        }
    }

    if (LastNonBlank(M.Footer) > 0) {
        const auto& F = M.FooterStrip;
        FillAreaRectangle(W, H, F[0], F[1], F[2], F[3], StripColour(), StripColour());
        if (GraphicsAreaHooks.SetProcedureOverText != nullptr) GraphicsAreaHooks.SetProcedureOverText();
        SetChartColour(HeadingColour());
        if (GraphicsAreaHooks.SetProcedureOverText != nullptr) DrawWorldText(0.01f, h / 4.0f, 0.0f, MessageText, 2);
        const float w = static_cast<float>(TextWidth(M.Footer, 2));
        DrawWorldText(1.0f - 1.1f * w / static_cast<float>(GraphicsAreaWidth()), h / 4.0f, 0.0f, M.Footer, 2);
    }
    RefreshPlot();
}

} // namespace

void AddGraphicsMessage(std::string& text, int32_t colour, int32_t size, int32_t group) {
    auto& M = GraphicsMessages;
    if (GraphicsArea.GraphicsInUse == 0 || PlotPanels.DisplayMode == 0) return;
    if (group > 0) M.LastGroup = group;
    const int32_t H = PlotPanels.PlotPanelHeight;
    M.LineHeight = H > 0 ? 1.5f * ChartState.CharHeight / static_cast<float>(H) : 0.0f;
    if (M.LineCount == 0) M.BoxWidth = 0.5f;
    const std::string_view first = std::string_view(text).substr(0, GraphicsMessagesBlock::LineLength);
    int m = LastNonBlank(first);
    if (group >= 1 && group <= 5) ++M.CountOfGroup(group);
    M.Cursor = M.Top;
    bool stored = false;
    if (m == 1 && first.front() == '&') {
        if (M.LineCount < GraphicsMessagesBlock::Capacity) {
            ++M.LineCount;
            M.Line(M.LineCount).assign(GraphicsMessagesBlock::LineLength, ' ');
            stored = true;
        }
    } else if (m >= 1) {
        // Converted in a 256-character copy; the caller's text gets the
        // result within its own size.
        std::string work = Padded(first, GraphicsMessagesBlock::LineLength);
        ConvertGreekMarkup(work, m);
        for (std::size_t i = 0; i < std::min(text.size(), work.size()); ++i) text[i] = work[i];
        if (M.LineCount < GraphicsMessagesBlock::Capacity) {
            ++M.LineCount;
            M.Line(M.LineCount) = work;
            stored = true;
        }
    }
    if (stored) {
        M.Group(M.LineCount) = group;
        M.Size(M.LineCount) = size;
        M.Colour(M.LineCount) = colour < 1 ? MessageLineColour() : colour;
    }
    if (M.PanelOn) RedrawPanel();
}

void AddGraphicsMessageText(std::string_view text, int32_t colour, int32_t size, int32_t group) {
    std::string t(text);
    AddGraphicsMessage(t, colour, size, group);
}

} // namespace vek
