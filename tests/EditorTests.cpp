// SPDX-License-Identifier: GPL-3.0-or-later
// The editor window: layout and stacking, the pictures' wells and dividers
// under the knobs and hot-spots, the hot-spots' pointer, the 40 ms tick
// applying the engine's change flags, the hot-spots, the knob callbacks and
// the keyboard-state hand-over. Real components under the test's X display.
#include <gtest/gtest.h>

#include "engine/InstrumentLoading.h"
#include "resources/EmbeddedResources.h"
#include "tests/support/FilledEngine.h"
#include "tests/support/LoadFixtures.h"
#include "tools/artwork/WellGeometry.h"
#include "ui/OstrelAudioProcessorEditor.h"

#include <atomic>
#include <functional>
#include <limits>
#include <utility>

namespace
{
using namespace tarnwick::test;

void settle (int ms = 100) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** The picture the image cache holds for an embedded resource. */
juce::Image embeddedPicture (const char* name)
{
    int size = 0;
    const char* data = findEmbeddedResource (name, size);
    return juce::ImageCache::getFromMemory (data, size);
}

struct EditorTest : ::testing::Test
{
    explicit EditorTest (std::vector<tarnwick::ArchiveEntry> archive = tarnwick::test::placeholderArchive())
    {
        resources.writeArchive (archive);
        engine = std::make_unique<OstrelAudioProcessor>();
    }

    ~EditorTest() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        engine.reset();
    }

    OstrelAudioProcessorEditor& openEditor()
    {
        editor.reset (dynamic_cast<OstrelAudioProcessorEditor*> (engine->createEditor()));
        editor->stopTimer(); // ticks are driven by hand
        return *editor;
    }

    void expectMarkedRange (int instrument)
    {
        const auto& info = engine->instruments[(size_t) instrument];
        EXPECT_EQ (editor->getKeyboard().lowestNote, info.lowNote) << instrument;
        EXPECT_EQ (editor->getKeyboard().highestNote, info.highNote) << instrument;
    }

    void expectPicture (int instrument)
    {
        const auto expected = embeddedPicture (engine->instruments[(size_t) instrument].backgroundImageName.toRawUTF8());
        ASSERT_TRUE (expected.isValid());
        EXPECT_EQ (editor->getBackgroundImage(), expected) << instrument;
    }

    ScopedResources resources;
    std::unique_ptr<OstrelAudioProcessor> engine;
    std::unique_ptr<OstrelAudioProcessorEditor> editor;
};

//==============================================================================
TEST_F (EditorTest, ChildrenInCreationOrderAtTheirBounds)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getWidth(), 720);
    EXPECT_EQ (e.getHeight(), 580);
    EXPECT_FALSE (e.isResizable());

    struct Child { juce::Component* component; juce::String name; juce::Rectangle<int> bounds; };
    const std::vector<Child> expected {
        { &e.getKeyboard(), "keyboardComponent", { 5, 480, 710, 100 } },
        { &e.getReverbKnob(), "", { 538, 283, 91, 95 } },
        { &e.getVibratoKnob(), "", { 93, 283, 91, 95 } },
        { &e.getAirKnob(), "", { 296, 257, 133, 130 } },
        { &e.getInstrumentButton (0), "Ostrel", { 60, 425, 119, 55 } },
        { &e.getInstrumentButton (1), "TenorSax", { 179, 425, 155, 55 } },
        { &e.getInstrumentButton (2), "Trumpet", { 334, 425, 133, 55 } },
        { &e.getInstrumentButton (3), "Oboe", { 467, 425, 105, 55 } },
        { &e.getInstrumentButton (4), "Viola", { 572, 425, 88, 55 } },
    };

    ASSERT_EQ (e.getNumChildComponents(), (int) expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& c = expected[i];
        EXPECT_EQ (e.getChildComponent ((int) i), c.component) << "stacking position " << i;
        EXPECT_EQ (c.component->getBounds(), c.bounds) << i;
        EXPECT_TRUE (c.component->isVisible()) << i;

        if (c.name.isNotEmpty())
        {
            EXPECT_EQ (c.component->getName(), c.name) << i;
        }

        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE (c.bounds.intersects (expected[j].bounds)) << i << " overlaps " << j;
    }

    for (int i = 0; i < 5; ++i)
    {
        auto& b = e.getInstrumentButton (i);
        EXPECT_EQ (b.getAlpha(), 0.0f);
        EXPECT_FALSE (b.isOpaque());
        EXPECT_TRUE (b.getButtonText().isEmpty());
    }

    auto& k = e.getKeyboard();
    EXPECT_EQ (k.getRangeStart(), 21);
    EXPECT_EQ (k.getRangeEnd(), 108);
    EXPECT_EQ (k.getOctaveForMiddleC(), 3);
    EXPECT_EQ (k.getOrientation(), juce::KeyboardComponentBase::horizontalKeyboard);
    EXPECT_EQ (k.getKeyWidth(), 16.0f);
}

