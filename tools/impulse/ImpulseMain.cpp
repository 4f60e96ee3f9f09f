// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-impulse: writes the reverb's room impulse response (RoomModel) as FLAC.
//
//   tarnwick-impulse <output.flac>
//
// 44,100 Hz, 2 channels, 16 bits, 87,116 frames; the same bytes on every run.
#include "tools/impulse/RoomModel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "Usage: tarnwick-impulse <output.flac>\n";
        return 1;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    file.deleteFile();
    // The folder is this tool's to make: the build may run it before (or
    // beside) any other generator that writes into the same folder. A failure
    // here shows as the write's failure below.
    file.getParentDirectory().createDirectory();

    const auto room = tarnwick::room::synthesiseRoom();
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (new juce::FileOutputStream (file), tarnwick::room::sampleRate,
                              (unsigned int) room.getNumChannels(), 16, {}, 5));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (room, 0, room.getNumSamples()))
    {
        std::cerr << "tarnwick-impulse: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
