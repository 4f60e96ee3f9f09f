// SPDX-License-Identifier: GPL-3.0-or-later
// A look at the standalone host's settings text before JUCE's XML reader sees it.
#include "app/SettingsText.h"
#include "engine/StateTextCheck.h"

#include <cstring>
#include <string>

namespace tarnwick
{
namespace
{
    bool startsWith (const char* s, size_t n, size_t i, const char* prefix) noexcept
    {
        const auto length = std::strlen (prefix);
        return n - i >= length && std::memcmp (s + i, prefix, length) == 0;
    }

    /** The position just past the first `end` at or after i, or n. */
    size_t skipPast (const char* s, size_t n, size_t i, const char* end) noexcept
    {
        for (; i < n; ++i)
            if (startsWith (s, n, i, end))
                return i + std::strlen (end);

        return n;
    }

    bool startsWithIgnoringCase (const char* s, size_t n, size_t i, const char* prefix) noexcept
    {
        for (size_t k = 0; prefix[k] != 0; ++k)
            if (i + k >= n || juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) s[i + k]) != (juce::juce_wchar) prefix[k])
                return false;

        return true;
    }

    /** An attribute value as JUCE's reader hands it on: the five named
        references (any case) and character references replaced. A character
        beyond ASCII is written as 'x', since only ASCII can be markup; an
        unknown reference is kept as it stands, '<' and all, which can only
        make the nesting look deeper. */
    std::string decodeAttributeValue (const char* s, size_t n)
    {
        static constexpr struct { const char* name; char c; } named[] = {
            { "&amp;", '&' }, { "&quot;", '"' }, { "&apos;", '\'' }, { "&lt;", '<' }, { "&gt;", '>' },
        };

        std::string out;
        out.reserve (n);

        for (size_t i = 0; i < n;)
        {
            if (s[i] != '&')
            {
                out += s[i++];
                continue;
            }

            bool replaced = false;

            for (const auto& entity : named)
            {
                if (startsWithIgnoringCase (s, n, i, entity.name))
                {
                    out += entity.c;
                    i += std::strlen (entity.name);
                    replaced = true;
                    break;
                }
            }

            if (! replaced && i + 1 < n && s[i + 1] == '#')
            {
                // Read as JUCE's reader reads it, odd digits and all: up to 8
                // hexadecimal digits, or a decimal run of up to 12 characters
                // in which every character counts as (c - '0').
                size_t j = i + 2;
                juce::int64 code = 0;

                if (j < n && (s[j] == 'x' || s[j] == 'X'))
                {
                    int digits = 0;

                    for (++j; j < n && s[j] != ';'; ++j)
                    {
                        const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) s[j]);

                        if (value < 0 || ++digits > 8)
                            break;

                        code = (code << 4) | value;
                    }
                }
                else if (j < n && s[j] >= '0' && s[j] <= '9')
                {
                    for (int digits = 0; j < n && s[j] != ';' && ++digits <= 12; ++j)
                        code = code * 10 + ((int) (unsigned char) s[j] - '0');
                }
                else
                {
                    out += s[i++]; // JUCE keeps the '&' and reads on from the '#'
                    continue;
                }

                const auto character = (juce::uint32) code;
                out += character > 0 && character < 0x80 ? (char) character : 'x';
                i = j + 1;
                replaced = true;
            }

            if (! replaced)
                out += s[i++];
        }

        return out;
    }

    /** The deepest nesting of elements in the text, found by one pass over it
        (no recursion): every '<' that starts an element goes one level down,
        an end tag or "/>" one level up. Comments, CDATA sections and
        processing instructions are passed over. With `valueDepths`, the text
        of each quoted attribute value is measured the same way and the deepest
        of those goes there. Refusing "<!" other than comments and CDATA is
        left to hasOnlySafeXmlConstructs. */
    int deepestNesting (const char* s, size_t n, int* valueDepths, std::string* valueFault)
    {
        int depth = 0, deepest = 0;

        for (size_t i = 0; i < n;)
        {
            if (s[i] != '<')
            {
                ++i;
                continue;
            }

            if (startsWith (s, n, i, "<!--"))        { i = skipPast (s, n, i + 4, "-->"); continue; }
            if (startsWith (s, n, i, "<![CDATA["))   { i = skipPast (s, n, i + 9, "]]>"); continue; }
            if (startsWith (s, n, i, "<?"))          { i = skipPast (s, n, i + 2, "?>");  continue; }
            if (startsWith (s, n, i, "<!"))          { i = skipPast (s, n, i + 2, ">");   continue; }

            if (startsWith (s, n, i, "</"))
            {
                depth = juce::jmax (0, depth - 1);
                i = skipPast (s, n, i + 2, ">");
                continue;
            }

            deepest = juce::jmax (deepest, ++depth);

            // The rest of the start tag: its quoted values, and how it ends.
            for (++i; i < n && s[i] != '>';)
            {
                if (s[i] == '"' || s[i] == '\'')
                {
                    const auto quote = s[i];
                    const auto start = ++i;

                    while (i < n && s[i] != quote)
                        ++i;

                    if (valueDepths != nullptr && valueFault != nullptr && valueFault->empty())
                    {
                        const auto value = decodeAttributeValue (s + start, i - start);

                        if (! hasOnlySafeXmlConstructs (value.data(), value.size()))
                            *valueFault = "an attribute value holds XML that JUCE cannot read safely";
                        else
                            *valueDepths = juce::jmax (*valueDepths, deepestNesting (value.data(), value.size(), nullptr, nullptr));
                    }

                    ++i;
                    continue;
                }

                if (s[i] == '/' && i + 1 < n && s[i + 1] == '>')
                    depth = juce::jmax (0, depth - 1);

                ++i;
            }

            ++i;
        }

        return deepest;
    }

    /** The first four bytes of JUCE's binary properties formats, as its
        reader takes them (a little-endian int). */
    bool isBinaryPropertiesForm (const char* s, size_t n) noexcept
    {
        return startsWith (s, n, 0, "PROP") || startsWith (s, n, 0, "CPRP");
    }
}

juce::String findSettingsTextFault (const char* text, size_t numBytes)
{
    if (text == nullptr)
        return "no text";

    if (isBinaryPropertiesForm (text, numBytes))
        return "a binary properties file, which this program never writes";

    if (! hasOnlySafeXmlConstructs (text, numBytes))
        return "XML that JUCE cannot read safely";

    int valueDepth = 0;
    std::string valueFault;
    const auto depth = deepestNesting (text, numBytes, &valueDepth, &valueFault);

    if (! valueFault.empty())
        return valueFault;

    if (depth > maxSettingsNesting)
        return "elements nested " + juce::String (depth) + " deep";

    if (valueDepth > maxSettingsNesting)
        return "a value whose elements nest " + juce::String (valueDepth) + " deep";

    return {};
}
}
