#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace duvo
{

// Checks XML text from outside (preset files, the clipboard, the properties file) before the framework's
// reader sees it. That reader descends one call per nesting level, so deeply nested text overflows the
// stack of the host's thread, it expands entities that a document type declaration defines without bound,
// and it never finishes on some text with a processing instruction inside the document; none of our
// documents nests deeper than a few levels or carries such a declaration or instruction.
//
// Threads: any. Allocation: parse allocates the elements; the checks allocate nothing.
class XmlSafety
{
public:
    // Far deeper than any document of ours, far shallower than what exhausts a small thread stack.
    static constexpr int maxDepth = 64;

    // True when elements nest more than maxNesting levels deep. Comments, CDATA sections, processing
    // instructions and quoted attribute values are passed over as the reader passes over them; text that is
    // no well-formed XML may count deeper than the reader would go, never shallower.
    static bool nestsDeeperThan(juce::String const& text, int maxNesting);

    // True when the text carries a document type declaration.
    static bool hasDocumentType(juce::String const& text);

    // True when a processing instruction ("<?") follows the start of the document element. The framework's
    // reader loops for ever on one that is followed by text; our documents carry only the XML declaration,
    // in front of the document element.
    static bool hasInstructionInContent(juce::String const& text);

    // True when an '&' is not closed by a ';' within a short reference: the framework's reader runs past
    // the end of the text looking for it.
    static bool hasUnclosedReference(juce::String const& text);

    // Text a reader may take: at most maxBytes of valid UTF-8, no document type declaration, no instruction
    // inside the document, nesting within maxDepth.
    static bool isSafeText(juce::String const& text, std::int64_t maxBytes);

    // The document element of safe text; null for text that is not safe or not well-formed XML. Parsed from
    // the text alone, so no external entity is ever opened.
    static std::unique_ptr<juce::XmlElement> parse(juce::String const& text, std::int64_t maxBytes);

    // True when an element holds text followed by an element: the framework's one-line writer (which the
    // properties file uses on what it reads) dereferences a null line break there. Nesting must be safe.
    static bool hasMixedContent(juce::XmlElement const& element);

    // A file whose content is safe text that begins, after blanks, with markup and, when it is well-formed,
    // holds no mixed content (a missing file is not).
    static bool isSafeFile(juce::File const& file, std::int64_t maxBytes);
};

} // namespace duvo
