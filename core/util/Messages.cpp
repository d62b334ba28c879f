// Messages, listing boxes, status and progress, console notices and the
// fatal stop.
#include "core/util/Messages.h"

#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vek {

MessageKindsBlock MessageKinds;
RunFlagsBlock RunFlags;
GuiHooksBlock GuiHooks;
std::string MessageText(MessageTextLength, ' ');
std::string ShortText(ShortTextLength, ' ');
std::string SaveFileName(SaveFileNameLength, ' ');

void ResetMessageTexts() {
    MessageText.assign(MessageTextLength, ' ');
    ShortText.assign(ShortTextLength, ' ');
}

namespace {

constexpr int BoxField = 70;
constexpr std::size_t TextLimit = 600;
constexpr std::size_t TitleLimit = 80;
constexpr int NoticeMilliseconds = 6000;

FatalStopHandler& Handler() {
    static FatalStopHandler h;
    return h;
}

ProgramNameSource& NameSource() {
    static ProgramNameSource s;
    return s;
}

// Copies the first n characters of text into a blank-padded text of the
// given length; a single blank when n is 0.
void CopyPadded(std::string& target, std::size_t length, std::string_view text, std::size_t n) {
    target.assign(length, ' ');
    n = std::min({n, text.size(), length});
    target.replace(0, n, text.substr(0, n));
}

// The text up to its last character that is neither blank nor NUL.
std::string TrimmedCopy(std::string_view text) { return std::string(Trimmed(text)); }

// Appends the piece directly after the last non-blank character, cut at the
// text's declared length.
void AppendAfterText(std::string& text, std::string_view piece) {
    const std::size_t at = static_cast<std::size_t>(LastNonBlank(text));
    const std::size_t n = std::min(piece.size(), text.size() - at);
    text.replace(at, n, piece.substr(0, n));
}

std::string FrameLine() { return "  " + std::string(72, '*'); }

std::string ContentLine(std::string_view piece) {
    std::string field(BoxField, ' ');
    const std::size_t m = std::min<std::size_t>(piece.size(), BoxField);
    field.replace(static_cast<std::size_t>(BoxField - static_cast<int>(m)) / 2, m, piece.substr(0, m));
    return "  *" + field + "*";
}

const char* KindName(ProgramKind k) {
    switch (k) {
    case ProgramKind::Korvan: return "Korvan";
    case ProgramKind::Pelkar: return "Pelkar";
    case ProgramKind::Ovix: return "Ovix";
    case ProgramKind::Qandor: return "Qandor";
    }
    return "Korvan";
}

void ShowDialog(std::string_view title, int kind, int32_t& answer) {
    if (!GuiHooks.MessageDialogBridge) return;
    const std::string t = TrimmedCopy(title);
    const std::string m = TrimmedCopy(MessageText);
    answer = GuiHooks.MessageDialogBridge(t.c_str(), m.c_str(), kind);
}

void ShowNotice(std::string_view text) {
    ShortText.assign(ShortTextLength, ' ');
    ShortText.replace(0, 7, "Warning");
    if (!GuiHooks.TimedNotice) return;
    const std::string t = TrimmedCopy(ShortText);
    const std::string m = TrimmedCopy(text);
    GuiHooks.TimedNotice(t.c_str(), m.c_str(), MessageKinds.MsgWarning, NoticeMilliseconds);
}

} // namespace

void SetProgramNameSource(ProgramNameSource source) { NameSource() = std::move(source); }

std::string ProgramDisplayName() {
    if (NameSource()) return NameSource()();
    return KindName(RunFlags.Program);
}

int WrapPosition(std::string_view text, int width) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const int len = static_cast<int>(text.size());
    if (len == 0) return 1;
    const std::size_t lf = text.find('\n');
    const int i = lf == std::string_view::npos ? len : static_cast<int>(lf);
    if (i <= width) return i;
    for (int j = std::min(len - 1, width); j > 0; --j)
        if (text[static_cast<std::size_t>(j)] == ' ') return j;
    return 0;
}

