// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

/*  One note as the engine plays it: frames 0 .. loopStart - 1 play once, and
    frames loopStart .. the last repeat, the frame after the last being frame
    loopStart again. Everything the content makes (a recording cut to a loop,
    the house voice's tone, each layer, the legato entry) has this shape, so
    the sequence can be read past its end. */
namespace tarnwick::content
{
    constexpr int loopStart = 22050;

    /** Frame k of the endless sequence that playing `frames` gives. Needs
        frames.size() > loopStart. */
    inline double endlessFrame (const std::vector<double>& frames, std::size_t k) noexcept
    {
        const std::size_t start = (std::size_t) loopStart;
        return k < frames.size() ? frames[k] : frames[start + (k - start) % (frames.size() - start)];
    }
}