TEST_F (EditorTest, KnobsHaveTheirStripsRangesAndInvisibleReadOnlyValueBoxes)
{
    auto& e = openEditor();

    struct Knob { ImageSlider* knob; int frames; double min, max, interval; int stripWidth, stripHeight; };
    for (const auto& k : { Knob { &e.getReverbKnob(), 51, -100, 100, 0.01, 182, 9690 },
                           Knob { &e.getVibratoKnob(), 51, -1, 1, 0, 182, 9690 },
                           Knob { &e.getAirKnob(), 128, 0, 127, 0.01, 266, 33280 } })
    {
        EXPECT_EQ (k.knob->getKnobLookAndFeel().getNumFrames(), k.frames);
        EXPECT_EQ (k.knob->getKnobLookAndFeel().getFilmStrip().getWidth(), k.stripWidth);
        EXPECT_EQ (k.knob->getKnobLookAndFeel().getFilmStrip().getHeight(), k.stripHeight);
        EXPECT_EQ (k.knob->getMinimum(), k.min);
        EXPECT_EQ (k.knob->getMaximum(), k.max);
        EXPECT_EQ (k.knob->getInterval(), k.interval);
        EXPECT_EQ (k.knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (k.knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (k.knob->getTextBoxWidth(), 45);
        EXPECT_EQ (k.knob->getTextBoxHeight(), 20);
        EXPECT_FALSE (k.knob->isTextBoxEditable());
        EXPECT_EQ (k.knob->getTextValueSuffix(), " s");
        EXPECT_EQ (k.knob->getNumDecimalPlacesToDisplay(), 0);
    }

    EXPECT_EQ (e.getReverbKnob().getValue(), -50.0); // the engine's amount
    EXPECT_TRUE (e.getVibratoKnob().onValueChange == nullptr);
}

TEST_F (EditorTest, PaintShowsThePictureAboveTheKeyboardAndTheFillColourBesideIt)
{
    auto& e = openEditor();
    const auto snapshot = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    const auto fill = e.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    EXPECT_EQ (fill, juce::Colour (0xFF323E44));

    for (const auto& p : { juce::Point<int> (0, 480), { 4, 579 }, { 715, 480 }, { 719, 579 } })
        EXPECT_EQ (snapshot.getPixelAt (p.x, p.y), fill) << p.toString();

    // The picture, scaled by one half, fills 720 x 480 where no child lies.
    const auto picture = e.getBackgroundImage();
    ASSERT_EQ (picture.getWidth(), 1440);
    for (const auto& p : { juce::Point<int> (2, 2), { 700, 20 }, { 360, 150 }, { 10, 470 } })
    {
        const auto expected = picture.getPixelAt (p.x * 2, p.y * 2);
        const auto actual = snapshot.getPixelAt (p.x, p.y);
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 40) << p.toString();
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 40) << p.toString();
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 40) << p.toString();
    }
}

/** Brightness of a picture's pixel (the sum of its channels); 0 outside it. */
int brightness (const juce::Image::BitmapData& pixels, juce::Point<int> p)
{
    if (p.x < 0 || p.y < 0 || p.x >= pixels.width || p.y >= pixels.height)
        return 0;
    const auto c = pixels.getPixelColour (p.x, p.y);
    return c.getRed() + c.getGreen() + c.getBlue();
}

/** Where a background's well really lies: the offset, in picture pixels, of
    the drawn groove from where the ring's geometry, placed at the knob's
    bounds, expects it. The groove's two rim-lit edges are looked for around
    the expected centre; the offset whose circles are brightest wins. */
