#pragma once
// The summary window: the figures of a job, shown for confirmation before
// the output folder is asked for. It has no behaviour of its own; job
// preparation fills its labels, shows it modally and frees it.

#include <QDialog>

#include "forms/SummaryLines.h"

class QFrame;
class QLabel;
class QPushButton;

namespace farrowdeck {

namespace look {
class RoundedShape;
}

class TformInfo : public QDialog {
    Q_OBJECT
public:
    explicit TformInfo(QWidget* owner);

    look::RoundedShape* Shape1 = nullptr;
    QLabel* Label5 = nullptr;   // "Information"
    QFrame* Bevel4 = nullptr;
    QLabel* Label4 = nullptr;   // "File size   : "
    QLabel* fzLbl = nullptr;
    QLabel* Label6 = nullptr;   // "Stub size : "
    QLabel* stubSzLbl = nullptr;
    QLabel* splitLbl = nullptr;  // "Split Size :", or the crypt-only note
    QLabel* splitSzLbl = nullptr;
    QLabel* fileNumLbl = nullptr;
    QLabel* checksumLbl = nullptr;  // that the checksum file is written too
    QLabel* systemLbl = nullptr;  // which system the set's self-extractor runs on
    QLabel* protectionLbl = nullptr;  // what the password does
    QLabel* protectionNoteLbl = nullptr;  // under it: classic's password is readable
    QPushButton* BitBtn1 = nullptr;   // OK: result 1
    QPushButton* cancelBtn = nullptr;  // Cancel: result 2

    // Fills the labels from forms::summaryLines: each caption as wide as
    // its text and its value beside it, an empty label hidden, a text
    // longer than its room ended by "…" (the whole text in its tool tip).
    void showSummary(const forms::SummaryLines& summary);

    // Esc and the close box answer Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace farrowdeck
