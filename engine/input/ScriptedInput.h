#pragma once
// A timeline of input events by frame: what tests and the bot use instead of a real finger.
#include "engine/input/Input.h"

#include <functional>
#include <map>
#include <vector>

namespace engine {

class ScriptedInput : public InputSource {
public:
    /// Queues an event for frame `frame` (1-based, as Time::frameCount()).
    void At(uint64_t frame, const InputEvent& event) { timeline_[frame].push_back(event); }
    void TouchDown(uint64_t frame, vec2 position, int finger = 0) { At(frame, InputEvent::Down(finger, position)); }
    void TouchMove(uint64_t frame, vec2 position, int finger = 0) { At(frame, InputEvent::Move(finger, position)); }
    void TouchUp(uint64_t frame, vec2 position, int finger = 0) { At(frame, InputEvent::Up(finger, position)); }
    /// A straight drag, one move per frame from `fromFrame` + 1 to `toFrame`.
    void Drag(uint64_t fromFrame, uint64_t toFrame, vec2 from, vec2 to, int finger = 0);
    void Key(uint64_t frame, KeyCode key, bool down) { At(frame, InputEvent::Key(key, down)); }

    /// Called every frame before the timeline's events: live input (the bot) goes here.
    std::function<void(uint64_t frame, std::vector<InputEvent>& out)> live;

    void Poll(uint64_t frame, std::vector<InputEvent>& out) override;
    const std::map<uint64_t, std::vector<InputEvent>>& timeline() const { return timeline_; }
    void Clear() { timeline_.clear(); }

private:
    std::map<uint64_t, std::vector<InputEvent>> timeline_;
};

/// Passes events through from another source and keeps them by frame (for --record). Every
/// session records, so the log is one list with room for a long session set aside at the
/// start: a frame with a touch takes nothing from the heap.
class RecordingInput : public InputSource {
public:
    explicit RecordingInput(InputSource& inner);
    void Poll(uint64_t frame, std::vector<InputEvent>& out) override;
    /// What was recorded, by frame.
    std::map<uint64_t, std::vector<InputEvent>> recorded() const;

private:
    static constexpr size_t kRoom = 4096;   // events; a longer session's log grows as it must
    InputSource& inner_;
    std::vector<std::pair<uint64_t, InputEvent>> log_;   // in frame order
};

}
