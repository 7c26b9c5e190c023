#include "EditorChecks.h"

#include "CheckRunner.h"

namespace kibbo::host
{
void runEditorChecks (CheckRunner&, PluginLoader&, const ValidationSettings&)
{
}
} // namespace kibbo::host
