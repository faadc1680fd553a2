/*
 * Builds the options window at fixed pixel positions and turns its buttons into a result. The
 * constructor makes the controls, puts the radio buttons into two independent pairs and sets the
 * tab order; showEntries() then fits the check box and its note to what the registrar found. OK
 * and Cancel both end in done(), which leaves the controls readable for the code that showed the
 * window.
 */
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

// Each control has this window as its parent, which frees it, so the public pointers must not be
// used once the window is gone.
TformOption::TformOption(QWidget* owner) : QDialog(owner)
{
    // A small tool-window title bar with only the close box, and no title.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    setFont(look::windowFont());
    look::setBackground(this, look::inactiveCaptionText());
    setFixedSize(225, 222);

    // The line starts at x 71 and is 146 wide, so it ends at 217 and leaves 8 pixels free in the
    // 225-pixel window, as much as the badge has on its left.
    const look::Heading heading =
        look::addHeading(this, tr(forms::OptionHeading), {{8, 8}, {16, 10}, {71, 17}, 146},
                         QStringLiteral("Shape1"), QStringLiteral("Label5"), QStringLiteral("Bevel4"));
    Shape1 = heading.shape;
    Bevel4 = heading.bevel;
    Label5 = heading.label;

    CheckBox1 = new QCheckBox(tr(forms::OptionCheckCaption), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->move(16, 40);
    // 169 wide as designed, wider if the font needs it to show the caption.
    CheckBox1->resize(std::max(169, CheckBox1->sizeHint().width()), 17);

    // Which stub heads the sets; both ship beside the program.
    stubWindowsRadio = new QRadioButton(tr("Windows"), this);
    stubWindowsRadio->setObjectName(QStringLiteral("stubWindowsRadio"));
    stubWindowsRadio->move(34, 108);
    stubWindowsRadio->resize(std::max(70, stubWindowsRadio->sizeHint().width()), 17);
    stubLinuxRadio = new QRadioButton(tr("Linux"), this);
    stubLinuxRadio->setObjectName(QStringLiteral("stubLinuxRadio"));
    // Needs the Windows button's final size. QRect::right() is left + width - 1: at 70 wide that
    // button ends at 34 + 70 - 1 = 103 and this one starts at 111; at 90 wide it starts at 131.
    stubLinuxRadio->move(std::max(110, stubWindowsRadio->geometry().right() + 8), 108);
    stubLinuxRadio->resize(std::max(60, stubLinuxRadio->sizeHint().width()), 17);
    stubWindowsRadio->setChecked(true);

    // What the password does: a choice of its own, so each pair of radio
    // buttons is a group.
    classicRadio = new QRadioButton(tr(forms::OptionClassicCaption), this);
    classicRadio->setObjectName(QStringLiteral("classicRadio"));
    classicRadio->setGeometry(34, 146, 185, 17);
    strongRadio = new QRadioButton(tr(forms::OptionStrongCaption), this);
    strongRadio->setObjectName(QStringLiteral("strongRadio"));
    strongRadio->setGeometry(34, 164, 185, 17);
    auto* systems = new QButtonGroup(this);
    systems->addButton(stubWindowsRadio);
    systems->addButton(stubLinuxRadio);
    auto* protections = new QButtonGroup(this);
    protections->addButton(classicRadio);
    protections->addButton(strongRadio);
    strongRadio->setToolTip(tr(forms::OptionStrongHint));
    // Ticked only after the grouping: until then all four radio buttons are siblings that exclude
    // each other, and this call would clear the Windows button ticked above.
    classicRadio->setChecked(true);

    BitBtn1 = new QPushButton(tr("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(24, 186, 75, 25);
    // Enter presses OK unless another auto-default button, such as Cancel, has the focus.
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TformOption::BitBtn1Click);

    cancelBtn = new QPushButton(tr("Cancel"), this);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    cancelBtn->setGeometry(126, 186, 75, 25);
    connect(cancelBtn, &QPushButton::clicked, this, &TformOption::reject);

    // The registrar (farrowdeck-shellext) writes an entry for exactly these.
    // Made last (with the label over the system choice), so that it stays
    // out of the way of the tab order.
    fileManagersLbl = new QLabel(tr("In GNOME Files, Nemo, Caja, Thunar and Dolphin"), this);
    fileManagersLbl->setObjectName(QStringLiteral("fileManagersLbl"));
    fileManagersLbl->setWordWrap(true);
    fileManagersLbl->setGeometry(34, 58, 185, 28);
    fileManagersLbl->setToolTip(
        tr("A \"Pack with Farrowdeck\" entry in the right-click menu of a file: in the Scripts submenu "
           "of GNOME Files and Caja, and in the menu itself in Nemo, Thunar and Dolphin."));

    stubSystemLbl = new QLabel(tr(forms::OptionSystemCaption), this);
    stubSystemLbl->setObjectName(QStringLiteral("stubSystemLbl"));
    stubSystemLbl->setGeometry(16, 92, 201, 13);
    protectionLbl = new QLabel(tr(forms::OptionProtectionCaption), this);
    protectionLbl->setObjectName(QStringLiteral("protectionLbl"));
    protectionLbl->setGeometry(16, 130, 201, 13);

    // Each call puts its second control right after its first, so the chain is built from the
    // front.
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
