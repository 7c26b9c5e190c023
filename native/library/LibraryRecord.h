#pragma once

#include <juce_core/juce_core.h>

/** The entry record of the sound collection: which keys a record may hold, in which order,
    and how a value from the page is cut down before it is stored. Pure functions, no files.
*/
namespace kibbo::library
{
inline constexpr int maxEntries = 500;
inline constexpr int maxTextLength = 160;      // code points
inline constexpr int maxNoteLength = 500;      // code points
inline constexpr int maxObjectJsonLength = 20000;   // characters of the multi-line JSON text, exclusive

/** The fourteen keys the page owns, in the order a record stores them. */
extern const std::array<const char*, 14> contentKeys;

/** Ids and clip tokens: 36 characters of "0123456789abcdef-" that come back unchanged from
    juce::Uuid's dashed form. Anything that names a file under the collection passes this first,
    so "../", separators, upper case or braces can never reach a path.
*/
bool isValidId (const juce::String& id);
bool isValidId (const juce::var& id);

/** A plain JSON object (a DynamicObject, not an array). */
bool isPlainObject (const juce::var& value);

/** The content keys of `source` cleaned by the record rules, in record order: the seven
    texts always (cut by code points), `favorite` always (as a bool), the object keys only when
    they hold a plain object whose multi-line JSON is short enough, deep-copied.
    Everything else in `source` is left behind.
*/
juce::DynamicObject::Ptr cleanContent (const juce::var& source);

/** The record "add" stores: the cleaned content of `entry`, then `id`, `created`, `updated`. */
juce::var buildRecord (const juce::var& entry, const juce::String& id, juce::int64 nowMillis);

/** The record "patch" stores: a deep copy of `target` where each content key that the raw
    `patch` carries and that survived cleaning is replaced, `updated` set to `nowMillis`.
    Keys come out in record order; keys an older manifest carried beyond those follow, untouched.
*/
juce::var applyPatch (const juce::var& target, const juce::var& patch, juce::int64 nowMillis);
} // namespace kibbo::library
