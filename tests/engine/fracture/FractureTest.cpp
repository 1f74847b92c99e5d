// Demolition: the Voronoi cut (count, volume kept, same seed same cut) and the fragments it
// leaves in the world (bodies that fall onto the road and stay on it).
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/fracture/detail/CutsAhead.h"
#include "engine/fracture/DemolitionBody.h"
#include "engine/fracture/detail/SharedCut.h"
#include "engine/fracture/detail/VoronoiCut.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::fracture;

namespace {

ConvexPolyhedron UnitCube() {
    std::vector<vec3> pts;
    for (int i = 0; i < 8; ++i) pts.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    pts.emplace_back(0.1f, 0.2f, -0.1f);  // inside: dropped by the hull
    return ConvexHull(pts);
}

float TotalVolume(const std::vector<ConvexPolyhedron>& cells) {
    float v = 0.0f;
    for (const auto& c : cells) v += c.Volume();
    return v;
}

}

TEST(VoronoiCut, HullAndPlaneClipKeepTheRightVolume) {
    ConvexPolyhedron cube = UnitCube();
    ASSERT_FALSE(cube.empty());
    EXPECT_EQ(cube.faces.size(), 6u);
    EXPECT_NEAR(cube.Volume(), 1.0f, 1e-5f);

    struct Case { vec3 normal; float offset; float volume; };
    const Case cases[] = {
        {{1, 0, 0}, 0.0f, 0.5f},
        {{1, 0, 0}, 0.25f, 0.75f},
        {{0, 0, -1}, 0.4f, 0.9f},
        {glm::normalize(vec3(1, 1, 1)), 0.0f, 0.5f},  // through the centre, corner to corner
        {{0, 1, 0}, 0.6f, 1.0f},                       // misses: all kept
        {{0, 1, 0}, -0.6f, 0.0f},                      // misses: nothing kept
    };
    for (const Case& c : cases) {
        ConvexPolyhedron half = ClipByPlane(cube, c.normal, c.offset);
        EXPECT_NEAR(half.Volume(), c.volume, 1e-4f) << c.normal.x << "," << c.normal.y << "," << c.normal.z << " @ " << c.offset;
        for (const vec3& p : half.Corners()) EXPECT_LE(glm::dot(p, c.normal), c.offset + 1e-4f);
    }
    EXPECT_TRUE(ConvexHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}).empty());  // flat: no volume

    // Mesh triangles wind outward like the engine's meshes.
    Mesh m = cube.ToMesh();
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        vec3 a = m.vertices[m.indices[i]], b = m.vertices[m.indices[i + 1]], c = m.vertices[m.indices[i + 2]];
        EXPECT_GT(glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f), 0.0f);
    }
}

