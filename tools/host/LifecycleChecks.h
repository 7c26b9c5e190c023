#pragma once

namespace kibbo::host
{
class CheckRunner;
class PluginLoader;
struct ValidationSettings;

/** Open and close instances cold (nothing else alive) and warm (another instance keeps the shared assets), and two instances at once destroyed in either order. */
void runLifecycleChecks (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings);
} // namespace kibbo::host
