#pragma once
// The options window: a check box for the context-menu entry, the choice of
// the system the sets' self-extractor runs on, OK and Cancel. Created for
// one use by the "Option" action and freed after it.

#include <QDialog>

#include "forms/OptionAction.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace farrowdeck {

namespace look {
class RoundedShape;
}

// What the file managers' entry files hold, as the registrar reads them.
using forms::ContextMenuState;

class TformOption : public QDialog {
    Q_OBJECT
public:
    // The window's results: exec() returns one of these.
    static constexpr int ResultOk = forms::OptionResultOk;
    static constexpr int ResultCancel = forms::OptionResultCancel;

    explicit TformOption(QWidget* owner);

    // Controls, in the order they are declared and tabbed through.
    look::RoundedShape* Shape1 = nullptr;
    QFrame* Bevel4 = nullptr;
    QLabel* Label5 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    // Says which file managers get the entry.
    QLabel* fileManagersLbl = nullptr;
    // "Self-extractor runs on:" Windows or Linux.
    QLabel* stubSystemLbl = nullptr;
    QRadioButton* stubWindowsRadio = nullptr;
    QRadioButton* stubLinuxRadio = nullptr;
    // "Password:" classic scrambling or strong encryption.
    QLabel* protectionLbl = nullptr;
    QRadioButton* classicRadio = nullptr;
    QRadioButton* strongRadio = nullptr;
    QLabel* classicNoteLbl = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* cancelBtn = nullptr;

    // Ticks the box when the entries are there; when they cannot be read,
    // leaves it unticked and disabled. The note under it says why.
    void showEntries(ContextMenuState state);

    void BitBtn1Click();
    // Esc, the Cancel button and the close box all end up here.
    void reject() override;
};

}  // namespace farrowdeck
