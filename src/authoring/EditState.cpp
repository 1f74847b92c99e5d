/*
 * Turns the editing scene into plain values and back. Capture copies the editor's fields, its
 * library and road length, and calls CaptureObject for each direct child; Restore clears the
 * level, writes those values back and calls Build for each object in the same order. ReadPlace and
 * ReadMarker do the reading half for a single object, and Build with WriteMarker the writing half,
 * so a value added to one side needs its partner on the other. Building needs a LevelManager in
 * the scene, whose templates are instantiated, and a road in mainSpline.
 */
#include "authoring/EditState.h"

#include "authoring/BossEditable.h"
#include "authoring/CrowdEditable.h"
#include "authoring/EditableObject.h"
#include "authoring/EnemyEditor.h"
#include "authoring/LevelEditor.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefab.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/SplineFollower.h"
#include "engine/path/SplinePositioner.h"
#include "obstacles/BarrelHolder.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/BossHolder.h"
#include "obstacles/CrowdHolder.h"
#include "obstacles/EnemyHolder.h"
#include "runscene/LevelManager.h"

#include <stdexcept>

namespace Quarrow::Authoring {

using Quarrow::Boss::BossHolder;
using Quarrow::EndGame::Crowd::CrowdHolder;
using Quarrow::Enemy::EnemyHolder;
using Quarrow::Obstacle::BarrelHolder;
using Quarrow::Obstacle::BlockHolder;

namespace {

// A positioner wins over a follower when both exist, and with neither the place stays at percent 0
// and offset 0. For a follower the start percent is read, not its current position, because the
// start is what Build has to restore.
void ReadPlace(const engine::GameObject& go, PlacedObject& out) {
    if (auto* p = go.GetComponent<engine::SplinePositioner>()) {
        out.percent = p->GetPercent();
        out.offset = p->GetOffset();
    } else if (auto* f = go.GetComponent<engine::SplineFollower>()) {
        out.percent = f->startPercent;
        out.offset = f->GetOffset();
    }
}

// The base marker supplies hp and coins for every kind, then each subclass adds its own numbers.
// Values whose marker is absent keep their zero defaults, which lets two pictures of the same kind
// be compared field by field.
void ReadMarker(const engine::GameObject& go, MarkerValues& m) {
    if (auto* e = go.GetComponent<EditableObject>()) {
        m.hp = e->hp;
        m.coinAmount = e->coinAmount;
    }
    if (auto* e = go.GetComponent<EnemyEditor>()) m.moveSpeed = e->moveSpeed;
    if (auto* b = go.GetComponent<BossEditable>()) {
        m.delayBetweenShoots = b->delayBetweenShoots;
        m.bulletPerShotCount = b->bulletPerShotCount;
        m.delayBetweenBulletSpawn = b->delayBetweenBulletSpawn;
    }
    if (auto* c = go.GetComponent<CrowdEditable>()) {
        m.speed = c->speed;
        m.spawnDelay = c->spawnDelay;
        m.count = c->count;
    }
}

// The mirror of ReadMarker: values are written only to the markers the object carries, and the
// rest of the picture is ignored.
void WriteMarker(engine::GameObject& go, const MarkerValues& m) {
    if (auto* e = go.GetComponent<EditableObject>()) {
        e->hp = m.hp;
        e->coinAmount = m.coinAmount;
    }
    if (auto* e = go.GetComponent<EnemyEditor>()) e->moveSpeed = m.moveSpeed;
    if (auto* b = go.GetComponent<BossEditable>()) {
        b->delayBetweenShoots = m.delayBetweenShoots;
        b->bulletPerShotCount = m.bulletPerShotCount;
        b->delayBetweenBulletSpawn = m.delayBetweenBulletSpawn;
    }
    if (auto* c = go.GetComponent<CrowdEditable>()) {
        c->speed = m.speed;
        c->spawnDelay = m.spawnDelay;
        c->count = m.count;
    }
}

// Searches the editor's own scene at each call, so no pointer to a builder is kept from a scene
// that has since been replaced.
Managers::LevelManager& Builder(const LevelEditor& editor) {
    auto* builder = editor.gameObject().scene().FindObjectOfType<Managers::LevelManager>();
    if (!builder) throw std::logic_error("[LevelEditor] no level builder in the scene: its templates place the objects");
    return *builder;
}

// ResizeSpline takes its length from mapSize, so the field is lent to it and then given back. The
// designer's mapSize and the road's actual length are separate values in the picture: a typed 200
// can wait in the field while the road still measures 100.
void SetRoadLength(LevelEditor& editor, float length) {
    if (!editor.mainSpline) return;
    const int keep = editor.mapSize;
    editor.mapSize = int(length);
    editor.ResizeSpline();
    editor.mapSize = keep;
}

}

const char* KindName(PlacedKind kind) {
    switch (kind) {
    case PlacedKind::Block: return "Block";
    case PlacedKind::Barrel: return "Barrel";
    case PlacedKind::Enemy: return "Road enemy";
    case PlacedKind::Boss: return "Boss";
    case PlacedKind::Crowd: return "Crowd";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers that warn
    // about unhandled enumerators can point out a new kind.
    return "?";
}

bool CaptureObject(const engine::GameObject& go, PlacedObject& out) {
    // Clears leftovers from an earlier use of the same variable. Only the record of the found kind
    // is filled below, and the others stay at their defaults. This happens before the kind is
    // known, so a false return also leaves a blank picture.
    out = PlacedObject{};
    if (auto* b = go.GetComponent<BlockHolder>()) {
        out.kind = PlacedKind::Block;
        out.block = b->myBlock;
    } else if (auto* r = go.GetComponent<BarrelHolder>()) {
        out.kind = PlacedKind::Barrel;
        out.barrel = r->myData;
    } else if (auto* e = go.GetComponent<EnemyHolder>()) {
        out.kind = PlacedKind::Enemy;
        out.enemy = e->myData;
    } else if (auto* s = go.GetComponent<BossHolder>()) {
        out.kind = PlacedKind::Boss;
        out.boss = s->myData;
    } else if (auto* c = go.GetComponent<CrowdHolder>()) {
        out.kind = PlacedKind::Crowd;
        out.crowd = c->crowdData;
    } else {
        return false;
    }
    ReadPlace(go, out);
    ReadMarker(go, out.marker);
    return true;
}

EditState Capture(const LevelEditor& editor) {
    EditState s;
    s.clearLevelAfterSave = editor.clearLevelAfterSave;
    s.mapSize = editor.mapSize;
    s.levelToLoad = editor.levelToLoad;
    s.resaveLevel = editor.resaveLevel;
    s.saveIntoLevelId = editor.saveIntoLevelId;
    s.valueForIncrease = editor.valueForIncrease;
    // With no road, or a road without points, roadLength stays 0.
    if (editor.mainSpline && !editor.mainSpline->GetPoints().empty())
        s.roadLength = editor.mainSpline->GetPoints().back().position.z;
    // Copies the whole library by value, so later edits to the live one don't reach into this
    // picture.
    if (editor.currentLibrary) s.library = *editor.currentLibrary;
    const engine::Transform& self = editor.transform();
    for (int i = 0; i < self.childCount(); ++i) {
        PlacedObject object;
        // Children that are not placed objects are skipped, so an index into objects can be lower
        // than the child index: with a helper as child 0, the first block is child 1 but object 0.
        if (CaptureObject(self.GetChild(i).gameObject(), object)) s.objects.push_back(object);
    }
    return s;
}

engine::GameObject& Build(LevelEditor& editor, const PlacedObject& o) {
    // Both requirements are checked before anything is instantiated, so a throw here leaves no
    // half-built object below the editor.
    Managers::LevelManager& builder = Builder(editor);
    if (!editor.mainSpline) throw std::logic_error("[LevelEditor] no road: set mainSpline");
    engine::SplineComputer& road = *editor.mainSpline;
    engine::Transform* parent = &editor.transform();
    engine::GameObject* go = nullptr;
    switch (o.kind) {
    case PlacedKind::Block: {
        Data::BlockData record = o.block;
        // The record still holds the place it was made with, while the object may have been
        // dragged since. The picture's place therefore overwrites it in a copy before Init sees
        // it.
        record.offset = o.offset;
        record.distanceInPercent = float(o.percent);
        auto& holder = engine::Instantiate(builder.blockTemplate, parent);
        holder.Init(record, road);
        go = &holder.gameObject();
        break;
    }
    case PlacedKind::Barrel: {
        Data::BarrelData record = o.barrel;
        // Barrel and enemy records have room for the sideways offset only; the height in offset.y
        // is put back after the switch.
        record.positionOffset = o.offset.x;
        record.positionPercent = float(o.percent);
        auto& holder = engine::Instantiate(builder.barrelTemplate, parent);
        holder.Init(record, road);
        go = &holder.gameObject();
        break;
    }
    case PlacedKind::Enemy: {
        Data::EnemyData record = o.enemy;
        record.offsetOnMap = o.offset.x;
        record.positionInPercent = float(o.percent);
        auto& holder = engine::Instantiate(builder.enemyTemplate, parent);
        holder.Init(record, road);
        go = &holder.gameObject();
        break;
    }
    case PlacedKind::Boss: {
        auto& holder = engine::Instantiate(builder.bossTemplate, parent);
        // The boss and the crowd are placed by Init from their records and the road; the picture's
        // percent and offset are not applied to them.
        holder.Init(o.boss, road);
        go = &holder.gameObject();
        break;
    }
    case PlacedKind::Crowd: {
        auto& holder = engine::Instantiate(builder._crowdHolder, parent);
        holder.Init(o.crowd, road, 1.0f);
        go = &holder.gameObject();
        break;
    }
    }
    // The exact place, in the path's double precision (the records hold floats).
    if (o.kind != PlacedKind::Boss && o.kind != PlacedKind::Crowd) {
        // For example, a percent of 0.1 becomes about 0.1000000015 as a float. Setting the double
        // again makes the next Capture return exactly the stored value, which the exact == on
        // pictures depends on.
        if (auto* p = go->GetComponent<engine::SplinePositioner>()) {
            p->SetPercent(o.percent);
            p->SetOffset(o.offset);
        }
        if (auto* f = go->GetComponent<engine::SplineFollower>()) {
            f->startPercent = o.percent;
            f->SetPercent(o.percent);
            f->SetOffset(o.offset);
        }
    }
    // Comes after Init so that the picture's numbers win over any the marker received while the
    // object was set up.
    WriteMarker(*go, o.marker);
    return *go;
}

void Restore(LevelEditor& editor, const EditState& s) {
    editor.ClearLevel();
    editor.clearLevelAfterSave = s.clearLevelAfterSave;
    editor.levelToLoad = s.levelToLoad;
    editor.resaveLevel = s.resaveLevel;
    editor.saveIntoLevelId = s.saveIntoLevelId;
    editor.valueForIncrease = s.valueForIncrease;
    // Assigns into the existing library object rather than swapping the pointer, so others that
    // hold the same library see the restored contents.
    if (editor.currentLibrary) *editor.currentLibrary = s.library;
    // The road must have its length before objects are built, since their places are fractions of
    // it: percent 0.5 is 50 units along a 100-unit road but 100 along a 200-unit one.
    SetRoadLength(editor, s.roadLength);
    editor.mapSize = s.mapSize;
    for (const PlacedObject& o : s.objects) Build(editor, o);
}

}
