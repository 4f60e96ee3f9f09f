// SPDX-License-Identifier: GPL-3.0-or-later
// The generated instrument archive, read the way the engine reads it: every
// file the loader asks for is there, and each is a four-layer recording of its
// note (its tuning: ContentPitchTests.cpp), whose layers get louder and
// brighter in step and stay in phase, with no noise plateau under a soft
// layer, and that loops without a seam.
#include <gtest/gtest.h>

#include "engine/ArchiveReader.h"
#include "engine/InstrumentInfo.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/GeneratedArchive.h"
#include "tests/support/SignalMeasures.h"
#include "tools/content/SampleFiles.h"

#include "ArchiveKey.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <thread>
#include <iostream>
#include <vector>

namespace
{
using tarnwick::test::correlation;

constexpr int loopStart = 22050;

const tarnwick::test::GeneratedArchive& archive() { return tarnwick::test::generatedArchive(); }

//==============================================================================
double meanSquare (const float* x, int start, int end)
{
    double sum = 0.0;

    for (int n = start; n < end; ++n)
        sum += (double) x[n] * x[n];

    return sum / std::max (1, end - start);
}

/** One partial of a held note shifted down to 0 Hz and smoothed over two
    cycles of the note, which leaves that partial alone with its slow
    movement (vibrato, drift): its mean power, and its mean frequency from the
    phase it gains over the span. */
struct Partial
{
    double power = 0.0;
    double cents = 0.0;   // mean frequency against the one asked for
};

Partial demodulate (const float* x, int start, int end, double frequency, double fundamental)
{
    const int smoothing = std::max (2, (int) std::lround (2.0 * 44100.0 / fundamental));
    const int step = std::max (1, smoothing / 4);
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / 44100.0;
    std::complex<double> sum {}, previous {};
    double phase = 0.0, power = 0.0;
    int used = 0, first = -1, last = -1;

    for (int n = start; n < end; ++n)
    {
        sum += (double) x[n] * std::polar (1.0, -w * (n - start));

        if (n - start >= smoothing)
            sum -= (double) x[n - smoothing] * std::polar (1.0, -w * (n - smoothing - start));

        if (n - start + 1 < smoothing || (n - start) % step != 0)
            continue;

        const auto z = sum / (double) smoothing;
        power += 2.0 * std::norm (z);
        ++used;

        if (first >= 0)
            phase += std::arg (z * std::conj (previous));
        else
            first = n;

        previous = z;
        last = n;
    }

    Partial p;

    if (used > 0 && last > first)
    {
        p.power = power / used;
        p.cents = 1200.0 * std::log2 ((frequency + phase / (2.0 * juce::MathConstants<double>::pi * (last - first) / 44100.0)) / frequency);
    }

    return p;
}

/** The share of the span's power in its fundamental: near zero if the span
    sounded an octave (or more) above the note. */
double fundamentalShare (const float* x, int start, int end, double fundamental)
{
    const double total = meanSquare (x, start, end);
    return total > 0.0 ? demodulate (x, start, end, fundamental, fundamental).power / total : 0.0;
}

/** The amplitude at `frequency` over a Hann window of the span. */
double amplitudeAt (const float* x, int start, int end, double frequency)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / 44100.0;
    std::complex<double> sum {};

    for (int n = start; n < end; ++n)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (n - start) / (end - start));
        sum += hann * (double) x[n] * std::polar (1.0, -w * (n - start));
    }

    return std::abs (sum);
}

/** The loudest a tone an octave under the note gets, in any 0.1 s window a
    twentieth of a second apart within the span, against the note's mean
    level over those windows, in dB: a period-doubling growl (half the note's
    frequency, with odd partials between the note's) stands well out of the
    floor. */
double subOctaveDb (const float* x, int start, int end, double fundamental)
{
    double loudestBelow = 0.0, note = 0.0;
    int windows = 0;

    for (int from = start; from + 4410 <= end; from += 2205, ++windows)
    {
        loudestBelow = std::max (loudestBelow, amplitudeAt (x, from, from + 4410, 0.5 * fundamental));
        note += amplitudeAt (x, from, from + 4410, fundamental);
    }

    return 20.0 * std::log10 (std::max (loudestBelow, 1.0e-12) / std::max (note / std::max (1, windows), 1.0e-12));
}

