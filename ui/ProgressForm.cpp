#include "ui/ProgressForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "pack/SplitJob.h"
#include "ui/Dialogs.h"
#include "ui/Look.h"

namespace farrowdeck {

TformProgress::TformProgress(QWidget* owner, SplitJob& job, Dialogs& dialogs)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      m_job(job),
      m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("formProgress"));
    setWindowTitle(QString());
    setFont(look::windowFont());
    look::setBackground(this, look::inactiveCaptionText());
    setFixedSize(242, 132);
    // Widgets paint through a back buffer already; nothing to switch on.

    cancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    cancelBtn->setGeometry(88, 96, 75, 25);
    cancelBtn->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
    Timer1->setSingleShot(true);

    operationLbl = new QLabel(this);
    operationLbl->setObjectName(QStringLiteral("operationLbl"));
    operationLbl->setGeometry(12, 38, 0, 13);

    const look::Heading heading =
        look::addHeading(this, QStringLiteral("Splitting.."), {{8, 8}, {16, 10}, {71, 17}, 162},
                         QStringLiteral("Shape1"), QStringLiteral("Label5"), QStringLiteral("Bevel4"));
    Shape1 = heading.shape;
    Label5 = heading.label;
    Bevel4 = heading.bevel;

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 57, 226, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    connect(cancelBtn, &QPushButton::clicked, this, &TformProgress::cancelBtnClick);
    connect(Timer1, &QTimer::timeout, this, &TformProgress::Timer1Timer);
}

void TformProgress::changeOperation(const QString& text)
{
    operationLbl->setText(text);
    operationLbl->adjustSize();
}

void TformProgress::changeProgress(std::int32_t percent)
{
    ProgressBar1->setValue(percent);
}

void TformProgress::finish()
{
    m_modalResult = DialogResult::Cancel;
    if (!m_running)
        done(m_modalResult);
}

void TformProgress::Timer1Timer()
{
    // Off before anything is pumped, so the run cannot start twice.
    Timer1->stop();
    // Let the window paint, and an early click be handled, before the run
    // takes over the thread.
    QCoreApplication::processEvents();
    if (!onStart)
        return;
    m_running = true;
    // The run's failure is shown here, while this window is still on
    // screen; it must not travel on through the timer's dispatch.
    runGuarded(m_dialogs, this, [this] { onStart(); });
    m_running = false;
    if (m_modalResult != 0)
        done(m_modalResult);
}

void TformProgress::cancelBtnClick()
{
    m_job.cancelRequested = true;
}

void TformProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    look::centreOnScreen(this);
    Timer1->start();
}

void TformProgress::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_running) {
        m_modalResult = DialogResult::Cancel;
        return;
    }
    Timer1->stop();
    done(DialogResult::Cancel);
}

void TformProgress::reject()
{
    cancelBtn->click();
}

}  // namespace farrowdeck
