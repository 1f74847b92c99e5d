#pragma once
// Shots as data: the fast, short-lived balls a game fires by the hundred (a gun's bullets)
// live in one pool of the physics world, kept as arrays (place, direction, speed, moves and
// time left, radius, layer, the maker's own number), moved in one loop after the frame's
// Update pass and tested against the colliders their layer meets by the trigger sweep at every
// physics step. A shot is no object: no transform, no components, no body. What it touches
// goes to the handler its maker gave when it fired: an enter, once per collider, at the step
// the two first touch; the colliders it touches hear nothing of it. Enters come in the same
// order as every other contact of the step, by creation (a shot takes its serial from the same
// sequence as objects). A shot whose way since the last step is longer than its `sweptBeyond`
// is tested along the whole way instead, and hears those enters after the step's others,
// nearest first. A shot ends when its moves or its time run out or its maker ends it; it is
// gone at the end of that frame, and a shot made in a frame first moves in the next.
#include "engine/core/Math.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class Collider;
class ShotPool;

/// A shot as its maker holds it: its place in the pool and its serial (0: none).
struct Shot {
    uint32_t slot = 0;
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const Shot&) const = default;
};

/// The maker's side of its shots: what they touch.
class ShotHandler {
public:
    virtual ~ShotHandler() = default;
    /// `shot` began to touch `other` at this step (the shot is not ended yet).
    virtual void OnShotHit(ShotPool& pool, Shot shot, Collider& other) = 0;
    /// `shot` began to touch another shot (`other`), where the shots' layers meet. Each side hears it.
    virtual void OnShotsMet(ShotPool& /*pool*/, Shot /*shot*/, Shot /*other*/) {}
};

enum class ShotMotion : uint8_t {
    Straight,  // `direction` times `speed` a second
    Toward,    // toward the point `direction` ahead, at `speed`: never farther in one move than that point
};

struct ShotParams {
    vec3 position{0.0f};
    vec3 direction{0.0f, 0.0f, 1.0f};
    float speed = 0.0f;                 // world units a second
    ShotMotion motion = ShotMotion::Straight;
    float radius = 0.1f;
    int layer = 0;                      // meets what Physics' layer matrix says
    int moves = -1;                     // moves it makes before it ends; below 0, no limit
    float lifetime = std::numeric_limits<float>::infinity();  // seconds of game time
    /// Ways longer than this between two steps are tested along their length (world units).
    float sweptBeyond = std::numeric_limits<float>::infinity();
    uint16_t look = 0;                  // how the renderer draws it (ShotLooks); 0: not drawn
    uint64_t user = 0;                  // the maker's own
    bool touches = true;                // false: only flies and is drawn (the sweep never tests it)
};

class ShotPool {
public:
    ShotPool();
    ~ShotPool();
    ShotPool(const ShotPool&) = delete;
    ShotPool& operator=(const ShotPool&) = delete;

    /// The pool of the active engine's physics world.
    static ShotPool& Active();
    /// The active engine's pool when its physics world is made, else null (the renderer asks).
    static ShotPool* Find();

    /// Fires one shot; `heardBy` hears what it touches (the pool keeps it while any shot it
    /// hears flies).
    Shot Fire(const ShotParams& params, const std::shared_ptr<ShotHandler>& heardBy);
    /// Moves a shot on its way as `seconds` of flight would, at once (a shot that left earlier
    /// in the frame). Counts as none of its moves.
    void Advance(Shot shot, float seconds);
    /// Ends the shot: it hears nothing more, stays where it is and is gone at the end of the frame.
    void End(Shot shot);
    /// Draws the shot with another look from now on (0: no longer drawn).
    void SetLook(Shot shot, uint16_t look) {
        if (Alive(shot)) look_[shot.slot] = look;
    }

    /// Still in the pool (its frame has not ended since it ended).
    bool Alive(Shot shot) const { return shot.slot < ids_.size() && ids_[shot.slot] == shot.id && shot.id != 0; }
    /// Alive and not ended.
    bool Flying(Shot shot) const { return Alive(shot) && !spent_[shot.slot]; }
    vec3 position(Shot shot) const { return position_[shot.slot]; }
    vec3 direction(Shot shot) const { return direction_[shot.slot]; }
    uint64_t user(Shot shot) const { return user_[shot.slot]; }
    int layer(Shot shot) const { return layer_[shot.slot]; }
    int liveCount() const { return int(live_.size()); }

    /// Every shot in the pool, by slot (the renderer's and the sweep's view).
    std::span<const uint32_t> live() const { return live_; }
    Shot ShotAt(uint32_t slot) const { return {slot, ids_[slot]}; }
    const vec3& positionAt(uint32_t slot) const { return position_[slot]; }
    const vec3& directionAt(uint32_t slot) const { return direction_[slot]; }
    float radiusAt(uint32_t slot) const { return radius_[slot]; }
    uint16_t lookAt(uint32_t slot) const { return look_[slot]; }
    bool spentAt(uint32_t slot) const { return spent_[slot] != 0; }

    /// The frame's moves: every shot made before this frame and not ended, in one loop.
    void Move(float dt);
    /// The end of the frame: ended and timed-out shots leave.
    void EndFrame(double gameTime);
    /// Every shot goes at once, unheard (the scene goes).
    void Clear();

    // ---- the trigger sweep's side ----
    /// The arrays themselves, by slot, for loops over many shots.
    struct Arrays {
        const vec3* position;
        vec3* from;
        const float* radius;
        const float* sweptBeyond;
        const uint8_t* layer;
        const uint64_t* id;
    };
    Arrays arrays() { return {position_.data(), from_.data(), radius_.data(), sweptBeyond_.data(), layer_.data(), ids_.data()}; }
    /// Where the shot was tested last (or fired); set again after each test.
    vec3& fromAt(uint32_t slot) { return from_[slot]; }
    int layerAt(uint32_t slot) const { return layer_[slot]; }
    float sweptBeyondAt(uint32_t slot) const { return sweptBeyond_[slot]; }
    uint64_t idAt(uint32_t slot) const { return ids_[slot]; }
    bool touchesAt(uint32_t slot) const { return touches_[slot] != 0; }
    /// Tells the shot's handler of a touch (none once the shot ended).
    void Hit(uint32_t slot, uint64_t id, Collider& other);
    void Met(uint32_t slot, uint64_t id, uint32_t otherSlot, uint64_t otherId);

private:
    uint16_t HandlerIndex(const std::shared_ptr<ShotHandler>& handler);

    // The shots, by slot (slots are reused).
    std::vector<vec3> position_, direction_, from_;
    std::vector<float> speed_, radius_, sweptBeyond_;
    std::vector<int32_t> movesLeft_;
    std::vector<double> endsAt_;
    std::vector<uint64_t> ids_, user_, born_;
    std::vector<uint16_t> handler_, look_;
    std::vector<uint8_t> layer_, motion_, spent_, touches_;
    std::vector<uint32_t> live_;   // slots in use
    std::vector<uint32_t> free_;   // slots free for the next shot
    void Free(uint32_t slot);
    /// Moves the shot `distance` along its way (straight, or toward its point).
    void Travel(uint32_t slot, float distance);
    struct Handler {
        std::shared_ptr<ShotHandler> handler;  // kept while `shots` is above 0
        uint32_t shots = 0;
    };
    std::vector<Handler> handlers_;
};

}
