#pragma once

#include "Support/SorvelError.h"

// The app store's own refusal of an event edit.
class StoreOperationError : public SorvelError {
public:
    enum class Kind {
        // The event the editor was opened on is gone or belongs to another group.
        invalidEdit,
        // Generated busy blocks are edited through the event they mirror.
        managedBusyBlock,
    };

    explicit StoreOperationError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
};
