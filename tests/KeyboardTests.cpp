// SPDX-License-Identifier: GPL-3.0-or-later
// The range-marking keyboard: white keys outside the marked range are grey;
// everything else is the framework's default white-key drawing.
#include <gtest/gtest.h>

#include "ui/CustomMidiKeyboardComponent.h"

namespace
{
/** Equal channel by channel within 3 (a half-transparent colour stored
    premultiplied comes back a little off). */
::testing::AssertionResult closeColours (juce::Colour actual, juce::Colour expected)
{
    // Allows 3 per channel, the amount the premultiplied round trip can shift a value.
    const auto near = [] (int a, int b) { return std::abs (a - b) <= 3; };

    // A fully transparent pixel carries no colour, so two of them match whatever their RGB
    // channels hold.
    if (expected.getAlpha() == 0 && actual.getAlpha() == 0)
        return ::testing::AssertionSuccess();

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "0x" << actual.toString() << " instead of 0x" << expected.toString();
}

/** The keyboard as the editor sets it up. */
struct EditorKeyboard
{
    // Keyboard spans 21..108 with middle C in octave 3 and is 100 pixels high, so whiteKeyColour's
    // row 80 lies inside it.
    EditorKeyboard()
    {
        keyboard.setAvailableRange (21, 108);
        keyboard.setOctaveForMiddleC (3);
        keyboard.setBounds (5, 480, 710, 100);
    }

    // Scale 1.0 keeps snapshot pixels aligned with the component coordinates that
    // getRectangleForKey returns.
    juce::Image snapshot() { return keyboard.createComponentSnapshot (keyboard.getLocalBounds(), true, 1.0f); }

    /** A pixel in the lower part of a white key, below the black keys and
        above the labels, in the middle of the key. */
    juce::Colour whiteKeyColour (const juce::Image& image, int note)
    {
        const auto r = keyboard.getRectangleForKey (note);
        return image.getPixelAt ((int) r.getCentreX(), 80);
    }