juce::Point<int> wellOffset (const juce::Image::BitmapData& pixels, juce::Point<float> centre, float radius,
                             float grooveWidth, int searchRadius)
{
    std::vector<juce::Point<float>> edges;
    for (float angle = tarnwick::artwork::ringStartAngle; angle <= tarnwick::artwork::ringEndAngle; angle += 0.01f)
        for (const float r : { radius - grooveWidth * 0.5f, radius + grooveWidth * 0.5f })
            edges.push_back (juce::Point<float>().getPointOnCircumference (r, angle));

    juce::Point<int> best;
    long bestScore = -1;
    for (int dy = -searchRadius; dy <= searchRadius; ++dy)
        for (int dx = -searchRadius; dx <= searchRadius; ++dx)
        {
            long score = 0;
            const auto at = centre + juce::Point<float> ((float) dx, (float) dy);
            for (const auto& e : edges)
                score += brightness (pixels, (at + e).roundToInt());
            if (score > bestScore)
            {
                bestScore = score;
                best = { dx, dy };
            }
        }
    return best;
}

/** The columns of a picture's rows `fromRow`..`toRow` where a hairline stands
    out from the bar on both sides. */
std::vector<int> hairlineColumns (const juce::Image::BitmapData& pixels, int fromRow, int toRow)
{
    std::vector<double> column ((size_t) pixels.width, 0.0);
    for (int x = 0; x < pixels.width; ++x)
        for (int y = fromRow; y <= toRow; ++y)
            column[(size_t) x] += brightness (pixels, { x, y }) / (double) (toRow - fromRow + 1);

    std::vector<int> found;
    for (int x = 2; x + 2 < pixels.width; ++x)
    {
        const auto v = column[(size_t) x];
        if (v >= column[(size_t) x - 1] && v > column[(size_t) x + 1]
            && v > column[(size_t) x - 2] + 12.0 && v > column[(size_t) x + 2] + 12.0)
            found.push_back (x);
    }
    return found;
}

TEST_F (EditorTest, EveryBackgroundsWellsAndDividersLieUnderTheKnobsAndHotSpots)
{
    using namespace tarnwick::artwork;
    auto& e = openEditor();

    struct Knob { ImageSlider* knob; WellKind well; };
    const Knob knobs[] { { &e.getVibratoKnob(), WellKind::vibrato }, { &e.getAirKnob(), WellKind::air },
                         { &e.getReverbKnob(), WellKind::reverb } };

    // The dividers lie where one hot-spot ends and the next begins; the bar
    // starts at the hot-spots' top.
    std::vector<int> boundaries;
    for (int i = 0; i + 1 < 5; ++i)
    {
        const auto left = e.getInstrumentButton (i).getBounds(), right = e.getInstrumentButton (i + 1).getBounds();
        ASSERT_EQ (left.getRight(), right.getX()) << "hot-spots " << i << " and " << i + 1 << " do not meet";
        boundaries.push_back (right.getX());
    }
    const int barTop = e.getInstrumentButton (0).getY();

    for (int instrument = 0; instrument < 5; ++instrument)
    {
        const auto picture = embeddedPicture (engine->instruments[(size_t) instrument].backgroundImageName.toRawUTF8());
        ASSERT_TRUE (picture.isValid());
        SCOPED_TRACE ("instrument " + std::to_string (instrument) + ", " + std::to_string (picture.getWidth()) + " wide");

        // The editor shows the picture in the 720 x 480 above the keyboard.
        const float sx = (float) picture.getWidth() / 720.0f, sy = (float) picture.getHeight() / 480.0f;
        const int tolerance = juce::roundToInt (sx); // one window pixel
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);

        for (const auto& k : knobs)
        {
            // The knob shows its strip's frame over its whole bounds; the
            // frame's ring is the well's ring.
            const auto& ring = wellOf (k.well).ring;
            const auto bounds = k.knob->getBounds().toFloat();
            const float frameScale = bounds.getWidth() / (float) k.knob->getKnobLookAndFeel().getFilmStrip().getWidth();
            const juce::Point<float> centre ((bounds.getX() + ring.centre.x * frameScale) * sx,
                                             (bounds.getY() + ring.centre.y * frameScale) * sy);
            const auto offset = wellOffset (pixels, centre, ring.radius * frameScale * sx, ring.grooveWidth() * frameScale * sx,
                                            juce::roundToInt (12.0f * sx));
            EXPECT_LE (std::abs (offset.x), tolerance) << "well under knob at " << k.knob->getBounds().toString();
            EXPECT_LE (std::abs (offset.y), tolerance) << "well under knob at " << k.knob->getBounds().toString();
        }

        // The dividers stand between the labels, above their letters.
        const auto dividers = hairlineColumns (pixels, juce::roundToInt ((float) (barTop + 16) * sy),
                                               juce::roundToInt ((float) (barTop + 21) * sy));
        ASSERT_EQ (dividers.size(), boundaries.size());
        for (size_t i = 0; i < boundaries.size(); ++i)
            EXPECT_NEAR (dividers[i], (float) boundaries[i] * sx, tolerance + 0.5f) << "divider " << i;

        // The bar's lit top edge: the row that brightens most, in the middle of the window.
        int edgeRow = 0, edgeStep = -1000;
        const int middle = picture.getWidth() / 2;
        for (int y = juce::roundToInt ((float) (barTop - 10) * sy); y <= juce::roundToInt ((float) (barTop + 10) * sy); ++y)
        {
            const int step = brightness (pixels, { middle, y }) - brightness (pixels, { middle, y - 1 });
            if (step > edgeStep)
            {
                edgeStep = step;
                edgeRow = y;
            }
        }
        EXPECT_NEAR (edgeRow, (float) barTop * sy, tolerance + 0.5f) << "the bar's top";
    }
}

