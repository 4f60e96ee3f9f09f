// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/content/SoundFontRenderer.h"

#include "tools/content/SynthMath.h"

#include <fluidsynth.h>

#include <cmath>

namespace tarnwick::content
{
struct SoundFontRenderer::Impl
{
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int fontId = FLUID_FAILED;

    explicit Impl (const std::string& path)
    {
        // Quiet: the library's warnings would go to the build's output.
        for (const int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
            fluid_set_log_function (level, nullptr, nullptr);

        settings = new_fluid_settings();

        if (settings == nullptr)
            return;

        fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
        fluid_settings_setint (settings, "synth.reverb.active", 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        fluid_settings_setint (settings, "synth.dynamic-sample-loading", 1);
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
    : impl (std::make_unique<Impl> (soundFontPath))
{
}

SoundFontRenderer::~SoundFontRenderer() = default;

bool SoundFontRenderer::isValid() const noexcept
{
    return impl->synth != nullptr && impl->fontId != FLUID_FAILED;
}

std::vector<double> SoundFontRenderer::render (int program, int note, int velocity, double seconds, double cents)
{
    if (! isValid())
        return {};

    auto* synth = impl->synth;

    // Every recording starts from the same state, whatever came before.
    fluid_synth_system_reset (synth);
    fluid_synth_set_interp_method (synth, -1, FLUID_INTERP_HIGHEST);

    // Equal temperament, with the one note moved by `cents`.
    double pitches[128];

    for (int key = 0; key < 128; ++key)
        pitches[key] = 100.0 * key;

    if (note >= 0 && note < 128)
        pitches[note] += cents;

    if (fluid_synth_activate_key_tuning (synth, 0, 0, "retuned", pitches, 0) != FLUID_OK
        || fluid_synth_activate_tuning (synth, 0, 0, 0, 0) != FLUID_OK)
        return {};

    if (fluid_synth_program_select (synth, 0, impl->fontId, 0, program) != FLUID_OK)
        return {};

    if (fluid_synth_noteon (synth, 0, note, velocity) != FLUID_OK)
        return {};

    // The synthesiser works in blocks of 64 frames and starts a note at a
    // block's start: asking for whole blocks leaves it at a block's start for
    // the next recording, so that each starts the same way.
    const int frames = (int) std::lround (seconds * sampleRate);
    const int blocks = (frames + 63) / 64;
    std::vector<float> left ((size_t) blocks * 64), right ((size_t) blocks * 64);

    if (fluid_synth_write_float (synth, blocks * 64, left.data(), 0, 1, right.data(), 0, 1) != FLUID_OK)
        return {};

    fluid_synth_all_sounds_off (synth, -1);
    return { left.begin(), left.begin() + frames };
}
}
