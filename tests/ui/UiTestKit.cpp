/*
 * Drives the main window for tests. JobFolders builds the files on disk, JobWindow puts the window
 * and its scripts on top, and Poller acts from the event loop while a modal window blocks the
 * test's own code.
 */
#include "UiTestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <filesystem>

#include "pack/JobRules.h"
#include "support/PathPieces.h"

namespace farrowdeck::test {

Poller::Poller(std::function<bool()> step, int timeoutMs)
    : m_step(std::move(step)), m_deadline(QDateTime::currentMSecsSinceEpoch() + timeoutMs)
{
    // Interval 0: due at every pass of any event loop, so the step also runs
    // inside the run's brief message pumps.
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, this, &Poller::poll);
    m_timer.start();
}

void Poller::poll()
{
    if (m_done || m_timedOut)
        return;
    // Tried before the deadline is looked at, so the step runs at least once, even with a timeout
    // of 0.
    if (m_step()) {
        m_done = true;
        m_timer.stop();
        return;
    }
    if (QDateTime::currentMSecsSinceEpoch() > m_deadline) {
        m_timedOut = true;
        m_timer.stop();
        // Unwinds nested modal windows one by one. A window may refuse close(); hiding it keeps
        // this loop from finding it again forever.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (!modal->close())
                modal->hide();
        }
    }
}

JobFolders::JobFolders(std::int64_t stubLength) : m_stubLength(stubLength)
{
    std::filesystem::create_directories(m_dir.file("app/stubW"));
    std::filesystem::create_directories(m_dir.file("src"));
    std::filesystem::create_directories(m_dir.file("out"));
    writeFile(stubPath(), patternBytes(static_cast<std::size_t>(stubLength), 99));
}

std::string JobFolders::source(const std::string& name, std::size_t length, std::uint32_t seed) const
{
    const std::string path = sourceFolder() + name;
    writeFile(path, patternBytes(length, seed));
    return path;
}

JobWindow::JobWindow(std::int64_t stubLength) : folders(stubLength)
{
    // The window is the last member, so it is built after the folders and scripts it is given and
    // destroyed before them.
    window = std::make_unique<TformMain>(dialogs, shell, QStringList{}, folders.appFolder());
}

void JobWindow::fill(const Inputs& in) const
{
    window->fnEdit->setText(in.file);
    window->passEdit->setText(in.password);
    // A click toggles, so fill() expects unticked boxes: a second call with custom set would
    // untick it again.
    if (in.custom)
        window->customChk->click();
    window->splitSizeEdit->setText(in.size);
    window->unitCombo->setCurrentIndex(in.unit);
    if (in.preset >= 0)
        window->spzList->setCurrentRow(in.preset);
    if (in.cryptOnly)
        window->dontSplitChk->click();
}

std::int64_t headerBytes(const std::string& sourceName, const std::string& password)
{
    return archiveHeaderLength(extensionPart(sourceName), password, baseNamePart(sourceName));
}

bool activate(QWidget* window)
{
    // A hidden window cannot become active, so it is shown first. The result is false when the
    // wait runs out, and callers need to test it.
    window->show();
    window->activateWindow();
    window->raise();
    return QTest::qWaitForWindowActive(window);
}

}  // namespace farrowdeck::test
