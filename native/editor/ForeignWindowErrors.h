#pragma once

namespace kibbo
{
/** Lists a window that belongs to another process (the web view helper's) for as long as this
    object lives.

    Requests about such a window fail with an X error whenever that process has just ended, and
    inside a plug-in the handler that receives the error is the host's, or Xlib's default, which
    ends the whole host. While any window is listed, a handler of ours sits in front of it: it
    drops errors about listed windows and passes every other error on to the handler it found.
    It is taken out again with the last listed window.

    Message thread only (the thread that talks to the X server). */
class ForeignWindowErrors
{
public:
    explicit ForeignWindowErrors (unsigned long window);
    ~ForeignWindowErrors();

    ForeignWindowErrors (const ForeignWindowErrors&) = delete;
    ForeignWindowErrors& operator= (const ForeignWindowErrors&) = delete;

private:
    unsigned long window;
};
} // namespace kibbo
