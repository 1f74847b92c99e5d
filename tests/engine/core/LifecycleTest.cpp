/*
 * Runs a World frame by frame and compares the callbacks its objects receive, in order, with an
 * exact list. Recorder behaviours append their object's name and the callback to one shared log,
 * g_calls. The fixture empties it before each test, and tests clear it again once the setup calls
 * are past, so a comparison covers only what came after the last clear. The Transform tests build
 * a World of their own, while the Random, Math and Log tests need none and leave g_calls alone.
 */
#include "engine/core/World.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Shared by all recorders, so the entries of different objects stand in the order they were really
// called.
std::vector<std::string> g_calls;

// Writes every callback it receives into g_calls, tagged with its object's name.
class Recorder : public Behaviour {
public:
    void Awake() override { g_calls.push_back(gameObject().name + ".Awake"); }
    void OnEnable() override { g_calls.push_back(gameObject().name + ".OnEnable"); }
    void Start() override { g_calls.push_back(gameObject().name + ".Start"); }
    void Update() override { g_calls.push_back(gameObject().name + ".Update"); }
    void OnDisable() override { g_calls.push_back(gameObject().name + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(gameObject().name + ".OnDestroy"); }
};

// Makes a recorded object from inside an Update. The flag limits it to one child; without it the
// second frame would add another child's entries to the log.
class Spawner : public Behaviour {
public:
    void Update() override {
        if (!spawned) {
            spawned = true;
            GameObject::Create("child").AddComponent<Recorder>();
        }
    }
    bool spawned = false;
};

struct LifecycleTest : ::testing::Test {
    // gtest builds a new fixture for each test, so no object or scene carries over, and the world
    // is there before SetUp runs.
    World world;
    void SetUp() override { g_calls.clear(); }
};

}

TEST_F(LifecycleTest, AddComponentWakesAtOnceAndStartsBeforeFirstUpdate) {
    GameObject::Create("a").AddComponent<Recorder>();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update"}));
}

TEST_F(LifecycleTest, UpdateRunsInCreationOrder) {
    GameObject::Create("first").AddComponent<Recorder>();
    GameObject::Create("second").AddComponent<Recorder>();
    world.Step();
    // Drops the waking, the starts and the first Update, leaving the second frame alone to be
    // compared.
    g_calls.clear();
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first.Update", "second.Update"}));
}

TEST_F(LifecycleTest, ObjectMadeDuringUpdateStartsNextFrame) {
    GameObject::Create("spawner").AddComponent<Spawner>();
    world.Step();
    // The spawner records nothing itself. Its child wakes inside AddComponent, but gets neither
    // Start nor Update in the frame that made it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"child.Awake", "child.OnEnable"}));
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"child.Awake", "child.OnEnable", "child.Start", "child.Update"}));
}

TEST_F(LifecycleTest, DestroyTakesEffectAtEndOfFrameChildrenFirst) {
    auto& parent = GameObject::Create("parent");
    parent.AddComponent<Recorder>();
    auto& child = GameObject::Create("kid", &parent.transform());
    child.AddComponent<Recorder>();
    Ref<GameObject> parentRef(parent), childRef(child);
    world.Step();
    g_calls.clear();

    // Only the parent is named; the child has to go with it, and before it.
    Object::Destroy(parent);
    EXPECT_TRUE(parentRef) << "still there until the end of the frame";
    world.Step();
    // Both objects still get their Update in the frame that ends them. Those entries are beside
    // the point here, so they go before the comparison.
    std::erase_if(g_calls, [](const std::string& c) { return c.ends_with(".Update"); });
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"kid.OnDisable", "kid.OnDestroy", "parent.OnDisable", "parent.OnDestroy"}));
}

TEST_F(LifecycleTest, DestroyImmediateAndDelayedDestroy) {
    Ref<GameObject> now(GameObject::Create("now"));
    // No step lies between this call and the check: the reference must read as gone at once.
    Object::DestroyImmediate(now.get());
    EXPECT_FALSE(now);

    Ref<GameObject> later(GameObject::Create("later"));
    // Due at 0.5 s: still there after 0.4 s, gone after 0.4 + 0.2 = 0.6 s. The margin of 0.1 s on
    // both sides keeps a frame's rounding from deciding the result.
    Object::Destroy(later.get(), 0.5f);
    world.StepSeconds(0.4f);
    EXPECT_TRUE(later);
    world.StepSeconds(0.2f);
    EXPECT_FALSE(later);
}

TEST_F(LifecycleTest, InactiveObjectWakesOnFirstActivation) {
    auto& g = GameObject::Create("sleeper");
    // Has to come before AddComponent, which on an active object would call Awake at once.
    g.SetActive(false);
    g.AddComponent<Recorder>();
    world.Step();
    EXPECT_TRUE(g_calls.empty());
    g.SetActive(true);
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"sleeper.Awake", "sleeper.OnEnable", "sleeper.Start", "sleeper.Update"}));
}

