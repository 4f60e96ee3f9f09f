// SPDX-License-Identifier: GPL-3.0-or-later
// Screening of saved-state text before it reaches JUCE's XML reader.
#include "engine/StateTextCheck.h"

#include <cstdint>

namespace tarnwick
{
namespace
{
    bool isWellFormedUtf8 (const unsigned char* s, std::size_t n) noexcept
    {
        std::size_t i = 0;

        while (i < n)
        {
            const unsigned c = s[i];

            if (c < 0x80)
            {
                ++i;
                continue;
            }

            std::size_t length;
            std::uint32_t codePoint;

            if (c >= 0xc2 && c <= 0xdf)      { length = 2; codePoint = c & 0x1fu; }
            else if (c >= 0xe0 && c <= 0xef) { length = 3; codePoint = c & 0x0fu; }
            else if (c >= 0xf0 && c <= 0xf4) { length = 4; codePoint = c & 0x07u; }
            else return false; // continuation byte, overlong lead (c0, c1) or f5..ff

            if (n - i < length)
                return false; // the text ends inside the sequence

            for (std::size_t k = 1; k < length; ++k)
            {
                const unsigned next = s[i + k];

                if ((next & 0xc0u) != 0x80u)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
            const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;

            if (overlong || surrogate || codePoint > 0x10ffff)
                return false;

            i += length;
        }

        return true;
    }

    bool isSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    /** Processing instructions ("<?") are allowed only as an XML declaration
        at the start of the text, after optional white space. */
    bool hasOnlyLeadingDeclaration (const char* s, std::size_t n) noexcept
    {
        std::size_t start = 0;

        while (start < n && isSpace (s[start]))
            ++start;

        const bool declaration = n - start >= 5 && s[start] == '<' && s[start + 1] == '?'
                                 && s[start + 2] == 'x' && s[start + 3] == 'm' && s[start + 4] == 'l';

        for (std::size_t i = 0; i + 1 < n; ++i)
            if (s[i] == '<' && s[i + 1] == '?' && ! (declaration && i == start))
                return false;

        return true;
    }

    bool startsWith (const char* s, std::size_t n, std::size_t i, const char* prefix) noexcept
    {
        for (std::size_t k = 0; prefix[k] != 0; ++k)
            if (i + k >= n || s[i + k] != prefix[k])
                return false;

        return true;
    }

    /** Bounds the nesting without following the grammar: JUCE's reader starts
        an element only at a '<' that is not directly followed by '/', '!' or
        '?', so the number of such characters bounds both the number of
        elements and their depth. Counting every one (also inside quoted
        values, comments and CDATA) can only overestimate. (A document type
        declaration, whose entities could expand into elements this count never
        sees, is refused by hasNoDocumentType.) */
    bool hasFewElements (const char* s, std::size_t n, int maxElements) noexcept
    {
        int elements = 0;

        for (std::size_t i = 0; i < n; ++i)
        {
            if (s[i] != '<')
                continue;

            if (i + 1 < n && (s[i + 1] == '/' || s[i + 1] == '?' || s[i + 1] == '!'))
                continue;

            if (++elements > maxElements)
                return false;
        }

        return true;
    }

    /** A "<!" must open a comment or a CDATA section: a document type
        declaration could define entities that expand into elements that no
        look at the text can see. */
    bool hasNoDocumentType (const char* s, std::size_t n) noexcept
    {
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (s[i] == '<' && s[i + 1] == '!' && ! startsWith (s, n, i, "<!--") && ! startsWith (s, n, i, "<![CDATA["))
                return false;

        return true;
    }

    /** JUCE's reader steps one character past a hexadecimal character reference
        that the text's end cuts off ("&#x4" at the very end), and so past the
        end of its text. Every character reference must therefore end with its
        ';' within a few characters, before the end and before any zero byte. */
    bool hasClosedCharacterReferences (const char* s, std::size_t n) noexcept
    {
        constexpr std::size_t longestReference = 16; // "&#x" + 8 digits + ';' fits

        for (std::size_t i = 0; i + 1 < n; ++i)
        {
            if (s[i] != '&' || s[i + 1] != '#')
                continue;

            bool closed = false;

            for (std::size_t j = i + 2; j < n && j < i + longestReference && s[j] != 0; ++j)
            {
                if (s[j] == ';')
                {
                    closed = true;
                    break;
                }
            }

            if (! closed)
                return false;
        }

        return true;
    }
}

bool hasOnlySafeXmlConstructs (const char* text, std::size_t numBytes) noexcept
{
    return text != nullptr
        && isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (text), numBytes)
        && hasOnlyLeadingDeclaration (text, numBytes)
        && hasNoDocumentType (text, numBytes)
        && hasClosedCharacterReferences (text, numBytes);
}

bool isReadableStateText (const char* text, std::size_t numBytes) noexcept
{
    if (text == nullptr || numBytes > maxStateTextBytes)
        return false;

    return hasOnlySafeXmlConstructs (text, numBytes)
        && hasFewElements (text, numBytes, maxStateElements);
}
}