//==============================================================================
/** The mean power spectrum of a span: Hann windows of 8192 frames, half
    overlapping. Bin k is k x 44100 / 8192 Hz. */
std::vector<double> powerSpectrum (const float* x, int start, int end)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<double> sum (size / 2 + 1, 0.0);
    std::vector<float> frame (2 * size);

    for (int from = start; from + size <= end; from += size / 2)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);

        for (int n = 0; n < size; ++n)
            frame[(size_t) n] = x[from + n] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / size));

        fft.performFrequencyOnlyForwardTransform (frame.data(), true);

        for (int k = 0; k <= size / 2; ++k)
            sum[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
    }

    return sum;
}

constexpr double binHz = 44100.0 / 8192.0;

/** The spectral centroid as usually defined: the mean frequency weighted by
    the magnitude spectrum (so a noise floor far below the partials' peaks
    still counts, as it does for the ear). */
double spectralCentroid (const std::vector<double>& power)
{
    double weighted = 0.0, total = 0.0;

    for (size_t k = 1; k < power.size(); ++k)
    {
        const double magnitude = std::sqrt (power[k]);
        weighted += k * binHz * magnitude;
        total += magnitude;
    }

    return total > 0.0 ? weighted / total : 0.0;
}

/** Per octave band from the second partial up to 11 kHz: the band's power
    and the share of it that lies between the partials (more than 40 cents
    from every partial), that is the noise. */
struct Band
{
    double power = 0.0, noiseShare = 0.0;
};

std::vector<Band> octaveBands (const std::vector<double>& power, double fundamental)
{
    std::vector<Band> bands;

    for (double low = 2.0 * fundamental; low < 11000.0; low *= 2.0)
    {
        double all = 0.0, noise = 0.0;

        for (auto k = (size_t) std::ceil (low / binHz); k * binHz < 2.0 * low && k < power.size(); ++k)
        {
            const double f = k * binHz;
            const double partial = std::max (1.0, std::round (f / fundamental)) * fundamental;
            const bool between = std::abs (f - partial) > std::max (2.0 * binHz, partial * (std::exp2 (40.0 / 1200.0) - 1.0));
            all += power[k];
            noise += between ? power[k] : 0.0;
        }

        bands.push_back ({ all, all > 0.0 ? noise / all : 0.0 });
    }

    return bands;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

double decibels (double powerRatio)
{
    return 10.0 * std::log10 (std::max (1.0e-30, powerRatio));
}

double levelOf (const float* x, int from, int to)
{
    return decibels (meanSquare (x, from, to));
}

double brightnessOf (const float* x, int from, int to)
{
    return std::log2 (std::max (1.0, spectralCentroid (powerSpectrum (x, from, to))));
}

/** How much `measure` changes from the loop's last `span` frames to its first. */
template <typename Measure>
double changeAcrossWrap (const float* x, int frames, int span, Measure&& measure)
{
    return std::abs (measure (x, frames - span, frames) - measure (x, loopStart, loopStart + span));
}

/** The largest change of `measure` from one stretch of `span` frames to the
    next within the loop (stretches starting every quarter span). */
template <typename Measure>
double naturalChange (const float* x, int frames, int span, Measure&& measure)
{
    double largest = 0.0;

    for (int from = loopStart; from + 2 * span <= frames; from += span / 4)
        largest = std::max (largest, std::abs (measure (x, from + span, from + 2 * span) - measure (x, from, from + span)));

    return largest;
}

double largestStep (const float* x, int from, int to)
{
    double largest = 0.0;

    for (int n = from; n < to; ++n)
        largest = std::max (largest, (double) std::abs (x[n + 1] - x[n]));

    return largest;
}
}

//==============================================================================
TEST (GeneratedArchive, HoldsEveryFileTheLoaderRequests)
{
    const auto& offsets = archive().offsets;

    for (const auto& instrument : tarnwick::makeInstrumentTable())
        for (const bool legato : { true, false })
            for (int note = instrument.lowNote; note <= instrument.highNote; ++note)
                EXPECT_TRUE (offsets.contains (tarnwick::test::sampleFileName (instrument, legato, note)))
                    << tarnwick::test::sampleFileName (instrument, legato, note);
}

