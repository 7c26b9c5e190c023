#pragma once

#include <csignal>
#include <sys/resource.h>

namespace kibbo::test
{
/** While it lives, no file of this process can grow past `bytes`: a write that would is cut
    short (EFBIG rather than the signal), as on a full disk. Applies to every thread. */
class ScopedWriteLimit
{
public:
    explicit ScopedWriteLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedWriteLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    ScopedWriteLimit (const ScopedWriteLimit&) = delete;
    ScopedWriteLimit& operator= (const ScopedWriteLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace kibbo::test
