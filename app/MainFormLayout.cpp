// The main window's controls and menu, placed in pixels as the window was
// designed (forms/FormGeometry.h).

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QValidator>

#include "app/MainForm.h"
#include "app/Pictures.h"
#include "format/Conventions.h"
#include "ui/Look.h"

namespace farrowdeck {
namespace {

namespace layout = forms::geometry::mainForm;

// The header stores the password's bytes (UTF-8), at most
// format::MaxPasswordLength of them; a
// text that would not fit is refused as it is typed or pasted, so every
// password the box holds can be stored.
class PasswordBytesValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        return static_cast<std::size_t>(input.toUtf8().size()) <= format::MaxPasswordLength ? Acceptable : Invalid;
    }
};

// Masks a password with "*", whatever the platform's own mask character.
class StarMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

QLineEdit* addEdit(QWidget* parent, const char* name, const QRect& place)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(place);
    // A file dropped on an edit box goes to the window, not into the text.
    edit->setAcceptDrops(false);
    return edit;
}

// The window was laid out for a narrower font than this platform's sans;
// a control that would clip its text grows to the right, in place.
void fitText(QWidget* control)
{
    const int needed = control->sizeHint().width();
    if (control->width() < needed)
        control->resize(needed, control->height());
}

QCheckBox* addCheckBox(QWidget* parent, const char* name, const QString& caption,
                       const QRect& place)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    fitText(box);
    return box;
}

}  // namespace

void TformMain::buildControls(QWidget* client)
{
    buildHeadings(client);
    buildFileAndPassword(client);
    buildSplitSize(client);

    goBtn = new QPushButton(QStringLiteral("GO"), client);
    goBtn->setObjectName(QStringLiteral("goBtn"));
    goBtn->setGeometry(look::place(layout::goBtn));
    goBtn->setAutoDefault(false);
    goBtn->setDefault(false);

    QWidget* const tabOrder[] = {fnEdit,    openBtn,       passEdit,  showPassChk, dontSplitChk,
                                 customChk, splitSizeEdit, unitCombo, spzList,     goBtn};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(openBtn, &QPushButton::clicked, this, &TformMain::openBtnClick);
    connect(showPassChk, &QCheckBox::clicked, this, &TformMain::showPassChkClick);
    connect(dontSplitChk, &QCheckBox::clicked, this, &TformMain::dontSplitChkClick);
    connect(customChk, &QCheckBox::clicked, this, &TformMain::customChkClick);
    connect(goBtn, &QPushButton::clicked, this, &TformMain::goBtnClick);
}

// The three section headings: "File name", "Password", "Split size".
void TformMain::buildHeadings(QWidget* client)
{
    const look::Heading file = look::addHeading(
        client, QStringLiteral("File name"), look::headingPlace(layout::fileHeading),
        QStringLiteral("Shape1"), QStringLiteral("Label1"), QStringLiteral("Bevel1"));
    const look::Heading password = look::addHeading(
        client, QStringLiteral("Password"), look::headingPlace(layout::passwordHeading),
        QStringLiteral("Shape2"), QStringLiteral("Label2"), QStringLiteral("Bevel2"));
    const look::Heading size = look::addHeading(
        client, QStringLiteral("Split size"), look::headingPlace(layout::sizeHeading),
        QStringLiteral("Shape3"), QStringLiteral("Label3"), QStringLiteral("Bevel3"));
    Shape1 = file.shape;
    Label1 = file.label;
    Bevel1 = file.bevel;
    Shape2 = password.shape;
    Label2 = password.label;
    Bevel2 = password.bevel;
    Shape3 = size.shape;
    Label3 = size.label;
    Bevel3 = size.bevel;
}

