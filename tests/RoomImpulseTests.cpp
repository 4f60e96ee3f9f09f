// SPDX-License-Identifier: GPL-3.0-or-later
// The reverb's embedded impulse response: its format, that it is the room
// model's output, and that it sounds like a room (early reflections, a
// decaying, decorrelated tail whose highs die sooner, a click-free end).
#include "resources/EmbeddedResources.h"
#include "tools/impulse/RoomModel.h"
#include "tests/support/SignalMeasures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
    using tarnwick::test::correlation;
    constexpr double rate = 44100.0;

    juce::AudioBuffer<float> decodeRoom (unsigned int& bitsPerSample, double& sampleRate)
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (
            new juce::MemoryInputStream (BinaryData::Virtual_Space_Room_flac,
                                         (size_t) BinaryData::Virtual_Space_Room_flacSize, false),
            true));

        if (reader == nullptr)
            return {};

        bitsPerSample = reader->bitsPerSample;
        sampleRate = reader->sampleRate;
        juce::AudioBuffer<float> room ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&room, 0, room.getNumSamples(), 0, true, true);
        return room;
    }

    class RoomImpulse : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            room = std::make_unique<juce::AudioBuffer<float>> (decodeRoom (bits, fileRate));
        }

        static void TearDownTestSuite() { room.reset(); }

        static inline std::unique_ptr<juce::AudioBuffer<float>> room;
        static inline unsigned int bits = 0;
        static inline double fileRate = 0.0;
    };

    double energy (const float* x, int start, int end)
    {
        double sum = 0.0;
        for (int i = start; i < end; ++i)
            sum += (double) x[i] * x[i];
        return sum;
    }

    /** Reverberation time from the Schroeder backward integral: the slope of
        the energy decay curve between -5 and -25 dB, extrapolated to 60 dB. */
    double reverberationTime (const float* x, int numFrames)
    {
        std::vector<double> decay ((size_t) numFrames);
        double sum = 0.0;

        for (int i = numFrames - 1; i >= 0; --i)
            decay[(size_t) i] = (sum += (double) x[i] * x[i]);

        // Least-squares line through the curve, in dB, where it lies in the range.
        double n = 0, st = 0, sd = 0, stt = 0, std_ = 0;

        for (int i = 0; i < numFrames; ++i)
        {
            const double db = 10.0 * std::log10 (decay[(size_t) i] / decay[0]);

            if (db <= -5.0 && db >= -25.0)
            {
                const double t = i / rate;
                n += 1; st += t; sd += db; stt += t * t; std_ += t * db;
            }
        }

        const double slope = (n * std_ - st * sd) / (n * stt - st * st); // dB per second
        return -60.0 / slope;
    }

    /** Fourth-order filtered copy of one channel (two passes of a second-order section). */
    std::vector<float> filtered (const float* x, int numFrames, const juce::IIRCoefficients& coefficients)
    {
        std::vector<float> y (x, x + numFrames);

        for (int pass = 0; pass < 2; ++pass)
        {
            juce::IIRFilter filter;
            filter.setCoefficients (coefficients);
            filter.processSamples (y.data(), numFrames);
        }

        return y;
    }

    //==============================================================================
    TEST_F (RoomImpulse, IsA16BitStereoFlacOf87116FramesAt44100Hz)
    {
        ASSERT_GT (room->getNumSamples(), 0) << "the FLAC reader refused the data";
        EXPECT_EQ (fileRate, 44100.0);
        EXPECT_EQ (bits, 16u);
        EXPECT_EQ (room->getNumChannels(), 2);
        EXPECT_EQ (room->getNumSamples(), 87116);

        // STREAMINFO, right after "fLaC" and its block header: minimum and
        // maximum block size, big-endian.
        const auto* bytes = reinterpret_cast<const unsigned char*> (BinaryData::Virtual_Space_Room_flac);
        ASSERT_GT (BinaryData::Virtual_Space_Room_flacSize, 12);
        EXPECT_EQ (std::string (BinaryData::Virtual_Space_Room_flac, 4), "fLaC");
        EXPECT_EQ (bytes[8] * 256 + bytes[9], 4096);
        EXPECT_EQ (bytes[10] * 256 + bytes[11], 4096);
    }

    TEST_F (RoomImpulse, IsTheRoomModelsOutputIn16Bits)
    {
        // The build's file is what the model computes: nothing else went in,
        // and the model itself is deterministic (fixed seeds).
        const auto model = tarnwick::room::synthesiseRoom();
        ASSERT_EQ (model.getNumSamples(), room->getNumSamples());

        float largestDifference = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < model.getNumSamples(); ++i)
                largestDifference = juce::jmax (largestDifference,
                                                std::abs (model.getSample (channel, i) - room->getSample (channel, i)));

        EXPECT_LE (largestDifference, 1.01f / 32768.0f);
    }

    TEST_F (RoomImpulse, StartsWithDiscreteReflectionsDifferentInEachEar)
    {
        const int earlyEnd = (int) (0.080 * rate);

        for (int channel = 0; channel < 2; ++channel)
        {
            const float* x = room->getReadPointer (channel);

            // No direct sound at frame 0: the first reflection arrives after a few ms.
            EXPECT_LT (room->getMagnitude (channel, 0, (int) (0.004 * rate)), 1.0e-4f) << channel;

            // A few distinct loud taps over the quieter, building tail in
            // the first 50 ms.
            const float loudest = room->getMagnitude (channel, 0, earlyEnd);
            int taps = 0;
            for (int i = 1; i + 1 < (int) (0.050 * rate); ++i)
                if (std::abs (x[i]) > 0.35f * loudest && std::abs (x[i]) >= std::abs (x[i - 1]) && std::abs (x[i]) > std::abs (x[i + 1]))
                    ++taps;

            EXPECT_GE (taps, 3) << channel;
            EXPECT_LE (taps, 12) << channel;
        }

        EXPECT_LT (std::abs (correlation (room->getReadPointer (0), room->getReadPointer (1), 0, earlyEnd)), 0.5);
    }

    TEST_F (RoomImpulse, TailDecaysSteadilyOverAboutTwoSeconds)
    {
        const int window = (int) (0.5 * rate);

        for (int channel = 0; channel < 2; ++channel)
        {
            const float* x = room->getReadPointer (channel);
            double previous = energy (x, 0, window);

            for (int start = window; start < room->getNumSamples(); start += window)
            {
                const double e = energy (x, start, juce::jmin (start + window, room->getNumSamples()));
                EXPECT_LT (10.0 * std::log10 (e / previous), -8.0) << "channel " << channel << " window at " << start;
                previous = e;
            }

            const double rt60 = reverberationTime (x, room->getNumSamples());
            EXPECT_GT (rt60, 1.5) << channel;
            EXPECT_LT (rt60, 2.5) << channel;
        }
    }

    TEST_F (RoomImpulse, HighsDieSoonerThanLows)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* x = room->getReadPointer (channel);
            const int n = room->getNumSamples();
            const auto lows = filtered (x, n, juce::IIRCoefficients::makeLowPass (rate, 500.0));
            const auto highs = filtered (x, n, juce::IIRCoefficients::makeHighPass (rate, 5000.0));

            const double lowTime = reverberationTime (lows.data(), n);
            const double highTime = reverberationTime (highs.data(), n);
            EXPECT_LT (highTime, 0.75 * lowTime) << "channel " << channel << ": lows " << lowTime << " s, highs " << highTime << " s";
        }
    }

    TEST_F (RoomImpulse, TailIsDecorrelatedBetweenTheEars)
    {
        const float r = (float) correlation (room->getReadPointer (0), room->getReadPointer (1),
                                             (int) (0.1 * rate), room->getNumSamples());
        EXPECT_LT (std::abs (r), 0.3f);
    }

    TEST_F (RoomImpulse, EndsInSilenceWithoutAClick)
    {
        const int n = room->getNumSamples();

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_LT (room->getMagnitude (channel, n - 100, 100), 2.0f / 32768.0f) << channel;
            // The fade is gradual: the last 100 ms hold no jump louder than the level before them.
            const float before = room->getRMSLevel (channel, n - 8820, 4410);
            EXPECT_LT (room->getRMSLevel (channel, n - 4410, 4410), before) << channel;
        }
    }
}
