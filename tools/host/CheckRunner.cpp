#include "CheckRunner.h"

#include <iostream>

namespace kibbo::host
{
void CheckRunner::run (const juce::String& name, const std::function<void()>& check)
{
    try
    {
        check();
        ++passed;
        std::cout << "PASS " << name << std::endl;
    }
    catch (const CheckFailure& failure)
    {
        ++failed;
        std::cout << "FAIL " << name << ": " << failure.reason << std::endl;
    }
    catch (const std::exception& e)
    {
        ++failed;
        std::cout << "FAIL " << name << ": exception " << e.what() << std::endl;
    }
}

int CheckRunner::finish() const
{
    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
} // namespace kibbo::host
