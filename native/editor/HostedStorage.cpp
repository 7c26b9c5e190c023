#include "editor/HostedStorage.h"

#include "common/BoundedJson.h"

namespace kibbo
{
namespace
{
// Browsers give a page about five million characters of localStorage; the same budget keeps
// the file small enough to rewrite whole.
constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;
} // namespace

HostedStorage::HostedStorage (juce::File folder)
    : file (folder.getChildFile ("page-storage.json"))
{
    items = readFile();
}

HostedStorage::Items HostedStorage::readFile() const
{
    Items result;
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return result;

    juce::var parsed;
    if (parseJsonBounded (file.loadFileAsString(), parsed).failed())
        return result;

    if (auto* object = parsed.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (property.value.isString())
                result[property.name.toString()] = property.value.toString();

    return result;
}

void HostedStorage::mergeFromDisk()
{
    items = readFile();

    if (clearPending)
        items.clear();

    for (const auto& [key, value] : pending)
    {
        if (value.isVoid())
            items.erase (key);
        else
            items[key] = value.toString();
    }
}

juce::String HostedStorage::snapshotJson()
{
    const std::lock_guard<std::mutex> guard (lock);
    mergeFromDisk();

    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : items)
        object->setProperty (key, value);
    return toJsonText (juce::var (object));
}

std::vector<HostedStorage::Change> HostedStorage::apply (const juce::String& op, const juce::String& key, const juce::String& value)
{
    const std::lock_guard<std::mutex> guard (lock);
    std::vector<Change> changes;

    auto previous = [this] (const juce::String& k) {
        const auto it = items.find (k);
        return it == items.end() ? juce::var() : juce::var (it->second);
    };

    if (op == "set")
    {
        const auto old = previous (key);
        if (old.isString() && old.toString() == value)
            return changes;
        items[key] = value;
        pending[key] = value;
        changes.push_back ({ key, old, value });
    }
    else if (op == "remove")
    {
        const auto old = previous (key);
        if (old.isVoid())
            return changes;
        items.erase (key);
        pending[key] = juce::var();
        changes.push_back ({ key, old, juce::var() });
    }
    else if (op == "clear")
    {
        if (items.empty())
            return changes;
        items.clear();
        pending.clear();
        clearPending = true;
        changes.push_back ({ {}, juce::var(), juce::var() });
    }

    return changes;
}

bool HostedStorage::hasUnsavedChanges() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return clearPending || ! pending.empty();
}

bool HostedStorage::save()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (! clearPending && pending.empty())
        return true;

    // Another plug-in process may save the same file: the read-merge-write runs under a
    // system-wide lock so neither loses the other's keys.
    juce::InterProcessLock processLock ("KibboGamesWebStorage-" + juce::String::toHexString (file.getFullPathName().hashCode64()));
    if (! processLock.enter (2000))
        return false;
    const struct Release { juce::InterProcessLock& l; ~Release() { l.exit(); } } release { processLock };

    mergeFromDisk();

    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : items)
        object->setProperty (key, value);

    file.getParentDirectory().createDirectory();
    juce::TemporaryFile temp (file);
    if (! temp.getFile().replaceWithText (toJsonText (juce::var (object)), false, false, "\n")
        || ! temp.overwriteTargetFileWithTemporary())
        return false;

    pending.clear();
    clearPending = false;
    return true;
}
} // namespace kibbo
