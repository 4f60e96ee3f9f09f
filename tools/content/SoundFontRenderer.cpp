// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/SoundFontRenderer.h"

#include "tools/content/SynthMath.h"

#include <fluidsynth.h>

#include <cmath>

namespace tarnwick::content
{
namespace
{
    /** Readies the library once, whatever thread gets here first, and makes
        every other thread wait until it is done: its warnings are silenced
        (they would go to the build's output), and one synthesiser is made
        that loads the whole SoundFont and is kept to the end. The first
        synthesiser fills the library's shared tables (conversion,
        interpolation), which one made meanwhile on another thread would find
        half-filled; and while this one holds the SoundFont's samples, the
        library's sample cache hands them to every later synthesiser without
        reading the file again. */
    void readyLibrary (const std::string& path)
    {
        static const bool ready = [&path]
        {
            for (const int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
                fluid_set_log_function (level, nullptr, nullptr);

            if (auto* settings = new_fluid_settings())
                if (auto* synth = new_fluid_synth (settings))
                    fluid_synth_sfload (synth, path.c_str(), 0); // kept (with its settings) until the process ends

            return true;
        }();

        (void) ready;
    }
}

struct SoundFontRenderer::Impl
{
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int fontId = FLUID_FAILED;

    explicit Impl (const std::string& path)
    {
        readyLibrary (path);
        settings = new_fluid_settings();

        if (settings == nullptr)
            return;

        fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
        fluid_settings_setint (settings, "synth.reverb.active", 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        fluid_settings_setint (settings, "synth.cpu-cores", 1);
        fluid_settings_setint (settings, "synth.midi-channels", 16);
        fluid_settings_setnum (settings, "synth.gain", 1.0);

        synth = new_fluid_synth (settings);

        if (synth != nullptr)
            fontId = fluid_synth_sfload (synth, path.c_str(), 1);
    }

    ~Impl()
    {
        if (synth != nullptr)
            delete_fluid_synth (synth);

        if (settings != nullptr)
            delete_fluid_settings (settings);
    }
};

SoundFontRenderer::SoundFontRenderer (const std::string& soundFontPath)
    : path (soundFontPath)
{
}

SoundFontRenderer::~SoundFontRenderer() = default;

std::vector<double> SoundFontRenderer::render (int program, int note, int velocity, double seconds, double cents,
                                               int sampleKey) const
{
    // A new synthesiser for every recording: one that has played before can
    // hold frames it rendered ahead of the last request, so a recording would
    // depend on what came before it.
    Impl impl (path);

    if (impl.synth == nullptr || impl.fontId == FLUID_FAILED)
        return {};

    auto* synth = impl.synth;

    fluid_synth_set_interp_method (synth, -1, FLUID_INTERP_HIGHEST);

    // The library picks a sample by the pitch a key is tuned to, so a key
    // is moved to another note by the pitch wheel, not by its tuning: the
    // wheel's range is twice the distance, the wheel set halfway up or down.
    const int key = sampleKey >= 0 && sampleKey < 128 ? sampleKey : note;
    const int semitones = note - key;

    if (semitones != 0
        && (fluid_synth_pitch_wheel_sens (synth, 0, 2 * std::abs (semitones)) != FLUID_OK
            || fluid_synth_pitch_bend (synth, 0, semitones > 0 ? 12288 : 4096) != FLUID_OK))
        return {};

    // Equal temperament, with the played key moved by `cents`.
    double pitches[128];

    for (int k = 0; k < 128; ++k)
        pitches[k] = 100.0 * k;

    if (key >= 0 && key < 128)
        pitches[key] += cents;

    if (fluid_synth_activate_key_tuning (synth, 0, 0, "retuned", pitches, 0) != FLUID_OK
        || fluid_synth_activate_tuning (synth, 0, 0, 0, 0) != FLUID_OK)
        return {};

    if (fluid_synth_program_select (synth, 0, impl.fontId, 0, program) != FLUID_OK)
        return {};

    if (fluid_synth_noteon (synth, 0, key, velocity) != FLUID_OK)
        return {};

    const int frames = (int) std::lround (seconds * sampleRate);
    std::vector<float> left ((size_t) frames), right ((size_t) frames);

    if (fluid_synth_write_float (synth, frames, left.data(), 0, 1, right.data(), 0, 1) != FLUID_OK)
        return {};

    return { left.begin(), left.end() };
}
}
