#pragma once

class QUrl;

// The one way links leave the program: only absolute http and https links are handed to the
// user's default browser, and mailto links (a message to write) to the user's mail program.
namespace BrowserLinks {

bool isOpenable(const QUrl &url);
// False when the link was refused or no browser took it.
bool open(const QUrl &url);
// False when the link is not a mailto link or no mail program took it.
bool openMailDraft(const QUrl &url);

} // namespace BrowserLinks
