#include "PluginLoader.h"

#include "CheckRunner.h"

namespace kibbo::host
{
namespace
{
/** The plug-in URIs an LV2 bundle's manifest declares (`<uri> a lv2:Plugin`). */
juce::StringArray declaredLv2Plugins (const juce::File& bundle)
{
    juce::StringArray uris;
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    for (int at = manifest.indexOf ("<"); at >= 0; at = manifest.indexOf (at + 1, "<"))
    {
        const auto end = manifest.indexOf (at, ">");
        if (end < 0)
            break;
        if (manifest.substring (end + 1).trimStart().startsWith ("a lv2:Plugin"))
            uris.addIfNotAlreadyThere (manifest.substring (at + 1, end));
    }
    return uris;
}
} // namespace

PluginLoader::PluginLoader (const juce::File& bundle)
{
    expect (bundle.exists(), "no bundle at " + bundle.getFullPathName());
    juce::OwnedArray<juce::PluginDescription> found;

    if (bundle.hasFileExtension ("lv2"))
    {
        // LV2 plug-ins are found by URI in the folders a host searches; this bundle's folder is
        // searched besides the usual ones, and only the URIs its own manifest declares count.
        auto* format = new juce::LV2PluginFormat();
        formats.addFormat (format);
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
        for (const auto& uri : declaredLv2Plugins (bundle))
            format->findAllTypesForFile (found, uri);
    }
    else
    {
        formats.addFormat (new juce::VST3PluginFormat());
        formats.getFormat (0)->findAllTypesForFile (found, bundle.getFullPathName());
    }

    expect (found.size() == 1, "the bundle should hold exactly one plug-in class, found " + juce::String (found.size()));
    description = *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
    expect (instance != nullptr, "could not create an instance: " + error);
    return instance;
}
} // namespace kibbo::host
