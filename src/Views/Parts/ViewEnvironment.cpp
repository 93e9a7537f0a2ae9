/*
 * Keeps a ViewEnvironment on a widget as a hidden child QObject and finds it by walking from a
 * widget up its parent chain. install overwrites the holder it finds rather than adding a second,
 * and of returns a pointer into that holder, which stays valid only while the host widget lives.
 */
#include "Views/Parts/ViewEnvironment.h"

#include "AI/RIRavedStore.h"
#include "Platform/BrowserLinks.h"

#include <QWidget>

namespace {

// Carries the environment as a child object of its host, so it goes with the host.
class EnvironmentHolder final : public QObject {
public:
    EnvironmentHolder(ViewEnvironment environment, QObject *host) : QObject(host), value(std::move(environment))
    {
    }

    ViewEnvironment value;
};

EnvironmentHolder *holderOf(const QWidget *widget)
{
    // Only direct children are checked, so a holder counts only for the widget it was installed
    // on.
    for (QObject *child : widget->children())
        if (auto *holder = dynamic_cast<EnvironmentHolder *>(child))
            return holder;
    return nullptr;
}

} // namespace

void ViewEnvironment::install(QWidget *host, ViewEnvironment environment)
{
    if (EnvironmentHolder *existing = holderOf(host)) {
        existing->value = std::move(environment);
        return;
    }
    // Parented to the host, so Qt deletes the holder and its environment together with the host.
    new EnvironmentHolder(std::move(environment), host);
}

const ViewEnvironment *ViewEnvironment::of(const QWidget *widget)
{
    for (const QWidget *current = widget; current; current = current->parentWidget())
        if (const EnvironmentHolder *holder = holderOf(current))
            return &holder->value;
    return nullptr;
}

void ViewEnvironment::openInBrowser(const QUrl &url)
{
    BrowserLinks::open(url);
}