    juce::MidiKeyboardState state;
    // Declared after state, so state is already constructed when the keyboard is given a reference
    // to it.
    CustomMidiKeyboardComponent keyboard { state };
};

//==============================================================================
struct FillCase
{
    bool inRange, isDown, isOver;
    juce::uint32 expected;
};

// Lets gtest describe a failing case by its flags instead of printing raw bytes.
void PrintTo (const FillCase& c, std::ostream* os)
{
    *os << (c.inRange ? "in range" : "out of range") << (c.isDown ? ", down" : "") << (c.isOver ? ", over" : "");
}

class WhiteKeyFill : public ::testing::TestWithParam<FillCase> {};

TEST_P (WhiteKeyFill, MatchesTheDefaultColoursWithGreyOutsideTheRange)
{
    const auto& c = GetParam();
    juce::MidiKeyboardState state;
    CustomMidiKeyboardComponent keyboard (state);
    // The default range is 50..94, the same bounds instrument 0 has.
    ASSERT_EQ (keyboard.lowestNote, 50);
    ASSERT_EQ (keyboard.highestNote, 94);

    // 62 (D) lies in 50..94, 98 (D) does not; neither carries a label.
    const int note = c.inRange ? 62 : 98;
    // The image is 20 pixels wide but the key only 16, so column 18 must stay untouched.
    juce::Image image (juce::Image::ARGB, 20, 100, true);
    {
        juce::Graphics g (image);
        // A transparent separator colour keeps any line off the sampled pixel.
        keyboard.drawWhiteNote (note, g, { 0.0f, 0.0f, 16.0f, 100.0f }, c.isDown, c.isOver,
                                juce::Colours::transparentBlack, juce::Colours::black);
    }

    EXPECT_TRUE (closeColours (image.getPixelAt (8, 50), juce::Colour (c.expected)));
    EXPECT_EQ (image.getPixelAt (18, 50).getAlpha(), 0) << "drawn outside the key";
}

// The idle in-range case expects alpha 0, which closeColours's transparent shortcut accepts. The
// down cases expect the same colour in and out of range, so the key-down colour wins over the
// grey.
INSTANTIATE_TEST_SUITE_P (Keyboard, WhiteKeyFill, ::testing::Values (
    FillCase { true,  false, false, 0x00FFFFFF },
    FillCase { false, false, false, 0xFF808080 },
    FillCase { true,  false, true,  0x80FFFF00 },
    FillCase { false, false, true,  0xFFBFBF3F },
    FillCase { true,  true,  false, 0xFFB6B600 },
    FillCase { false, true,  false, 0xFFB6B600 },
    FillCase { true,  true,  true,  0xFFDADA00 },
    FillCase { false, true,  true,  0xFFDADA00 }),
    [] (const auto& testInfo)
    {
        // Builds each test's name from its flags, for example OutOfRangeDownOver.
        return std::string (testInfo.param.inRange ? "InRange" : "OutOfRange") + (testInfo.param.isDown ? "Down" : "")
             + (testInfo.param.isOver ? "Over" : "");
    });

TEST (Keyboard, InstrumentZerosRangeGreysTheWhiteKeysJustOutsideIt)
{
    EditorKeyboard k;
    const auto image = k.snapshot();
    const auto grey = juce::Colour (0xFF808080);
    const auto white = k.keyboard.findColour (juce::MidiKeyboardComponent::whiteNoteColourId);

    // 48 and 95 are the white keys just outside 50..94; 36 and 100 lie further out.
    for (const int note : { 48, 95, 36, 100 })
        EXPECT_EQ (k.whiteKeyColour (image, note), grey) << note;

    // 50 and 93 are the outermost white keys inside the range.
    for (const int note : { 50, 93, 60, 74 })
        EXPECT_EQ (k.whiteKeyColour (image, note), white) << note;

    // Black keys are never greyed, 49 lies outside the range all the same.
    for (const int note : { 49, 94 })
    {
        const auto r = k.keyboard.getRectangleForKey (note);
        // Half the key height is within the black key's length, so the pixel shows the black key
        // itself.
        const auto c = image.getPixelAt ((int) r.getCentreX(), (int) r.getHeight() / 2);
        EXPECT_LT (c.getPerceivedBrightness(), 0.3f) << note;
    }
}

TEST (Keyboard, NewRangeShowsAtTheNextPaintAndAReversedRangeGreysEveryWhiteKey)
{
    EditorKeyboard k;
    // The fields are set directly with no repaint call; the next snapshot has to draw with the new
    // range.
    k.keyboard.lowestNote = 44;
    k.keyboard.highestNote = 84;
    auto image = k.snapshot();
    EXPECT_EQ (k.whiteKeyColour (image, 43), juce::Colour (0xFF808080));
    EXPECT_NE (k.whiteKeyColour (image, 48), juce::Colour (0xFF808080));
    EXPECT_NE (k.whiteKeyColour (image, 84), juce::Colour (0xFF808080));
    EXPECT_EQ (k.whiteKeyColour (image, 86), juce::Colour (0xFF808080));

    k.keyboard.lowestNote = 90;
    // With low above high no note can satisfy both bounds, so every white key turns grey.
    k.keyboard.highestNote = 60;
    image = k.snapshot();
    for (const int note : { 48, 60, 76, 90, 93 })
        EXPECT_EQ (k.whiteKeyColour (image, note), juce::Colour (0xFF808080)) << note;
}

TEST (Keyboard, AHeldGreyKeyShowsTheKeyDownColour)
{
    EditorKeyboard k;
    // A note held on any channel counts: 48 lies outside the range and 60 inside it.
    k.state.noteOn (1, 48, 1.0f);
    k.state.noteOn (16, 60, 1.0f);
    const auto image = k.snapshot();

    EXPECT_EQ (k.whiteKeyColour (image, 48), juce::Colour (0xFFB6B600));
    EXPECT_EQ (k.whiteKeyColour (image, 60), juce::Colour (0xFFB6B600));
}

TEST (Keyboard, OnlyCKeysCarryLabelsNumberedFromOctaveThreeAtMiddleC)
{
    EditorKeyboard k;
    struct Label { int note; const char* text; };

    // With middle C in octave 3, note 60 is C3, so 48 is C2, 24 is C0 and 108 is C7.
    for (const auto& l : { Label { 24, "C0" }, Label { 48, "C2" }, Label { 60, "C3" }, Label { 108, "C7" },
                           Label { 21, "" }, Label { 23, "" }, Label { 62, "" }, Label { 107, "" } })
        EXPECT_EQ (k.keyboard.getWhiteNoteText (l.note), l.text) << l.note;

    // The label is drawn in the text colour along the bottom of the key, on
    // grey keys too; a key without a label has nothing there.
    const auto inkAtBottom = [&k] (int note)
    {
        // The text is drawn in red, so ink is counted as strongly red pixels in rows 80 to 99.
        juce::Image image (juce::Image::ARGB, 20, 100, true);
        {
            juce::Graphics g (image);
            k.keyboard.drawWhiteNote (note, g, { 0.0f, 0.0f, 16.0f, 100.0f }, false, false,
                                      juce::Colours::transparentBlack, juce::Colours::red);
        }
        int ink = 0;
        for (int y = 80; y < 100; ++y)
            for (int x = 0; x < 20; ++x)
                ink += image.getPixelAt (x, y).getRed() > 128 && image.getPixelAt (x, y).getGreen() < 100 ? 1 : 0;
        return ink;
    };

    EXPECT_GT (inkAtBottom (60), 0);
    EXPECT_GT (inkAtBottom (108), 0);  // grey with instrument 0's range
    EXPECT_EQ (inkAtBottom (62), 0);
}

TEST (Keyboard, SeparatorOnEveryWhiteKeyAndTheClosingLineOnlyAtTheRangeEnd)
{
    EditorKeyboard k;
    // The editor's separator colour is black at alpha 0x66.
    const auto line = juce::Colour (0x66000000);
    ASSERT_EQ (k.keyboard.findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId), line);

