#include "presets/XmlSafety.h"

#include "core/Utf8Text.h"

#include <cstring>

namespace duvo
{

namespace
{

using Chars = juce::String::CharPointerType;

bool startsWith(Chars p, char const* prefix)
{
    for (; *prefix != 0; ++prefix)
        if (p.isEmpty() || p.getAndAdvance() != static_cast<juce::juce_wchar>(*prefix))
            return false;
    return true;
}

// Moves p past the first occurrence of terminator (to the end when there is none).
void skipPast(Chars& p, char const* terminator)
{
    while (!p.isEmpty())
    {
        if (startsWith(p, terminator))
        {
            for (char const* t = terminator; *t != 0; ++t)
                ++p;
            return;
        }
        ++p;
    }
}

} // namespace

bool XmlSafety::nestsDeeperThan(juce::String const& text, int maxNesting)
{
    int depth = 0;
    for (Chars p = text.getCharPointer(); !p.isEmpty();)
    {
        if (p.getAndAdvance() != '<')
            continue;
        if (startsWith(p, "!--"))
        {
            skipPast(p, "-->");
        }
        else if (startsWith(p, "![CDATA["))
        {
            skipPast(p, "]]>");
        }
        else if (startsWith(p, "?"))
        {
            skipPast(p, "?>");
        }
        else if (startsWith(p, "/"))
        {
            --depth;
            skipPast(p, ">");
        }
        else
        {
            // A start tag: one level deeper unless it closes itself.
            if (++depth > maxNesting)
                return true;
            juce::juce_wchar quote = 0;
            juce::juce_wchar previous = 0;
            while (!p.isEmpty())
            {
                juce::juce_wchar const c = p.getAndAdvance();
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    if (previous == '/')
                        --depth;
                    break;
                }
                previous = c;
            }
        }
    }
    return false;
}

bool XmlSafety::hasDocumentType(juce::String const& text)
{
    return text.containsIgnoreCase("<!DOCTYPE");
}

bool XmlSafety::hasInstructionInContent(juce::String const& text)
{
    // The first markup that is neither a declaration nor an instruction starts the document element.
    bool inDocument = false;
    for (Chars p = text.getCharPointer(); !p.isEmpty();)
    {
        if (p.getAndAdvance() != '<')
            continue;
        juce::juce_wchar const next = *p;
        if (next == '?' && inDocument)
            return true;
        if (next != '?' && next != '!')
            inDocument = true;
    }
    return false;
}

bool XmlSafety::hasMixedContent(juce::XmlElement const& element)
{
    bool text = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
            text = true;
        else if (text || hasMixedContent(*child))
            return true;
    }
    return false;
}

bool XmlSafety::hasUnclosedReference(juce::String const& text)
{
    // The framework's reader runs past the end of the text looking for the ';' of an entity or character
    // reference that the text never closes.
    char const* p = text.toRawUTF8();
    while ((p = std::strchr(p, '&')) != nullptr)
    {
        char const* end = p + 1;
        while (*end != '\0' && *end != ';' && *end != '&' && *end != '<' && end - p < 32)
            ++end;
        if (*end != ';')
            return true;
        p = end + 1;
    }
    return false;
}

bool XmlSafety::isSafeText(juce::String const& text, std::int64_t maxBytes)
{
    // The framework's reader steps through the text by UTF-8 sequences and runs past the end of a broken one;
    // its strings overrun a copy of an overlong form.
    char const* const utf8 = text.toRawUTF8();
    auto const numBytes = std::strlen(utf8);
    if (static_cast<std::int64_t>(numBytes) > maxBytes || !Utf8Text::isWellFormed(utf8, numBytes))
        return false;
    return !hasDocumentType(text) && !hasInstructionInContent(text) && !hasUnclosedReference(text) &&
           !nestsDeeperThan(text, maxDepth);
}

std::unique_ptr<juce::XmlElement> XmlSafety::parse(juce::String const& text, std::int64_t maxBytes)
{
    if (!isSafeText(text, maxBytes))
        return {};
    juce::XmlDocument document(text);
    return document.getDocumentElement();
}

bool XmlSafety::isSafeFile(juce::File const& file, std::int64_t maxBytes)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || file.getSize() > maxBytes || !file.loadFileAsData(bytes))
        return false;
    // Checked as bytes first: the framework's text functions run past the end of a broken UTF-8 sequence.
    auto const* utf8 = static_cast<char const*>(bytes.getData());
    auto const numBytes = static_cast<int>(bytes.getSize());
    if (numBytes == 0 || !Utf8Text::isWellFormed(utf8, bytes.getSize()))
        return false;
    juce::String const text = juce::String::fromUTF8(utf8, numBytes);
    if (!text.trimStart().startsWithChar('<') || !isSafeText(text, maxBytes))
        return false;
    auto const document = juce::XmlDocument(text).getDocumentElement();
    return document == nullptr || !hasMixedContent(*document);
}

} // namespace duvo
