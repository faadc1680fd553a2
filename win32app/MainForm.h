#pragma once
// The main window: the inputs of one job, GO, which prepares and runs it,
// and the menu "ProgX". It holds the job and the progress sink for the life
// of the program, and the options and the About window. What it decides is
// forms/'s; this is how it looks and what it asks of Win32.

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "forms/AppOptions.h"
#include "forms/GoSequence.h"
#include "forms/MainFormState.h"
#include "forms/RegistryOptionStore.h"
#include "pack/SplitJob.h"
#include "win32app/Form.h"

namespace farrowdeck::win32app {

class TformAbout;

class TformMain : public Form, private forms::GoFace {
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
    void moveFocus(forms::FocusTarget target);
    COLORREF colourOf(forms::ControlColour colour) const;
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

    // Job preparation: checks, summary, folder, clash, then the run
    // (forms::goBtnClick, answered through GoFace).
    void goBtnClick();
    forms::MainFormInputs inputs() const;
    void prompt(const std::string& message, forms::FocusTarget focus) override;
    bool confirmSummary(const forms::SummaryLines& summary) override;
    std::string chooseFolder(const std::string& title, const std::string& startFolder) override;
    bool askYesNo(const std::string& question) override;
    void launchRun(SplitJob& job) override;

    std::string passwordText() const;

    std::wstring m_fileArgument;
    std::wstring m_lastOpened;
    std::wstring m_acceptedPassword;
    SplitJob m_job;
    ProgressSink m_sink;
    forms::RegistryOptionStore m_store;
    forms::AppOptions m_options;
    std::unique_ptr<TformAbout> m_about;
    // The split-size controls' own enabled flags and colours.
    forms::MainFormState m_state;

    HBITMAP m_folderPicture = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
};

}  // namespace farrowdeck::win32app
