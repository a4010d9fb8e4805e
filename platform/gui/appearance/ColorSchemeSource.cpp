#include "ColorSchemeSource.h"

#include "desktop/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// A portal that does not answer quickly is treated as absent; start-up must not wait on it.
constexpr int kCallTimeoutMs = 400;

// The portal wraps the value in one or two variants depending on its version.
std::optional<uint> unwrapUInt(QVariant value) {
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? std::optional<uint>(number) : std::nullopt;
}
} // namespace

PortalColorSchemeSource::PortalColorSchemeSource(QObject* parent) : ColorSchemeSource(parent) {
    if (!SessionBus::mayBeReachable())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        if (const auto number = unwrapUInt(reply.arguments().first()))
            m_preferred = fromPortalValue(*number);
    }
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

std::optional<Appearance> PortalColorSchemeSource::fromPortalValue(uint value) {
    switch (value) {
    case 1:
        return Appearance::Dark;
    case 2:
        return Appearance::Light;
    default:
        return std::nullopt;
    }
}

void PortalColorSchemeSource::onSettingChanged(const QString& group, const QString& key,
                                               const QDBusVariant& value) {
    if (group != kGroup || key != kKey)
        return;
    const auto number = unwrapUInt(QVariant::fromValue(value));
    const auto preferred = number ? fromPortalValue(*number) : std::nullopt;
    if (preferred == m_preferred)
        return;
    m_preferred = preferred;
    Q_EMIT preferenceChanged();
}
