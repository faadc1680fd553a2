#include "app/AppOption.h"

#include <QSettings>
#include <QVariant>

#include <limits>
#include <optional>
#include <utility>

namespace farrowdeck {
namespace {

// An INI file holds text, so a number written by us comes back as a string;
// within one process QSettings may still hand back the int it was given.
// Both count as a 32-bit integer, nothing else does ("7x", "1.0", a list).
std::optional<std::int32_t> toInt32(const QVariant& value)
{
    bool ok = false;
    qlonglong number = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        number = value.toLongLong(&ok);
        break;
    case QMetaType::QString:
        number = value.toString().toLongLong(&ok, 10);
        break;
    default:
        return std::nullopt;
    }
    if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

}  // namespace

QString TVAppOption::defaultSettingsPath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"),
                     QStringLiteral("Farrowdeck"))
        .fileName();
}

TVAppOption::TVAppOption(QString settingsPath) : m_settingsPath(std::move(settingsPath)) {}

void TVAppOption::Load()
{
    AddToContextMenu = 1;
    SelfExtractorRunsOn = StubSystem::Windows;
    StrongEncryption = false;
    const QSettings settings(m_settingsPath, QSettings::IniFormat);
    if (const auto stored = toInt32(settings.value(QLatin1String(AddToContextMenuValueName))))
        AddToContextMenu = *stored;
    const QVariant system = settings.value(QLatin1String(SelfExtractorValueName));
    if (system.typeId() == QMetaType::QString && system.toString() == QLatin1String("linux"))
        SelfExtractorRunsOn = StubSystem::Linux;
    const QVariant protection = settings.value(QLatin1String(PasswordProtectionValueName));
    StrongEncryption = protection.typeId() == QMetaType::QString && protection.toString() == QLatin1String("strong");
}

void TVAppOption::Save()
{
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    settings.setValue(QLatin1String(AddToContextMenuValueName), AddToContextMenu);
    settings.setValue(QLatin1String(SelfExtractorValueName), SelfExtractorRunsOn == StubSystem::Linux
                                                                 ? QStringLiteral("linux")
                                                                 : QStringLiteral("windows"));
    settings.setValue(QLatin1String(PasswordProtectionValueName),
                      StrongEncryption ? QStringLiteral("strong") : QStringLiteral("classic"));
    // setValue only fills QSettings' cache; sync() is where the file is
    // written, and status() is the only place a failed write shows.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw SettingsError(std::string("Failed to set data for '") + AddToContextMenuValueName + "'");
}

QUrl TVAppOption::productsPage() const
{
    const QSettings settings(m_settingsPath, QSettings::IniFormat);
    const QVariant stored = settings.value(QLatin1String(ProductsPageValueName));
    if (stored.typeId() == QMetaType::QString) {
        // Only a web page: a file or another scheme handed to the desktop
        // could start a program.
        const QUrl url(stored.toString().trimmed(), QUrl::StrictMode);
        if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
            !url.host().isEmpty() && url.path().endsWith(QLatin1String("/product.php")))
            return url;
    }
    return QUrl(QString::fromLatin1(DefaultProductsPage));
}

}  // namespace farrowdeck
