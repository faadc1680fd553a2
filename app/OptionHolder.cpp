#include "app/OptionHolder.h"

#include <QSettings>
#include <QVariant>

#include <limits>
#include <optional>
#include <utility>

namespace farrowdeck {
namespace {

// The INI file through QSettings, as the option holder's store.
class IniStore final : public forms::OptionStore {
public:
    explicit IniStore(const QString& path) : m_settings(path, QSettings::IniFormat) {}

    // An INI file holds text, so a number written by us comes back as a
    // string; within one process QSettings may still hand back the int it
    // was given. Both count as a 32-bit integer, nothing else does ("7x",
    // "1.0", a list).
    std::optional<std::int32_t> number(const std::string& name) const override
    {
        const QVariant value = m_settings.value(QString::fromStdString(name));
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

    std::optional<std::string> text(const std::string& name) const override
    {
        const QVariant value = m_settings.value(QString::fromStdString(name));
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString().toStdString();
    }

    bool setNumber(const std::string& name, std::int32_t value) override
    {
        m_settings.setValue(QString::fromStdString(name), value);
        return true;
    }

    bool setText(const std::string& name, const std::string& value) override
    {
        m_settings.setValue(QString::fromStdString(name), QString::fromStdString(value));
        return true;
    }

    // setValue only fills QSettings' cache; sync() is where the file is
    // written, and status() is the only place a failed write shows.
    bool commit() override
    {
        m_settings.sync();
        return m_settings.status() == QSettings::NoError;
    }

private:
    QSettings m_settings;
};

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
    const IniStore store(m_settingsPath);
    forms::loadOptions(*this, store);
}

void TVAppOption::Save()
{
    IniStore store(m_settingsPath);
    forms::saveOptions(*this, store);
}

QUrl TVAppOption::productsPage() const
{
    const IniStore store(m_settingsPath);
    const QUrl url(QString::fromStdString(forms::productsPage(store)), QUrl::StrictMode);
    if (url.isValid())
        return url;
    return QUrl(QString::fromLatin1(DefaultProductsPage));
}

}  // namespace farrowdeck
