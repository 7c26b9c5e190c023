#include "PluginLoader.h"

#include "CheckRunner.h"

namespace kibbo::host
{
PluginLoader::PluginLoader (const juce::File& bundle)
{
    formats.addFormat (new juce::VST3PluginFormat());

    expect (bundle.exists(), "no bundle at " + bundle.getFullPathName());

    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, bundle.getFullPathName());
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
