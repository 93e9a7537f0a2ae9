/*
 * Reads the user's OAuth client file and accepts it only when it holds exactly a client id and
 * secret of the required form. load() opens and reads the file, then decode() checks the JSON. Any
 * failure along the way, including a std::exception from parsing, becomes
 * GoogleOAuthConfigurationError.
 */
#include "Google/GoogleOAuthConfiguration.h"

#include "Google/GoogleEndpoints.h"
#include "Support/Json.h"
#include "Support/RegularFile.h"

#include <QFile>

namespace {

// True only for non-empty text with no white space at either end: "" and " abc" fail, "a b"
// passes.
bool hasNoOuterSpace(const QString &text)
{
    return !text.isEmpty() && text == text.trimmed();
}

} // namespace

QString GoogleOAuthConfigurationError::localizedDescription() const
{
    return QStringLiteral("The Google OAuth configuration is invalid.");
}

GoogleOAuthConfiguration GoogleOAuthConfiguration::load(const QString &filePath)
{
    QFile file;
    if (!RegularFile::openForReading(file, filePath))
        throw GoogleOAuthConfigurationError();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw GoogleOAuthConfigurationError();
    return decode(bytes);
}

GoogleOAuthConfiguration GoogleOAuthConfiguration::decode(const QByteArray &bytes)
{
    try {
        const JsonDocument document = JsonDocument::parse(bytes);
        const JsonObject object = document.root().toObject();
        // Exactly these two members; a repeated name counts as an extra member.
        if (object.size() != 2 || !object.containsKey("client_id") || !object.containsKey("client_secret"))
            throw GoogleOAuthConfigurationError();
        GoogleOAuthConfiguration configuration{object.string("client_id"), object.string("client_secret")};
        if (!hasNoOuterSpace(configuration.clientID)
            || !configuration.clientID.endsWith(QStringView(GoogleOAuthClientID::kSuffix), Qt::CaseSensitive)
            || !hasNoOuterSpace(configuration.clientSecret))
            throw GoogleOAuthConfigurationError();
        return configuration;
    } catch (const GoogleOAuthConfigurationError &) {
        throw;
    } catch (const std::exception &) {
        throw GoogleOAuthConfigurationError();
    }
}