    const auto draw = [&k, line] (int note)
    {
        juce::Image image (juce::Image::ARGB, 20, 100, true);
        juce::Graphics g (image);
        k.keyboard.drawWhiteNote (note, g, { 0.0f, 0.0f, 16.0f, 100.0f }, false, false, line, juce::Colours::black);
        return image;
    };

    for (const int note : { 62, 98, 107 }) // in range, grey, the key below the end
    {
        const auto image = draw (note);
        // On a grey key the translucent black line blends over the grey, giving opaque black mixed
        // into the grey by 1-0x66/255.
        EXPECT_TRUE (closeColours (image.getPixelAt (0, 50), note == 62 ? line : line.withAlpha (1.0f).interpolatedWith (juce::Colour (0xFF808080), 1.0f - 0x66 / 255.0f))) << note;
        // Column 16 lies just past the 16-wide key; only the range end gets a closing line there.
        EXPECT_EQ (image.getPixelAt (16, 50).getAlpha(), 0) << note;
    }

    // 108 is the top of the available range, so it is the one key that also draws a line on its
    // right edge.
    const auto end = draw (108);
    EXPECT_TRUE (closeColours (end.getPixelAt (16, 50), line));
    // The closing line is one pixel wide, so column 17 stays clear.
    EXPECT_EQ (end.getPixelAt (17, 50).getAlpha(), 0);

    // A transparent line colour draws no line at all.
    juce::Image image (juce::Image::ARGB, 20, 100, true);
    {
        juce::Graphics g (image);
        k.keyboard.drawWhiteNote (108, g, { 0.0f, 0.0f, 16.0f, 100.0f }, false, false,
                                  juce::Colours::transparentBlack, juce::Colours::black);
    }
    EXPECT_EQ (image.getPixelAt (16, 50).getAlpha(), 0);
}
}
