// The read side of the document API; the document sync writes through send() itself.
#include "AI/RIRavedStore.h"

#include "Support/UuidText.h"

#include <QUrl>

namespace {

QString kindText(MeetingDocumentKind kind)
{
    const std::string_view text = enumText(kind);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString RIRavedStore::documentPath(MeetingDocumentKind kind, const QUuid &id)
{
    return QStringLiteral("documents/") + kindText(kind) + QLatin1Char('/') + UuidText::upper(id);
}

QCoro::Task<MeetingCloudDocumentPage> RIRavedStore::documentPage(MeetingDocumentKind kind, std::optional<QString> after,
                                                                 std::stop_token stop)
{
    // The cursor comes from the cloud: it goes into the query as a value, percent-encoded.
    QString path = QStringLiteral("documents/") + kindText(kind);
    if (after)
        path += QStringLiteral("?after=") + QString::fromLatin1(QUrl::toPercentEncoding(*after));
    co_return co_await send<MeetingCloudDocumentPage>("GET", path, std::nullopt, std::nullopt, std::nullopt, stop);
}

QCoro::Task<MeetingCloudDocument> RIRavedStore::document(MeetingDocumentKind kind, QUuid id, std::stop_token stop)
{
    const QString path = documentPath(kind, id);
    co_return co_await send<MeetingCloudDocument>("GET", path, std::nullopt, std::nullopt, std::nullopt, stop);
}
