#pragma once

namespace kibbo::host
{
class CheckRunner;
class PluginLoader;

/** What any VST3 host sees of the plug-in: identity, parameters, buses, latency, processing
    and state. */
void runConformanceChecks (CheckRunner& runner, PluginLoader& loader);
} // namespace kibbo::host