TEST_F (EditorTest, HotSpotsShowThePointingHandAndNothingElseDoes)
{
    auto& e = openEditor();
    e.setVisible (true); // a hidden component has nothing under the pointer

    struct Case { juce::Point<int> at; bool hand; const char* what; };
    std::vector<Case> cases {
        { { 30, 450 }, false, "the bar left of the first label" },
        { { 690, 450 }, false, "the bar right of the last label" },
        { { 360, 150 }, false, "the instrument" },
        { { 360, 424 }, false, "just above the bar" },
        { e.getAirKnob().getBounds().getCentre(), false, "the air knob" },
        { e.getReverbKnob().getBounds().getCentre(), false, "the reverb knob" },
        { { 360, 530 }, false, "the keyboard" },
    };
    for (int i = 0; i < 5; ++i)
    {
        const auto b = e.getInstrumentButton (i).getBounds();
        cases.push_back ({ b.getCentre(), true, "a hot-spot's middle" });
        cases.push_back ({ b.getTopLeft(), true, "a hot-spot's top left" });
        cases.push_back ({ b.getBottomRight() - juce::Point<int> (1, 1), true, "a hot-spot's bottom right" });
    }

    for (const auto& c : cases)
    {
        // The pointer the framework shows over a point: the cursor of the
        // component under it, as its look-and-feel gives it.
        auto* under = e.getComponentAt (c.at);
        ASSERT_NE (under, nullptr) << c.what;
        const auto cursor = under->getLookAndFeel().getMouseCursorFor (*under);
        EXPECT_EQ (cursor == juce::MouseCursor::PointingHandCursor, c.hand) << c.what << " at " << c.at.toString();
    }

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (e.getInstrumentButton (i).getAlpha(), 0.0f) << "hot-spot " << i << " shows";
}

//==============================================================================
TEST_F (EditorTest, KeyboardStateIsTheEnginesFromConstructionUntilDestruction)
{
    openEditor();
    auto* state = engine->editorKeyboardState.load();
    ASSERT_NE (state, nullptr);

    // The keyboard plays into that state.
    state->noteOn (1, 60, 1.0f);
    EXPECT_TRUE (state->isNoteOn (1, 60));

    editor.reset();
    EXPECT_EQ (engine->editorKeyboardState.load(), nullptr);
}

TEST_F (EditorTest, ASecondEditorAfterTheFirstWorksAlike)
{
    openEditor();
    const auto firstStrip = editor->getAirKnob().getKnobLookAndFeel().getFilmStrip();
    editor.reset();
    ASSERT_EQ (engine->editorKeyboardState.load(), nullptr);

    auto& second = openEditor();
    EXPECT_NE (engine->editorKeyboardState.load(), nullptr);
    EXPECT_EQ (second.getAirKnob().getKnobLookAndFeel().getFilmStrip(), firstStrip); // shared through the cache
    EXPECT_TRUE (engine->vibratoChanged.load());
    EXPECT_TRUE (engine->airChanged.load());

    engine->airValue.store (90);
    second.timerCallback();
    EXPECT_EQ (second.getAirKnob().getValue(), 90.0);
    EXPECT_EQ (second.getWidth(), 720);
    EXPECT_EQ (second.getNumChildComponents(), 9);
}

