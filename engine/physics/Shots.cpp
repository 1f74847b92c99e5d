// The pool of shots: fired, moved in one loop, ended and freed at the end of the frame.
#include "engine/physics/Shots.h"

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/physics/detail/PhysicsWorld.h"

#include <algorithm>

namespace engine {
namespace {
// A pool starts with as many slots as the last one on this thread grew to: a level played
// again fires its volleys without asking the heap.
thread_local size_t t_keptSlots = 0;
}

// Per-shot data lies in parallel lists indexed by slot, all given the same room, at least 256.
ShotPool::ShotPool() {
    const size_t room = std::max<size_t>(t_keptSlots, 256);
    auto reserve = [room](auto&... lists) { (lists.reserve(room), ...); };
    reserve(position_, direction_, from_, speed_, radius_, sweptBeyond_, movesLeft_, endsAt_, ids_, user_, born_, handler_,
            look_, layer_, motion_, spent_, touches_, live_, free_);
    handlers_.reserve(8);
}

ShotPool::~ShotPool() { t_keptSlots = std::max(t_keptSlots, ids_.capacity()); }

ShotPool& ShotPool::Active() { return Engine::Current().Service<PhysicsWorld>().shots(); }

// Unlike Active, gives null when there is no engine or no physics world to be found.
ShotPool* ShotPool::Find() {
    if (!Engine::HasCurrent()) return nullptr;
    PhysicsWorld* world = Engine::Current().FindService<PhysicsWorld>();
    return world ? &world->shots() : nullptr;
}

// Shots with the same handler share one entry. An entry with no shots is free to take, but the
// search runs on, as a match may come later. The caller must raise the count at once, as Fire
// does, or the entry still passes for spare.
uint16_t ShotPool::HandlerIndex(const std::shared_ptr<ShotHandler>& handler) {
    size_t spare = handlers_.size();
    for (size_t i = 0; i < handlers_.size(); ++i) {
        if (handlers_[i].shots > 0 && handlers_[i].handler == handler) return uint16_t(i);
        if (handlers_[i].shots == 0 && spare == handlers_.size()) spare = i;
    }
    if (spare == handlers_.size()) handlers_.push_back({});
    handlers_[spare].handler = handler;
    return uint16_t(spare);
}

void ShotPool::Free(uint32_t s) {
    // Handles carry the id they were fired with, so clearing it makes old ones stale. The slot
    // stays in live_, which EndFrame and Clear put right themselves.
    ids_[s] = 0;
    free_.push_back(s);
    Handler& h = handlers_[handler_[s]];
    if (--h.shots == 0) h.handler.reset();
}

Shot ShotPool::Fire(const ShotParams& params, const std::shared_ptr<ShotHandler>& heardBy) {
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = uint32_t(ids_.size());
        // A new slot in every list (each is set below).
        auto grow = [](auto&... lists) { (lists.emplace_back(), ...); };
        grow(position_, direction_, from_, speed_, radius_, sweptBeyond_, movesLeft_, endsAt_, ids_, user_, born_, handler_,
             look_, layer_, motion_, spent_, touches_);
        // Both lists can then hold every slot, so freeing shots at the end of a frame asks for no
        // memory.
        if (free_.capacity() < ids_.capacity()) free_.reserve(ids_.capacity());
        if (live_.capacity() < ids_.capacity()) live_.reserve(ids_.capacity());
    }
    position_[slot] = params.position;
    from_[slot] = params.position;
    direction_[slot] = params.direction;
    speed_[slot] = params.speed;
    radius_[slot] = params.radius;
    sweptBeyond_[slot] = params.sweptBeyond;
    // Any negative number means no limit. A limit of 3 lets Move carry the shot three times and
    // then marks it spent.
    movesLeft_[slot] = params.moves < 0 ? -1 : params.moves;
    endsAt_[slot] = Time::timeAsDouble() + double(params.lifetime);
    ids_[slot] = Object::TakeInstanceID();
    user_[slot] = params.user;
    born_[slot] = Time::frameCount();
    handler_[slot] = HandlerIndex(heardBy);
    ++handlers_[handler_[slot]].shots;
    look_[slot] = params.look;
    // Keeps the layer within 0 to 31; 33 would become 1.
    layer_[slot] = uint8_t(params.layer & 31);
    motion_[slot] = uint8_t(params.motion);
    // A shot given no moves is spent from the start: it stays where it was fired until EndFrame
    // frees it.
    spent_[slot] = params.moves == 0;
    touches_[slot] = params.touches;
    live_.push_back(slot);
    return {slot, ids_[slot]};
}

void ShotPool::Advance(Shot shot, float seconds) {
    if (!Flying(shot)) return;
    Travel(shot.slot, speed_[shot.slot] * seconds);
}

void ShotPool::Travel(uint32_t s, float distance) {
    // For Toward, direction_ is the offset to a target point; otherwise it is multiplied by the
    // distance, so its length counts: (0, 0, 2) over distance 3 moves 6.
    if (motion_[s] == uint8_t(ShotMotion::Toward)) position_[s] = math::MoveTowards(position_[s], position_[s] + direction_[s], distance);
    else position_[s] = position_[s] + direction_[s] * distance;
}

void ShotPool::End(Shot shot) {
    // Only marks the shot, so live_ does not change under a loop that is going through it.
    if (Alive(shot)) spent_[shot.slot] = 1;
}

void ShotPool::Move(float dt) {
    const uint64_t frame = Time::frameCount();
    for (uint32_t s : live_) {
        // A shot fired this frame stays at its starting point until the next one.
        if (spent_[s] || born_[s] == frame) continue;
        Travel(s, speed_[s] * dt);
        if (movesLeft_[s] > 0 && --movesLeft_[s] == 0) spent_[s] = 1;
    }
}

void ShotPool::EndFrame(double gameTime) {
    size_t kept = 0;
    for (uint32_t s : live_) {
        // Timed out as an object's delayed end is: due within a hair of now.
        if (spent_[s] || endsAt_[s] <= gameTime + 1e-9) Free(s);
        else {
            // Survivors are packed to the front in their old order; kept never passes the reading
            // position, so nothing unread is overwritten.
            live_[kept++] = s;
        }
    }
    live_.resize(kept);
}

void ShotPool::Clear() {
    for (uint32_t s : live_) Free(s);
    live_.clear();
}

void ShotPool::Hit(uint32_t slot, uint64_t id, Collider& other) {
    // The slot may have been freed or given to another shot since the hit was found, and a spent
    // shot hits nothing more.
    if (ids_[slot] != id || spent_[slot]) return;
    handlers_[handler_[slot]].handler->OnShotHit(*this, {slot, id}, other);
}

void ShotPool::Met(uint32_t slot, uint64_t id, uint32_t otherSlot, uint64_t otherId) {
    // An ended shot is still where it ended until the frame is over: others still meet it.
    if (ids_[slot] != id) return;
    handlers_[handler_[slot]].handler->OnShotsMet(*this, {slot, id}, {otherSlot, otherId});
}

}
