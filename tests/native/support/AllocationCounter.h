#pragma once

#include <cstddef>

namespace kibbo::test
{
/** Counts heap allocations and frees made on the calling thread while a scope is armed.
    The test binary replaces the global operator new/delete to feed it. */
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();

    std::size_t allocations() const noexcept;
    std::size_t frees() const noexcept;

private:
    std::size_t allocationsAtStart, freesAtStart;
};
} // namespace kibbo::test
