/*
 * Supplies a Google access token for one account. It loads the credential once, caches it, and
 * refreshes it when it nears expiry or when a server refused it. Concurrent refreshes share one
 * flight: the first caller starts runRefresh without awaiting it, and every caller waits on the
 * same flight. A generation counter stops a late waiter from overwriting the cache or clearing a
 * newer flight. Failures in loading, refreshing and saving become the four
 * GoogleAccessTokenProviderError kinds, while cancellation passes through unchanged.
 */
#include "Google/GoogleAccessTokenProvider.h"

#include "Google/GoogleCredentialStore.h"

QString GoogleAccessTokenProviderError::caseName() const
{
    switch (m_kind) {
    case Kind::reconnectRequired:
        return QStringLiteral("reconnectRequired");
    case Kind::credentialUnavailable:
        return QStringLiteral("credentialUnavailable");
    case Kind::refreshFailed:
        return QStringLiteral("refreshFailed");
    case Kind::persistenceFailed:
        return QStringLiteral("persistenceFailed");
    }
    // Reached only for a value outside the declared kinds; the same holds in localizedDescription.
    return {};
}

QString GoogleAccessTokenProviderError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::reconnectRequired:
        return QStringLiteral("The Google account must be reconnected.");
    case Kind::credentialUnavailable:
        return QStringLiteral("The Google account credential could not be loaded.");
    case Kind::refreshFailed:
        return QStringLiteral("The Google account credential could not be refreshed.");
    case Kind::persistenceFailed:
        return QStringLiteral("The refreshed Google account credential could not be saved.");
    }
    return {};
}

// The lambdas copy the subject, the store pointer and the client, so the provider keeps them alive
// on its own.
GoogleAccessTokenProvider::GoogleAccessTokenProvider(QString subject,
                                                     std::shared_ptr<GoogleCredentialStore> credentialStore,
                                                     GoogleOAuthClient oauthClient, Clock now)
    : GoogleAccessTokenProvider(
          [subject, credentialStore] { return credentialStore->load(subject); },
          [oauthClient](GoogleCredential credential) { return oauthClient.refresh(std::move(credential)); },
          [credentialStore](GoogleCredential credential) { return credentialStore->save(std::move(credential)); },
          std::move(now))
{
}

// An empty clock falls back to Date::now.
GoogleAccessTokenProvider::GoogleAccessTokenProvider(LoadCredential loadCredential,
                                                     RefreshCredential refreshCredential,
                                                     SaveCredential saveCredential, Clock now)
    : m_loadCredential(std::move(loadCredential)),
      m_refreshCredential(std::move(refreshCredential)),
      m_saveCredential(std::move(saveCredential)),
      m_now(now ? std::move(now) : Clock(&Date::now))
{
}

// Observers are handed to each flight when it is created, so setting them later affects only later
// refreshes.
void GoogleAccessTokenProvider::setRefreshObservers(std::function<void(qsizetype)> joined,
                                                    std::function<void()> cancelled)
{
    m_refreshWaiterDidJoin = std::move(joined);
    m_refreshWaiterDidCancel = std::move(cancelled);
}

QCoro::Task<QString> GoogleAccessTokenProvider::accessToken(std::optional<QString> rejectedAccessToken,
                                                            std::stop_token stop)
{
    throwIfCancelled(stop);
    const GoogleCredential current = co_await credential();
    // Example: two requests both get a 401 with token A. The first refreshes to B, and once B is
    // cached the second sees B != A and returns B without a refresh of its own.
    if (rejectedAccessToken) {
        // Another caller has already replaced the refused token.
        if (*rejectedAccessToken != current.accessToken)
            co_return current.accessToken;
    } else if (current.expiry.timeIntervalSince(m_now()) >= kRefreshMargin) {
        co_return current.accessToken;
    }
    const GoogleCredential refreshed = co_await refreshedCredential(current, stop);
    // The shared refresh may finish after this caller was stopped; its token is then dropped,
    // although the cache keeps it.
    throwIfCancelled(stop);
    co_return refreshed.accessToken;
}

