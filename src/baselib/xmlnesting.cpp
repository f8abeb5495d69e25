/*
 * Measures how deep the elements of an XML text nest by scanning it once in a loop, without
 * recursion and without building anything. Three predicates borrow RapidXml's own character
 * tables, so names and blanks end where the parser ends them, and two helpers jump over character
 * data, attribute values, comments and other markup in which a '<' opens no element. One counter
 * follows the open elements up and down while a second keeps the highest value, which is returned
 * at the end of the text, at the first syntax error or once the limit is passed.
 */
#include "baselib/xmlnesting.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>

namespace
{
bool IsWhitespace(char c)
{
    // The table has one entry per byte value, so a byte above 0x7F must become an index from 128
    // to 255 and not a negative one where char is signed.
    return rapidxml::internal::lookup_tables<0>::lookup_whitespace[static_cast<unsigned char>(c)];
}

bool IsNodeName(char c)
{
    return rapidxml::internal::lookup_tables<0>::lookup_node_name[static_cast<unsigned char>(c)];
}

bool IsAttributeName(char c)
{
    return rapidxml::internal::lookup_tables<0>::lookup_attribute_name[static_cast<unsigned char>(c)];
}

// The first `c` from `t` on, or the text's terminating NUL when there is
// none: strchr's vector search, where most of a document's bytes (attribute
// values, character data) are passed over.
const char* Find(const char* t, char c)
{
    const char* found = std::strchr(t, c);
    return found ? found : t + std::strlen(t);
}

// Moves `t` past the next occurrence of `end`; false at the end of the text.
bool SkipPast(const char*& t, const char* end)
{
    const size_t length = std::strlen(end);
    while (std::strncmp(t, end, length) != 0)
    {
        if (!*t)
            return false;
        ++t;
    }
    t += length;
    return true;
}
} // namespace

int XmlNestingDepth(const char* t, int limit)
{
    // The scan follows the parser's grammar for its default flags step by
    // step, so it counts the nesting the parser's recursion would reach. It
    // stops where the parser would stop with an error.
    if (static_cast<unsigned char>(t[0]) == 0xEF && static_cast<unsigned char>(t[1]) == 0xBB
        && static_cast<unsigned char>(t[2]) == 0xBF)
        t += 3;
    int depth = 0;
    int deepest = 0;
    for (;;)
    {
        while (IsWhitespace(*t))
            ++t;
        if (!*t)
            return deepest;
        if (*t != '<')
        {
            if (depth == 0)
                return deepest;
            t = Find(t, '<'); // character data
            continue;
        }
        if (depth > 0 && t[1] == '/')
        {
            t += 2;
            while (IsNodeName(*t))
                ++t;
            while (IsWhitespace(*t))
                ++t;
            // The closing name was passed over without being compared with the opening one; only
            // the '>' matters for the depth.
            if (*t != '>')
                return deepest;
            ++t;
            --depth;
            continue;
        }
        ++t;
        if (*t == '?')
        {
            if (!SkipPast(++t, "?>"))
                return deepest;
            continue;
        }
        if (*t == '!')
        {
            bool ok;
            if (t[1] == '-' && t[2] == '-')
            {
                t += 3;
                ok = SkipPast(t, "-->");
            }
            else if (std::strncmp(t + 1, "[CDATA[", 7) == 0)
            {
                t += 8;
                ok = SkipPast(t, "]]>");
            }
            else if (std::strncmp(t + 1, "DOCTYPE", 7) == 0 && IsWhitespace(t[8]))
            {
                t += 9;
                ok = true;
                while (ok && *t != '>')
                {
                    if (*t == '[')
                    {
                        ++t;
                        int brackets = 1;
                        while (brackets > 0 && ok)
                        {
                            if (*t == '[')
                                ++brackets;
                            else if (*t == ']')
                                --brackets;
                            else if (!*t)
                                ok = false;
                            // This also steps past the NUL when the text ends inside the brackets;
                            // ok is then false, and both loops test it before they read *t again.
                            ++t;
                        }
                    }
                    else if (!*t)
                    {
                        ok = false;
                    }
                    else
                    {
                        ++t;
                    }
                }
                if (ok)
                    ++t;
            }
            else
            {
                ++t;
                ok = SkipPast(t, ">");
            }
            if (!ok)
                return deepest;
            continue;
        }
        // An element: name, attributes, then ">" (children follow) or "/>".
        const char* name = t;
        while (IsNodeName(*t))
            ++t;
        if (t == name)
            return deepest;
        while (IsWhitespace(*t))
            ++t;
        while (IsAttributeName(*t))
        {
            ++t;
            while (IsAttributeName(*t))
                ++t;
            while (IsWhitespace(*t))
                ++t;
            if (*t != '=')
                return deepest;
            ++t;
            while (IsWhitespace(*t))
                ++t;
            const char quote = *t;
            if (quote != '\'' && quote != '"')
                return deepest;
            // Jumps to the closing quote, so a '<' or '>' inside the value is not taken for
            // markup. At the end of the text Find stops on the NUL, which differs from the quote.
            t = Find(t + 1, quote);
            if (*t != quote)
                return deepest;
            ++t;
            while (IsWhitespace(*t))
                ++t;
        }
        if (*t == '>')
        {
            ++t;
            ++depth;
            if (depth > deepest)
            {
                deepest = depth;
                // With a limit of 32 the 33rd open level returns 33 at once, which is enough for
                // the caller to refuse the text.
                if (deepest > limit)
                    return deepest;
            }
        }
        else if (t[0] == '/' && t[1] == '>')
        {
            // An empty-element tag opens no level: an element that holds only such a tag gives a
            // depth of 1, while a child with separate start and end tags gives 2.
            t += 2;
        }
        else
        {
            return deepest;
        }
    }
}
