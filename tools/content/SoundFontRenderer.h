// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

/*  Plays a note of a General MIDI SoundFont through libfluidsynth and records
    it: 44.1 kHz, its reverb and chorus off, its seventh-order interpolation,
    the note held for the whole recording. Every recording is made by a
    synthesiser of its own, so the same request always gives the same
    recording, on any thread; the SoundFont's samples are read from the file
    once and shared. */
namespace tarnwick::content
{
    class SoundFontRenderer
    {
    public:
        explicit SoundFontRenderer (const std::string& soundFontPath);
        ~SoundFontRenderer();

        SoundFontRenderer (const SoundFontRenderer&) = delete;
        SoundFontRenderer& operator= (const SoundFontRenderer&) = delete;

        /** `seconds` of `note` on the preset `program` (bank 0, zero-based:
            the General MIDI program number less one) at `velocity`, from the
            note-on: the left output, which holds one recording even where a
            preset pairs a left and a right sample. Empty when the preset is
            missing or the SoundFont cannot be read. `cents` retunes the note
            (the SoundFont's own tuning of a sample can be some cents off).
            `sampleKey`, when given, is the key whose sample sounds the note
            (the key is played and bent to the note), for a note whose own
            sample is flawed. */
        std::vector<double> render (int program, int note, int velocity, double seconds, double cents = 0.0,
                                    int sampleKey = -1) const;

    private:
        struct Impl;
        std::string path;
    };
}
