#include "ui/InfoForm.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "ui/DialogResult.h"
#include "ui/Look.h"
#include "ui/Texts.h"

#include <algorithm>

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
    protectionNoteLbl = addLabel(this, QStringLiteral("protectionNoteLbl"), QString(), layout::protectionNoteLbl);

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

void TformInfo::showSummary(const forms::SummaryLines& summary)
{
    using forms::SummaryItem;
    const auto text = [&summary](SummaryItem item) {
        return QString::fromStdString(summary.caption(item) + summary.value(item));
    };
    if (summary.find(SummaryItem::FileSize))
        Label4->setText(QString::fromStdString(summary.caption(SummaryItem::FileSize)));
    fzLbl->setText(QString::fromStdString(summary.value(SummaryItem::FileSize)));
    if (summary.find(SummaryItem::StubSize))
        Label6->setText(QString::fromStdString(summary.caption(SummaryItem::StubSize)));
    stubSzLbl->setText(QString::fromStdString(summary.value(SummaryItem::StubSize)));
    splitLbl->setText(QString::fromStdString(summary.caption(SummaryItem::Split)));
    splitSzLbl->setText(QString::fromStdString(summary.value(SummaryItem::Split)));
    fileNumLbl->setText(text(SummaryItem::FileCount));
    // The name is the set's own, in this system's form.
    checksumLbl->setText(fromNativePath(summary.caption(SummaryItem::Checksums)));
    systemLbl->setText(text(SummaryItem::System));
    protectionLbl->setText(QString::fromStdString(summary.caption(SummaryItem::Protection)));
    protectionNoteLbl->setText(QString::fromStdString(summary.value(SummaryItem::Protection)));

    // An empty label would still take its place; the value beside a caption
    // starts where the caption ends when that is further right than the
    // design's place.
    const auto fit = [this](QLabel* label, forms::geometry::Point place) {
        const QString whole = label->text();
        label->setVisible(!whole.isEmpty());
        const QRect room = look::place(layout::label(place));
        const QFontMetrics metrics(label->font());
        const int needed = metrics.horizontalAdvance(whole) + 1;
        if (needed > room.width()) {
            label->setText(metrics.elidedText(whole, Qt::ElideRight, room.width()));
            label->setToolTip(whole);
        }
        label->setGeometry(room.left(), room.top(), std::min(needed, room.width()), room.height());
        return whole.isEmpty() ? place.x : label->geometry().right() + 1;
    };
    const auto row = [&](QLabel* caption, forms::geometry::Point captionPlace, QLabel* value,
                         forms::geometry::Point valuePlace) {
        const int end = fit(caption, captionPlace);
        if (value != nullptr)
            fit(value, {std::max(valuePlace.x, end + layout::CaptionGap), valuePlace.y});
    };
    row(Label4, layout::Label4, fzLbl, layout::fzLbl);
    row(Label6, layout::Label6, stubSzLbl, layout::stubSzLbl);
    row(splitLbl, layout::splitLbl, splitSzLbl, layout::splitSzLbl);
    row(fileNumLbl, layout::fileNumLbl, nullptr, {});
    row(checksumLbl, layout::checksumLbl, nullptr, {});
    row(systemLbl, layout::systemLbl, nullptr, {});
    row(protectionLbl, layout::protectionLbl, nullptr, {});
    row(protectionNoteLbl, layout::protectionNoteLbl, nullptr, {});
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
