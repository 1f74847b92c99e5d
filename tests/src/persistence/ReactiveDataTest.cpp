/*
 * Checks observable values that call their subscribers on assignment, first in memory alone and
 * then backed by preference files. Assigning sets the value, then calls the subscribers in order
 * of subscription, and the persistent kind writes its file last, so an exception from a subscriber
 * leaves the file unwritten. Subscribing calls the new handler at once with the current value,
 * which is why many tests clear the recorded calls before the part they measure. The last tests
 * cover a group that builds one persistent value per id and keeps them in a map shared by groups
 * with the same template arguments.
 */
#include "PrefsFixture.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/PrefsReactiveData.h"
#include "persistence/PrefsReactiveDataGroup.h"

#include <stdexcept>

namespace {
using namespace prefs_test;
using Palvane::User::Prefs::UserPrefs;
using Quarrow::Data::Reactives::PrefsReactiveData;
using Quarrow::Data::Reactives::PrefsReactiveDataGroup;
using Quarrow::Data::Reactives::ReactiveData;
using Quarrow::System::EventHandler;
using Quarrow::User::Data::MetaMuzzleMainCell;
using Quarrow::User::Data::MetaMuzzleMainCellPtr;

// Records every call it receives, tagged with its name.
struct Spy {
    std::string name;
    // Not owned: the test's local vector must outlive the spy. Sharing one vector between spies is
    // what makes the order of calls across subscribers visible.
    std::vector<std::string>* calls;
    void OnChanged(int value) { calls->push_back(name + ":" + std::to_string(value)); }
    // Same target but another method, used to show that a handler is matched on both the object
    // and the method.
    void OnOther(int value) { calls->push_back(name + "/other:" + std::to_string(value)); }
};

TEST(ReactiveData, NewSubscriberIsCalledOnceAtOnceAndEveryAssignmentNotifiesInOrder) {
    std::vector<std::string> calls;
    Spy a{"a", &calls}, b{"b", &calls};
    ReactiveData<int> value(10);
    value.Changed.Subscribe(&a, &Spy::OnChanged);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:10"}));
    value.Changed.Subscribe(&b, &Spy::OnChanged);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:10", "b:10"}));  // only the new one
    calls.clear();
    // There is no comparison with the old value: assigning 10 over 10 yields a second round,
    // "a:10", "b:10", before the round for 3.
    value.SetValue(10);  // the same value notifies again
    value.SetValue(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:10", "b:10", "a:3", "b:3"}));
    EXPECT_EQ(value.Value(), 3);

    value.Changed.Subscribe(EventHandler<int>());  // an empty handler: nothing happens
    EXPECT_EQ(calls.size(), 4u);
}

// A handler need not be kept for later removal: one built again from the same object and method
// compares equal. Where several match, the one added last goes.
TEST(ReactiveData, UnsubscribeTakesTheLatestEqualHandlerMadeAnew) {
    std::vector<std::string> calls;
    Spy a{"a", &calls}, b{"b", &calls};
    ReactiveData<int> value(0);
    value.Changed.Subscribe(&a, &Spy::OnChanged);
    value.Changed.Subscribe(&b, &Spy::OnChanged);
    value.Changed.Subscribe(&a, &Spy::OnChanged);
    value.Changed.Unsubscribe(&a, &Spy::OnOther);  // never subscribed: nothing changes
    value.Changed.Unsubscribe(&b, &Spy::OnOther);
    calls.clear();
    value.SetValue(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:1", "b:1", "a:1"}));

    // The list is a, b, a here. Dropping the last match leaves a, b; dropping the first would
    // leave b, a, and the next check would read "b:2", "a:2".
    value.Changed -= EventHandler<int>(&a, &Spy::OnChanged);  // the last "a" goes, the first stays
    calls.clear();
    value.SetValue(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:2", "b:2"}));
    EXPECT_TRUE(EventHandler<int>(&a, &Spy::OnChanged) == EventHandler<int>(&a, &Spy::OnChanged));
    EXPECT_FALSE(EventHandler<int>(&a, &Spy::OnChanged) == EventHandler<int>(&b, &Spy::OnChanged));
}

TEST(ReactiveData, ANotificationCallsTheSubscribersPresentWhenItBegan) {
    std::vector<std::string> calls;
    Spy late{"late", &calls}, b{"b", &calls};
    ReactiveData<int> value(0);
    int tag = 0;
    // This handler is first called on subscribing, with 0, so the test for 1 keeps it from
    // changing the list until the assignment below.
    value.Changed.Subscribe(EventHandler<int>(&calls, &tag, [&](int v) {
        if (v == 1) {
            value.Changed.Unsubscribe(&b, &Spy::OnChanged);
            value.Changed.Subscribe(&late, &Spy::OnChanged);  // called at once, not again by this round
        }
    }));
    value.Changed.Subscribe(&b, &Spy::OnChanged);
    calls.clear();
    value.SetValue(1);
    // The round for 1 began with the lambda and b. The lambda removes b and adds late, which gets
    // its call on subscribing, hence "late:1" first; b is still called because it was present at
    // the start.
    EXPECT_EQ(calls, (std::vector<std::string>{"late:1", "b:1"}));
}

// The other two callback shapes: no argument, and (sender, e).
struct Door {
    int opened = 0;
    std::string last;
    void Open() { ++opened; }
    void Knock(const std::string& sender, int e) { last = sender + "/" + std::to_string(e); }
};

// Handlers are used here without a reactive value, so combining and calling has no initial call:
// two equal entries give two calls, and removing one leaves one, taking opened from 2 to 3.
TEST(EventHandler, AllThreeShapesCombineCallAndRemove) {
    Door door;
    EventHandler<> open(&door, &Door::Open);
    open += EventHandler<>(&door, &Door::Open);
    open();
    EXPECT_EQ(door.opened, 2);
    open -= EventHandler<>(&door, &Door::Open);
    open();
    EXPECT_EQ(door.opened, 3);
    open -= EventHandler<>(&door, &Door::Open);
    // Removing the last entry makes the handler convert to false, the same state as one built
    // without arguments.
    EXPECT_FALSE(open);
    open();  // empty: nothing happens
    EXPECT_EQ(door.opened, 3);

    EventHandler<std::string, int> knock(&door, &Door::Knock);
    knock("guard", 3);
    EXPECT_EQ(door.last, "guard/3");
}

using PrefsReactiveDataTest = PrefsTest;

TEST_F(PrefsReactiveDataTest, StartsFromTheDefaultWithoutAFileAndWritesOnEveryAssignment) {
    std::vector<std::string> calls;
    PrefsReactiveData<int32_t> coins("coins", 10);
    EXPECT_EQ(coins.Value(), 10);
    EXPECT_TRUE(Files().empty());
    Spy spy{"s", &calls};
    coins.Changed.Subscribe(&spy, &Spy::OnChanged);
    EXPECT_TRUE(Files().empty());  // subscribing writes nothing

    coins.SetValue(25);
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 0), 25);
    // With the file gone, only a fresh write can make the next Load return 25; without one it
    // would give the default 0.
    fs::remove(prefsDir / "coins.int32");
    coins.SetValue(25);  // the same value is written again
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 0), 25);
    EXPECT_EQ(calls, (std::vector<std::string>{"s:10", "s:25", "s:25"}));

