// SPDX-License-Identifier: GPL-3.0-or-later
// The real program with its generated archive, on JACK's dummy back end under
// the test's X display, played through its window as a user would: a key of
// the on-screen keyboard clicked and the output recorded (jack_rec), and each
// hot-spot clicked, with screenshots of the screen. Set TARNWICK_E2E_SCREENSHOTS
// to a folder to keep the screenshots.
#include <gtest/gtest.h>

#include "engine/InstrumentInfo.h"
#include "resources/EmbeddedResources.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WindowManager.h"
#include "ui/CustomMidiKeyboardComponent.h"

// Last: X11's headers define names that others use.
#include "tests/support/Screenshot.h"

#include <cmath>

// The program runs under a window manager, as on a user's desktop.
const auto* const windowManager = ::testing::AddGlobalTestEnvironment (new tarnwick::test::WindowManagerEnvironment());

namespace
{
using namespace tarnwick::test;
using namespace std::chrono_literals;

constexpr int editorWidth = 720;
constexpr int editorHeight = 580;

/** Writes the part of the screenshot inside `area` as a PNG file. */
void savePng (const juce::Image& screen, juce::Rectangle<int> area, const juce::File& file)
{
    juce::Image part (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (part);
        g.drawImageAt (screen, -area.getX(), -area.getY());
    }
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (part, out);
}

/** Where the editor lies on the screen, inside the largest visible window
    called "Tarnwick" (the test's display shows only this program; the main
    window carries no process id, and the framework's small hidden windows
    do): the window's own title bar sits above it, a one-pixel border around
    both. */
juce::Rectangle<int> findEditor()
{
    juce::Rectangle<int> window { -editorWidth, -editorHeight, 0, 0 };
    auto ids = juce::StringArray::fromLines (runTool ({ "xdotool", "search", "--all", "--onlyvisible", "--name", "^Tarnwick$" }).trim());
    ids.removeEmptyStrings();

    for (const auto& id : ids)
    {
        const auto bounds = windowBounds (id);
        if (bounds.getWidth() * bounds.getHeight() > window.getWidth() * window.getHeight())
            window = bounds;
    }

    const int border = (window.getWidth() - editorWidth) / 2;
    return { window.getX() + border, window.getBottom() - border - editorHeight, editorWidth, editorHeight };
}

void xdotool (const juce::StringArray& args)
{
    juce::StringArray all { "xdotool" };
    all.addArray (args);
    runTool (all);
}

/** The keyboard laid out as the editor lays it out, to find a key on screen. */
struct KeyboardLayout
{
    KeyboardLayout()
    {
        keyboard.setAvailableRange (21, 108);
        keyboard.setOctaveForMiddleC (3);
        keyboard.setBounds (5, 480, 710, 100);
    }

    /** A point in the lower half of a key, in editor coordinates. */
    juce::Point<int> keyPoint (int note) const
    {
        const auto r = keyboard.getRectangleForKey (note);
        return { 5 + (int) r.getCentreX(), 480 + 80 };
    }

    juce::MidiKeyboardState state;
    CustomMidiKeyboardComponent keyboard { state };
};

bool isWhite (int note) { return ! juce::MidiMessage::isMidiNoteBlack (note); }

/** Fundamental of the first sounding stretch of a recording, in Hz (0 when
    silent): autocorrelation over 200 ms starting 100 ms after the onset, the
    shortest lag whose peak comes close to the strongest one. */
double fundamentalOf (const juce::AudioBuffer<float>& audio, double sampleRate, float& peakOut)
{
    const float* x = audio.getReadPointer (0);
    const int n = audio.getNumSamples();
    peakOut = audio.getMagnitude (0, 0, n);

    int onset = 0;
    while (onset < n && std::abs (x[onset]) < 0.25f * peakOut)
        ++onset;

    const int start = onset + (int) (0.1 * sampleRate);
    const int length = (int) (0.2 * sampleRate);
    const int minLag = (int) (sampleRate / 1500.0), maxLag = (int) (sampleRate / 50.0);

    if (peakOut < 1.0e-3f || start + length + maxLag + 1 >= n)
        return 0.0;

    std::vector<double> r ((size_t) maxLag + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0, e0 = 0.0, e1 = 0.0;
        for (int i = start; i < start + length; ++i)
        {
            sum += (double) x[i] * x[i + lag];
            e0 += (double) x[i] * x[i];
            e1 += (double) x[i + lag] * x[i + lag];
        }
        r[(size_t) lag] = sum / std::sqrt (e0 * e1 + 1.0e-20);
    }

    double best = 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, r[(size_t) lag]);

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const double a = r[(size_t) lag - 1], b = r[(size_t) lag], c = r[(size_t) lag + 1];

