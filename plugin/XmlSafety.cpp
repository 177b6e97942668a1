#include "plugin/XmlSafety.h"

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
    for (int start = text.indexOfChar('<'); start >= 0; start = text.indexOfChar(start + 1, '<'))
    {
        juce::juce_wchar const next = text[start + 1];
        if (next != '?' && next != '!')
            return text.indexOf(start, "<?") >= 0;
    }
    return false;
}

bool XmlSafety::isSafeText(juce::String const& text, std::int64_t maxBytes)
{
    return static_cast<std::int64_t>(text.getNumBytesAsUTF8()) <= maxBytes && !hasDocumentType(text) &&
           !hasInstructionInContent(text) && !nestsDeeperThan(text, maxDepth);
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
    if (!file.existsAsFile() || file.getSize() > maxBytes)
        return false;
    juce::String const text = file.loadFileAsString();
    return text.trimStart().startsWithChar('<') && isSafeText(text, maxBytes);
}

} // namespace duvo