    // A second object under the same key starts from the file, so the stored 25 wins over its
    // default of 10.
    PrefsReactiveData<int32_t> again("coins", 10);
    EXPECT_EQ(again.Value(), 25);
}

// The message names the stored type, and for a shared pointer the record it points to, not the
// pointer.
TEST_F(PrefsReactiveDataTest, EmptyKeyIsRefusedWithTheTypesName) {
    struct Case {
        std::function<void()> make;
        const char* message;
    };
    std::vector<Case> cases = {
        {[] { PrefsReactiveData<int32_t>("", 0); }, "[PrefsReactiveData<Int32>] PrefsKey cannot be Null or Empty."},
        {[] { PrefsReactiveData<bool>("", true); }, "[PrefsReactiveData<Boolean>] PrefsKey cannot be Null or Empty."},
        {[] { PrefsReactiveData<MetaMuzzleMainCellPtr>("", nullptr); },
         "[PrefsReactiveData<MetaMuzzleMainCell>] PrefsKey cannot be Null or Empty."},
    };
    for (auto& c : cases) {
        try {
            // Returning normally counts as a failure; an exception of another type is not caught
            // here and fails the test as well.
            c.make();
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), std::string(c.message));
        }
    }
}

// Pins the order inside SetValue: memory first, then the subscribers, then the file. After the
// throw the object holds 99 while the store has no value at all.
TEST_F(PrefsReactiveDataTest, AThrowingSubscriberStopsTheRestAndTheWrite) {
    std::vector<std::string> calls;
    Spy after{"after", &calls};
    PrefsReactiveData<int32_t> coins("coins", 10);
    int tag = 0;
    coins.Changed.Subscribe(EventHandler<int>(&calls, &tag, [](int v) {
        // Subscribing passes the current 10, so the handler must throw for 99 alone or the set-up
        // itself would fail.
        if (v == 99) throw std::runtime_error("label gone");
    }));
    coins.Changed.Subscribe(&after, &Spy::OnChanged);
    calls.clear();
    EXPECT_THROW(coins.SetValue(99), std::runtime_error);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(coins.Value(), 99);  // in memory already
    EXPECT_FALSE(UserPrefs::HasKey<int32_t>("coins"));
}