        if (b >= a && b >= c && b > 0.9 * best)
        {
            const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
            return sampleRate / ((double) lag + (std::isfinite (shift) ? shift : 0.0));
        }
    }

    return 0.0;
}

double semitonesBetween (double frequency, int note)
{
    return 12.0 * std::log2 (frequency / (440.0 * std::pow (2.0, (note - 69) / 12.0)));
}

class PlayedThroughItsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const juce::File archive (TARNWICK_CONTENT_ARCHIVE);
        ASSERT_TRUE (archive.existsAsFile()) << "build the content first";
        folder.resources().createDirectory();
        ASSERT_TRUE (archive.copyFileTo (folder.resources().getChildFile ("Brevisto")));

        jack = std::make_unique<DummyJackServer>();
        ASSERT_TRUE (jack->isRunning()) << jack->whyNotRunning();

        program = std::make_unique<RunningProgram> (folder.program(), juce::StringArray { folder.homeVariable(), jack->variable() });
        ASSERT_TRUE (program->started);

        ASSERT_FALSE (program->waitForWindow ("Tarnwick", 30s).isEmpty()) << "the main window did not appear";
        // The audio device starts, and with it the first load.
        ASSERT_FALSE (program->waitForWindow ("Loading the instrument", 30s).isEmpty()) << "the first load did not start";
        ASSERT_TRUE (waitForLoadToEnd (60s)) << "the first load did not end";
        // The main window opens once the first load has ended.
        for (int attempt = 0; attempt < 300 && editor.getX() < 0; ++attempt)
        {
            juce::Thread::sleep (100);
            editor = findEditor();
        }
        ASSERT_GE (editor.getX(), 0) << "the main window did not show";

        // No wind controller here: the link warns once after the first load.
        ASSERT_TRUE (program->closeWarningWithReturn()) << "the controller warning did not come or did not close";
        moveAway();

        ASSERT_TRUE (program->findWindows ("Warning").isEmpty()) << "the controller warning did not close";
        juce::Thread::sleep (500);
        std::cout << "editor on screen at " << editor.toString() << std::endl;

        const auto keep = juce::SystemStats::getEnvironmentVariable ("TARNWICK_E2E_SCREENSHOTS", {});
        shots = keep.isNotEmpty() ? juce::File (keep) : folder.dir.getChildFile ("shots");
        shots.createDirectory();
    }

    void TearDown() override
    {
        if (program != nullptr && program->isRunning())
        {
            program->interrupt();
            EXPECT_EQ (program->waitForExit (20s), 0);
        }
    }

    /** Waits until no loading window is up (one may first have to appear). */
    bool waitForLoadToEnd (std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        juce::Thread::sleep (300);

        while (std::chrono::steady_clock::now() < end)
        {
            if (program->findWindows ("Loading the instrument").isEmpty())
                return true;
            juce::Thread::sleep (100);
        }
        return false;
    }

    juce::Point<int> onScreen (juce::Point<int> inEditor) const { return editor.getPosition() + inEditor; }

    void moveAway() { xdotool ({ "mousemove", "1270", "1010" }); }

    /** Holds a key of the on-screen keyboard for a second while jack_rec
        records the program's first output; returns the recording. */
    juce::AudioBuffer<float> recordKey (int note, double& sampleRate)
    {
        const auto wav = folder.dir.getChildFile ("take-" + juce::String (note) + ".wav");
        RunningProgram recorder (juce::File ("/usr/bin/jack_rec"), { jack->variable() },
                                 { "-f", wav.getFullPathName(), "-d", "2.5", "-b", "16", "Tarnwick:out_1" });
        juce::Thread::sleep (400);

        const auto p = onScreen (layout.keyPoint (note));
        xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) });
        xdotool ({ "mousedown", "1" });
        juce::Thread::sleep (1200);
        xdotool ({ "mouseup", "1" });
        moveAway();
        recorder.waitForExit (10s);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
        juce::AudioBuffer<float> audio;

        if (reader != nullptr)
        {
            sampleRate = reader->sampleRate;
            audio.setSize (1, (int) reader->lengthInSamples);
            reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, false);
        }

        return audio;
    }

    void expectNoteSounds (int note)
    {
        double rate = 0.0;
        const auto audio = recordKey (note, rate);
        ASSERT_GT (audio.getNumSamples(), 0) << "nothing recorded for note " << note;

        float peak = 0.0f;
        const double f = fundamentalOf (audio, rate, peak);
        EXPECT_GT (peak, 0.01f) << "note " << note << " did not sound";
        EXPECT_LT (std::abs (semitonesBetween (f, note)), 0.4) << "note " << note << " sounded at " << f << " Hz";
        std::cout << "note " << note << ": peak " << peak << ", fundamental " << f << " Hz ("
                  << semitonesBetween (f, note) << " semitones off)" << std::endl;
    }

    double pictureDistance (const juce::Image& screen, const char* pictureName) const
    {
        return tarnwick::test::pictureDistance (screen, editor.getPosition(), pictureName);
    }

    juce::Colour keyColour (const juce::Image& screen, int note) const
    {
        const auto p = onScreen (layout.keyPoint (note));
        return screen.getPixelAt (p.x, p.y);
    }

    ProgramFolder folder { TARNWICK_STANDALONE_PATH };
    std::unique_ptr<DummyJackServer> jack;
    std::unique_ptr<RunningProgram> program;
    juce::Rectangle<int> editor { -1, -1, 0, 0 };
    juce::File shots;
    KeyboardLayout layout;
};