TEST_F (EditorTest, TimerRunsEvery40Milliseconds)
{
    editor.reset (dynamic_cast<OstrelAudioProcessorEditor*> (engine->createEditor()));
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 40);

    engine->airValue.store (17);
    settle (200);
    EXPECT_EQ (editor->getAirKnob().getValue(), 17.0);
    EXPECT_FALSE (engine->airChanged.load());
}

//==============================================================================
TEST_F (EditorTest, FirstTickShowsTheEnginesValuesAndInstrument)
{
    engine->currentInstrument = 3;
    engine->instrumentChanged.store (true);
    engine->pitchBend.store (-0.25f);
    engine->airValue.store (100);

    auto& e = openEditor();

    // Until the first tick: instrument 0, whatever the engine has.
    expectPicture (0);
    expectMarkedRange (0);
    EXPECT_EQ (e.getKeyboard().lowestNote, 50);
    EXPECT_EQ (e.getKeyboard().highestNote, 94);

    e.timerCallback();

    expectPicture (3);
    expectMarkedRange (3);
    EXPECT_EQ (e.getVibratoKnob().getValue(), -0.5);
    EXPECT_EQ (e.getAirKnob().getValue(), 100.0);

    for (auto* flag : { &engine->vibratoChanged, &engine->airChanged, &engine->reverbChanged, &engine->instrumentChanged })
        EXPECT_FALSE (flag->load());
}

struct FlagCase
{
    const char* name;
    std::atomic<bool> OstrelAudioProcessor::* flag;
    std::function<void (OstrelAudioProcessor&)> change;        // writes a value and raises its flag
    std::function<void (OstrelAudioProcessor&)> changeQuietly; // writes another value, no flag
    std::function<void (EditorTest&)> expectApplied;           // the first value shows
    std::function<void (EditorTest&)> expectQuietValue;        // the other value shows
    std::function<juce::Component& (OstrelAudioProcessorEditor&)> display; // repainted when applied
};

std::vector<FlagCase> flagCases()
{
    return {
        { "vibrato", &OstrelAudioProcessor::vibratoChanged,
          [] (OstrelAudioProcessor& p) { p.pitchBend.store (0.75f); p.vibratoChanged.store (true); },
          [] (OstrelAudioProcessor& p) { p.pitchBend.store (0.1f); },
          [] (EditorTest& t) { EXPECT_EQ (t.editor->getVibratoKnob().getValue(), 1.0); }, // 1.5 semitones, shown at the end
          [] (EditorTest& t) { EXPECT_FLOAT_EQ ((float) t.editor->getVibratoKnob().getValue(), 0.2f); },
          [] (OstrelAudioProcessorEditor& e) -> juce::Component& { return e.getVibratoKnob(); } },
        { "air", &OstrelAudioProcessor::airChanged,
          [] (OstrelAudioProcessor& p) { p.airValue.store (3); p.airChanged.store (true); },
          [] (OstrelAudioProcessor& p) { p.airValue.store (120); },
          [] (EditorTest& t) { EXPECT_EQ (t.editor->getAirKnob().getValue(), 3.0); },
          [] (EditorTest& t) { EXPECT_EQ (t.editor->getAirKnob().getValue(), 120.0); },
          [] (OstrelAudioProcessorEditor& e) -> juce::Component& { return e.getAirKnob(); } },
        { "reverb", &OstrelAudioProcessor::reverbChanged,
          [] (OstrelAudioProcessor& p) { p.setReverb (250.0f); p.reverbChanged.store (true); },
          [] (OstrelAudioProcessor& p) { p.setReverb (10.0f); },
          [] (EditorTest& t) { EXPECT_EQ (t.editor->getReverbKnob().getValue(), 100.0); }, // the nearer end
          [] (EditorTest& t) { EXPECT_EQ (t.editor->getReverbKnob().getValue(), 10.0); },
          [] (OstrelAudioProcessorEditor& e) -> juce::Component& { return e.getReverbKnob(); } },
        { "instrument", &OstrelAudioProcessor::instrumentChanged,
          [] (OstrelAudioProcessor& p) { p.currentInstrument = 1; p.instrumentChanged.store (true); },
          [] (OstrelAudioProcessor& p) { p.currentInstrument = 4; },
          [] (EditorTest& t)
          {
              t.expectPicture (1);
              t.expectMarkedRange (1);
              EXPECT_EQ (t.editor->getBackgroundImage().getWidth(), 640); // stretched like the others
          },
          [] (EditorTest& t) { t.expectPicture (4); t.expectMarkedRange (4); },
          [] (OstrelAudioProcessorEditor& e) -> juce::Component& { return e.getKeyboard(); } },
    };
}

