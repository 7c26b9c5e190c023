/*
 * Puts a script element holding the bridge bootstrap into an HTML page. Token and storage are
 * joined into one JSON object, escaped, and swapped in for the marker in the bootstrap text. The
 * shorter overload does this with the embedded page and bootstrap.
 */
#include "editor/PageDocument.h"

#include "KibboPageData.h"
#include "editor/BridgeProtocol.h"

namespace kibbo
{
namespace
{
// Must match the bootstrap's text character for character: replace() changes nothing when it finds
// no match, and the script would go out without its token and storage.
const char* const configMarker = "/*KIBBO_BRIDGE_CONFIG*/ { token: '', storage: {}, maxMessageBytes: 0 }";

/** JSON is valid JavaScript, but inside a script element "</script>" would end it early. */
juce::String scriptSafe (const juce::String& json)
{
    return json.replace ("<", "\\u003c").replace (juce::String::charToString (0x2028), "\\u2028")
               .replace (juce::String::charToString (0x2029), "\\u2029");
}
} // namespace

std::string buildServedDocument (const char* html, size_t htmlSize, const juce::String& bootstrap,
                                 const juce::String& token, const juce::String& storageJson)
{
    const std::string page (html, htmlSize);

    juce::String config;
    config << "{\"token\":" << juce::JSON::toString (token) << ",\"storage\":" << storageJson
           << ",\"maxMessageBytes\":" << (juce::int64) bridge::maxMessageBytes << "}";
    const auto script = "<script>" + bootstrap.replace (configMarker, scriptSafe (config)) + "</script>";

    // Right after the opening head tag, so the bridge exists before any of the page's scripts.
    auto insertAt = std::string::npos;
    // In "<html><head><title>" the tag is found at 6 and its ">" at 11, so the script goes in at
    // 12. Searching on for ">" also passes over attributes.
    const auto head = page.find ("<head");
    if (head != std::string::npos)
        insertAt = page.find ('>', head);

    if (insertAt == std::string::npos)
        return script.toStdString() + page;

    return page.substr (0, insertAt + 1) + script.toStdString() + page.substr (insertAt + 1);
}

const juce::String& embeddedBootstrap()
{
    static const juce::String bootstrap = juce::String::fromUTF8 (KibboPageData::bootstrap_js, KibboPageData::bootstrap_jsSize);
    return bootstrap;
}

std::string buildServedDocument (const juce::String& token, const juce::String& storageJson)
{
    return buildServedDocument (KibboPageData::index_html, (size_t) KibboPageData::index_htmlSize, embeddedBootstrap(), token, storageJson);
}
} // namespace kibbo
