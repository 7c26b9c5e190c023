#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kibbo
{
/** The XML inside a state blob in the framework's wrapper ("VC2!", a length, then the text),
    or nothing. getXmlFromBinary turns the wrapper's text into a String unchecked, and a String
    of malformed UTF-8 is read past its end by the XML parser; a project file is outside input,
    so the bytes the framework would read must be well-formed first. Its XML reader also hangs
    on a processing instruction inside an element and reads past the end of a cut-short
    character reference, neither of which a blob we write holds. A blob that fails any of these
    checks holds no readable XML. */
std::unique_ptr<juce::XmlElement> readWrappedXml (const void* data, int size);
} // namespace kibbo
