#include "engine/input/ScriptedInput.h"

namespace engine {

void ScriptedInput::Drag(uint64_t fromFrame, uint64_t toFrame, vec2 from, vec2 to, int finger) {
    if (toFrame <= fromFrame) {
        TouchMove(fromFrame, to, finger);
        return;
    }
    for (uint64_t f = fromFrame + 1; f <= toFrame; ++f) {
        float t = float(f - fromFrame) / float(toFrame - fromFrame);
        TouchMove(f, from + (to - from) * t, finger);
    }
}

void ScriptedInput::Poll(uint64_t frame, std::vector<InputEvent>& out) {
    if (live) live(frame, out);
    auto it = timeline_.find(frame);
    if (it != timeline_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
}

void RecordingInput::Poll(uint64_t frame, std::vector<InputEvent>& out) {
    size_t before = out.size();
    inner_.Poll(frame, out);
    if (out.size() > before) recorded_[frame].assign(out.begin() + long(before), out.end());
}

}