TEST(VoronoiCut, CellsFillTheVolumeAndRepeatForTheSameSeed) {
    const ConvexPolyhedron slab = ConvexHull(Primitives::Box(vec3(2.0f, 1.0f, 0.5f))->vertices);
    ASSERT_NEAR(slab.Volume(), 1.0f, 1e-4f);
    struct Case { int count, variation; uint32_t seed; float bias, fade; };
    const Case cases[] = {
        {8, 0, 0, 0.0f, 0.0f}, {12, 99, 49, 0.0f, 0.0f}, {10, 50, 7, 1.0f, 0.0f},
        {9, 30, 3, 0.0f, 1.0f}, {11, 80, 21, 0.6f, 0.4f}, {1, 0, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SeedSettings s{c.count, c.variation, c.seed, c.bias, c.fade, vec3(0.5f, 0.2f, 0.0f)};
        auto seeds = ScatterSeeds(slab, s);
        ASSERT_EQ(int(seeds.size()), c.count) << "seed " << c.seed;
        for (const vec3& p : seeds) EXPECT_TRUE(slab.Contains(p)) << "seed " << c.seed;
        auto cells = VoronoiCells(slab, seeds);
        EXPECT_EQ(int(cells.size()), c.count) << "seed " << c.seed;
        EXPECT_NEAR(TotalVolume(cells), 1.0f, 0.01f) << "seed " << c.seed;

        auto again = VoronoiCells(slab, ScatterSeeds(slab, s));
        ASSERT_EQ(again.size(), cells.size());
        for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(again[i].Centroid(), cells[i].Centroid()) << i;
    }
    SeedSettings a{10, 50, 1}, b{10, 50, 2};
    EXPECT_NE(ScatterSeeds(slab, a), ScatterSeeds(slab, b));
}

TEST(VoronoiCut, BiasAndFadeMoveThePiecesAsTheySay) {
    const ConvexPolyhedron cube = ConvexHull(Primitives::Box(vec3(2.0f))->vertices);
    const vec3 corner(0.9f, 0.9f, 0.9f);
    auto meanDistance = [&](const std::vector<vec3>& seeds, const vec3& to) {
        float d = 0;
        for (const vec3& p : seeds) d += glm::length(p - to);
        return d / float(seeds.size());
    };
    auto even = ScatterSeeds(cube, {12, 50, 5, 0.0f, 0.0f, corner});
    auto biased = ScatterSeeds(cube, {12, 50, 5, 1.0f, 0.0f, corner});
    EXPECT_LT(meanDistance(biased, corner), 0.8f * meanDistance(even, corner));
    auto faded = ScatterSeeds(cube, {12, 50, 5, 0.0f, 1.0f, corner});
    EXPECT_GT(meanDistance(faded, vec3(0.0f)), 1.2f * meanDistance(even, vec3(0.0f)));
}

namespace {

struct DemolitionTest : ::testing::Test {
    World world{0.02f};

    DemolitionBody& Block(vec3 at, int count, int seed) {
        GameObject& g = GameObject::Create("block");
        g.transform().SetPosition(at);
        g.transform().SetLocalScale(vec3(1.5f));
        g.AddComponent<MeshFilter>(Primitives::Box(vec3(1.0f)));
        g.AddComponent<MeshRenderer>(std::make_shared<Material>());
        auto& body = g.AddComponent<DemolitionBody>();
        body.fragmentCount = count;
        body.seed = seed;
        body.patternVariation = 40;
        return body;
    }
    // A block breaking `shape` (9 pieces), armed.
    DemolitionBody& Armed(const MeshPtr& shape, vec3 at, int seed) {
        DemolitionBody& b = Block(at, 9, seed);
        b.mesh = shape;
        b.Activate();
        return b;
    }
};

}

TEST_F(DemolitionTest, DemolishReplacesTheBlockWithFragments) {
    DemolitionBody& block = Block({0, 1.0f, 0}, 10, 3);
    EXPECT_TRUE(block.Demolish().empty());  // not armed yet
    block.Activate();
    ASSERT_TRUE(block.initialized());
    auto fragments = block.Demolish();
    ASSERT_EQ(fragments.size(), 10u);
    EXPECT_FALSE(block.gameObject().activeSelf());
    EXPECT_TRUE(block.Demolish().empty());  // once only

    float volume = 0.0f, mass = 0.0f;
    vec3 centre(0.0f);
    for (const auto& f : fragments) {
        volume += f.volume;
        mass += f.rigidbody->mass;
        centre += f.gameObject->transform().position() * f.volume;
        EXPECT_EQ(f.gameObject->GetComponent<MeshFilter>()->mesh, f.mesh);
        EXPECT_EQ(f.gameObject->GetComponent<MeshRenderer>()->sharedMaterials.size(), 1u);
        EXPECT_EQ(f.collider->attachedRigidbody(), f.rigidbody);
        EXPECT_FALSE(f.rigidbody->isKinematic);
    }
    const float whole = 1.5f * 1.5f * 1.5f;
    EXPECT_NEAR(volume, whole, 0.02f * whole);
    EXPECT_NEAR(mass, block.density * whole, 0.02f * whole);
    EXPECT_LT(glm::length(centre / volume - vec3(0, 1.0f, 0)), 0.02f);  // the pieces sit where the block was
}

TEST_F(DemolitionTest, FragmentsFallOntoTheRoadAndTumble) {
    // Without a push the pieces collapse into a heap; with the block's push they scatter. In
    // both cases they come down and stay on the road. Pushed, they do so as boxes, too, that do
    // not meet one another (as a game may keep its debris).
    struct Case { bool push; float maxSpread; float boxBelow; };
    for (Case c : {Case{false, 2.5f, 0.0f}, Case{true, 6.0f, 0.0f}, Case{true, 6.0f, 1.0f}}) {
        World w(0.02f);
        Physics::ResetLayerCollisions();
        if (c.boxBelow > 0.0f) Physics::IgnoreLayerCollision(0, 0);
        GameObject& road = GameObject::Create("road");
        road.layer = 8;
        road.transform().SetPosition({0, -0.5f, 0});
        road.AddComponent<BoxCollider>(vec3(10, 1, 40));
        DemolitionBody& block = Block({0, 1.0f, 0}, 10, 3);
        block.boxBelow = c.boxBelow;
        block.Activate();
        auto fragments = block.Demolish();
        ASSERT_EQ(fragments.size(), 10u);
        if (c.push)
            for (const auto& f : fragments) f.rigidbody->AddExplosionForce(50.0f, vec3(0.3f, 1.3f, 0.3f), 1.0f);
        w.StepSeconds(3.0f);
        int turned = 0;
        for (size_t i = 0; i < fragments.size(); ++i) {
            Transform& t = fragments[i].gameObject->transform();
            vec3 p = t.position();
            EXPECT_GT(p.y, -0.05f) << "push " << c.push << " boxes " << c.boxBelow << ": fragment " << i << " fell through the road";
            EXPECT_LT(p.y, 1.0f) << "push " << c.push << " boxes " << c.boxBelow << ": fragment " << i << " did not come down";
            EXPECT_LT(glm::length(vec2(p.x, p.z)), c.maxSpread) << "push " << c.push << " boxes " << c.boxBelow << ": fragment " << i;
            if (std::abs(glm::dot(t.rotation(), quat(1, 0, 0, 0))) < 0.99f) ++turned;
        }
        EXPECT_GE(turned, 3) << "push " << c.push << " boxes " << c.boxBelow;
    }
    Physics::ResetLayerCollisions();
}

// Pieces under the share of the whole that `boxBelow` names collide as boxes as wide as their
// piece reaches along each axis, around its centre; the larger ones keep their hulls.
TEST_F(DemolitionTest, SmallPiecesCollideAsBoxesAsWideAsTheyReach) {
    DemolitionBody& block = Block({0, 1.0f, 0}, 12, 5);
    block.boxBelow = 0.08f;
    block.Activate();
    const auto fragments = block.Demolish();
    ASSERT_EQ(fragments.size(), 12u);
    int boxes = 0;
    for (size_t i = 0; i < fragments.size(); ++i) {
        const auto& f = fragments[i];
        const bool small = f.volume < 0.08f * 1.5f * 1.5f * 1.5f;
        auto* box = f.gameObject->GetComponent<BoxCollider>();
        auto* hull = f.gameObject->GetComponent<MeshCollider>();
        ASSERT_EQ(box != nullptr, small) << "piece " << i;
        ASSERT_EQ(hull != nullptr, !small) << "piece " << i;
        EXPECT_EQ(f.collider, small ? static_cast<Collider*>(box) : static_cast<Collider*>(hull));
        EXPECT_EQ(f.collider->attachedRigidbody(), f.rigidbody);
        if (!small) continue;
        ++boxes;
        vec3 lo(1e9f), hi(-1e9f);
        for (const vec3& p : f.mesh->vertices) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        EXPECT_LT(glm::length(box->size() - (hi - lo)), 1e-4f) << "piece " << i;
        EXPECT_EQ(box->center(), vec3(0.0f)) << "piece " << i;
    }
    EXPECT_GT(boxes, 0);
    EXPECT_LT(boxes, 12);
}

TEST_F(DemolitionTest, SameSeedSameCut) {
    DemolitionBody& a = Block({0, 0, 0}, 12, 17);
    DemolitionBody& b = Block({5, 0, 0}, 12, 17);
    DemolitionBody& c = Block({10, 0, 0}, 12, 18);
    ASSERT_TRUE(a.Initialize() && b.Initialize() && c.Initialize());
    EXPECT_EQ(a.pieceCentres(), b.pieceCentres());
    EXPECT_EQ(a.pieceVolumes(), b.pieceVolumes());
    EXPECT_NE(a.pieceCentres(), c.pieceCentres());
}

TEST_F(DemolitionTest, NothingToBreakIsReported) {
    std::vector<std::string> errors;
    int listener = Log::AddListener([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error) errors.emplace_back(text);
    });
    GameObject& bare = GameObject::Create("bare");
    auto& none = bare.AddComponent<DemolitionBody>();
    EXPECT_FALSE(none.Initialize());
    none.Activate();
    EXPECT_TRUE(none.Demolish().empty());
    EXPECT_TRUE(bare.activeSelf());  // nothing broke, nothing hidden

    auto flat = std::make_shared<Mesh>("sheet");
    flat->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    GameObject::Create("sheet").AddComponent<DemolitionBody>().mesh = flat;
    EXPECT_FALSE(world.scene().Find("sheet")->GetComponent<DemolitionBody>()->Initialize());
    Log::RemoveListener(listener);
    ASSERT_EQ(errors.size(), 3u);  // Activate tries once more
    EXPECT_NE(errors[0].find("\"bare\": there is no mesh to break"), std::string::npos) << errors[0];
    EXPECT_NE(errors[2].find("\"sheet\" (4 vertices) spans no volume"), std::string::npos) << errors[2];
}

