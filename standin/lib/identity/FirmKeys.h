#pragma once

#include <QString>

namespace standin {
class StandinContext;
class StandinDatabase;
} // namespace standin

namespace standin::identity {

// Access keys issued to a firm ("chambers"), each bound to one mobile number. Stored only as
// PasswordHasher hashes; checked in constant time.
class FirmKeys {
public:
    explicit FirmKeys(StandinContext& context);
    static void ensureSchema(StandinDatabase& db);

    // Issues `key` (a new random one when empty) for the number, replacing its earlier key.
    // Returns the key, or an empty text when the number is not a mobile number.
    QString create(const QString& phone, const QString& key = {});
    bool check(const QString& phone, const QString& key);
    // Whether the number has a key.
    bool has(const QString& phone);

private:
    StandinContext& m_context;
};

} // namespace standin::identity
