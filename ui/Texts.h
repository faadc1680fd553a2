#pragma once
// Conversions between the windows' texts and the core's byte strings.

#include <QLocale>
#include <QString>

#include <cstdint>
#include <string>

#include "support/SizeText.h"

namespace farrowdeck {

// A path as the file system wants it, and back (the locale's encoding of
// file names).
std::string toNativePath(const QString& path);
QString fromNativePath(const std::string& path);

// The number separators of a Qt locale, for FormatFileSize.
NumberSeparators numberSeparators(const QLocale& locale);

// FormatFileSize with the separators of the default locale.
QString sizeText(std::int64_t size);

}  // namespace farrowdeck
