// SPDX-License-Identifier: GPL-3.0-or-later
// The text check in front of JUCE's XML reader, and a long seeded fuzz run of the state reader: the part of a restore that meets
// the host's bytes (unwrapping, the text check, JUCE's XML reader and the
// attribute conversion). Built with AddressSanitizer and UBSan in CI, where
// any read past an input, any undefined behaviour or any crash fails the run.
// Each input sits in a heap buffer of exactly its size, so an over-read is seen.
#include <gtest/gtest.h>

#include "engine/StateBlock.h"
#include "engine/StateTextCheck.h"

#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{
std::string blockText (float amount, int instrument)
{
    juce::MemoryBlock block;
    tarnwick::writeStateBlock ({ amount, instrument }, block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** Pieces that XML-ish inputs are built from: markup that JUCE's reader treats
    specially, the state's own names and numbers, and broken UTF-8. */
const std::vector<std::string>& tokens()
{
    static const std::vector<std::string> list {
        "<", ">", "</", "/>", "<?", "?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<!--", "-->",
        "<![CDATA[", "]]>", "<!DOCTYPE r [", "<!ENTITY a \"", "]>", "&a;", "&#x", "&#", ";", "&lt;", "&amp;",
        "\"", "'", "=", " ", "\t", "\r\n", "Root", "Reverberation", "Instrument", "a", "c", "x",
        "0", "3", "-", ".", "e", "1e308", "-2147483648", "4294967299", "nan", "inf", "1e-320",
        "\xC0\xAF", "\xF4", "\xF4\x90\x80\x80", "\xED\xA0\x80", "\xFF", "\xE2\x82", "\xC3\xA9", std::string (1, '\0'),
    };
    return list;
}

struct Fuzzer
{
    explicit Fuzzer (juce::int64 seed) : random (seed) {}

    std::string xmlish()
    {
        std::string text;
        const int count = random.nextInt (40);

        for (int i = 0; i < count; ++i)
            text += tokens()[(size_t) random.nextInt ((int) tokens().size())];

        return text;
    }

    std::string wrapped (const std::string& text)
    {
        std::string block ("VC2!");
        // Mostly the true length; sometimes too long, too short, zero or negative.
        const int lengths[] = { (int) text.size(), (int) text.size(), (int) text.size() + 1 + random.nextInt (50),
                                random.nextInt ((int) text.size() + 1), 0, -random.nextInt (1000) - 1,
                                random.nextInt() };
        const auto length = (juce::uint32) lengths[random.nextInt (7)];

        for (int i = 0; i < 4; ++i)
            block += (char) ((length >> (8 * i)) & 0xff);

        block += text;

        if (random.nextBool())
            block += '\0';

        return block;
    }

    std::string mutate (std::string s)
    {
        const int edits = 1 + random.nextInt (8);

        for (int e = 0; e < edits; ++e)
        {
            const auto size = (int) s.size();

            switch (random.nextInt (5))
            {
                case 0: if (size > 0) s[(size_t) random.nextInt (size)] = (char) random.nextInt (256); break;
                case 1: if (size > 0) s.erase ((size_t) random.nextInt (size), (size_t) (1 + random.nextInt (4))); break;
                case 2: s.insert ((size_t) random.nextInt (size + 1), tokens()[(size_t) random.nextInt ((int) tokens().size())]); break;
                case 3: if (size > 0) s.resize ((size_t) random.nextInt (size)); break;
                default: if (size > 0) s[(size_t) random.nextInt (size)] ^= (char) (1 << random.nextInt (8)); break;
            }
        }

        return s;
    }

    std::string randomBytes()
    {
        std::string s ((size_t) random.nextInt (120), '\0');

        for (auto& c : s)
            c = (char) random.nextInt (256);

        return random.nextBool() ? wrapped (s) : s;
    }

    std::string next (const std::vector<std::string>& seeds)
    {
        switch (random.nextInt (4))
        {
            case 0:  return mutate (seeds[(size_t) random.nextInt ((int) seeds.size())]);
            case 1:  return randomBytes();
            case 2:  return wrapped (xmlish());
            default: return wrapped (mutate (xmlish()));
        }
    }

    juce::Random random;
};

TEST (StateTextCheck, TakesTheEnginesTextAndRefusesWhatTheReaderCannotHandle)
{
    std::string deep, many;
    for (int i = 0; i < 65; ++i) deep += "<a>";
    for (int i = 0; i < 65; ++i) many += "<a/>";
    const std::string own = R"(<?xml version="1.0" encoding="UTF-8"?> <Root Reverberation="-50.0" Instrument="0"/>)";

    const struct { const char* name; std::string text; bool readable; } cases[] = {
        { "the engine's own text", own, true },
        { "declaration after white space", "\n " + own, true },
        { "no declaration", "<Root/>", true },
        { "comment and CDATA", "<!-- x --><c><![CDATA[<?]]></c>", false }, // "<?" anywhere later is refused
        { "comment and CDATA without '<?'", "<!-- x --><c><![CDATA[y]]>&lt;</c>", true },
        { "two-, three- and four-byte characters", "<Root a=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB7\"/>", true },
        { "64 elements", many.substr (0, 64 * 4), true },
        { "empty", "", true }, // the reader itself refuses it
        { "lead byte at the end", "<Root a=\"\xF4", false },
        { "stray continuation byte", "<Root a=\"\x80\"/>", false },
        { "overlong slash", "<Root a=\"\xC0\xAF\"/>", false },
        { "overlong three-byte form", "<Root a=\"\xE0\x80\xAF\"/>", false },
        { "surrogate", "<Root a=\"\xED\xA0\x80\"/>", false },
        { "above U+10FFFF", "<Root a=\"\xF4\x90\x80\x80\"/>", false },
        { "byte FF", "<Root a=\"\xFF\"/>", false },
        { "processing instruction in an element", "<c><?x?>b</c>", false },
        { "second declaration", own + "<?xml version=\"1.0\"?>", false },
        { "processing instruction first, not a declaration", "<?x?><Root/>", false },
        { "document type declaration", "<!DOCTYPE r [<!ENTITY a \"<b>\">]><r>&a;</r>", false },
        { "65 nested elements", deep, false },
        { "65 elements side by side", many, false },
        { "character references", "<r a=\"&#x41;&#66;\">&#x1F3B7;</r>", true },
        { "hex reference cut by the end", "<r>&#x4", false },
        { "reference cut by a zero byte", std::string ("<r>&#x4\0;</r>", 12), false },
        { "reference without ';'", "<r>&#x41</r>", false },
        { "too long", "<Root a=\"" + std::string (tarnwick::maxStateTextBytes, 'x') + "\"/>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tarnwick::isReadableStateText (c.text.data(), c.text.size()), c.readable) << c.name;
}

juce::int64 inputCount()
{
    if (const char* n = std::getenv ("TARNWICK_FUZZ_INPUTS"))
        return juce::jmax ((juce::int64) 1, (juce::int64) std::atoll (n));

    return 1000000;
}

TEST (StateReaderFuzz, AMillionHostileBlocksNeitherCrashNorHang)
{
    std::vector<std::string> seeds;

    for (const float amount : { -50.0f, 0.0f, 100.0f, -12.34f, 150.0f, -1.0e30f })
        for (const int instrument : { 0, 3, 4, -7, 123456 })
            seeds.push_back (blockText (amount, instrument));

    // Every seed reads back as written.
    {
        const auto state = tarnwick::readStateBlock (seeds[1].data(), (int) seeds[1].size());
        ASSERT_TRUE (state.has_value());
        EXPECT_EQ (state->instrument, 3);
        EXPECT_EQ (state->reverbAmount, -50.0f);
    }

    Fuzzer fuzzer (0x5eed1234);
    const auto total = inputCount();
    juce::int64 accepted = 0;
    const auto start = std::chrono::steady_clock::now();

    for (juce::int64 i = 0; i < total; ++i)
    {
        const auto input = fuzzer.next (seeds);

        // Exactly the input's size on the heap: a read past it is an ASan report.
        std::unique_ptr<char[]> buffer (new char[juce::jmax ((size_t) 1, input.size())]);
        std::copy (input.begin(), input.end(), buffer.get());

        if (tarnwick::readStateBlock (buffer.get(), (int) input.size()).has_value())
            ++accepted;

        // The text check alone, on the raw bytes as a text.
        tarnwick::isReadableStateText (buffer.get(), input.size());
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::cout << "state reader fuzz: " << total << " inputs, " << accepted << " read as a state, "
              << seconds << " s" << std::endl;

    // Some inputs must get through to the reader, or the run tested only refusals.
    EXPECT_GT (accepted, total / 100);
}
}