TEST_F(DemolitionTest, BodiesBreakingOneMeshAlikeShareOneCutMadeWhenTheFirstBreaks) {
    ForgetCuts();
    const MeshPtr shape = Primitives::Box(vec3(1.0f));
    auto body = [&](vec3 at, int seed) -> DemolitionBody& { return Armed(shape, at, seed); };
    DemolitionBody& a = body({0, 0, 0}, 5);
    DemolitionBody& b = body({3, 0, 0}, 5);
    DemolitionBody& c = body({6, 0, 0}, 6);
    EXPECT_EQ(KeptCutCount(), 0u) << "arming cuts nothing";

    const auto first = a.Demolish();
    EXPECT_EQ(KeptCutCount(), 1u);
    const auto second = b.Demolish();
    EXPECT_EQ(KeptCutCount(), 1u) << "the same mesh and settings take the cut made for the first";
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].mesh, second[i].mesh) << "piece " << i;
    c.Demolish();
    EXPECT_EQ(KeptCutCount(), 2u) << "another seed, another cut";

    // The collider gets corners of the piece, not its triangles' three points apiece: all of
    // them but those within 8 % of the piece's size of one already taken.
    for (const auto& f : first) {
        auto* hull = f.gameObject->GetComponent<MeshCollider>();
        ASSERT_TRUE(hull && hull == f.collider && hull->pointsAreHull());
        const auto& corners = hull->convexPoints();
        EXPECT_LT(corners.size(), f.mesh->vertices.size());
        for (const vec3& p : corners) {
            float nearest = 1e9f;
            for (const vec3& v : f.mesh->vertices) nearest = std::min(nearest, glm::length(p - v));
            EXPECT_LT(nearest, 1e-4f) << "every point of the collider is a corner of the piece";
        }
        const float spacing = 0.08f * glm::length(f.mesh->bounds().size());
        for (const vec3& v : f.mesh->vertices) {
            float nearest = 1e9f;
            for (const vec3& p : corners) nearest = std::min(nearest, glm::length(p - v));
            EXPECT_LE(nearest, spacing + 1e-4f) << "no corner of the piece is far from its collider";
        }
    }

    // A mesh edited since is cut again.
    shape->MarkChanged();
    body({9, 0, 0}, 5).Demolish();
    EXPECT_EQ(KeptCutCount(), 3u);
    ForgetCuts();
}

