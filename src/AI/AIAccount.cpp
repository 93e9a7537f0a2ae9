/*
 * Builds an AIAccount from a JSON object: connected is read as a flag, while email and plan are
 * read as optional strings.
 */
#include "AI/AIAccount.h"

#include "Support/Json.h"

AIAccount AIAccount::fromJson(const JsonValue &value)
{
    const JsonObject object = value.toObject();
    AIAccount account;
    account.connected = object.boolean("connected");
    account.email = object.optionalString("email");
    account.plan = object.optionalString("plan");
    return account;
}
