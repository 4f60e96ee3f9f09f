// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace tarnwick
{
    /** The largest saved-state text the engine reads. Its own state is under
        a hundred bytes. */
    constexpr std::size_t maxStateTextBytes = 64 * 1024;

    /** The most elements a saved-state text may hold, which also bounds
        their nesting. The engine's own state has one element. */
    constexpr int maxStateElements = 64;

    /** Whether a saved-state text may be handed to JUCE's XML reader.

        JUCE 7.0.5's reader, and the UTF-8 conversion in front of it, are not
        safe on hostile text: they read past the end of the text when it ends
        inside a multi-byte sequence or a character reference ("&#x4" at
        the end), loop forever on a processing instruction
        inside an element (`<c><?x?>b</c>`), and recurse once per nesting
        level until the stack runs out. The host feeds the reader whatever its
        settings file holds at every start, so the text is checked first:

        - at most maxStateTextBytes bytes;
        - well-formed UTF-8 (no stray or missing continuation bytes, no
          overlong forms, no surrogates, nothing above U+10FFFF);
        - no processing instruction other than an XML declaration at the very
          start (after optional white space);
        - no document type declaration (its entities could expand into
          elements that no look at the text can see);
        - at most maxStateElements elements, which bounds their nesting;
        - every character reference ("&#...") closed by its ';' within a few
          characters.

        The check is conservative: it may refuse text that the reader would
        have taken safely, never the engine's own. Any thread; no allocation. */
    bool isReadableStateText (const char* text, std::size_t numBytes) noexcept;

    /** The checks of isReadableStateText that do not count: well-formed
        UTF-8, no processing instruction but a leading XML declaration, no
        document type declaration ("<!" opens only a comment or a CDATA
        section), every character reference closed. For other texts that
        reach JUCE's XML reader and are bounded in size and nesting by their
        own rules (the standalone host's settings file). Any thread; no
        allocation. */
    bool hasOnlySafeXmlConstructs (const char* text, std::size_t numBytes) noexcept;
}