// Cuts asked for ahead are made at the ends of the frames that follow, one a frame and each
// shared cut once; a body that breaks before its turn cuts at once, and its turn then makes
// nothing; a cut whose mesh went is passed by.
TEST_F(DemolitionTest, CutsAskedForAheadAreMadeOneAFrameBeforeAnythingBreaks) {
    ForgetCuts();
    const MeshPtr shape = Primitives::Box(vec3(1.0f));
    auto body = [&](vec3 at, int seed) -> DemolitionBody& {
        DemolitionBody& b = Armed(shape, at, seed);
        b.CutAhead();
        return b;
    };
    body({0, 0, 0}, 1);
    body({3, 0, 0}, 1);  // the same cut: asked for once
    DemolitionBody& early = body({6, 0, 0}, 2);
    body({9, 0, 0}, 3);
    {
        DemolitionBody& gone = Armed(Primitives::Box(vec3(2.0f)), {12, 0, 0}, 4);
        gone.CutAhead();
        gone.mesh = nullptr;
        gone.Initialize();  // takes the MeshFilter's mesh: the one asked for has no owner left
    }
    auto& ahead = world.engine().Service<CutsAhead>();
    EXPECT_EQ(ahead.waiting(), 4u);
    EXPECT_EQ(KeptCutCount(), 0u) << "asking cuts nothing";

    world.Step();
    EXPECT_EQ(KeptCutCount(), 1u) << "one cut at the end of a frame";
    early.Demolish();  // breaks before its turn: cuts now
    EXPECT_EQ(KeptCutCount(), 2u);
    world.Step();  // its turn makes nothing; the next is made
    EXPECT_EQ(KeptCutCount(), 3u);
    world.Step(3);  // the gone mesh's turn makes nothing
    EXPECT_EQ(KeptCutCount(), 3u);
    EXPECT_EQ(ahead.waiting(), 0u);
    ForgetCuts();
}

