#pragma once

#include <QUrl>

#include <functional>

// The one policy for links that leave the program: only http and https (the scheme compared
// without regard to case) reach the browser; every other scheme opens nothing.
namespace WebLinks {

// Opens a URL outside the program; true when it was handed over.
using Browser = std::function<bool(const QUrl &)>;

bool isWebLink(const QUrl &url);
// The user's default browser.
Browser defaultBrowser();
// Hands a web link to the browser; any other link is refused (false) without reaching it.
bool open(const QUrl &url, const Browser &browser = defaultBrowser());

} // namespace WebLinks
