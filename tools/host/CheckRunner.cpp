#include "CheckRunner.h"

#include <iostream>

namespace kibbo::host
{
void CheckRunner::run (const juce::String& name, const std::function<void()>& check)
{
    if (filter.isNotEmpty() && ! name.containsIgnoreCase (filter))
        return;

    details.clear();

    try
    {
        check();
        ++passed;
        std::cout << "PASS " << name << (details.isEmpty() ? juce::String() : " (" + details.joinIntoString ("; ") + ")") << std::endl;
    }
    catch (const CheckFailure& failure)
    {
        ++failed;
        std::cout << "FAIL " << name << ": " << failure.reason << suffix() << std::endl;
    }
    catch (const std::exception& e)
    {
        ++failed;
        std::cout << "FAIL " << name << ": exception " << e.what() << suffix() << std::endl;
    }
}

juce::String CheckRunner::suffix() const
{
    return failureNote.isEmpty() ? juce::String() : " [" + failureNote + "]";
}

int CheckRunner::finish() const
{
    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
} // namespace kibbo::host
