#include "editor/HostedStorage.h"

#include "common/BoundedJson.h"
#include "common/FileWrite.h"
#include "common/UserLock.h"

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
    readFile (items);
}

HostedStorage::FileState HostedStorage::readFile (Items& into) const
{
    if (! file.exists())
        return FileState::missing;

    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return FileState::damaged;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return FileState::unreadable;

    juce::var parsed;
    if (parseJsonBounded (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()), parsed).failed()
        || parsed.getDynamicObject() == nullptr)
        return FileState::damaged;

    Items result;
    if (auto* object = parsed.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (property.value.isString())
                result[property.name.toString()] = property.value.toString();

    into = std::move (result);
    return FileState::usable;
}

HostedStorage::FileState HostedStorage::mergeFromDisk()
{
    // A file that cannot be read leaves what we hold as it is: taking it for an empty one
    // would hand the page an empty storage and the next save would write only the new keys.
    Items fresh;
    const auto state = readFile (fresh);
    if (state == FileState::usable || state == FileState::missing)
        items = std::move (fresh);

    if (clearPending)
        items.clear();

    for (const auto& [key, value] : pending)
    {
        if (value.isVoid())
            items.erase (key);
        else
            items[key] = value.toString();
    }
    return state;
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

    // Another plug-in process may save the same file: the read-merge-write runs under a lock
    // shared by every process of this user, so neither loses the other's keys.
    UserLock processLock ("KibboGamesWebStorage-" + juce::String::toHexString (file.getFullPathName().hashCode64()));
    if (! processLock.enter (2000))
        return false;

    const auto state = mergeFromDisk();
    if (state == FileState::unreadable)
        return false;   // perhaps only for now: the changes stay pending

    if (state == FileState::damaged)
    {
        const auto copy = file.getSiblingFile (damagedCopyName);
        if (! copy.deleteRecursively() || ! file.moveFileTo (copy))
            return false;
    }

    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : items)
        object->setProperty (key, value);

    file.getParentDirectory().createDirectory();
    const auto text = toJsonText (juce::var (object));
    const auto utf8 = text.toUTF8();
    if (! replaceFileContents (file, utf8.getAddress(), utf8.sizeInBytes() - 1))
        return false;

    pending.clear();
    clearPending = false;
    return true;
}
} // namespace kibbo
