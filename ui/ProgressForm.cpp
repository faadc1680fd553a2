#include "ui/ProgressForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "pack/SplitJob.h"
#include "ui/Dialogs.h"
#include "ui/Look.h"
#include "ui/Texts.h"

namespace farrowdeck {
namespace {

namespace layout = forms::geometry::progressForm;

}  // namespace

TformProgress::TformProgress(QWidget* owner, SplitJob& job, Dialogs& dialogs)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      m_dialogs(dialogs),
      m_protocol(job, *this)
{
    setObjectName(QStringLiteral("formProgress"));
    setWindowTitle(QString());
    setFont(look::windowFont());
    look::setBackground(this, look::inactiveCaptionText());
    setFixedSize(look::size(layout::client));
    // Widgets paint through a back buffer already; nothing to switch on.

    cancelBtn = new QPushButton(QString::fromLatin1(forms::ProgressCancelCaption), this);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    cancelBtn->setGeometry(look::place(layout::cancelBtn));
    cancelBtn->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(forms::ProgressTimerInterval);
    Timer1->setSingleShot(true);

    operationLbl = new QLabel(this);
    operationLbl->setObjectName(QStringLiteral("operationLbl"));
    // Sizes itself to its text (changeOperation).
    operationLbl->setGeometry(layout::operationLbl.left, layout::operationLbl.top, 0, layout::operationLbl.height);

    const look::Heading heading =
        look::addHeading(this, QString::fromLatin1(forms::ProgressHeading), look::headingPlace(layout::heading),
                         QStringLiteral("Shape1"), QStringLiteral("Label5"), QStringLiteral("Bevel4"));
    Shape1 = heading.shape;
    Label5 = heading.label;
    Bevel4 = heading.bevel;

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(look::place(layout::ProgressBar1));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    connect(cancelBtn, &QPushButton::clicked, this, &TformProgress::cancelBtnClick);
    connect(Timer1, &QTimer::timeout, this, &TformProgress::Timer1Timer);
}

void TformProgress::changeOperation(const QString& text)
{
    // Up to the bar's right end; a longer text loses its middle to "…", as
    // the Windows face's path ellipsis does, rather than running out of
    // the window. The whole text is in the tool tip.
    const QFontMetrics metrics(operationLbl->font());
    const bool fits = metrics.horizontalAdvance(text) < layout::operationLbl.width;
    operationLbl->setText(fits ? text : metrics.elidedText(text, Qt::ElideMiddle, layout::operationLbl.width - 1));
    operationLbl->setToolTip(fits ? QString() : text);
    operationLbl->adjustSize();
}

void TformProgress::changeProgress(std::int32_t percent)
{
    m_protocol.changeProgress(percent);
}

void TformProgress::finish()
{
    m_protocol.finish();
}

void TformProgress::Timer1Timer()
{
    m_protocol.timerTick();
}

void TformProgress::cancelBtnClick()
{
    m_protocol.cancelPressed();
}

void TformProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored, and must not report the window as shown again.
    if (event->spontaneous())
        return;
    look::centreOnScreen(this);
    m_protocol.shown();
}

// QDialog::closeEvent() is not called because it would go to reject(), which presses Cancel here.
void TformProgress::closeEvent(QCloseEvent* event)
{
    // The protocol decides whether the window goes now or after the run.
    event->ignore();
    m_protocol.closeRequested();
}

void TformProgress::reject()
{
    // click() does nothing while the button is disabled, so Esc follows the button's state.
    cancelBtn->click();
}

void TformProgress::showOperation(const std::string& text)
{
    changeOperation(fromNativePath(text));
}

void TformProgress::showPercent(std::int32_t percent)
{
    ProgressBar1->setValue(percent);
}

void TformProgress::armTimer()
{
    Timer1->start();
}

void TformProgress::disarmTimer()
{
    Timer1->stop();
}

void TformProgress::pumpMessages()
{
    // Handlers run inside this call, so cancelBtnClick() or closeEvent() can be entered in the
    // middle of the run.
    QCoreApplication::processEvents();
}

void TformProgress::showError(const std::string& text)
{
    m_dialogs.showError(this, QString::fromLocal8Bit(text));
}

void TformProgress::endModal(int result)
{
    done(result);
}

}  // namespace farrowdeck