TEST_F(PrefsReactiveDataTest, ChangesInsideARecordAreStoredOnlyWhenARecordIsAssigned) {
    PrefsReactiveData<MetaMuzzleMainCellPtr> meta("meta", std::make_shared<MetaMuzzleMainCell>());
    // Value() hands out the shared record itself, so this edit is visible to all holders, but no
    // assignment has taken place and neither notification nor write follows.
    meta.Value()->metaMuzzles[0] = 8;
    EXPECT_FALSE(UserPrefs::HasKey<MetaMuzzleMainCellPtr>("meta"));
    // Assigning the same pointer back is enough to store the edited row: {0, 2, 4, 2, 0} with 8 in
    // the first place.
    meta.SetValue(meta.Value());
    EXPECT_EQ(UserPrefs::Load<MetaMuzzleMainCellPtr>("meta", nullptr)->metaMuzzles, (std::vector<int32_t>{8, 2, 4, 2, 0}));
}

TEST_F(PrefsReactiveDataTest, GroupHandsOutOneValuePerIdUntilANewGroupStartsTheMapAgain) {
    UserPrefs::Save<int32_t>("level_3", 7);
    PrefsReactiveDataGroup<int, int32_t> group("level", -1);
    auto three = group.Get(3);
    EXPECT_EQ(three->prefsKey, "level_3");
    EXPECT_EQ(three->Value(), 7);
    // The id is already in the map, so the same object comes back and 500 is ignored.
    EXPECT_EQ(group.Get(3, 500), three);  // the default only matters the first time
    auto four = group.Get(4, 40);
    EXPECT_EQ(four->Value(), 40);
    // Without a default in the call, the group's own -1 applies.
    EXPECT_EQ(group.Get(5)->Value(), -1);
    auto values = group.Values();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], three);
    EXPECT_EQ(values[1], four);

    // Constructing this group empties the map that the first group uses too, because both have the
    // template arguments int and int32_t. The first group keeps its prefix, so id 3 still maps to
    // "level_3", but in a new object.
    PrefsReactiveDataGroup<int, int32_t> second("other", 0);
    EXPECT_TRUE(group.Values().empty());
    auto threeAgain = group.Get(3);
    EXPECT_NE(threeAgain, three);
    EXPECT_EQ(threeAgain->prefsKey, "level_3");
    EXPECT_EQ(three->Value(), 7);  // handed-out values stay usable

    PrefsReactiveDataGroup<std::string, bool> named("seen", false);  // another combination, its own map
    named.Get("boss");
    EXPECT_EQ(group.Values().size(), 1u);
    EXPECT_EQ(named.Values()[0]->prefsKey, "seen_boss");
}

}