void PrintTo (const FlagCase& c, std::ostream* os) { *os << c.name; }

class EditorTick : public EditorTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P (EditorTick, AppliesARaisedFlagOnceAndClearsIt)
{
    const auto& c = GetParam();
    auto& e = openEditor();
    e.timerCallback(); // the constructor's own raises

    std::vector<std::atomic<bool>*> flags { &engine->vibratoChanged, &engine->airChanged,
                                            &engine->reverbChanged, &engine->instrumentChanged };
    int callbacks = 0;
    e.getReverbKnob().onValueChange = [&callbacks] { ++callbacks; };
    e.getAirKnob().onValueChange = [&callbacks] { ++callbacks; };

    c.change (*engine);
    const float reverbAmount = engine->reverbAmount.load();
    e.timerCallback();
    c.expectApplied (*this);
    EXPECT_EQ (callbacks, 0) << "a tick notified a knob";
    EXPECT_EQ (engine->reverbAmount.load(), reverbAmount) << "the reverb knob reported back";

    for (auto* flag : flags)
        EXPECT_FALSE (flag->load()) << c.name;

    // Without a new raise, later ticks leave the display alone.
    c.changeQuietly (*engine);
    e.timerCallback();
    c.expectApplied (*this);
    EXPECT_FALSE (((*engine).*(c.flag)).load());
}

/** Calls back when a component asks to be repainted: the moment a tick is
    applying a value to it. */
struct RepaintHook : juce::CachedComponentImage
{
    explicit RepaintHook (std::function<void()> f) : onInvalidate (std::move (f)) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { fire(); return true; }
    bool invalidate (const juce::Rectangle<int>&) override { fire(); return true; }
    void releaseResources() override {}
    void fire() { if (armed) if (auto f = std::exchange (onInvalidate, nullptr)) f(); }
    std::function<void()> onInvalidate;
    bool armed = false; // installing the hook repaints too
};

TEST_P (EditorTick, ARaiseDuringTheTickIsKeptForTheNextTick)
{
    const auto& c = GetParam();
    auto& e = openEditor();
    e.timerCallback();

    // While the tick applies the first value, the engine writes the next one
    // and raises the flag again, as the audio thread may at any moment.
    auto& flag = (*engine).*(c.flag);
    auto& display = c.display (e);
    auto* hook = new RepaintHook ([&] { c.changeQuietly (*engine); flag.store (true); });
    display.setCachedComponentImage (hook);
    hook->armed = true;

    c.change (*engine);
    e.timerCallback();
    EXPECT_TRUE (flag.load()) << "the raise during the tick was lost";
    display.setCachedComponentImage (nullptr);

    // The next tick shows the newer value.
    e.timerCallback();
    EXPECT_FALSE (flag.load());
    c.expectQuietValue (*this);
}