TEST_F (PlayedThroughItsWindow, KeysSoundAtTheirPitchAndHotSpotsSwitchInstruments)
{
    const auto table = tarnwick::makeInstrumentTable();
    moveAway();
    juce::Thread::sleep (300);

    auto screen = takeScreenshot();
    savePng (screen, editor, shots.getChildFile ("instrument-0-start.png"));
    EXPECT_LT (pictureDistance (screen, "back2x_png"), 12.0);

    // Instrument 0 plays A4 at 440 Hz.
    expectNoteSounds (69);

    const char* hotSpotNames[] = { "Ostrel", "TenorSax", "Trumpet", "Oboe", "Viola" };
    const juce::Rectangle<int> hotSpots[] = { { 60, 425, 119, 55 }, { 179, 425, 155, 55 }, { 334, 425, 133, 55 },
                                              { 467, 425, 105, 55 }, { 572, 425, 88, 55 } };
    const int order[] = { 1, 2, 3, 4, 0 };
    int previous = 0;

    for (const int i : order)
    {
        SCOPED_TRACE (hotSpotNames[i]);
        const auto& info = table[(size_t) i];
        const auto p = onScreen (hotSpots[i].getCentre());
        xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });

        EXPECT_FALSE (program->waitForWindow ("Loading the instrument", 20s).isEmpty()) << "no loading window";
        EXPECT_TRUE (waitForLoadToEnd (60s)) << "the load did not end";
        moveAway();
        juce::Thread::sleep (300);

        screen = takeScreenshot();
        savePng (screen, editor, shots.getChildFile ("instrument-" + juce::String (i) + ".png"));

        // The picture is the instrument's, and differs from the last one
        // wherever the two pictures differ.
        const auto name = info.backgroundImageName.toRawUTF8();
        const double own = pictureDistance (screen, name);
        EXPECT_LT (own, 12.0);
        const double previousPicture = pictureDistance (screen, table[(size_t) previous].backgroundImageName.toRawUTF8());
        std::cout << hotSpotNames[i] << ": picture distance " << own << " to its own, " << previousPicture
                  << " to the last one" << std::endl;
        if (previousPicture > 12.0 + own)
        {
            EXPECT_LT (own, previousPicture);
        }

        // Grey just outside the instrument's range, white just inside.
        int below = info.lowNote - 1;
        while (! isWhite (below)) --below;
        int above = info.highNote + 1;
        while (! isWhite (above)) ++above;
        int inside = info.lowNote;
        while (! isWhite (inside)) ++inside;

        EXPECT_EQ (keyColour (screen, below), juce::Colour (0xFF808080)) << "key " << below;
        EXPECT_EQ (keyColour (screen, above), juce::Colour (0xFF808080)) << "key " << above;
        EXPECT_EQ (keyColour (screen, inside), juce::Colour (0xFFFFFFFF)) << "key " << inside;
        EXPECT_EQ (keyColour (screen, info.highNote - (isWhite (info.highNote) ? 0 : 1)), juce::Colour (0xFFFFFFFF));

        // A key in the middle of the new range sounds at its pitch.
        int middle = (info.lowNote + info.highNote) / 2;
        while (! isWhite (middle)) ++middle;
        expectNoteSounds (middle);

        previous = i;
    }

    EXPECT_TRUE (program->findWindows ("Warning").isEmpty());
}
}