QCoro::Task<GoogleCredential> GoogleAccessTokenProvider::credential()
{
    // co_return of a non-const lvalue moves it (QCoro's return_value), so hand out copies.
    if (m_cachedCredential)
        co_return GoogleCredential(*m_cachedCredential);
    // Loads are not merged: two first calls may both load, and the first to finish fills the
    // cache. Cancellation and provider errors pass through; anything else becomes
    // credentialUnavailable.
    std::optional<GoogleCredential> loaded;
    try {
        loaded = co_await m_loadCredential();
    } catch (const CancellationError &) {
        throw;
    } catch (const GoogleAccessTokenProviderError &) {
        throw;
    } catch (...) {
        throw GoogleAccessTokenProviderError(GoogleAccessTokenProviderError::Kind::credentialUnavailable);
    }
    if (!loaded)
        throw GoogleAccessTokenProviderError(GoogleAccessTokenProviderError::Kind::reconnectRequired);
    // Another request may have filled the cache while this one was loading.
    if (!m_cachedCredential)
        m_cachedCredential = std::move(loaded);
    co_return GoogleCredential(*m_cachedCredential);
}

QCoro::Task<GoogleCredential> GoogleAccessTokenProvider::refreshedCredential(GoogleCredential from,
                                                                             std::stop_token stop)
{
    // Joins the running refresh under the current generation.
    if (m_refreshFlight)
        co_return co_await result(*m_refreshFlight, m_refreshGeneration, stop);

    // Each new flight gets a higher generation, so results of an older flight can be told apart.
    const qint64 generation = ++m_refreshGeneration;
    Flight flight;
    flight.setObservers(m_refreshWaiterDidJoin, m_refreshWaiterDidCancel);
    m_refreshFlight = flight;
    // Not awaited here: the refresh belongs to no caller, so stopping a caller never stops it.
    runRefresh(m_refreshCredential, m_saveCredential, std::move(from), flight);
    co_return co_await result(flight, generation, stop);
}

QCoro::Task<GoogleCredential> GoogleAccessTokenProvider::result(Flight flight, qint64 generation,
                                                                std::stop_token stop)
{
    GoogleCredential credential;
    try {
        // On failure the flight is cleared only if it is still the current one, so the next caller
        // starts a fresh refresh instead of reusing the failed one.
        credential = co_await flight.wait(stop);
    } catch (const CancellationError &) {
        // A caller that was stopped itself leaves the flight to the others.
        if (!stop.stop_requested() && m_refreshGeneration == generation)
            m_refreshFlight.reset();
        throw;
    } catch (...) {
        if (m_refreshGeneration == generation)
            m_refreshFlight.reset();
        throw;
    }
    // A newer refresh has started meanwhile: leave its cache and flight alone.
    if (m_refreshGeneration == generation) {
        // The new credential is cached before this caller's own stop is checked, so a stopped
        // caller still leaves a good token for the others.
        m_cachedCredential = credential;
        m_refreshFlight.reset();
    }
    throwIfCancelled(stop);
    co_return credential;
}

// Every path ends in exactly one setError or setValue, so waiters on the flight always get an
// outcome.
QCoro::Task<void> GoogleAccessTokenProvider::runRefresh(RefreshCredential refresh, SaveCredential save,
                                                        GoogleCredential from, Flight flight)
{
    using Kind = GoogleAccessTokenProviderError::Kind;
    GoogleCredential refreshed;
    try {
        refreshed = co_await refresh(std::move(from));
    } catch (const CancellationError &) {
        flight.setError(std::current_exception());
        co_return;
    } catch (const GoogleAccessTokenProviderError &) {
        flight.setError(std::current_exception());
        co_return;
    } catch (const GoogleOAuthClientError &error) {
        // An invalid_grant means the stored grant is no longer accepted, so the user must
        // reconnect; other OAuth client errors count as a failed refresh.
        flight.setError(std::make_exception_ptr(GoogleAccessTokenProviderError(
            error.kind() == GoogleOAuthClientError::Kind::invalidGrant ? Kind::reconnectRequired : Kind::refreshFailed)));
        co_return;
    } catch (...) {
        flight.setError(std::make_exception_ptr(GoogleAccessTokenProviderError(Kind::refreshFailed)));
        co_return;
    }
    try {
        // The token reaches waiters and the cache only after it is saved; a failed save gives
        // persistenceFailed instead.
        co_await save(refreshed);
    } catch (const CancellationError &) {
        flight.setError(std::current_exception());
        co_return;
    } catch (const GoogleAccessTokenProviderError &) {
        flight.setError(std::current_exception());
        co_return;
    } catch (...) {
        flight.setError(std::make_exception_ptr(GoogleAccessTokenProviderError(Kind::persistenceFailed)));
        co_return;
    }
    flight.setValue(std::move(refreshed));
}