INSTANTIATE_TEST_SUITE_P (Editor, EditorTick, ::testing::ValuesIn (flagCases()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (EditorTest, AllFourFlagsInOneTick)
{
    auto& e = openEditor();
    for (const auto& c : flagCases())
        c.change (*engine);

    e.timerCallback();

    for (const auto& c : flagCases())
        c.expectApplied (*this);

    for (auto* flag : { &engine->vibratoChanged, &engine->airChanged, &engine->reverbChanged, &engine->instrumentChanged })
        EXPECT_FALSE (flag->load());
}

TEST_F (EditorTest, InstrumentIndexOutsideTheTableChangesNothing)
{
    auto& e = openEditor();
    e.loadBackgroundForInstrument (2);
    e.applyKeyboardRangeForInstrument (2);

    for (const int index : { -1, 5, 1000, std::numeric_limits<int>::min() })
    {
        engine->currentInstrument = index;
        engine->instrumentChanged.store (true);
        e.timerCallback();
        EXPECT_FALSE (engine->instrumentChanged.load());

        e.loadBackgroundForInstrument (index);
        e.applyKeyboardRangeForInstrument (index);
        expectPicture (2);
        expectMarkedRange (2);
    }
}

//==============================================================================
struct KnobCallbackCase { double knobValue; int airValue; };

void PrintTo (const KnobCallbackCase& c, std::ostream* os) { *os << c.knobValue; }

class AirKnob : public EditorTest, public ::testing::WithParamInterface<KnobCallbackCase> {};

TEST_P (AirKnob, WritesTheBreathValueTruncatedWithoutRaisingTheFlag)
{
    auto& e = openEditor();
    e.timerCallback();
    e.getAirKnob().setValue (GetParam().knobValue, juce::sendNotificationSync);
    EXPECT_EQ (engine->airValue.load(), GetParam().airValue);
    EXPECT_FALSE (engine->airChanged.load());
}

INSTANTIATE_TEST_SUITE_P (Editor, AirKnob, ::testing::Values (
    KnobCallbackCase { 63.99, 63 }, KnobCallbackCase { 127.0, 127 }, KnobCallbackCase { 0.01, 0 },
    KnobCallbackCase { 12.5, 12 }));

TEST_F (EditorTest, ReverbKnobSetsTheEnginesAmount)
{
    auto& e = openEditor();
    OstrelEngineTestAccess access { *engine };

    // The gains are what the audio thread uses: a knob that set only the
    // amount would turn without changing the sound.
    const struct { double value; float wet, dry; } cases[] = {
        { 30.0, 1.0f, 0.7f }, { -100.0, 0.0f, 1.0f }, { 99.99, 1.0f, 0.0001f }, { 0.0, 1.0f, 1.0f }, { -25.0, 0.75f, 1.0f },
    };

    for (const auto& c : cases)
    {
        e.getReverbKnob().setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (engine->reverbAmount.load(), (float) c.value);
        EXPECT_NEAR (access.wetGain(), c.wet, 1.0e-6f) << c.value;
        EXPECT_NEAR (access.dryGain(), c.dry, 1.0e-6f) << c.value;
        EXPECT_FALSE (engine->reverbChanged.load());
    }

    // The vibrato display has no listener: dragging it changes nothing in the engine.
    e.getVibratoKnob().setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (engine->pitchBend.load(), 0.0f);
}

// As a user turns it: dragged with the mouse through the window, up to its
// top end (wet only), then down to its bottom end (dry only).
TEST_F (EditorTest, DraggingTheReverbKnobChangesTheEnginesGains)
{
    auto& e = openEditor();
    e.setTopLeftPosition (20, 20);
    e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e.setVisible (true);
    settle();
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);

    OstrelEngineTestAccess access { *engine };
    ASSERT_EQ (access.wetGain(), 0.5f);
    ASSERT_EQ (access.dryGain(), 1.0f);

    const auto send = [peer] (juce::Point<float> p, juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };
    const auto drag = [&] (float dy)
    {
        const auto start = e.getReverbKnob().getBounds().getCentre().toFloat();
        const auto button = juce::ModifierKeys::leftButtonModifier;
        send (start, {});
        send (start, button);

        for (int step = 1; step <= 10; ++step)
            send (start.translated (0.0f, dy * (float) step / 10.0f), button);

        send (start.translated (0.0f, dy), {});
    };

    const struct { float dy; double knob; float wet, dry; } cases[] = {
        { -400.0f, 100.0, 1.0f, 0.0f },  // up: wet only
        { 600.0f, -100.0, 0.0f, 1.0f },  // down: dry only
    };

    for (const auto& c : cases)
    {
        drag (c.dy);
        EXPECT_EQ (e.getReverbKnob().getValue(), c.knob);
        EXPECT_EQ (engine->reverbAmount.load(), (float) c.knob);
        EXPECT_EQ (access.wetGain(), c.wet);
        EXPECT_EQ (access.dryGain(), c.dry);
    }
}

//==============================================================================
/** An engine whose archive holds every instrument, with the editor on the
    desktop so that hot-spots are clicked through the window as by a user. */
struct EditorWithArchive : EditorTest
{
    EditorWithArchive() : EditorTest (taggedInstruments ({ 0, 1, 2, 3, 4 }))
    {
        // The controller link is tested on its own. Its first tick after a
        // load (once a second; on a busy machine, often before the test's
        // next click) would bring up its warning box, which, modal, would
        // take every later click and key.
        engine->stopTimer();
    }

    void showOnDesktop()
    {
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        settle();
    }

    void click (juce::Point<int> local)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto send = [peer] (juce::Point<int> p, juce::ModifierKeys mods)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        };
        send (local, {});
        send (local, juce::ModifierKeys::leftButtonModifier);
        send (local, {}); // the click: the load runs in here, behind its modal window
    }
};

