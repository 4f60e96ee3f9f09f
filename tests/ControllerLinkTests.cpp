// SPDX-License-Identifier: GPL-3.0-or-later
// The controller link, driven through a fake of the platform layer (this
// machine has no MIDI hardware): which input is enabled, and when the one
// warning comes.
#include <gtest/gtest.h>

#include "tests/support/EngineTestAccess.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/ModalDismisser.h"

namespace
{
using namespace tarnwick::test;

/** Stands in for the system's MIDI inputs and the host's device manager, and
    records what the engine asked of them. */
struct FakePorts final : tarnwick::ControllerPorts
{
    juce::Array<juce::MidiDeviceInfo> inputs;
    bool host = true;
    bool opens = true;              // whether enabling an input succeeds
    juce::StringArray enabled;      // identifiers enabled in the "device manager"
    juce::StringArray enableCalls;  // every identifier the engine tried to enable
    int listCalls = 0;

    juce::Array<juce::MidiDeviceInfo> listInputs() override { ++listCalls; return inputs; }
    bool hasHostDeviceManager() override { return host; }
    bool isInputEnabled (const juce::String& id) override { return enabled.contains (id); }

    void enableInput (const juce::String& id) override
    {
        enableCalls.add (id);

        if (opens)
            enabled.addIfNotAlreadyThere (id);
    }
};

juce::Array<juce::MidiDeviceInfo> devices (std::initializer_list<const char*> names)
{
    juce::Array<juce::MidiDeviceInfo> list;
    int n = 0;

    for (const auto* name : names)
        list.add ({ name, "id" + juce::String (n++) });

    return list;
}

struct ControllerLinkTest : ::testing::Test
{
    ControllerLinkTest()
    {
        resources.writeArchive (tarnwick::test::placeholderArchive());
        engine = std::make_unique<OstrelAudioProcessor>();
        auto fake = std::make_unique<FakePorts>();
        ports = fake.get();
        access().controllerPorts() = std::move (fake);
    }

    OstrelEngineTestAccess access() { return { *engine }; }

    /** One tick, as the timer would call it, then time for the dismisser to
        close any box it brought up. */
    void tick()
    {
        engine->timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    }

    int warnings() const
    {
        int n = 0;

        for (const auto& w : dismisser.seen())
        {
            EXPECT_EQ (w.title, "Warning");
            EXPECT_EQ (w.message, "Brevisto is not connected");
            ++n;
        }

        return n;
    }

