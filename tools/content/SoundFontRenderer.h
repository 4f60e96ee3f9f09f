// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

/*  Plays a note of a General MIDI SoundFont through libfluidsynth and records
    it: 44.1 kHz, its reverb and chorus off, its seventh-order interpolation,
    the note held for the whole recording. One renderer per thread; each keeps
    its own synthesiser and loads the SoundFont's samples as its presets are
    chosen. The same request always gives the same recording. */
namespace tarnwick::content
{
    class SoundFontRenderer
    {
    public:
        explicit SoundFontRenderer (const std::string& soundFontPath);
        ~SoundFontRenderer();

        SoundFontRenderer (const SoundFontRenderer&) = delete;
        SoundFontRenderer& operator= (const SoundFontRenderer&) = delete;

        bool isValid() const noexcept;

        /** `seconds` of `note` on the preset `program` (bank 0, zero-based:
            the General MIDI program number less one) at `velocity`, from the
            note-on: the left output, which holds one recording even where a
            preset pairs a left and a right sample. Empty when the preset is
            missing or the renderer is not valid. `cents` retunes the note
            (the SoundFont's own tuning of a sample can be some cents off). */
        std::vector<double> render (int program, int note, int velocity, double seconds, double cents = 0.0);

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
}
