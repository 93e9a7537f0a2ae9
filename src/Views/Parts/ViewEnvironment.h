#pragma once

#include <QPointer>
#include <QUrl>

#include <functional>

class QWidget;
class RIRavedStore;

// What the main window hands to every view inside it without passing it through each view on the
// way: the application's cloud client and the way links are opened. The window root installs it
// on itself before it builds its content; a view finds it through its parent chain, so a view
// built under the root (or a dialog parented to one) sees it at construction.
struct ViewEnvironment {
    using OpenURL = std::function<void(const QUrl &)>;

    QPointer<RIRavedStore> cloud;
    // Opens a link in the user's browser; only http and https links are opened.
    OpenURL openURL = openInBrowser;

    // Attaches the environment to the widget (replacing one attached before).
    static void install(QWidget *host, ViewEnvironment environment);
    // The environment of the nearest widget up the parent chain that has one; none outside a window.
    static const ViewEnvironment *of(const QWidget *widget);

    static void openInBrowser(const QUrl &url);
};
