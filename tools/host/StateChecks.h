#pragma once

namespace kibbo::host
{
class CheckRunner;
class PluginLoader;
struct ValidationSettings;

/** The state blob: round trips compared sample for sample, thousands of damaged blobs, and the older bare page JSON. */
void runStateChecks (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings);
} // namespace kibbo::host