void ShowMessage(std::string_view title, std::string_view text, int kind, int32_t& answer) {
    const bool listing = UnitNumbers.Output == 6;

    const std::size_t t = std::min<std::size_t>(static_cast<std::size_t>(LastNonBlank(text)), TextLimit);
    CopyPadded(MessageText, MessageTextLength, text, t);
    const std::size_t tt = std::min<std::size_t>(static_cast<std::size_t>(LastNonBlank(title)), TitleLimit);
    CopyPadded(ShortText, ShortTextLength, title, tt);

    if (listing && !WriteListing(FrameLine())) {
        // The listing cannot be written: say so in the dialog instead.
        AppendAfterText(MessageText, ". Also the directory is write-protected.");
        ShowDialog(title, kind, answer);
        return;
    }
    if (listing) WriteListing(ContentLine(Trimmed(ShortText)));

    if (kind == MessageKinds.MsgFatal)
        AppendAfterText(MessageText, "\n" + ProgramDisplayName() + " will be terminated!!!");
    const int m = LastNonBlank(MessageText);
    if (m < MessageTextLength) MessageText[static_cast<std::size_t>(m)] = '\0';

    const std::string_view body(MessageText.data(), static_cast<std::size_t>(m));
    int p = 0; // 0-based start of the next piece
    while (p < m) {
        const std::string_view rest = body.substr(static_cast<std::size_t>(p));
        int L = WrapPosition(rest, BoxField);
        // A run longer than the field without a blank: break it at the
        // field's width rather than dropping it character by character.
        if (L == 0 && rest[0] != '\n') L = std::min<int>(BoxField, static_cast<int>(rest.size()));
        if (L > 0) {
            if (listing) WriteListing(ContentLine(rest.substr(0, static_cast<std::size_t>(L))));
            p += L;
        } else {
            ++p;
        }
    }
    if (listing) WriteListing(FrameLine());

    if (RunFlags.GraphicsWanted == 0) return;
    if (RunFlags.AutomaticRun == 0)
        ShowDialog(title, kind, answer);
    else
        ShowNotice(MessageText);
}

void ShowMessage(std::string_view title, std::string_view text, int kind) {
    int32_t answer = 0;
    ShowMessage(title, text, kind, answer);
}

void ShowTimedWarning(std::string_view text) {
    if (RunFlags.GraphicsWanted == 0) return;
    ShowNotice(text);
}

void InitMessageKinds() { MessageKinds.Reset(); }

void SetProgress(int32_t op, int32_t i, int32_t n, std::string_view text) {
    if (op == 4) {
        SetGuiText(GuiCall, text);
    } else {
        GuiCall.GuiText[0] = ' ';
        GuiCall.GuiText[1] = '\0';
    }
    if (GuiHooks.ProgressService) GuiHooks.ProgressService(op, i, n, GuiCall.GuiText.data());
}

void KeyvalToUtf8Text(int32_t keyval, std::string& text, int& length) {
    std::fill(text.begin(), text.end(), ' ');
    length = 0;
    if (!GuiHooks.KeyvalToUtf8) return;
    char buffer[128] = {};
    const unsigned key = static_cast<unsigned>(keyval);
    const int n = GuiHooks.KeyvalToUtf8(&key, buffer, sizeof buffer);
    if (n <= 0 || n > 6 || static_cast<std::size_t>(n) > text.size()) return;
    text.replace(0, static_cast<std::size_t>(n), buffer, static_cast<std::size_t>(n));
    length = n;
}

void ClearStatus() {
    if (RunFlags.GraphicsWanted == 0) return;
    SetProgress(4, 0, 0, " ");
}

void ShowStatus(std::string_view text) {
    if (RunFlags.GraphicsWanted == 0) return;
    SetProgress(4, 0, 0, text);
}

void ConsoleControl(int32_t op) {
    if (GuiHooks.ConsoleControl) GuiHooks.ConsoleControl(op);
}

void ShowConsoleMessage(std::string_view text) {
    const std::string t = TrimmedCopy(text);
    if (GuiHooks.PauseConsoleBox) {
        GuiHooks.PauseConsoleBox(t.c_str(), RunFlags.HiddenRun);
        return;
    }
    std::fflush(stdout);
    std::string box = t;
    box += "\nPress <Return> to continue.";
    const bool wait = RunFlags.HiddenRun == 0 && isatty(STDIN_FILENO);
    std::fputs(box.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (wait) (void)std::getchar();
}

void SetFatalStopHandler(FatalStopHandler handler) { Handler() = std::move(handler); }

void ThrowOnFatalStop() {
    SetFatalStopHandler([](std::string_view text) { throw FatalStopCalled{std::string(text)}; });
}

[[noreturn]] void FatalStop(std::string_view text) {
    if (Handler()) {
        Handler()(text);
        std::abort();
    }
    std::fflush(stdout);
    if (GuiHooks.StopConsoleBox) {
        const std::string t(text);
        GuiHooks.StopConsoleBox(t.c_str(), RunFlags.HiddenRun);
        std::exit(255);
    }
    std::string box = "Program Stopped.\n";
    box.append(text);
    box += "\nCheck Output File.\n";
    // Waiting for Return only makes sense for a person at a terminal.
    const bool wait = RunFlags.HiddenRun == 0 && isatty(STDIN_FILENO);
    if (wait) box += "Press <Return> to close.\n";
    std::fputs(box.c_str(), stderr);
    std::fflush(stderr);
    if (wait) (void)std::getchar();
    std::exit(255);
}

} // namespace vek