// The file name box with its folder button, the password box (star mask,
// at most the bytes a set stores) and its two check boxes.
void TformMain::buildFileAndPassword(QWidget* client)
{
    fnEdit = addEdit(client, "fnEdit", look::place(layout::fnEdit));
    look::paintControl(fnEdit, look::inactiveCaptionText());

    openBtn = new QPushButton(client);
    openBtn->setObjectName(QStringLiteral("openBtn"));
    openBtn->setGeometry(look::place(layout::openBtn));
    openBtn->setIcon(QIcon(openFolderPicture()));
    openBtn->setIconSize(QSize(layout::PictureSize, layout::PictureSize));

    passEdit = addEdit(client, "passEdit", look::place(layout::passEdit));
    passEdit->setMaxLength(static_cast<int>(format::MaxPasswordLength));
    passEdit->setValidator(new PasswordBytesValidator(passEdit));
    auto* mask = new StarMaskStyle;
    mask->setParent(passEdit);
    passEdit->setStyle(mask);
    passEdit->setEchoMode(QLineEdit::Password);
    look::paintControl(passEdit, look::inactiveCaptionText());

    showPassChk = addCheckBox(client, "showPassChk", QStringLiteral("Show password"),
                              look::place(layout::showPassChk));
    dontSplitChk = addCheckBox(client, "dontSplitChk", QStringLiteral("Don't split, crypt only"),
                               look::place(layout::dontSplitChk));
}

// The split size group: "Custom" with its size and unit, and the list of
// the usual sizes.
void TformMain::buildSplitSize(QWidget* client)
{
    GroupBox1 = new QGroupBox(client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(look::place(layout::GroupBox1));

    customChk = addCheckBox(GroupBox1, "customChk", QStringLiteral("Custom"),
                            look::place(layout::customChk));

    splitSizeEdit = addEdit(GroupBox1, "splitSizeEdit", look::place(layout::splitSizeEdit));
    splitSizeEdit->setEnabled(false);
    look::paintControl(splitSizeEdit, look::buttonFace());

    unitCombo = new QComboBox(GroupBox1);
    unitCombo->setObjectName(QStringLiteral("unitCombo"));
    unitCombo->setGeometry(look::place(layout::unitCombo));
    unitCombo->addItems({QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")});
    for (int row = 0; row < unitCombo->count(); ++row)
        unitCombo->setItemData(row, QSize(0, layout::RowHeight), Qt::SizeHintRole);
    unitCombo->setCurrentIndex(0);
    fitText(unitCombo);
    unitCombo->setEnabled(false);
    look::keepTextColourWhenDisabled(unitCombo);
    look::paintControl(unitCombo, look::buttonFace());

    spzList = new QListWidget(GroupBox1);
    spzList->setObjectName(QStringLiteral("spzList"));
    spzList->setGeometry(look::place(layout::spzList));
    spzList->setSelectionMode(QAbstractItemView::SingleSelection);
    spzList->setSortingEnabled(false);
    spzList->setUniformItemSizes(true);
    look::keepTextColourWhenDisabled(spzList);
    look::paintControl(spzList, look::windowColour());
}

void TformMain::buildMenu()
{
    ProgX = menuBar()->addMenu(QStringLiteral("ProgX"));
    ProgX->setObjectName(QStringLiteral("ProgX"));
    const auto addEntry = [this](const char* name, const QString& caption) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        ProgX->addAction(action);
        return action;
    };
    quickStartAct = addEntry("quickStartAct", QStringLiteral("Quick start"));
    optionAct = addEntry("optionAct", QStringLiteral("Option"));
    ProgX->addSeparator();
    Products1 = addEntry("Products1", QStringLiteral("Products"));
    ProgX->addSeparator();
    aboutAct = addEntry("aboutAct", QStringLiteral("About Me"));

    connect(quickStartAct, &QAction::triggered, this, &TformMain::quickstartActExecute);
    connect(optionAct, &QAction::triggered, this, &TformMain::optionActExecute);
    connect(Products1, &QAction::triggered, this, &TformMain::Products1Click);
    connect(aboutAct, &QAction::triggered, this, &TformMain::aboutActExecute);
}

}  // namespace farrowdeck
