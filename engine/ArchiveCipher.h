// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

/*  The archive's whole-file decipher, spread over the cores. Blowfish in
    electronic-codebook mode deciphers every 8-byte block on its own, so the
    file is cut into runs of whole blocks and each run goes to its own thread;
    the result is byte for byte what juce::BlowFish::decrypt gives.

    Threads: the message thread (the engine's constructor reads the index) and
    the loader thread (every load). Never the audio thread: it starts threads
    and waits for them. Each helper thread writes only its own run of the
    block, and every helper is joined before the call returns. */
namespace tarnwick
{
    /** Deciphers `size` bytes in place, each 8-byte block as two native-order
        32-bit words (as juce::BlowFish does), over at most `maxThreads`
        threads, the calling one among them. `size` must be a multiple of 8.
        A thread that cannot be started leaves its run to the others
        (engine/ParallelWork.h). */
    void decipherBlocks (const juce::BlowFish& cipher, void* data, size_t size, int maxThreads);

    /** juce::BlowFish::decrypt (MemoryBlock&) with the key's UTF-8 bytes,
        done in parallel: a block whose size is not a multiple of 8 (an empty
        one among them) is left as it is; otherwise it is deciphered in place
        and shortened by its padding when the last byte is 1..8 and not longer
        than the block; any other last byte keeps the whole deciphered block. */
    void decipherInParallel (juce::MemoryBlock& block, const juce::String& key);

    /** The plaintext's length without its padding, as juce::BlowFish's
        decrypt takes it: `size` less the last byte when that is 1..8 and not
        longer than `size`; otherwise `size`. `size` must be above 0. */
    size_t unpaddedSize (const void* deciphered, size_t size);

    /** Threads the whole-file decipher uses for `size` bytes: the cores, at
        most 8, and one per MiB. */
    int decipherThreadsFor (size_t size);

    /** Threads the archive's decipher uses: the cores, at most 8. */
    int decipherThreads();
}
