#pragma once

namespace kibbo::host
{
class CheckRunner;
class PluginLoader;
struct ValidationSettings;

/** Random parameter values and gestures from a second thread while audio runs, with the host's bypass and offline rendering switched during audio. */
void runParameterFuzzChecks (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings);
} // namespace kibbo::host