TEST (GeneratedArchive, EveryFileIsAFourLayerRecordingOfItsNoteThatLoopsSeamlessly)
{
    for (const auto& instrument : tarnwick::makeInstrumentTable())
        for (const bool legato : { true, false })
            for (int note = instrument.lowNote; note <= instrument.highNote; note += 2) // the lower note of each pair
            {
                const auto name = tarnwick::test::sampleFileName (instrument, legato, note);
                SCOPED_TRACE (name.toStdString());

                double rate = 0.0;
                const auto audio = archive().decode (name, rate);
                ASSERT_EQ (audio.getNumChannels(), 4);
                EXPECT_EQ (rate, 44100.0);
                const int frames = audio.getNumSamples();
                ASSERT_GE (frames - loopStart, 22050) << "the loop is shorter than half a second";

                if (! legato)
                {
                    EXPECT_GE (frames, 88200) << "a sustain file shorter than 2 s";
                }

                const double frequency = 440.0 * std::pow (2.0, (note - 69) / 12.0);
                const double expectedPeriod = 44100.0 / frequency;
                double previousLevel = 0.0;

                for (int layer = 0; layer < 4; ++layer)
                {
                    SCOPED_TRACE ("layer " + std::to_string (layer));
                    const float* x = audio.getReadPointer (layer);

                    EXPECT_GT (fundamentalShare (x, loopStart, frames, frequency), 1.0e-4) << "no energy at the fundamental";

                    // Early in the note, where its pitch is first heard, no
                    // growl an octave down (the recordings here keep the
                    // octave below at -24 dB or less against the note).
                    if (! legato)
                    {
                        EXPECT_LT (subOctaveDb (x, 4410, 17640, frequency), -21.0)
                            << "sub-octave (dB against the note) 0.1 to 0.4 s into the note";
                    }

                    const double level = std::sqrt (meanSquare (x, loopStart, frames));
                    EXPECT_GT (level, previousLevel * 1.12) << "not at least 1 dB louder than the layer below";
                    previousLevel = level;

                    // Blending neighbouring layers must not cancel: they move together.
                    if (layer > 0)
                    {
                        EXPECT_GT (correlation (audio.getReadPointer (layer - 1), x, loopStart, frames), 0.5)
                            << "out of phase with the layer below";
                    }

                    // The wrap from the last frame back to the loop start steps no
                    // further than the signal itself does within two cycles either
                    // side (a 20% allowance for the slow unsteadiness of a held note).
                    const int span = std::max (128, (int) std::ceil (2.0 * expectedPeriod));
                    const double wrap = std::abs (x[loopStart] - x[frames - 1]);
                    const double around = std::max (largestStep (x, frames - 1 - span, frames - 1),
                                                    largestStep (x, loopStart, loopStart + span));
                    EXPECT_LE (wrap, 1.2 * around) << "seam at the loop's wrap";

                    // Nor do level or timbre jump there: from the loop's last
                    // stretch to its first they change no more than they do
                    // from one stretch to the next anywhere in the loop (a
                    // played note's level and timbre move of themselves).
                    EXPECT_LE (changeAcrossWrap (x, frames, 2205, levelOf), naturalChange (x, frames, 2205, levelOf) + 1.0)
                        << "level jump (dB) at the loop's wrap";
                    EXPECT_LE (changeAcrossWrap (x, frames, 8192, brightnessOf), naturalChange (x, frames, 8192, brightnessOf) + 0.1)
                        << "timbre jump (octaves of spectral centroid) at the loop's wrap";
                }
            }
}

TEST (GeneratedArchive, SynthesisIsDeterministic)
{
    const auto instruments = tarnwick::makeInstrumentTable();
    const auto files = tarnwick::content::allSampleFiles (instruments);
    const auto& file = files[files.size() / 3]; // a recorded instrument
    ASSERT_NE (file.instrument, 0);

    // The same file again after another one in between: nothing that one
    // left behind changes it.
    const auto first = tarnwick::content::makeSampleFile (file, instruments);
    const auto between = tarnwick::content::makeSampleFile (files[files.size() / 3 + 3], instruments);
    const auto second = tarnwick::content::makeSampleFile (file, instruments);

    ASSERT_FALSE (first.isEmpty());
    ASSERT_FALSE (between.isEmpty());
    EXPECT_EQ (first, second);

    // And the archive holds exactly those bytes under the file's name.
    const auto& a = archive();
    const auto position = (size_t) a.offsets[file.name];
    ASSERT_LE (position + first.getSize(), a.container.getSize());
    EXPECT_EQ (std::memcmp (static_cast<const char*> (a.container.getData()) + position, first.getData(), first.getSize()), 0);
}