TEST_F(LifecycleTest, DeactivatingParentDisablesChildrenAndSkipsTheirUpdate) {
    auto& parent = GameObject::Create("p");
    auto& child = GameObject::Create("c", &parent.transform());
    child.AddComponent<Recorder>();
    world.Step();
    g_calls.clear();
    parent.SetActive(false);
    // The child's own flag stays set; it is inactive only through its parent. That is why its
    // OnDisable runs although nobody switched it off directly.
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.OnDisable"}));
}

TEST_F(LifecycleTest, PrefabWakesWholeTreeInHierarchyOrderBeforeReturning) {
    // The leaf gets its recorder before the root does, so waking in order of creation would put it
    // first. The expected list has the root first, which shows that waking is held back until the
    // tree is built.
    auto prefab = MakePrefab("pair", []() -> Recorder& {
        auto& root = GameObject::Create("root");
        auto& leaf = GameObject::Create("leaf", &root.transform());
        leaf.AddComponent<Recorder>();   // made first, but deeper in the tree
        return root.AddComponent<Recorder>();
    });
    Recorder& r = Instantiate(prefab, nullptr, vec3(1, 2, 3), quat(1, 0, 0, 0));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"root.Awake", "root.OnEnable", "leaf.Awake", "leaf.OnEnable"}));
    EXPECT_EQ(r.transform().position(), vec3(1, 2, 3));
}

TEST_F(LifecycleTest, SceneLoadCreatesEverythingThenWakesInHierarchyOrder) {
    SceneManager::Register(42, "test", [] {
        auto& a = GameObject::Create("a");
        a.AddComponent<Recorder>();
        GameObject::Create("b").AddComponent<Recorder>();
        // Made last but woken before b: the walk finishes a's children before it goes on to a's
        // sibling. Order of creation would give a, b, a1.
        GameObject::Create("a1", &a.transform()).AddComponent<Recorder>();
    });
    world.LoadScene(42);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a1.Awake", "a1.OnEnable", "b.Awake", "b.OnEnable"}));
    EXPECT_EQ(world.scene().buildIndex(), 42);
}

TEST_F(LifecycleTest, LoadSceneAsyncWaitsForActivation) {
    SceneManager::Register(43, "async", [] { GameObject::Create("fresh"); });
    auto op = SceneManager::LoadSceneAsync(43);
    // Set before the first step, so the load cannot activate in between. It then stays at 0.9
    // through three frames, and the old scene remains.
    op->allowSceneActivation = false;
    world.Step(3);
    EXPECT_FALSE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_NE(world.scene().buildIndex(), 43);
    op->allowSceneActivation = true;
    world.Step();
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(world.scene().buildIndex(), 43);
    EXPECT_NE(world.scene().Find("fresh"), nullptr);
}

// Two requests in one frame: neither is left waiting for ever (with its scene never coming).
// The later request wins; an earlier operation is finished
// without activating, its progress short of 1.
TEST_F(LifecycleTest, LaterSceneRequestInTheSameFrameWins) {
    SceneManager::Register(45, "first", [] { GameObject::Create("first"); });
    SceneManager::Register(46, "second", [] { GameObject::Create("second"); });
    SceneManager::Register(47, "before", [] {});
    struct Case { bool asyncFirst; bool asyncSecond; };
    // Every mix with at least one asynchronous request, since only those hand back an operation to
    // look at.
    for (auto c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        // Puts another scene in place first; from the second round on, scene 46 would otherwise
        // still be current and the check below would pass without any load.
        world.LoadScene(47);
        std::shared_ptr<AsyncOperation> first, second;
        if (c.asyncFirst) first = SceneManager::LoadSceneAsync(45);
        else SceneManager::LoadScene(45);
        if (c.asyncSecond) second = SceneManager::LoadSceneAsync(46);
        else SceneManager::LoadScene(46);
        world.Step(2);
        EXPECT_EQ(world.scene().buildIndex(), 46) << c.asyncFirst << c.asyncSecond;
        EXPECT_EQ(world.scene().Find("first"), nullptr);
        if (first) {
            EXPECT_TRUE(first->isDone) << "a superseded load is over";
            EXPECT_LT(first->progress, 1.0f) << "and says it never activated";
        }
        if (second) {
            EXPECT_TRUE(second->isDone && second->progress == 1.0f);
        }
        // A request that was only postponed, not dropped, would show up in these extra frames.
        world.Step(3);
        EXPECT_EQ(world.scene().buildIndex(), 46) << "nothing older comes back later";
    }
}

TEST(Transform, EulerConventions) {
    World world;
    auto& g = GameObject::Create("t");
    // A yaw of 90 carries forward from +z to +x, and right from +x to -z.
    g.transform().SetEulerAngles({0, 90, 0});
    EXPECT_NEAR(g.transform().forward().x, 1.0f, 1e-5f) << "yaw turns forward toward +x";
    EXPECT_NEAR(g.transform().right().z, -1.0f, 1e-5f);
    g.transform().SetEulerAngles({20, 0, 0});
    EXPECT_LT(g.transform().forward().y, 0.0f) << "pitch +20 looks down";
    // Three different angles at once, so that reading them back in another axis order than they
    // were set would give other numbers.
    g.transform().SetEulerAngles({10, 30, 5});
    vec3 e = g.transform().eulerAngles();
    EXPECT_NEAR(e.x, 10, 1e-3);
    EXPECT_NEAR(e.y, 30, 1e-3);
    EXPECT_NEAR(e.z, 5, 1e-3);
}

