#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>
#include <stop_token>

// Hands out the bearer token of one Google account. After a 401 the caller passes the token the
// server refused, so a token that is still current gets replaced and one that was already
// replaced is not refreshed again.
class GoogleAccessTokenProviding {
public:
    virtual ~GoogleAccessTokenProviding() = default;
    virtual QCoro::Task<QString> accessToken(std::optional<QString> rejectedAccessToken, std::stop_token stop = {}) = 0;
};
