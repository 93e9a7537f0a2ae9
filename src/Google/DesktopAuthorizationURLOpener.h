#pragma once

#include "Google/AuthorizationURLOpening.h"

// Opens the page in the user's default browser. Only http and https links are opened.
class DesktopAuthorizationURLOpener final : public AuthorizationURLOpening {
public:
    QCoro::Task<bool> open(QUrl url) override;
};