    ScopedResources resources;
    std::unique_ptr<OstrelAudioProcessor> engine;
    FakePorts* ports = nullptr;
    ModalDismisser dismisser;
};

TEST_F (ControllerLinkTest, FindsTheControllerByNameAndEnablesTheLastMatch)
{
    engine->stopTimer();
    engine->instrumentLoaded = true;

    const struct
    {
        const char* name;
        juce::Array<juce::MidiDeviceInfo> inputs;
        juce::StringArray enabledBefore;
        bool host, opens;
        bool found;
        juce::StringArray enableCalls;
    } cases[] = {
        { "exact name", devices ({ "Keys", "Brevisto MIDI Out" }), {}, true, true, true, { "id1" } },
        { "other letter case", devices ({ "bREVISTO midi OUT" }), {}, true, true, true, { "id0" } },
        { "trailing space", devices ({ "Brevisto MIDI Out " }), {}, true, true, false, {} },
        { "suffix", devices ({ "Brevisto MIDI Out 2", "Brevisto" }), {}, true, true, false, {} },
        { "no inputs", devices ({}), {}, true, true, false, {} },
        { "two matches: the later one", devices ({ "Brevisto MIDI Out", "Keys", "BREVISTO MIDI OUT" }), {}, true, true, true, { "id2" } },
        { "already enabled", devices ({ "Brevisto MIDI Out" }), { "id0" }, true, true, true, {} },
        { "cannot be opened", devices ({ "Brevisto MIDI Out" }), {}, true, false, true, { "id0" } },
        { "no standalone host", devices ({ "Brevisto MIDI Out" }), {}, false, true, true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ports->inputs = c.inputs;
        ports->enabled = c.enabledBefore;
        ports->host = c.host;
        ports->opens = c.opens;
        ports->enableCalls.clear();

        EXPECT_EQ (access().connectController(), c.found);
        EXPECT_EQ (ports->enableCalls, c.enableCalls);
    }
}

TEST_F (ControllerLinkTest, MissingPortWarnsOnceWithANonBlockingBox)
{
    engine->stopTimer();
    engine->instrumentLoaded = true;
    ports->inputs = devices ({ "Keys" });

    // The box is up when the tick has returned: it does not block.
    engine->timerCallback();
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Warning");
    ASSERT_EQ (box->getNumButtons(), 1);

    juce::StringArray buttonTexts;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            buttonTexts.add (button->getButtonText());
    EXPECT_EQ (buttonTexts, juce::StringArray ("OK"));

    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    EXPECT_EQ (warnings(), 1);
    EXPECT_TRUE (access().connectionWarningShown());

    // No further box at later ticks, nor after another load.
    tick();
    engine->instrumentLoaded = false;
    tick();
    engine->instrumentLoaded = true;
    tick();
    EXPECT_EQ (warnings(), 1);
}

TEST_F (ControllerLinkTest, PortAlreadyEnabledBringsNoChangeAndNoWarning)
{
    engine->stopTimer();
    engine->instrumentLoaded = true;
    ports->inputs = devices ({ "Brevisto MIDI Out" });
    ports->enabled = { "id0" };

    tick();
    tick();

    EXPECT_TRUE (ports->enableCalls.isEmpty());
    EXPECT_EQ (warnings(), 0);
    EXPECT_TRUE (access().connectionWarningShown());
}

TEST_F (ControllerLinkTest, NothingHappensWhileNoInstrumentIsLoaded)
{
    engine->stopTimer();
    ports->inputs = devices ({});

    tick();                               // before the first load
    engine->instrumentLoading = true;     // a load in progress
    tick();

    EXPECT_EQ (ports->listCalls, 0);
    EXPECT_EQ (warnings(), 0);
    EXPECT_FALSE (access().connectionWarningShown());
}

TEST_F (ControllerLinkTest, PortPluggedInBeforeTheFirstTickAfterTheLoadIsEnabledWithoutWarning)
{
    engine->stopTimer();
    ports->inputs = devices ({});
    tick(); // missing, but no instrument loaded yet

    ports->inputs = devices ({ "Brevisto MIDI Out" });
    engine->instrumentLoaded = true;
    tick();

    EXPECT_EQ (ports->enabled, juce::StringArray ("id0"));
    EXPECT_EQ (warnings(), 0);

    // Unplugged later: no warning then either.
    ports->inputs = devices ({});
    tick();
    EXPECT_EQ (warnings(), 0);
}

TEST_F (ControllerLinkTest, NoStandaloneHostMeansNoEnablingButTheLinkStillRuns)
{
    engine->stopTimer();
    engine->instrumentLoaded = true;
    ports->host = false;
    ports->inputs = devices ({ "Brevisto MIDI Out" });

    tick();

    EXPECT_TRUE (ports->enableCalls.isEmpty());
    EXPECT_EQ (warnings(), 0);
}

// With the engine's own 1000 ms timer: nothing before the load; one warning
// at the first tick after it; a port plugged in later is enabled within a
// second, without another message; a port the user disables is enabled again.
TEST_F (ControllerLinkTest, RealTimerWarnsOnceThenEnablesAPortPluggedInLater)
{
    ASSERT_TRUE (access().timerRunning());
    auto* messages = juce::MessageManager::getInstance();

    messages->runDispatchLoopUntil (1300);
    EXPECT_EQ (ports->listCalls, 0);

    engine->instrumentLoaded = true;
    messages->runDispatchLoopUntil (1100);
    EXPECT_GE (ports->listCalls, 1);
    EXPECT_EQ (warnings(), 1);

    ports->inputs = devices ({ "Keys", "Brevisto MIDI Out" });
    messages->runDispatchLoopUntil (1100);
    EXPECT_EQ (ports->enabled, juce::StringArray ("id1"));

    ports->enabled.clear(); // the user disables it in the host's settings
    messages->runDispatchLoopUntil (1100);
    EXPECT_EQ (ports->enabled, juce::StringArray ("id1"));
    EXPECT_EQ (warnings(), 1);
}

TEST_F (ControllerLinkTest, ANewEngineWarnsAgain)
{
    engine->stopTimer();
    engine->instrumentLoaded = true;
    tick();
    ASSERT_EQ (warnings(), 1);

    // "Reset to default state": a new engine starts with no warning shown.
    engine.reset();
    engine = std::make_unique<OstrelAudioProcessor>();
    engine->stopTimer();
    auto fake = std::make_unique<FakePorts>();
    ports = fake.get();
    access().controllerPorts() = std::move (fake);
    engine->instrumentLoaded = true;
    tick();

    EXPECT_EQ (warnings(), 2);
}
}
