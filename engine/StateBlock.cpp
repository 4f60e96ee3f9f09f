// SPDX-License-Identifier: GPL-3.0-or-later
// The saved-state block: writing it, and reading it back from untrusted bytes.
#include "engine/StateBlock.h"
#include "engine/StateTextCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarnwick
{
namespace
{
    constexpr std::uint32_t stateMagic = 0x21324356; // "VC2!" little-endian

    /** The attribute's leading integer exactly as juce::String::getIntValue
        reads it (white space, an optional '-', digits, wrapping modulo 2^32),
        except that the negation is done without signed overflow, which JUCE's
        own code has for "-2147483648". */
    int readIntAttribute (const juce::XmlElement& element, const char* name, int defaultValue)
    {
        if (! element.hasAttribute (name))
            return defaultValue;

        auto s = element.getStringAttribute (name).getCharPointer().findEndOfWhitespace();
        const bool negative = *s == '-';

        if (negative)
            ++s;

        std::uint32_t v = 0;

        for (;;)
        {
            const auto c = s.getAndAdvance();

            if (c < '0' || c > '9')
                break;

            v = v * 10u + (std::uint32_t) (c - '0');
        }

        if (negative)
            v = 0u - v;

        return (int) v; // modulo 2^32, as JUCE's conversion
    }

    /** The attribute's leading number as juce::String::getDoubleValue reads
        it. JUCE keeps the exponent in an int and overflows it (undefined
        behaviour) on a long one, such as "1e99999999999"; an exponent of more
        than four significant digits gives zero or infinity anyway, so such an
        exponent is read as 9999. */
    double readDoubleAttribute (const juce::XmlElement& element, const char* name, double defaultValue)
    {
        if (! element.hasAttribute (name))
            return defaultValue;

        const auto& text = element.getStringAttribute (name);
        juce::String capped;
        auto p = text.getCharPointer();

        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();
            capped << juce::String::charToString (c);

            if (c != 'e' && c != 'E')
                continue;

            if (*p == '+' || *p == '-')
                capped << juce::String::charToString (p.getAndAdvance());

            while (*p == '0')
                capped << juce::String::charToString (p.getAndAdvance());

            auto digits = p;
            int count = 0;

            while (digits.isDigit())
            {
                ++digits;
                ++count;
            }

            if (count > 4)
            {
                capped << "9999";
                p = digits;
            }
        }

        return capped.getDoubleValue();
    }

    /** Narrows to float as the hardware does, without the undefined behaviour
        of converting a double beyond float's range: such values become
        infinities (which setReverb refuses). */
    float narrowToFloat (double value) noexcept
    {
        constexpr double largest = std::numeric_limits<float>::max();

        if (value > largest)  return std::numeric_limits<float>::infinity();
        if (value < -largest) return -std::numeric_limits<float>::infinity();

        return (float) value;
    }
}

void writeStateBlock (const SavedState& state, juce::MemoryBlock& destination)
{
    juce::XmlElement root ("Root");
    root.setAttribute ("Reverberation", (double) state.reverbAmount);
    root.setAttribute ("Instrument", state.instrument);
    juce::AudioProcessor::copyXmlToBinary (root, destination);
}

std::optional<SavedState> readStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (storedLength <= 0)
        return {};

    const auto textLength = juce::jmin (sizeInBytes - 8, storedLength);

    // JUCE's reader is not safe on hostile text: screen the very bytes it would read.
    if (! isReadableStateText (bytes + 8, (std::size_t) textLength))
        return {};

    const auto element = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (element == nullptr)
        return {};

    SavedState state;
    state.reverbAmount = narrowToFloat (readDoubleAttribute (*element, "Reverberation", -50.0));
    state.instrument = readIntAttribute (*element, "Instrument", 0);
    return state;
}
}
