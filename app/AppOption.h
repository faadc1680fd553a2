#pragma once
// The program's persistent choices: whether its entry in the file managers'
// context menus is installed, and which system the sets it writes run on.
// They are kept in an INI file under the user's configuration folder
// (QSettings; the same class would use the registry on Windows),
// organisation "Quorvane", application "Farrowdeck".

#include "pack/ArchiveError.h"
#include "pack/SplitJob.h"

#include <QString>
#include <QUrl>

#include <cstdint>

namespace farrowdeck {

// A settings write that did not reach the disk. It derives from the program's
// user-visible error so that every handler that shows an ArchiveError shows
// this one too.
class SettingsError : public ArchiveError {
public:
    using ArchiveError::ArchiveError;
};

class TVAppOption {
public:
    // The store that the program uses: <config folder>/Quorvane/Farrowdeck.ini.
    static QString defaultSettingsPath();

    // Tests hand in a file of their own.
    explicit TVAppOption(QString settingsPath = defaultSettingsPath());

    // 0: the context-menu entry is off; any other value: on.
    std::int32_t AddToContextMenu = 1;
    // The system the self-extractor at the head of every set runs on.
    StubSystem SelfExtractorRunsOn = StubSystem::Windows;
    // What the password does: the classic scrambling (false) or strong
    // encryption (docs/encrypted-sets.md).
    bool StrongEncryption = false;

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
inline constexpr char AddToContextMenuValueName[] = "addToContextMenu";
inline constexpr char SelfExtractorValueName[] = "selfExtractorRunsOn";  // "windows" or "linux"
inline constexpr char ProductsPageValueName[] = "productsPage";
inline constexpr char PasswordProtectionValueName[] = "passwordProtection";  // "classic" or "strong"
inline constexpr char DefaultProductsPage[] = "https://quorvane.example/product.php";

}  // namespace farrowdeck
