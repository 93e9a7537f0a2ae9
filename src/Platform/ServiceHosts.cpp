/*
 * Keeps one process-wide ServiceHosts value that starts as the production set. current() reads it,
 * setCurrent() replaces it and reset() puts production back.
 */
#include "Platform/ServiceHosts.h"

namespace {

ServiceHosts &active()
{
    // Built from production() on the first call to any accessor, so it does not depend on the
    // order in which statics in other files are initialised.
    static ServiceHosts hosts = ServiceHosts::production();
    return hosts;
}

} // namespace

ServiceHosts ServiceHosts::production()
{
    return ServiceHosts{
        .cloudEndpoint = QStringLiteral("https://cloud.sorvel.jp"),
        .identityOrigin = QStringLiteral("https://identitytoolkit.googleapis.com"),
        .tokenOrigin = QStringLiteral("https://securetoken.googleapis.com"),
        .speechToTextHost = QStringLiteral("api.deepgram.com"),
        .chatGPTVerificationHost = QStringLiteral("auth.openai.com"),
    };
}

const ServiceHosts &ServiceHosts::current()
{
    return active();
}

void ServiceHosts::setCurrent(const ServiceHosts &hosts)
{
    active() = hosts;
}

void ServiceHosts::reset()
{
    active() = production();
}
