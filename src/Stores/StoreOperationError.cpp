/*
 * Maps each refusal kind to a fixed message for the user.
 */
#include "Stores/StoreOperationError.h"

QString StoreOperationError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::invalidEdit:
        return QStringLiteral("編集対象を確認できませんでした。予定を開き直してください。");
    case Kind::managedBusyBlock:
        return QStringLiteral("自動生成された「予定あり」は元の予定から管理してください。");
    }
    // Only a value outside the listed kinds reaches here, and it gets empty text.
    return {};
}
