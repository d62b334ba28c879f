// The core side of the GUI gateway.
#include "core/util/Gateway.h"

#include "core/util/RunFlags.h"

#include <algorithm>
#include <cstring>

namespace vek {

GuiCallArgs GuiCall;
MessageColoursBlock MessageColours;
GuiStateBlock GuiState;

namespace {
DrawCommandHandler& Handler() {
    static DrawCommandHandler h;
    return h;
}
} // namespace

DrawCommandHandler SetDrawCommandHandler(DrawCommandHandler handler) {
    DrawCommandHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

bool HasDrawCommandHandler() { return static_cast<bool>(Handler()); }

void SetGuiText(GuiCallArgs& args, std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    n = std::min<std::size_t>(n, GuiTextSize - 1);
    if (n > 0) std::memcpy(args.GuiText.data(), text.data(), n);
    args.GuiText[n] = '\0';
}

void DrawCommand(int32_t& result, int32_t opcode, std::string_view text, int32_t colour, int32_t aux) {
    if (RunFlags.GraphicsWanted == 0) return;
    if (!Handler()) {
        if (opcode == GuiOpOpen) result = -1;
        return;
    }
    if (GuiOpcodeTakesPointCount(opcode) && (result < 1 || result > GuiPixelCount)) {
        result = -1;
        return;
    }
    GuiCall.result = result;
    GuiCall.opcode = opcode;
    GuiCall.colour = colour;
    GuiCall.aux = aux;
    SetGuiText(GuiCall, text);
    // Copy the handler: a dispatcher may install another one while it runs.
    DrawCommandHandler h = Handler();
    const int status = h(GuiCall);
    result = status < 0 ? -1 : GuiCall.result;
}

RecordingGateway::RecordingGateway(DrawCommandHandler answer) : answer_(std::move(answer)) {
    previous_ = SetDrawCommandHandler([this](GuiCallArgs& args) {
        Call c;
        c.opcode = args.opcode;
        c.result = args.result;
        c.colour = args.colour;
        c.aux = args.aux;
        c.text = args.GuiText;
        c.x = args.PixelX;
        c.y = args.PixelY;
        calls_.push_back(c);
        return answer_ ? answer_(args) : 0;
    });
}

RecordingGateway::~RecordingGateway() { SetDrawCommandHandler(std::move(previous_)); }

std::vector<int32_t> RecordingGateway::opcodes() const {
    std::vector<int32_t> ops;
    ops.reserve(calls_.size());
    for (const Call& c : calls_) ops.push_back(c.opcode);
    return ops;
}

} // namespace vek
