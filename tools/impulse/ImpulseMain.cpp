// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-impulse: synthesises the reverb's room impulse response.
//
//   tarnwick-impulse <output.flac>
//
// 44,100 Hz, 2 channels, 16 bits, 87,116 frames; the same bytes on every run.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int numFrames = 87116;

    juce::AudioBuffer<float> synthesiseRoom()
    {
        juce::AudioBuffer<float> room (2, numFrames);
        juce::Random random (0x5eed);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numFrames; ++i)
                room.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f)
                                              * (float) std::exp (-6.9 * (double) i / (2.0 * sampleRate)));
        return room;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "Usage: tarnwick-impulse <output.flac>\n";
        return 1;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    file.deleteFile();

    const auto room = synthesiseRoom();
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 16, {}, 5));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (room, 0, room.getNumSamples()))
    {
        std::cerr << "tarnwick-impulse: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
