#pragma once

namespace kibbo::host
{
class CheckRunner;
class PluginLoader;
struct ValidationSettings;

/** The editor opened and closed while audio runs, with its web view (needs an X display): no web-engine process may outlive it, and every editor of the process shares one bridge server. */
void runEditorChecks (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings);
} // namespace kibbo::host
