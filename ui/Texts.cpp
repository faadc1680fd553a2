/*
 * Carries paths, number separators and size texts between Qt strings and byte strings: paths go
 * through the file-name encoding, separators and sizes through UTF-8.
 */
#include "ui/Texts.h"

#include <QFile>

namespace farrowdeck {

std::string toNativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromNativePath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

NumberSeparators numberSeparators(const QLocale& locale)
{
    NumberSeparators separators;
    separators.thousands = locale.groupSeparator().toStdString();
    separators.decimal = locale.decimalPoint().toStdString();
    return separators;
}

QString sizeText(std::int64_t size)
{
    // QLocale() is built on each call, so a later change of the default locale shows in the next
    // text.
    return QString::fromStdString(FormatFileSize(size, numberSeparators(QLocale())));
}

}  // namespace farrowdeck