namespace {

// The shots each piece holds now, by the shot's number, as its trigger callbacks say.
class HeldShots : public Component {
public:
    std::set<int> shots;
    void OnTriggerEnter(Collider& c) override { shots.insert(std::stoi(c.gameObject().name)); }
    void OnTriggerExit(Collider& c) override { shots.erase(std::stoi(c.gameObject().name)); }
};

}

// A piece's collider is given its faces, so shots are tested against the planes first and by
// GJK only near an edge or a corner. Twin pieces, one with its faces and one without, turned
// and squashed alike, are shot through by twin volleys: at every step both must hold the same.
TEST_F(DemolitionTest, ShotsMeetAPieceGivenItsFacesExactlyAsOneWithout) {
    constexpr int kShots = 20, kPieces = 21;
    Physics::ResetLayerCollisions();
    Physics::IgnoreLayerCollision(kShots, kShots);
    Physics::IgnoreLayerCollision(kPieces, kPieces);
    const auto cut = CutOf(Primitives::Box(vec3(1.0f)), SeedSettings{6, 50, 11});
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->faces.size(), cut->hulls.size());
    constexpr float kTwin = 60.0f;  // the plain twins stand this far along x
    std::vector<std::pair<HeldShots*, HeldShots*>> twins;
    for (size_t i = 0; i < cut->hulls.size(); ++i)
        for (int plain = 0; plain < 2; ++plain) {
            GameObject& g = GameObject::Create("piece");
            g.layer = kPieces;
            g.transform().SetPosition({float(i) * 2.5f + (plain ? kTwin : 0.0f), 0.0f, 10.0f});
            g.transform().SetEulerAngles(vec3(30.0f * float(i), 45.0f, 10.0f));
            g.transform().SetLocalScale(i % 2 ? vec3(1.6f, 0.7f, 2.2f) : vec3(1.3f));
            g.AddComponent<MeshCollider>().SetConvexHull(cut->hulls[i], plain ? nullptr : cut->faces[i]);
            g.AddComponent<Rigidbody>().isKinematic = true;
            auto& held = g.AddComponent<HeldShots>();
            if (plain) twins.back().second = &held;
            else twins.push_back({&held, nullptr});
        }
    std::vector<std::pair<Ref<GameObject>, vec3>> shots;
    std::mt19937 random(5);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    int held = 0;
    for (int step = 0; step < 150; ++step) {
        const vec3 from(uniform(-1.0f, float(cut->hulls.size()) * 2.5f), uniform(-1.5f, 1.5f), 0.0f);
        const vec3 velocity(uniform(-2.0f, 2.0f), uniform(-1.0f, 1.0f), uniform(6.0f, 14.0f));
        const float radius = uniform(0.05f, 0.4f);
        for (int plain = 0; plain < 2; ++plain) {
            GameObject& g = GameObject::Create(std::to_string(step));
            g.layer = kShots;
            g.transform().SetPosition(from + vec3(plain ? kTwin : 0.0f, 0.0f, 0.0f));
            g.AddComponent<SphereCollider>(radius).isTrigger = true;
            g.AddComponent<Rigidbody>().isKinematic = true;
            shots.push_back({Ref<GameObject>(&g), velocity});
        }
        for (auto& [shot, v] : shots)
            if (shot) shot->transform().SetPosition(shot->transform().position() + v * 0.02f);
        world.Step(1);
        for (size_t i = 0; i < twins.size(); ++i) {
            ASSERT_EQ(twins[i].first->shots, twins[i].second->shots) << "piece " << i << " at step " << step;
            held += int(twins[i].first->shots.size());
        }
    }
    EXPECT_GT(held, 100) << "the pieces really were shot through";
    Physics::ResetLayerCollisions();
}
