/*
 * Feeds the input system from a script, or logs what another source delivers. Both sources append
 * to the caller's list and leave what is already in it alone.
 */
#include "engine/input/ScriptedInput.h"

namespace engine {

void ScriptedInput::Drag(uint64_t fromFrame, uint64_t toFrame, vec2 from, vec2 to, int finger) {
    if (toFrame <= fromFrame) {
        TouchMove(fromFrame, to, finger);
        return;
    }
    // Frames 10 to 14 give four moves, at t = 0.25, 0.5, 0.75 and 1.
    for (uint64_t f = fromFrame + 1; f <= toFrame; ++f) {
        float t = float(f - fromFrame) / float(toFrame - fromFrame);
        TouchMove(f, from + (to - from) * t, finger);
    }
}

void ScriptedInput::Poll(uint64_t frame, std::vector<InputEvent>& out) {
    if (live) live(frame, out);
    // find, unlike operator[], adds no empty entry for a frame without events.
    auto it = timeline_.find(frame);
    if (it != timeline_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
}

// Keeps a reference, so the inner source must outlive this object.
RecordingInput::RecordingInput(InputSource& inner) : inner_(inner) { log_.reserve(kRoom); }

void RecordingInput::Poll(uint64_t frame, std::vector<InputEvent>& out) {
    // Logs only what the inner source appends.
    size_t before = out.size();
    inner_.Poll(frame, out);
    for (size_t i = before; i < out.size(); ++i) log_.emplace_back(frame, out[i]);
}

std::map<uint64_t, std::vector<InputEvent>> RecordingInput::recorded() const {
    std::map<uint64_t, std::vector<InputEvent>> frames;
    for (const auto& [frame, event] : log_) frames[frame].push_back(event);
    return frames;
}

}
