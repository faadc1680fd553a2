#pragma once
// The About window: banner, author, web and mail links and a notice line.
// One instance lives as long as the main window; closing only hides it.

#include <QDialog>

#include "forms/AboutTexts.h"

class QFrame;
class QLabel;

namespace farrowdeck {

class Shell;

class TformAbout : public QDialog {
    Q_OBJECT
public:
    // `shell` opens the links; it must outlive the window.
    TformAbout(QWidget* owner, Shell& shell);

    // The banner picture as drawn; 169 x 61.
    static QImage bannerPicture();

    // Controls, in the order they are declared.
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* progammerLbl = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* emailLbl = nullptr;
    QLabel* noticeBar = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* websiteLbl = nullptr;

    void FormShow();
    void Label2Click();
    void Label4Click();
    void Label1MouseEnter(QLabel* sender);
    void Label1MouseLeave(QLabel* sender);
    void FormClick();
    void Image1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a click is on: the background (nullptr) or one of the controls.
    QWidget* clickTarget(const QPoint& position) const;
    void openLink(forms::AboutTarget target);

    Shell& m_shell;
    bool m_pressed = false;
    QWidget* m_pressTarget = nullptr;
};

}  // namespace farrowdeck
