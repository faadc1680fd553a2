/*
 * Lays out the summary window at fixed pixel positions: a heading, rows of captions and figures,
 * and two buttons. The figure labels start empty and are filled from outside before the window is
 * run. Both buttons and reject end in done with a DialogResult code, which exec then returns to
 * the caller.
 */
#include "ui/InfoForm.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "ui/DialogResult.h"
#include "ui/Look.h"

namespace farrowdeck {
namespace {

constexpr int ClientWidth = 288;
constexpr int ClientHeight = 174;

// Every label is 13 high and ends 8 pixels short of the right edge: with left at 75 the width is
// 288 - 8 - 75 = 205.
QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // The labels size to their text; reaching to the right edge lets a
    // long figure show whole.
    label->setGeometry(left, top, ClientWidth - 8 - left, 13);
    return label;
}

}  // namespace

TformInfo::TformInfo(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("formInfo"));
    setWindowTitle(QString());
    setFont(look::windowFont());
    look::setBackground(this, look::inactiveCaptionText());
    setFixedSize(ClientWidth, ClientHeight);

    const look::Heading heading =
        look::addHeading(this, QStringLiteral("Information"), {{8, 8}, {16, 10}, {55, 17}, 226},
                         QStringLiteral("Shape1"), QStringLiteral("Label5"), QStringLiteral("Bevel4"));
    Shape1 = heading.shape;
    Label5 = heading.label;
    Bevel4 = heading.bevel;

    Label4 = addLabel(this, QStringLiteral("Label4"), QStringLiteral("File size   : "), 16, 32);
    fzLbl = addLabel(this, QStringLiteral("fzLbl"), QString(), 75, 32);
    Label6 = addLabel(this, QStringLiteral("Label6"), QStringLiteral("Stub size : "), 16, 49);
    stubSzLbl = addLabel(this, QStringLiteral("stubSzLbl"), QString(), 75, 49);
    splitLbl = addLabel(this, QStringLiteral("splitLbl"), QStringLiteral("Split Size :"), 16, 65);
    splitSzLbl = addLabel(this, QStringLiteral("splitSzLbl"), QString(), 75, 65);
    fileNumLbl = addLabel(this, QStringLiteral("fileNumLbl"), QString(), 16, 81);
    checksumLbl = addLabel(this, QStringLiteral("checksumLbl"), QString(), 16, 96);
    // Added below the original rows; the window grows by one row for it.
    systemLbl = addLabel(this, QStringLiteral("systemLbl"), QString(), 16, 111);
    protectionLbl = addLabel(this, QStringLiteral("protectionLbl"), QString(), 16, 126);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(56, 144, 75, 25);
    BitBtn1->setDefault(true);
    cancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    cancelBtn->setGeometry(160, 144, 75, 25);
    // Without this, Cancel would become the default button when focused. Now Enter answers OK even
    // then, and Space presses Cancel.
    cancelBtn->setAutoDefault(false);
    setTabOrder(BitBtn1, cancelBtn);

    // Ok has the same value as QDialog::Accepted, 1, but Cancel is 2 and not QDialog::Rejected, 0.
    // Compare results with the DialogResult codes.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(DialogResult::Ok); });
    connect(cancelBtn, &QPushButton::clicked, this, [this] { done(DialogResult::Cancel); });
}

// QDialog's own version would close with 0, which is none of the DialogResult codes.
void TformInfo::reject()
{
    done(DialogResult::Cancel);
}

void TformInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance on restoring a minimised
    // window; centring then would undo the place the user had given it.
    if (!event->spontaneous())
        look::centreOnScreen(this);
}

}  // namespace farrowdeck