TEST(Transform, ChildFollowsParent) {
    World world;
    auto& parent = GameObject::Create("p");
    auto& child = GameObject::Create("c", &parent.transform());
    // One unit ahead of the parent. The parent's yaw of 90 turns that offset to +x, so the child
    // lands at x = 5 + 1 = 6 and z = 0.
    child.transform().SetLocalPosition({0, 0, 1});
    parent.transform().SetPosition({5, 0, 0});
    parent.transform().SetEulerAngles({0, 90, 0});
    vec3 p = child.transform().position();
    EXPECT_NEAR(p.x, 6, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);
    child.transform().SetParent(nullptr);
    EXPECT_NEAR(child.transform().position().x, 6, 1e-5) << "keeps its world place when unparented";
}

TEST(Random, RangesFollowTheirEndRules) {
    Random::InitState(7);
    for (int i = 0; i < 2000; ++i) {
        // Whole numbers leave out the upper end, so 0, 1 and 2 can come up but not 3; the float
        // range below may reach both ends.
        int v = Random::Range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        float f = Random::Range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    // An empty range gives its start.
    EXPECT_EQ(Random::Range(5, 5), 5);
    Random::InitState(7);
    int a = Random::Range(0, 1000);
    Random::InitState(7);
    EXPECT_EQ(Random::Range(0, 1000), a) << "same seed, same draw";
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where rounding halves up would give
// 3 and 4.
TEST(Math, RoundToIntGoesHalfToEven) {
    EXPECT_EQ(math::RoundToInt(2.5f), 2);
    EXPECT_EQ(math::RoundToInt(3.5f), 4);
    EXPECT_EQ(math::RoundToInt(-0.5f), 0);
    EXPECT_EQ(math::RoundToInt(1.4f), 1);
}

namespace {
// Counts its object's live children when it is disabled: a scene going away must still show them.
class ChildCounter : public Behaviour {
public:
    // -1 until a disable has run, then 1 if the child and its recorder were found, else 0. Static,
    // because the test reads it after the component is gone.
    static inline int seen = -1;
    void OnDisable() override { seen = transform().childCount() > 0 && transform().GetChild(0).gameObject().GetComponent<Recorder>() ? 1 : 0; }
};
}

TEST_F(LifecycleTest, SceneChangeDisablesEverythingBeforeFreeingAnything) {
    SceneManager::Register(44, "parented", [] {
        auto& parent = GameObject::Create("parent");
        GameObject::Create("kid", &parent.transform()).AddComponent<Recorder>();
        parent.AddComponent<ChildCounter>();
    });
    SceneManager::Register(45, "next", [] {});
    world.LoadScene(44);
    // Forgets the kid's waking, so the list below holds only what leaving the scene caused.
    g_calls.clear();
    world.LoadScene(45);
    EXPECT_EQ(ChildCounter::seen, 1) << "the parent's disable still finds its child";
    EXPECT_EQ(g_calls, (std::vector<std::string>{"kid.OnDisable", "kid.OnDestroy"}));
}

namespace {
// Counts the recorders below it when it wakes.
class ChildFinder : public Behaviour {
public:
    size_t found = 0;
    // Runs in the middle of the activation, so the count tells what the parent can find at that
    // moment.
    void Awake() override { found = GetComponentsInChildren<Recorder>().size(); }
};
}

TEST_F(LifecycleTest, ActivatingAParentWakesItWithItsChildrenAlreadyActive) {
    auto& parent = GameObject::Create("panel");
    parent.SetActive(false);
    GameObject::Create("button", &parent.transform()).AddComponent<Recorder>();
    // The panel is inactive here, so Awake waits for SetActive below instead of running now.
    auto& finder = parent.AddComponent<ChildFinder>();
    parent.SetActive(true);
    EXPECT_EQ(finder.found, 1u);
}

TEST(Log, LongSessionsRollTheFileOverInsteadOfGrowingWithoutEnd) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("quarrow-log-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Log::SetEchoToStderr(false);
    Log::SetFile((dir / "log.txt").string());
    const std::string line(1000, 'x');
    // 6000 lines of 1001 bytes pass the 4 MiB checked below, so a log that never rolled over would
    // fail.
    for (int i = 0; i < 6000; ++i) Log::Info(line);  // about 6 MB
    Log::SetFile("");
    Log::SetEchoToStderr(true);
    EXPECT_TRUE(fs::exists(dir / "log.1.txt"));
    EXPECT_LT(fs::file_size(dir / "log.txt"), 4u << 20);
    fs::remove_all(dir);
}
