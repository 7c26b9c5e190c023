#pragma once

namespace kibbo::host
{
class CheckRunner;
class PluginLoader;
struct ValidationSettings;

/** The hosted plug-in at every sample rate and block size a host may choose, including a block
    size that changes every call, through every effect setting. */
void runProcessingChecks (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings);
} // namespace kibbo::host
