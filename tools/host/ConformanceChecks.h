#pragma once

namespace kibbo::host
{
class CheckRunner;
class PluginLoader;

/** What any VST3 or LV2 host sees of the plug-in: identity, parameters, buses, latency,
    processing and state. */
void runConformanceChecks (CheckRunner& runner, PluginLoader& loader);

/** The same plug-in in another format (`other`) reads the state `loader`'s format saved, and
    the other way round, with the same parameters and sound. */
void runCrossFormatChecks (CheckRunner& runner, PluginLoader& loader, PluginLoader& other);
} // namespace kibbo::host
