#pragma once
// The main window: the inputs of one job, GO, which prepares and runs it,
// and the menu "ProgX". It holds the job and the progress sink for the life
// of the program, and the option holder and the About window.

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "pack/SplitJob.h"
#include "win32app/AppOption.h"
#include "win32app/Form.h"

namespace farrowdeck::win32app {

class TformAbout;

class TformMain : public Form {
public:
    enum Control {
        fnEdit = 100, openBtn, passEdit, showPassChk, dontSplitChk, GroupBox1, customChk, splitSizeEdit,
        unitCombo, spzList, goBtn,
        quickStartAct = 200, optionAct, Products1, aboutAct
    };

    // `fileArgument`: the command line's first argument, empty when none.
    // `appFolder`: where stubW\stub.exe, Farrowdeck.dll and help\ lie,
    // with its trailing backslash.
    TformMain(std::wstring fileArgument, std::string appFolder);
    ~TformMain() override;

    // Shows the window (FormShow) for the main loop.
    void show(int showCommand);

    const SplitJob& splitJob() const { return m_job; }

protected:
    void onCommand(int id, int code, HWND control) override;
    void onClose() override;
    bool controlColour(HWND control, COLORREF& colour) const override;
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void onDpiChanged() override;

private:
    void FormCreate();
    void FormShow();
    void buildControls();
    HMENU buildMenu();
    void fillPresets();
    void applySplitControls();
    void makePictures();

    void customChkClick();
    void dontSplitChkClick();
    void showPassChkClick();
    void openBtnClick();
    void dropFiles(HDROP drop);
    void passwordChanged();
    void drawItem(const DRAWITEMSTRUCT& item);

    void quickstartActExecute();
    void optionActExecute();
    void Products1Click();
    void aboutActExecute();

    // Job preparation: checks, summary, folder, clash, then the run.
    void goBtnClick();
    void prepareJob();
    bool confirmSummary();
    bool chooseOutput();
    void launchRun();
    // The run, started by the progress window's timer.
    void goSplit();
    // An input problem: the message with its beep, then the focus.
    void prompt(const std::string& message, int focus);

    std::string passwordText() const;

    std::wstring m_fileArgument;
    std::wstring m_lastOpened;
    std::wstring m_acceptedPassword;
    SplitJob m_job;
    ProgressSink m_sink;
    std::unique_ptr<TVAppOption> m_option;
    std::unique_ptr<TformAbout> m_about;

    // The split-size controls' own enabled flags and colours; the group's
    // flag greys them all without touching their own.
    bool m_groupEnabled = true;
    bool m_listEnabled = true;
    bool m_customInputsEnabled = false;
    COLORREF m_customChkColour;
    COLORREF m_listColour;
    COLORREF m_sizeEditColour;
    COLORREF m_unitColour;

    HBITMAP m_folderPicture = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
};

}  // namespace farrowdeck::win32app
