// SPDX-License-Identifier: GPL-3.0-or-later
// The film-strip knob: which frame a value shows, how it covers the knob,
// "No Image" without a strip, invisible value boxes and the hidden pointer.
#include <gtest/gtest.h>

#include "resources/EmbeddedResources.h"
#include "ui/ImageSlider.h"

#include <map>

namespace
{
// Frame counts up to 256 give distinct colours, and the 128-frame air strip fits. For example,
// frame 13 becomes (13, 242, 77).
juce::Colour colourOfFrame (int f) { return juce::Colour ((juce::uint8) f, (juce::uint8) (255 - f), (juce::uint8) 77); }

/** A PNG film strip whose frame f is filled with one opaque colour telling f
    (red = f, green = 255 - f), so a snapshot shows which frame was drawn. The
    encoded data stays alive for the whole run: the image cache keys decoded
    pictures by the data's address, so that address must never be reused. */
const juce::MemoryBlock& testStrip (int numFrames, int frameWidth = 6, int frameHeight = 5)
{
    // Holds one PNG per (frames, width, height). A std::map never moves its elements when others
    // are inserted, so each returned reference and its data address stay valid for the whole run.
    static std::map<std::tuple<int, int, int>, juce::MemoryBlock> strips;
    auto& png = strips[{ numFrames, frameWidth, frameHeight }];

    // An empty block means this shape is being asked for the first time; later calls return the
    // same stored bytes untouched.
    if (png.isEmpty())
    {
        // The image starts transparent, and frame f is painted at rows f × frameHeight up to (f +
        // 1) × frameHeight − 1, stacked top to bottom.
        juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * numFrames, true);

        for (int f = 0; f < numFrames; ++f)
            strip.clear ({ 0, f * frameHeight, frameWidth, frameHeight }, colourOfFrame (f));

        juce::MemoryOutputStream out (png, false);
        juce::PNGImageFormat().writeImageToStream (strip, out);
    }

    return png;
}

/** The frame a snapshot pixel shows, or -1 when it is no frame's colour. */
int frameAt (const juce::Image& snapshot, int x, int y)
{
    const auto c = snapshot.getPixelAt (x, y);
    // Edge pixels blended by scaling fail one of these tests and give -1. For example, white (255,
    // 255, 255) fails because 255 is not 255 − 255, and a half-transparent pixel fails on alpha.
    return c.getAlpha() == 255 && c.getGreen() == 255 - c.getRed() && c.getBlue() == 77 ? c.getRed() : -1;
}

/** A knob set up as the editor sets one up: rotary, value box below. */
std::unique_ptr<ImageSlider> makeKnob (const juce::MemoryBlock& strip, int numFrames, double min, double max,
                                       double interval, int width, int height)
{
    auto knob = std::make_unique<ImageSlider> (strip.getData(), (int) strip.getSize(), numFrames);
    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // Uses the same layout as the editor: a value box 45 × 20 below the rotary area that cannot be
    // edited, showing whole numbers with a " s" suffix.
    knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 45, 20);
    knob->setTextValueSuffix (" s");
    knob->setNumDecimalPlacesToDisplay (0);
    knob->setTextBoxIsEditable (false);
    knob->setRange (min, max, interval);
    knob->setSize (width, height);
    return knob;
}

