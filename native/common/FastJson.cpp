/*
 * Parses a byte range with simdjson and rebuilds the parsed tree as juce::var values.
 * readStrictJson sets the depth limit, parses and checks the root; convert then walks the elements
 * recursively, with integerValue choosing the type of signed integers. A false from convert at any
 * depth travels up to become nullopt, so a partly built tree is never returned. The elements and
 * their string views point into memory the parser owns, so the conversion has to finish while the
 * parser is alive.
 */
#include "common/FastJson.h"
#include "common/BoundedJson.h"

#include <simdjson.h>

#include <limits>

namespace kibbo
{
namespace
{
namespace dom = simdjson::dom;

bool holdsNul (std::string_view text) noexcept
{
    return text.find ('\0') != std::string_view::npos;
}

/** The framework's reader keeps an integer whose magnitude is below 2^31 as int and the rest
    as int64; parseJsonBounded reads a magnitude past 2^63 - 1 (so also -2^63) as the nearest
    double. */
juce::var integerValue (int64_t value)
{
    if (value == std::numeric_limits<int64_t>::min())
        return (double) value;

    // The minimum has returned already, because negating it would overflow.
    const auto magnitude = value < 0 ? -value : value;
    // 2147483647 shifts to 0 and stays an int; 2147483648 shifts to 1 and becomes an int64, as
    // does -2147483648 although an int could hold it.
    if ((magnitude >> 31) == 0)
        return (int) value;
    return (juce::int64) value;
}

bool convert (dom::element element, juce::var& out)
{
    switch (element.type())
    {
        case dom::element_type::OBJECT:
        {
            auto* object = new juce::DynamicObject();
            // out owns the object from here on, so an early return below does not leak it.
            out = juce::var (object);
            for (auto field : dom::object (element))
            {
                if (field.key.empty() || holdsNul (field.key))
                    return false;

                juce::var value;
                if (! convert (field.value, value))
                    return false;

                // A repeated key replaces the value set before it.
                object->setProperty (juce::String::fromUTF8 (field.key.data(), (int) field.key.size()), std::move (value));
            }
            return true;
        }

        case dom::element_type::ARRAY:
        {
            juce::Array<juce::var> items;
            for (auto item : dom::array (element))
            {
                juce::var value;
                if (! convert (item, value))
                    return false;
                items.add (std::move (value));
            }
            out = juce::var (std::move (items));
            return true;
        }

        case dom::element_type::STRING:
        {
            const std::string_view text (element);
            // The length is passed on as an int, so a longer text is refused before the cast could
            // wrap.
            if (holdsNul (text) || text.size() > (size_t) std::numeric_limits<int>::max())
                return false;
            out = juce::String::fromUTF8 (text.data(), (int) text.size());
            return true;
        }

        case dom::element_type::INT64:   out = integerValue (int64_t (element)); return true;
        // simdjson gives this type only to integers above 2^63 - 1, which no signed 64-bit value
        // holds.
        case dom::element_type::UINT64:  out = (double) uint64_t (element); return true;
        case dom::element_type::DOUBLE:  out = double (element); return true;
        case dom::element_type::BOOL:    out = bool (element); return true;
        case dom::element_type::NULL_VALUE: out = juce::var(); return true;
    }
    return false;
}
} // namespace

std::size_t fastJsonPadding() noexcept
{
    return simdjson::SIMDJSON_PADDING;
}

std::optional<juce::var> readStrictJson (const char* data, std::size_t size, std::size_t capacity)
{
    dom::parser parser;
    // The depth limit set here also bounds the recursion in convert.
    if (parser.allocate (size, (size_t) maxJsonDepth) != simdjson::SUCCESS)
        return std::nullopt;

    dom::element root;
    const bool inPlace = capacity >= size + simdjson::SIMDJSON_PADDING;
    // The last argument lets simdjson copy the text to a padded buffer of its own when the
    // caller's has too little room after it.
    if (parser.parse ((const uint8_t*) data, size, ! inPlace).get (root) != simdjson::SUCCESS)
        return std::nullopt;

    // The framework's reader takes only an object or an array at the top.
    if (! root.is_object() && ! root.is_array())
        return std::nullopt;

    juce::var result;
    if (! convert (root, result))
        return std::nullopt;
    return result;
}
} // namespace kibbo
