#include "ui/OptionForm.h"

#include "ui/Look.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace farrowdeck {
namespace {

namespace layout = forms::geometry::optionForm;

// A control whose caption needs more than the design's room grows to the
// right, in place.
void fitText(QWidget* control)
{
    control->resize(std::max(control->width(), control->sizeHint().width()), control->height());
}

}  // namespace

TformOption::TformOption(QWidget* owner) : QDialog(owner)
{
    // A small tool-window title bar with only the close box, and no title.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    setFont(look::windowFont());
    look::setBackground(this, look::inactiveCaptionText());
    setFixedSize(look::size(layout::client));

    const look::Heading heading =
        look::addHeading(this, tr(forms::OptionHeading), look::headingPlace(layout::heading),
                         QStringLiteral("Shape1"), QStringLiteral("Label5"), QStringLiteral("Bevel4"));
    Shape1 = heading.shape;
    Bevel4 = heading.bevel;
    Label5 = heading.label;

    CheckBox1 = new QCheckBox(tr(forms::OptionCheckCaption), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // As wide as designed, wider if the font needs it to show the caption.
    CheckBox1->setGeometry(look::place(layout::CheckBox1));
    fitText(CheckBox1);

    // Which stub heads the sets; both ship beside the program.
    stubWindowsRadio = new QRadioButton(tr("Windows"), this);
    stubWindowsRadio->setObjectName(QStringLiteral("stubWindowsRadio"));
    stubWindowsRadio->setGeometry(look::place(layout::stubWindowsRadio));
    fitText(stubWindowsRadio);
    stubLinuxRadio = new QRadioButton(tr("Linux"), this);
    stubLinuxRadio->setObjectName(QStringLiteral("stubLinuxRadio"));
    stubLinuxRadio->setGeometry(look::place(layout::stubLinuxRadio));
    stubLinuxRadio->move(std::max(layout::stubLinuxRadio.left, stubWindowsRadio->geometry().right() + 8),
                         layout::stubLinuxRadio.top);
    fitText(stubLinuxRadio);
    stubWindowsRadio->setChecked(true);

    // What the password does: a choice of its own, so each pair of radio
    // buttons is a group.
    classicRadio = new QRadioButton(tr(forms::OptionClassicCaption), this);
    classicRadio->setObjectName(QStringLiteral("classicRadio"));
    classicRadio->setGeometry(look::place(layout::classicRadio));
    strongRadio = new QRadioButton(tr(forms::OptionStrongCaption), this);
    strongRadio->setObjectName(QStringLiteral("strongRadio"));
    strongRadio->setGeometry(look::place(layout::strongRadio));
    auto* systems = new QButtonGroup(this);
    systems->addButton(stubWindowsRadio);
    systems->addButton(stubLinuxRadio);
    auto* protections = new QButtonGroup(this);
    protections->addButton(classicRadio);
    protections->addButton(strongRadio);
    strongRadio->setToolTip(tr(forms::OptionStrongHint));
    classicRadio->setChecked(true);

    BitBtn1 = new QPushButton(tr("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(look::place(layout::BitBtn1));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TformOption::BitBtn1Click);

    cancelBtn = new QPushButton(tr("Cancel"), this);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    cancelBtn->setGeometry(look::place(layout::cancelBtn));
    connect(cancelBtn, &QPushButton::clicked, this, &TformOption::reject);

    // The registrar (farrowdeck-shellext) writes an entry for exactly these.
    // Made last (with the label over the system choice), so that it stays
    // out of the way of the tab order.
    fileManagersLbl = new QLabel(tr("In GNOME Files, Nemo, Caja, Thunar and Dolphin"), this);
    fileManagersLbl->setObjectName(QStringLiteral("fileManagersLbl"));
    fileManagersLbl->setWordWrap(true);
    fileManagersLbl->setGeometry(look::place(layout::entryLbl));
    fileManagersLbl->setToolTip(
        tr("A \"Pack with Farrowdeck\" entry in the right-click menu of a file: in the Scripts submenu "
           "of GNOME Files and Caja, and in the menu itself in Nemo, Thunar and Dolphin."));

    stubSystemLbl = new QLabel(tr(forms::OptionSystemCaption), this);
    stubSystemLbl->setObjectName(QStringLiteral("stubSystemLbl"));
    stubSystemLbl->setGeometry(look::place(layout::stubSystemLbl));
    protectionLbl = new QLabel(tr(forms::OptionProtectionCaption), this);
    protectionLbl->setObjectName(QStringLiteral("protectionLbl"));
    protectionLbl->setGeometry(look::place(layout::protectionLbl));
    classicNoteLbl = new QLabel(tr(forms::OptionClassicNote), this);
    classicNoteLbl->setObjectName(QStringLiteral("classicNoteLbl"));
    classicNoteLbl->setWordWrap(true);
    classicNoteLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    classicNoteLbl->setGeometry(look::place(layout::classicNoteLbl));
    // A font that needs more rows for the note than the design's: the
    // window grows by them, the buttons move down.
    const int noteGrowth = std::max(0, classicNoteLbl->heightForWidth(classicNoteLbl->width()) - classicNoteLbl->height());
    if (noteGrowth > 0) {
        classicNoteLbl->resize(classicNoteLbl->width(), classicNoteLbl->height() + noteGrowth);
        for (QWidget* button : {static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(cancelBtn)})
            button->move(button->x(), button->y() + noteGrowth);
        setFixedSize(width(), height() + noteGrowth);
    }

    setTabOrder(CheckBox1, stubWindowsRadio);
    setTabOrder(stubWindowsRadio, stubLinuxRadio);
    setTabOrder(stubLinuxRadio, classicRadio);
    setTabOrder(classicRadio, strongRadio);
    setTabOrder(strongRadio, BitBtn1);
    setTabOrder(BitBtn1, cancelBtn);
    CheckBox1->setFocus();

    look::centreOnScreen(this);
}

void TformOption::showEntries(ContextMenuState state)
{
    CheckBox1->setChecked(forms::entriesShownTicked(state));
    CheckBox1->setEnabled(forms::entriesKnown(state));
    // There is no default case: a state added later without a case here would leave the previous
    // note standing.
    switch (state) {
    case ContextMenuState::InPlace:
    case ContextMenuState::Absent:
        fileManagersLbl->setText(tr("In GNOME Files, Nemo, Caja, Thunar and Dolphin"));
        break;
    case ContextMenuState::Partly:
        fileManagersLbl->setText(tr("Some entries are missing or out of date; OK writes them again"));
        break;
    case ContextMenuState::Unreadable:
        fileManagersLbl->setText(tr("farrowdeck-shellext could not read the entries back"));
        break;
    case ContextMenuState::NoRegistrar:
        fileManagersLbl->setText(tr("Cannot find farrowdeck-shellext, so the entries cannot be changed"));
        break;
    }
}

// done() hides the window without freeing it, so the caller can still read the choices.
void TformOption::BitBtn1Click()
{
    done(ResultOk);
}

// QDialog's own reject() is not called, as it would end with QDialog::Rejected instead of
// ResultCancel.
void TformOption::reject()
{
    done(ResultCancel);
}

}  // namespace farrowdeck