/** Counts, while it lives, the sample files that loads reach: the loader
    thread calls its hook at each one, so a load is seen however soon it ends. */
struct FilesReached
{
    FilesReached() { tarnwick::setLoaderHookForTesting ([this] (const juce::String&) { ++count; }); }
    ~FilesReached() { tarnwick::setLoaderHookForTesting ({}); }

    std::atomic<int> count { 0 }; // loader thread writes, message thread reads once the load has ended
};

class HotSpot : public EditorWithArchive, public ::testing::WithParamInterface<int> {};

TEST_P (HotSpot, ClickShowsTheNewPictureAndMarkingBeforeTheLoad)
{
    const int index = GetParam();
    auto& e = openEditor();
    showOnDesktop();

    // Sees what the editor shows while the load runs (its modal loop keeps
    // timers going).
    struct Watcher : juce::Timer
    {
        std::function<void()> check;
        void timerCallback() override { check(); }
    } watcher;

    int checksDuringLoad = 0;
    bool pictureDuringLoad = true, markingDuringLoad = true;
    const auto expected = embeddedPicture (engine->instruments[(size_t) index].backgroundImageName.toRawUTF8());
    const auto& info = engine->instruments[(size_t) index];
    juce::WaitableEvent checked { true }; // stays signalled once set

    watcher.check = [&]
    {
        if (! engine->instrumentLoading.load())
            return;

        ++checksDuringLoad;
        pictureDuringLoad = pictureDuringLoad && e.getBackgroundImage() == expected;
        markingDuringLoad = markingDuringLoad && e.getKeyboard().lowestNote == info.lowNote
                                              && e.getKeyboard().highestNote == info.highNote;
        checked.signal();
    };
    watcher.startTimer (2);

    // The load of these small files can end before a timer comes round, the
    // more so on a busy machine: the loader waits at its first file until the
    // watcher has looked at the editor during the load (at most 20 s, so that
    // a watcher that never runs fails below rather than hangs).
    tarnwick::setLoaderHookForTesting ([&checked] (const juce::String&) { checked.wait (20000); });
    click (e.getInstrumentButton (index).getBounds().getCentre());
    tarnwick::setLoaderHookForTesting ({});
    watcher.stopTimer();

    EXPECT_GT (checksDuringLoad, 0) << "no load ran";
    EXPECT_TRUE (pictureDuringLoad);
    EXPECT_TRUE (markingDuringLoad);
    EXPECT_EQ (engine->currentInstrument, index);
    EXPECT_TRUE (engine->instrumentLoaded.load());
    expectPicture (index);
    expectMarkedRange (index);
}

INSTANTIATE_TEST_SUITE_P (Editor, HotSpot, ::testing::Range (0, 5));

TEST_F (EditorWithArchive, ClickOnTheLoadedInstrumentLoadsItAgain)
{
    auto& e = openEditor();
    showOnDesktop();
    click (e.getInstrumentButton (2).getBounds().getCentre());
    ASSERT_TRUE (engine->instrumentLoaded.load());

    FilesReached reached;
    click (e.getInstrumentButton (2).getBounds().getCentre());

    // Every file of the instrument, in both banks, read again.
    const auto& info = engine->instruments[2];
    EXPECT_EQ (reached.count.load(), 2 * (info.highNote - info.lowNote + 1));
    EXPECT_TRUE (engine->instrumentLoaded.load());
}

// A hot-spot takes no keyboard focus, so no key press clicks it again: after
// a click (and its load), Return and Space start no load.
TEST_F (EditorWithArchive, KeysAfterAHotSpotClickStartNoLoad)
{
    auto& e = openEditor();
    showOnDesktop();

    FilesReached reached;

    click (e.getInstrumentButton (2).getBounds().getCentre());
    ASSERT_TRUE (engine->instrumentLoaded.load());
    const int afterClick = reached.count.load();
    ASSERT_GT (afterClick, 0);
    EXPECT_FALSE (e.getInstrumentButton (2).hasKeyboardFocus (true));

    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
    {
        SCOPED_TRACE (key);
        auto* peer = e.getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyUpOrDown (true);
        peer->handleKeyPress (juce::KeyPress (key));
        peer->handleKeyUpOrDown (false);
        settle (300); // a click that a key posts would run its load in here

        EXPECT_EQ (reached.count.load(), afterClick);
        EXPECT_TRUE (engine->instrumentLoaded.load());
    }
}
}
