/*
 * Shows the modal boxes with Qt's own dialogs and turns their outcomes into DialogResult codes or
 * paths, where an empty path means that nothing was chosen. Message texts pass through helpers in
 * forms, which work on UTF-8 std::string. showErrorBox completes the text and then calls showError
 * on whichever Dialogs it was given, so a replacement receives the finished wording too.
 */
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/InfoForm.h"
#include "ui/OptionForm.h"

namespace farrowdeck {

// toStdString yields UTF-8 and fromUtf8 reads it back, so characters outside ASCII survive the
// round trip.
QString errorBoxText(const QString& message)
{
    return QString::fromUtf8(forms::errorBoxText(message.toStdString()));
}

QString displayLines(const QString& message)
{
    return QString::fromUtf8(forms::displayLines(message.toStdString()));
}

void showErrorBox(Dialogs& dialogs, QWidget* parent, const QString& message)
{
    dialogs.showError(parent, errorBoxText(message));
}

int QtDialogs::ShowMessageBeep(QWidget* parent, const QString& message, MessageKind kind,
                               MessageButtons buttons, std::uint32_t /*beepType*/)
{
    // The desktop has one beep; both kinds of message sound it.
    QApplication::beep();
    const bool information = kind == MessageKind::Information;
    QMessageBox box(information ? QMessageBox::Information : QMessageBox::Question,
                    information ? QStringLiteral("Information") : QStringLiteral("Confirm"),
                    displayLines(message), QMessageBox::NoButton, parent);
    if (buttons == MessageButtons::Ok) {
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        box.setDefaultButton(ok);
        // As the escape button, OK also stands for Esc and the close box, so this branch has just
        // one possible result.
        box.setEscapeButton(ok);
        box.exec();
        return DialogResult::Ok;
    }
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    // Only a click on Yes counts as consent; Esc and the close box press No.
    return box.clickedButton() == yes ? DialogResult::Yes : DialogResult::No;
}

QString QtDialogs::BrowseForFolder(QWidget* parent, const QString& title,
                                   const QString& startFolder)
{
    // Owned by the window that asks, and modal: its inputs cannot change
    // while a folder is being chosen.
    QFileDialog dialog(parent, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return {};
    // Drops a trailing slash: "/home/a/" becomes "/home/a", while "/" stays as it is.
    return QDir::cleanPath(chosen.front());
}

QString QtDialogs::OpenFile(QWidget* parent, const QString& lastChosen)
{
    QFileDialog dialog(parent, QStringLiteral("Open"));
    dialog.setNameFilter(QStringLiteral("All Files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Selecting the earlier file also opens the dialog in that file's folder; with no earlier file
    // Qt picks the start.
    if (!lastChosen.isEmpty())
        dialog.selectFile(lastChosen);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front();
}

// Any result other than Ok is folded into Cancel, so callers have two codes to handle.
int QtDialogs::showSummary(TformInfo& summary)
{
    return summary.exec() == DialogResult::Ok ? DialogResult::Ok : DialogResult::Cancel;
}

// The window's own result code is passed through unchanged.
int QtDialogs::showOptions(TformOption& options)
{
    return options.exec();
}

// Converts line breaks but does not add the closing "."; callers who want that go through
// showErrorBox.
void QtDialogs::showError(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle),
                    displayLines(message), QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace farrowdeck