juce::Image snapshotOf (juce::Component& c)
{
    // Renders the knob with its children at scale 1, so the value box's label is part of the
    // picture.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

//==============================================================================
struct KnobCase
{
    const char* knob;
    int numFrames;
    double min, max, interval;
    int width, height;
    double value;
    // The strip frame that must cover the knob once it holds value.
    int expectedFrame;
};

// Names each case in the test log by knob and value.
void PrintTo (const KnobCase& c, std::ostream* os) { *os << c.knob << " at " << c.value; }

class KnobFrames : public ::testing::TestWithParam<KnobCase> {};

// The frame covers the whole knob, value-box strip included, at every value.
TEST_P (KnobFrames, ValueShowsItsFrameOverTheWholeKnob)
{
    const auto& c = GetParam();
    auto knob = makeKnob (testStrip (c.numFrames), c.numFrames, c.min, c.max, c.interval, c.width, c.height);
    // No notification is sent, so only the drawing is under test.
    knob->setValue (c.value, juce::dontSendNotification);

    // The centre-bottom point, 10 rows up from the bottom, lies in the value-box strip; it checks
    // that the frame is stretched over that strip too.
    const auto snapshot = snapshotOf (*knob);

    // Corners one pixel in: the outermost column and row on the right and at
    // the bottom are partly covered by the framework's scaled drawing.
    for (const auto& p : { juce::Point<int> (0, 0), { c.width - 2, 1 }, { c.width / 2, c.height / 2 },
                           { 1, c.height - 2 }, { c.width - 2, c.height - 2 }, { c.width / 2, c.height - 10 } })
        EXPECT_EQ (frameAt (snapshot, p.x, p.y), c.expectedFrame) << c.knob << " value " << c.value << " at " << p.toString();
}

std::vector<KnobCase> knobCases()
{
    // Reverb and vibrato spread their ranges over frames 0..50, so each range's middle value shows
    // frame 25. A one-frame strip shows frame 0 at any value.
    std::vector<KnobCase> cases {
        { "reverb", 51, -100, 100, 0.01, 91, 95, -100, 0 },
        { "reverb", 51, -100, 100, 0.01, 91, 95, -99.99, 1 },  // the smallest step already moves on
        { "reverb", 51, -100, 100, 0.01, 91, 95, -72, 8 },     // 28/200 x 50 lands just above 7
        { "reverb", 51, -100, 100, 0.01, 91, 95, -50, 13 },    // 12.5 goes up
        { "reverb", 51, -100, 100, 0.01, 91, 95, -44, 15 },
        { "reverb", 51, -100, 100, 0.01, 91, 95, 0, 25 },
        { "reverb", 51, -100, 100, 0.01, 91, 95, 12, 29 },
        { "reverb", 51, -100, 100, 0.01, 91, 95, 100, 50 },
        { "vibrato", 51, -1, 1, 0, 91, 95, -1, 0 },
        { "vibrato", 51, -1, 1, 0, 91, 95, 0, 25 },
        { "vibrato", 51, -1, 1, 0, 91, 95, 1, 50 },
        { "single frame", 1, 0, 10, 0, 40, 40, 0, 0 },
        { "single frame", 1, 0, 10, 0, 40, 40, 7.5, 0 },
        { "single frame", 1, 0, 10, 0, 40, 40, 10, 0 },
    };

    // Each air value from 0 to 127 gets its own case, so all 128 frames are checked, with value v
    // showing frame v.
    for (int v = 0; v <= 127; ++v)
        cases.push_back ({ "air", 128, 0, 127, 0.01, 133, 130, (double) v, v });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (ImageSlider, KnobFrames, ::testing::ValuesIn (knobCases()),
                          [] (const auto& testInfo)
                          {
                              // Test names allow no spaces, minus signs or dots. For example,
                              // reverb at -99.99 becomes "reverb_m99p99", and the single frame at
                              // 7.5 becomes "singleframe_7p50".
                              auto name = juce::String (testInfo.param.knob).removeCharacters (" ") + "_"
                                        + juce::String (testInfo.param.value, 2).replaceCharacter ('-', 'm').replaceCharacter ('.', 'p');
                              return name.toStdString();
                          });

TEST (ImageSlider, SkewChangesTheDragMappingButNotTheFrame)
{
    auto knob = makeKnob (testStrip (51), 51, -100, 100, 0.01, 91, 95);
    knob->setSkewFactor (0.3);
    knob->setValue (-50, juce::dontSendNotification);

    // 0.25 is -50's linear place in -100..100, so this assert proves that the skew took effect.
    // Frame 13 is still the unskewed case's frame, so the frame follows the value, not the drag
    // proportion.
    ASSERT_NE (knob->valueToProportionOfLength (-50), 0.25);
    EXPECT_EQ (frameAt (snapshotOf (*knob), 45, 40), 13);
}

TEST (ImageSlider, FrameHeightIsTheStripHeightOverTheFrameCountLeftoverRowsUnused)
{
    // 11 frames of 5 rows drawn, but the knob says 9: its frames are 55 / 9 = 6
    // rows tall, so its frame 8 starts at row 48, which lies in the drawn
    // frame 9 (rows 45..49); row 54, left over, is never shown.
    auto knob = makeKnob (testStrip (11), 9, 0, 8, 0, 30, 30);
    // With no value box, the rotary area is the whole 30 × 30, and the 6-row frame is stretched 5
    // times.
    knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob->setValue (8, juce::dontSendNotification);

    const auto snapshot = snapshotOf (*knob);
    // Pixel row 2 maps to row 2 / 5 = 0 of frame 8, which is strip row 48, inside drawn frame 9.
    EXPECT_EQ (frameAt (snapshot, 15, 2), 9);
}

//==============================================================================
// Cases the editor never produces: the frame must stay inside the strip.
struct UnsafeCase
{
    // A frame count, range and value the knob is not expected to hold, with the frame that must
    // come out.
    int numFrames;
    double min, max, value;
    int expectedFrame;
};

void PrintTo (const UnsafeCase& c, std::ostream* os)
{
    *os << c.numFrames << " frames, range " << c.min << ".." << c.max << ", value " << c.value;
}

class KnobFrameLimits : public ::testing::TestWithParam<UnsafeCase> {};

TEST_P (KnobFrameLimits, FrameStaysInsideTheStrip)
{
    const auto& c = GetParam();
    // Called directly on the static function, with no knob, so frame counts, ranges and values a
    // knob would not hold can be fed in.
    EXPECT_EQ (ImageSliderLookAndFeel::frameForValue (c.value, c.min, c.max, c.numFrames), c.expectedFrame);
}

// NaN and 1.0e300 have no usable proportion; they still land on a strip frame, NaN on the first
// and 1.0e300 on the last.
INSTANTIATE_TEST_SUITE_P (ImageSlider, KnobFrameLimits, ::testing::Values (
    UnsafeCase { 0, 0, 10, 5, 0 },            // no frames: counts as one
    UnsafeCase { -3, 0, 10, 10, 0 },
    UnsafeCase { 51, 5, 5, 5, 0 },            // empty range
    UnsafeCase { 51, 10, 0, 3, 0 },           // reversed range
    UnsafeCase { 51, 0, 10, -4, 0 },          // below the range
    UnsafeCase { 51, 0, 10, 40, 50 },         // above the range
    UnsafeCase { 51, 0, 10, std::nan (""), 0 },
    UnsafeCase { 51, 0, 10, 1.0e300, 50 }));

TEST (ImageSlider, ZeroFramesDrawsTheWholeStripAsOneFrame)
{
    // Zero frames counts as one, so all 40 rows of the strip (4 drawn frames of 10 rows) fill the
    // 40-pixel knob. Row 2 then shows drawn frame 0 and row 37 shows drawn frame 3.
    auto knob = makeKnob (testStrip (4, 6, 10), 0, 0, 1, 0, 20, 40);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob->setValue (1, juce::dontSendNotification);

    const auto snapshot = snapshotOf (*knob);
    EXPECT_EQ (frameAt (snapshot, 10, 2), 0);
    EXPECT_EQ (frameAt (snapshot, 10, 37), 3);
}

//==============================================================================
struct NoImageCase
{
    int width, height;
    // Where the "No Image" text may be drawn for a rotary area of width by height.
    juce::Rectangle<int> expected;
};

void PrintTo (const NoImageCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

class NoImage : public ::testing::TestWithParam<NoImageCase> {};

TEST_P (NoImage, RectangleFollowsTheRotaryArea)
{
    const auto& c = GetParam();
    EXPECT_EQ (ImageSliderLookAndFeel::noImageArea (c.width, c.height), c.expected);
}

// 91 × 75 is what a 91 × 95 knob keeps for its rotary area once its 20-row value box is taken off
// below, as the next test relies on.
INSTANTIATE_TEST_SUITE_P (ImageSlider, NoImage, ::testing::Values (
    NoImageCase { 100, 100, { 33, 50, 36, 50 } },
    NoImageCase { 91, 75, { 30, 37, 33, 38 } }));

/** Bounds of the pixels that are not fully transparent. */
juce::Rectangle<int> drawnArea (const juce::Image& image)
{
    // Starts empty; the first pixel that is not transparent seeds the area, and each later one is
    // joined to it.
    juce::Rectangle<int> area;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

    return area;
}

TEST (ImageSlider, WithoutAStripWritesNoImageInWhiteInsideItsRectangleOnly)
{
    for (const auto& c : { NoImageCase { 100, 100, { 33, 50, 36, 50 } }, NoImageCase { 91, 95, { 30, 37, 33, 38 } } })
    {
        // With an empty block there is no strip to decode, so the film strip is null, as asserted
        // below.
        const juce::MemoryBlock none;
        auto knob = makeKnob (none, 51, -100, 100, 0.01, c.width, c.height);
        if (c.height == 100)
            knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0); // rotary area = the whole 100 x 100
        knob->setValue (12, juce::dontSendNotification);

        ASSERT_TRUE (knob->getKnobLookAndFeel().getFilmStrip().isNull());
        const auto snapshot = snapshotOf (*knob);
        const auto drawn = drawnArea (snapshot);

        EXPECT_FALSE (drawn.isEmpty()) << "nothing drawn for " << c.width << " x " << c.height;
        // Everything drawn must fall inside the expected rectangle. A background, value-box text
        // or border drawn outside it would fail here.
        EXPECT_TRUE (c.expected.contains (drawn)) << drawn.toString() << " outside " << c.expected.toString();

        // Counts pure-white pixels only; antialiased text still has some fully white pixels in its
        // strokes.
        int white = 0;
        for (int y = drawn.getY(); y < drawn.getBottom(); ++y)
            for (int x = drawn.getX(); x < drawn.getRight(); ++x)
                white += snapshot.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;

        EXPECT_GT (white, 0);
    }
}

TEST (ImageSlider, ValueBoxStaysInPlaceButDrawsNothing)
{
    const juce::MemoryBlock none;
    auto knob = makeKnob (none, 51, -100, 100, 0.01, 91, 95);
    knob->setValue (-37, juce::dontSendNotification);

    // The slider's value box is found as its Label child.
    juce::Label* box = nullptr;
    for (auto* child : knob->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;

    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isVisible());
    // Centred: (91 − 45) / 2 = 23 across, and 95 − 20 = 75 down, at the bottom.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (23, 75, 45, 20));
    // The suffix and zero decimals come from makeKnob, so the value -37 reads "-37 s".
    EXPECT_EQ (box->getText(), "-37 s");
    EXPECT_FALSE (box->isEditable());

    // Only "No Image" is drawn; the value box's strip stays empty.
    EXPECT_TRUE (juce::Rectangle<int> (30, 37, 33, 38).contains (drawnArea (snapshotOf (*knob))));
}

TEST (ImageSlider, LinearStyleKeepsTheDefaultLinearDrawing)
{
    auto knob = makeKnob (testStrip (51), 51, 0, 1, 0, 120, 40);
    knob->setSliderStyle (juce::Slider::LinearHorizontal);
    knob->setValue (0.5, juce::dontSendNotification);

    const auto snapshot = snapshotOf (*knob);
    int framePixels = 0;
    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
            framePixels += frameAt (snapshot, x, y) >= 0 ? 1 : 0;

    // In linear style no pixel has a frame's colour, yet something is drawn, so the strip serves
    // only rotary styles.
    EXPECT_EQ (framePixels, 0);
    EXPECT_FALSE (drawnArea (snapshot).isEmpty());
}

TEST (ImageSlider, EmbeddedStripsHoldWholeFramesOfTheKnobsAtTwiceTheirSize)
{
    struct Strip { const char* data; int size; int frames; int frameWidth; int frameHeight; };

    // Each strip's frame is twice the knob size used in the editor-style cases above: 91 × 95
    // becomes 182 × 190, and 133 × 130 becomes 266 × 260.
    for (const auto& s : { Strip { BinaryData::reverb2x_png, BinaryData::reverb2x_pngSize, 51, 182, 190 },
                           Strip { BinaryData::vibratoBip2x_png, BinaryData::vibratoBip2x_pngSize, 51, 182, 190 },
                           Strip { BinaryData::airKnob2x_png, BinaryData::airKnob2x_pngSize, 128, 266, 260 } })
    {
        ImageSlider knob (s.data, s.size, s.frames);
        const auto& strip = knob.getKnobLookAndFeel().getFilmStrip();
        ASSERT_TRUE (strip.isValid());
        EXPECT_EQ (strip.getWidth(), s.frameWidth);
        // A strip height equal to the frame height times the frame count means the strip holds
        // only whole frames.
        EXPECT_EQ (strip.getHeight(), s.frameHeight * s.frames);
    }
}

TEST (ImageSlider, KnobsOnTheSameDataShareOneDecodedStrip)
{
    const auto& png = testStrip (51);
    ImageSlider a (png.getData(), (int) png.getSize(), 51);
    ImageSlider b (png.getData(), (int) png.getSize(), 51);

    // juce::Image equality compares the shared pixel data, so equal here means one decoded strip
    // serves both knobs.
    EXPECT_EQ (a.getKnobLookAndFeel().getFilmStrip(), b.getKnobLookAndFeel().getFilmStrip());
    // The knob draws through its own look-and-feel object.
    EXPECT_EQ (&a.getLookAndFeel(), &a.getKnobLookAndFeel());
}

//==============================================================================
/** A knob in a real window under the test's X display, pressed and released
    through the window's peer as the system's pointer would. */
struct KnobInWindow : ::testing::Test
{
    // Places the knob at (100, 100) in a 300 × 300 temporary window at (50, 50) on the desktop,
    // then lets the window system map it before any event is sent.
    KnobInWindow()
    {
        knob = makeKnob (testStrip (51), 51, -100, 100, 0.01, 91, 95);
        window.setSize (300, 300);
        window.addAndMakeVisible (*knob);
        knob->setTopLeftPosition (100, 100);
        window.setTopLeftPosition (50, 50);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        settle();
    }

    // The destructor body runs before the members are destroyed, so the window leaves the desktop
    // while the knob still exists.
    ~KnobInWindow() override { window.removeFromDesktop(); }

    static void settle()
    {
        // Runs the message loop for 200 ms so that queued window and pointer events are handled;
        // it does not check that they were.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    }

    void press (juce::Point<int> local, juce::ModifierKeys buttons)
    {
        send (local, buttons);
    }

    // An empty modifier set means no button is held, so the event is a release.
    void release (juce::Point<int> local) { send (local, {}); }

    void send (juce::Point<int> local, juce::ModifierKeys buttons)
    {
        auto* peer = window.getPeer();
        // If there is no peer, the ASSERT returns from send and the event is not delivered.
        ASSERT_NE (peer, nullptr);
        // Delivered through the peer in window coordinates, as the system's pointer events arrive,
        // so the knob sees a real press and release.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(), buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    juce::Component window;
    std::unique_ptr<ImageSlider> knob;
};

TEST_F (KnobInWindow, PressHidesThePointerAndReleasePutsItBackWhereThePressBegan)
{
    struct Case { const char* name; juce::ModifierKeys button; };

    for (const auto& c : { Case { "left", juce::ModifierKeys::leftButtonModifier },
                           Case { "right", juce::ModifierKeys::rightButtonModifier },
                           Case { "middle", juce::ModifierKeys::middleButtonModifier } })
    {
        const auto pressAt = knob->getScreenBounds().getCentre();
        // Puts the system pointer on the knob's centre; the assert that follows catches a display
        // that ignores the move, which would make the final check meaningless.
        juce::Desktop::setMousePosition (pressAt);
        settle();
        ASSERT_EQ (juce::Desktop::getMousePosition(), pressAt) << "the display does not move the pointer";

        press (window.getLocalPoint (nullptr, pressAt), c.button);
        // While the button is held the pointer is hidden, and the press point is kept in screen
        // coordinates.
        EXPECT_EQ (knob->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NoCursor)) << c.name;
        EXPECT_EQ (knob->getMouseDownScreenPosition(), pressAt) << c.name;

        // The drag takes the pointer far away from the knob.
        const juce::Point<int> far (pressAt.x + 150, pressAt.y - 140);
        juce::Desktop::setMousePosition (far);
        settle();
        release (window.getLocalPoint (nullptr, far));
        settle();

        // On release the pointer returns to the press point rather than staying where the drag
        // left it.
        EXPECT_EQ (juce::Desktop::getMousePosition(), pressAt) << c.name;
        EXPECT_EQ (knob->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor)) << c.name;
    }
}

TEST_F (KnobInWindow, PressOnTheValueBoxNeitherTurnsTheKnobNorHidesThePointer)
{
    knob->setValue (10, juce::dontSendNotification);
    // Row 0.9 × 95 ≈ 85 lies in the value box, which covers rows 75..94.
    const auto onBox = knob->getScreenBounds().getRelativePoint (0.5f, 0.9f);
    juce::Desktop::setMousePosition (onBox);
    settle();

    press (window.getLocalPoint (nullptr, onBox), juce::ModifierKeys::leftButtonModifier);
    // A 60-pixel upward drag with the button still held.
    send (window.getLocalPoint (nullptr, onBox) + juce::Point<int> (0, -60), juce::ModifierKeys::leftButtonModifier);
    release (window.getLocalPoint (nullptr, onBox) + juce::Point<int> (0, -60));

    EXPECT_EQ (knob->getValue(), 10.0);
    EXPECT_EQ (knob->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // The press position stays at the default point, so the knob never took the press as a turn.
    EXPECT_EQ (knob->getMouseDownScreenPosition(), juce::Point<int>());
}

TEST_F (KnobInWindow, DraggingUpTurnsTheKnobAndTellsItsCallback)
{
    int calls = 0;
    knob->onValueChange = [&calls] { ++calls; };
    // The knob starts at 0, the slider's default, which lies inside -100..100.
    const auto at = knob->getScreenBounds().getCentre();
    juce::Desktop::setMousePosition (at);
    settle();

    const auto local = window.getLocalPoint (nullptr, at);
    press (local, juce::ModifierKeys::leftButtonModifier);
    // With a vertical-drag rotary knob, moving 50 pixels up raises the value.
    send (local + juce::Point<int> (0, -50), juce::ModifierKeys::leftButtonModifier);
    release (local + juce::Point<int> (0, -50));

    EXPECT_GT (knob->getValue(), 0.0);
    EXPECT_GT (calls, 0);
}
}