TEST (GeneratedArchive, FilesMadeOnManyThreadsAtOnceAreTheArchivesBytes)
{
    // The tool makes its files on every core at once, from its first moment:
    // run first in this process, as the tool does, on eight threads together.
    const auto instruments = tarnwick::makeInstrumentTable();
    const auto files = tarnwick::content::allSampleFiles (instruments);
    const auto& file = files[files.size() / 2]; // a recorded instrument
    ASSERT_NE (file.instrument, 0);

    std::vector<juce::MemoryBlock> made (8);
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (auto& result : made)
        threads.emplace_back ([&]
        {
            while (! go.load())
                std::this_thread::yield();

            result = tarnwick::content::makeSampleFile (file, instruments);
        });

    go = true;

    for (auto& t : threads)
        t.join();

    const auto& a = archive();
    const auto position = (size_t) a.offsets[file.name];

    for (const auto& result : made)
    {
        ASSERT_FALSE (result.isEmpty());
        ASSERT_LE (position + result.getSize(), a.container.getSize());
        EXPECT_EQ (std::memcmp (static_cast<const char*> (a.container.getData()) + position, result.getData(), result.getSize()), 0);
    }
}

//==============================================================================
namespace
{
/** The mean cross-spectrum of two spans (Hann windows of 8192 frames, half
    overlapping): bin k is X_k times the conjugate of Y_k. Where x and y are
    the same sound through zero-phase filters it is real and positive. */
std::vector<std::complex<double>> crossSpectrum (const float* x, const float* y, int start, int end)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<std::complex<double>> sum (size / 2 + 1);
    std::vector<float> fx (2 * size), fy (2 * size);

    for (int from = start; from + size <= end; from += size / 2)
    {
        std::fill (fx.begin(), fx.end(), 0.0f);
        std::fill (fy.begin(), fy.end(), 0.0f);

        for (int n = 0; n < size; ++n)
        {
            const auto window = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / size));
            fx[(size_t) n] = x[from + n] * window;
            fy[(size_t) n] = y[from + n] * window;
        }

        fft.performRealOnlyForwardTransform (fx.data(), true);
        fft.performRealOnlyForwardTransform (fy.data(), true);

        for (int k = 0; k <= size / 2; ++k)
            sum[(size_t) k] += std::complex<double> (fx[(size_t) (2 * k)], fx[(size_t) (2 * k + 1)])
                             * std::conj (std::complex<double> (fy[(size_t) (2 * k)], fy[(size_t) (2 * k + 1)]));
    }

    return sum;
}

struct InstrumentCase
{
    int index;
    const char* what;

    // The median ratio of layer 3's spectral centroid to layer 0's over the
    // loop: a real instrument brightens with effort, a bowed string and a
    // flute least, brass most, reeds between. The synthesised house voice
    // brightens most (about 2.5): its soft layers keep the fewest partials.
    double lowestBrightening, highestBrightening;
};

// Every instrument: the house voice is synthesised, the others recorded.
constexpr InstrumentCase everyInstrument[] { { 0, "house voice", 1.2, 2.8 },
                                             { 1, "tenor saxophone", 1.2, 2.2 }, { 2, "trumpet", 1.2, 2.5 },
                                             { 3, "flute", 1.2, 1.8 }, { 4, "viola", 1.2, 1.6 } };
}

