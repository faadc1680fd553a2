#pragma once
// The program's persistent choices: whether its entry in the file managers'
// context menus is installed, and which system the sets it writes run on.
// They are kept in an INI file under the user's configuration folder
// (QSettings), organisation "Quorvane", application "Farrowdeck"; what is
// stored and how it is read back is forms/AppOptions', as in the Windows
// program's registry.

#include "forms/AppOptions.h"

#include <QString>
#include <QUrl>

#include <cstdint>

namespace farrowdeck {

using forms::SettingsError;

class TVAppOption : public forms::AppOptions {
public:
    // The store that the program uses: <config folder>/Quorvane/Farrowdeck.ini.
    static QString defaultSettingsPath();

    // Tests hand in a file of their own.
    explicit TVAppOption(QString settingsPath = defaultSettingsPath());

    // Reads the stored values; anything missing, unreadable or not a 32-bit
    // integer leaves AddToContextMenu at 1, anything but "linux" leaves
    // SelfExtractorRunsOn at Windows. Never fails.
    void Load();
    // Writes both values and makes sure they reached the disk; raises
    // SettingsError "Failed to set data for 'addToContextMenu'" when not.
    void Save();

    // The maker's products page: the "productsPage" value of the same store
    // when it is an http(s) address whose path ends in product.php, else the
    // built-in address.
    QUrl productsPage() const;

    const QString& settingsPath() const { return m_settingsPath; }

private:
    QString m_settingsPath;
};

// Names inside the store.
using forms::AddToContextMenuValueName;
using forms::DefaultProductsPage;
using forms::PasswordProtectionValueName;
using forms::ProductsPageValueName;
using forms::SelfExtractorValueName;

}  // namespace farrowdeck
