#include "ui/InfoForm.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "ui/DialogResult.h"
#include "ui/Look.h"

namespace farrowdeck {
namespace {

namespace layout = forms::geometry::infoForm;

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, forms::geometry::Point place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // The labels size to their text; reaching to the right edge lets a
    // long figure show whole.
    label->setGeometry(look::place(layout::label(place)));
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
    setFixedSize(look::size(layout::client));

    const look::Heading heading =
        look::addHeading(this, QStringLiteral("Information"), look::headingPlace(layout::heading),
                         QStringLiteral("Shape1"), QStringLiteral("Label5"), QStringLiteral("Bevel4"));
    Shape1 = heading.shape;
    Label5 = heading.label;
    Bevel4 = heading.bevel;

    Label4 = addLabel(this, QStringLiteral("Label4"), QStringLiteral("File size   : "), layout::Label4);
    fzLbl = addLabel(this, QStringLiteral("fzLbl"), QString(), layout::fzLbl);
    Label6 = addLabel(this, QStringLiteral("Label6"), QStringLiteral("Stub size : "), layout::Label6);
    stubSzLbl = addLabel(this, QStringLiteral("stubSzLbl"), QString(), layout::stubSzLbl);
    splitLbl = addLabel(this, QStringLiteral("splitLbl"), QStringLiteral("Split Size :"), layout::splitLbl);
    splitSzLbl = addLabel(this, QStringLiteral("splitSzLbl"), QString(), layout::splitSzLbl);
    fileNumLbl = addLabel(this, QStringLiteral("fileNumLbl"), QString(), layout::fileNumLbl);
    checksumLbl = addLabel(this, QStringLiteral("checksumLbl"), QString(), layout::checksumLbl);
    // Added below the original rows; the window grows by one row for it.
    systemLbl = addLabel(this, QStringLiteral("systemLbl"), QString(), layout::systemLbl);
    protectionLbl = addLabel(this, QStringLiteral("protectionLbl"), QString(), layout::protectionLbl);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(look::place(layout::BitBtn1));
    BitBtn1->setDefault(true);
    cancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    cancelBtn->setGeometry(look::place(layout::cancelBtn));
    cancelBtn->setAutoDefault(false);
    setTabOrder(BitBtn1, cancelBtn);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(DialogResult::Ok); });
    connect(cancelBtn, &QPushButton::clicked, this, [this] { done(DialogResult::Cancel); });
}

void TformInfo::reject()
{
    done(DialogResult::Cancel);
}

void TformInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        look::centreOnScreen(this);
}

}  // namespace farrowdeck