TEST (GeneratedArchive, EachLayerIsBrighterThanTheOneBelowAndTheStrongestBrightensAsTheInstrumentDoes)
{
    const auto instruments = tarnwick::makeInstrumentTable();

    for (const auto& c : everyInstrument)
    {
        SCOPED_TRACE (c.what);
        const auto& instrument = instruments[(size_t) c.index];
        std::vector<double> ratios;

        for (int note = instrument.lowNote; note <= instrument.highNote; note += 2)
        {
            const auto name = tarnwick::test::sampleFileName (instrument, false, note);
            SCOPED_TRACE (name.toStdString());
            double rate = 0.0;
            const auto audio = archive().decode (name, rate);
            ASSERT_EQ (audio.getNumChannels(), 4);

            std::vector<double> centroids;

            for (int layer = 0; layer < 4; ++layer)
                centroids.push_back (spectralCentroid (powerSpectrum (audio.getReadPointer (layer), loopStart, audio.getNumSamples())));

            for (int layer = 1; layer < 4; ++layer)
                EXPECT_GT (centroids[(size_t) layer], centroids[(size_t) layer - 1]) << "layer " << layer << " is not brighter";

            ratios.push_back (centroids[3] / centroids[0]);
        }

        const double ratio = median (ratios);
        std::cout << c.what << ": median spectral-centroid ratio layer 3 / layer 0 = " << ratio << "\n";
        EXPECT_GE (ratio, c.lowestBrightening);
        EXPECT_LE (ratio, c.highestBrightening);
    }
}

TEST (GeneratedArchive, NeighbouringLayersAreInPhaseAtEveryPartialSoTheirBlendDoesNotComb)
{
    const auto instruments = tarnwick::makeInstrumentTable();

    for (const auto& c : everyInstrument)
        for (const bool legato : { false, true })
        {
            const auto& instrument = instruments[(size_t) c.index];

            for (int note = instrument.lowNote; note <= instrument.highNote; note += 2)
            {
                const auto name = tarnwick::test::sampleFileName (instrument, legato, note);
                SCOPED_TRACE (name.toStdString());
                double rate = 0.0;
                const auto audio = archive().decode (name, rate);
                ASSERT_EQ (audio.getNumChannels(), 4);

                for (int layer = 1; layer < 4; ++layer)
                {
                    const auto cross = crossSpectrum (audio.getReadPointer (layer - 1), audio.getReadPointer (layer),
                                                      loopStart, audio.getNumSamples());
                    double strongest = 0.0;

                    for (const auto& bin : cross)
                        strongest = std::max (strongest, std::abs (bin));

                    // Every bin that carries the sound (within 30 dB of the
                    // strongest) is in phase in both layers.
                    double worst = 0.0;
                    int worstBin = 0;

                    for (size_t k = 1; k < cross.size(); ++k)
                        if (std::abs (cross[k]) >= 1.0e-3 * strongest)
                            if (const double degrees = std::abs (std::arg (cross[k])) * 180.0 / juce::MathConstants<double>::pi;
                                degrees > worst)
                            {
                                worst = degrees;
                                worstBin = (int) k;
                            }

                    EXPECT_LT (worst, 10.0) << "layers " << layer - 1 << " and " << layer << " differ in phase at "
                                            << worstBin * binHz << " Hz";
                }
            }
        }
}

TEST (GeneratedArchive, ASoftLayerIsNoNoisierBetweenItsPartialsThanTheStrongest)
{
    const auto instruments = tarnwick::makeInstrumentTable();

    for (const auto& c : everyInstrument)
    {
        SCOPED_TRACE (c.what);
        const auto& instrument = instruments[(size_t) c.index];

        for (int note = instrument.lowNote; note <= instrument.highNote; note += 2)
        {
            const auto name = tarnwick::test::sampleFileName (instrument, false, note);
            SCOPED_TRACE (name.toStdString());
            double rate = 0.0;
            const auto audio = archive().decode (name, rate);
            ASSERT_EQ (audio.getNumChannels(), 4);

            const double fundamental = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            const auto strong = powerSpectrum (audio.getReadPointer (3), loopStart, audio.getNumSamples());
            const auto strongBands = octaveBands (strong, fundamental);

            for (int layer = 0; layer < 3; ++layer)
            {
                const auto soft = powerSpectrum (audio.getReadPointer (layer), loopStart, audio.getNumSamples());
                const auto softBands = octaveBands (soft, fundamental);
                double total = 0.0;

                for (const auto p : soft)
                    total += p;

                for (size_t b = 0; b < softBands.size(); ++b)
                {
                    // Bands the soft layer has all but left out do not count.
                    if (softBands[b].power < 1.0e-5 * total)
                        continue;

                    EXPECT_LE (softBands[b].noiseShare, strongBands[b].noiseShare + 0.1)
                        << "layer " << layer << ", band from " << (2 << b) << " x the fundamental";
                }
            }
        }
    }
}
