#pragma once

#include <string_view>

// Shared by the editor's bridge and the web view helper program, which is built without the
// framework: one rule, so the page the editor serves and the pages the view will open never
// disagree.
namespace kibbo
{
/** The web view may show only its own page (with or without a fragment) or "about:blank";
    every other address, a look-alike prefix included, is refused. */
inline bool isAllowedNavigation (std::string_view url, std::string_view pageRoot) noexcept
{
    if (url == "about:blank")
        return true;

    if (pageRoot.empty() || url.size() < pageRoot.size() || url.substr (0, pageRoot.size()) != pageRoot)
        return false;

    return url.size() == pageRoot.size() || url[pageRoot.size()] == '#';
}
} // namespace kibbo
