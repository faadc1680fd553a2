#include "win32app/Form.h"

#include <set>
#include <stdexcept>

#include "win32app/Messages.h"
#include "win32app/Pictures.h"

namespace farrowdeck::win32app {
namespace {

// Classes registered so far, by name.
std::set<std::wstring>& registeredClasses()
{
    // Shared by all forms, so a second window of the same class does not register it again.
    static std::set<std::wstring> classes;
    return classes;
}

// The window procedure of every class registered here.
WNDPROC& formProcedure()
{
    // Stays null until the first create(), and until then isProgramWindow() accepts no window.
    static WNDPROC procedure = nullptr;
    return procedure;
}

bool isProgramWindow(HWND window);

}  // namespace

Form::~Form()
{
    // The derived part is already gone here. Clearing the user data makes windowProc() pass the
    // messages of the destruction to the system instead of to this object. The font goes last,
    // after the child controls that use it.
    if (m_window != nullptr) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
    if (m_font != nullptr)
        DeleteObject(m_font);
}

void Form::create(HWND owner, const Style& style)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    formProcedure() = &Form::windowProc;
    if (registeredClasses().insert(style.className).second) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = &Form::windowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The title bar's and Alt+Tab's icon for every window of the program.
        windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ApplicationIconResource),
                                                          IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                          GetSystemMetrics(SM_CYICON), LR_SHARED));
        windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ApplicationIconResource),
                                                            IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                            GetSystemMetrics(SM_CYSMICON), LR_SHARED));
        windowClass.lpszClassName = style.className;
        RegisterClassExW(&windowClass);
    }
    m_client = style.client;
    m_style = style.style;
    m_exStyle = style.exStyle;
    m_hasMenu = style.menu != nullptr;
    m_centred = style.centred;
    m_background = style.background;
    m_fontPixels = style.fontPixels;
    // Made at its place with no size: its DPI is known once it exists.
    m_window = CreateWindowExW(style.exStyle, style.className, style.caption.c_str(), style.style,
                               style.position.x, style.position.y, 0, 0, owner, style.menu, instance, this);
    if (m_window == nullptr)
        throw std::runtime_error("Cannot create the window " + utf8(style.className));
    m_dpi = windowDpi(m_window);
    m_font = createFont(m_dpi, m_fontPixels);
    const RECT client{0, 0, s(m_client.cx), s(m_client.cy)};
    const RECT frame = frameForClient(client, m_style, m_exStyle, m_hasMenu, m_dpi);
    SetWindowPos(m_window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_centred)
        centre();
}

HWND Form::addControl(int id, const wchar_t* className, const std::wstring& text, DWORD style, Place place,
                      DWORD exStyle)
{
    // For a child window the menu parameter carries the control id, which control() later looks
    // up.
    const HWND child = CreateWindowExW(exStyle, className, text.c_str(), style | WS_CHILD | WS_VISIBLE, s(place.left),
                                       s(place.top), s(place.width), s(place.height), m_window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                       nullptr);
    if (child == nullptr)
        throw std::runtime_error("Cannot create a control of the class " + utf8(className));
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    m_children.push_back({child, place});
    return child;
}

void Form::placeControl(HWND control, Place place)
{
    // The new place is remembered as well, or the next DPI change would put the control back where
    // it was.
    for (Child& child : m_children) {
        if (child.window == control)
            child.place = place;
    }
    SetWindowPos(control, nullptr, s(place.left), s(place.top), s(place.width), s(place.height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::fitText(HWND control, int extra)
{
    for (Child& child : m_children) {
        if (child.window != control)
            continue;
        const int needed = textWidth(control) + extra;
        if (needed > child.place.width) {
            Place wider = child.place;
            wider.width = needed;
            placeControl(control, wider);
        }
        return;
    }
}

int Form::textWidth(HWND control) const
{
    const std::wstring text = windowText(control);
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (font == nullptr)
        font = m_font;
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    const int dpi = static_cast<int>(m_dpi);
    return (size.cx * 96 + dpi - 1) / dpi;
}

int Form::wrappedTextHeight(HWND control) const
{
    const std::wstring text = windowText(control);
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (font == nullptr)
        font = m_font;
    RECT box{};
    GetClientRect(control, &box);
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    const int dpi = static_cast<int>(m_dpi);
    return (static_cast<int>(box.bottom - box.top) * 96 + dpi - 1) / dpi;
}

void Form::resizeClient(SIZE client)
{
    m_client = client;
    const RECT area{0, 0, s(m_client.cx), s(m_client.cy)};
    const RECT frame = frameForClient(area, m_style, m_exStyle, m_hasMenu, m_dpi);
    SetWindowPos(m_window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_centred)
        centre();
}

void Form::addHeading(const HeadingPlace& place, std::wstring caption)
{
    m_headings.emplace_back(place, std::move(caption));
}

void Form::applyLayout()
{
    if (m_font != nullptr)
        DeleteObject(m_font);
    m_font = createFont(m_dpi, m_fontPixels);
    for (const Child& child : m_children) {
        SetWindowPos(child.window, nullptr, s(child.place.left), s(child.place.top), s(child.place.width),
                     s(child.place.height), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(child.window, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    }
    // Comes after the loop so that a derived window can replace the common font on some of its
    // controls, as TformAbout does.
    onDpiChanged();
    InvalidateRect(m_window, nullptr, TRUE);
}

void Form::centre()
{
    RECT frame{};
    GetWindowRect(m_window, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    const HWND owner = GetWindow(m_window, GW_OWNER);
    // The owner's monitor decides, so the window opens where the user is working. rcWork leaves
    // out the taskbar: on an area from 0 to 1920, a window 400 wide starts at 760.
    GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : m_window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(m_window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int Form::showModal()
{
    const HWND owner = GetWindow(m_window, GW_OWNER);
    // An owner that is already disabled, for instance by another modal window, is left alone and
    // not enabled at the end.
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    // The window is shown many times; the last result would end the loop before its first message.
    m_modalResult = ResultNone;
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(m_window, SW_SHOW);
    SetForegroundWindow(m_window);
    if (m_initialFocus != 0)
        SetFocus(control(m_initialFocus));
    // Called directly and not from the window procedure, so it needs a guard of its own. If
    // onShow() calls endModal(), the loop below does not run at all.
    guarded(m_window, [this] { onShow(); });
    MSG message{};
    while (m_modalResult == ResultNone) {
        // No window filter, so the program's other windows on this thread go on painting while
        // this one is open.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The program is ending: let the main loop see it too.
            PostQuitMessage(static_cast<int>(message.wParam));
            // Whoever opened the window sees a cancelled dialog when the program ends.
            m_modalResult = ResultCancel;
            break;
        }
        if (got == -1)
            break;
        dispatchMessage(message);
    }
    // The owner first, so that it is the window that becomes active.
    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
    ShowWindow(m_window, SW_HIDE);
    if (owner != nullptr)
        SetActiveWindow(owner);
    return m_modalResult;
}

void Form::onCommand(int, int, HWND) {}

void Form::onPaint(HDC) {}

bool Form::controlColour(HWND, COLORREF&) const
{
    return false;
}

COLORREF Form::textColour(HWND) const
{
    return GetSysColor(COLOR_WINDOWTEXT);
}

bool Form::onMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

LRESULT CALLBACK Form::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // The last argument of CreateWindowExW arrives here. m_window is set at once because
        // handlers use it before CreateWindowExW has returned.
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* form = static_cast<Form*>(creation->lpCreateParams);
        form->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // True for messages that come before WM_NCCREATE and for those after ~Form has cleared the
    // pointer.
    if (form == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    bool handled = false;
    // The one place where a failure of any handler stops.
    guarded(window, [&] {
        result = form->handleMessage(message, wParam, lParam);
        handled = true;
    });
    // When a handler throws, handled stays false and the system's default handling answers the
    // message.
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Form::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // The derived window comes first and can take over any message, including those handled below.
    if (onMessage(message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case DM_GETDEFID:
        // The dialog manager asks this when Enter is pressed; 0 tells it that there is no default
        // button.
        return m_defaultButton != 0 ? MAKELRESULT(m_defaultButton, DC_HASDEFID) : 0;
    case WM_CLOSE:
        // Not passed on to DefWindowProcW, which would destroy the window; a modal form is only
        // hidden and can be shown again.
        onClose();
        return 0;
    case WM_ERASEBKGND: {
        RECT area{};
        GetClientRect(m_window, &area);
        FillRect(reinterpret_cast<HDC>(wParam), &area, solidBrush(m_background));
        // Nonzero tells the system that the background is already erased.
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        const HDC dc = BeginPaint(m_window, &paint);
        const HGDIOBJ oldFont = SelectObject(dc, m_font);
        for (const auto& [place, caption] : m_headings)
            paintHeading(dc, place, caption, m_dpi);
        onPaint(dc);
        SelectObject(dc, oldFont);
        EndPaint(m_window, &paint);
        return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        const auto dc = reinterpret_cast<HDC>(wParam);
        const auto child = reinterpret_cast<HWND>(lParam);
        // Set beforehand, so a controlColour() that leaves it untouched yields the form's
        // background.
        COLORREF colour = m_background;
        const bool own = controlColour(child, colour);
        // An edit field keeps the system's colours unless the form names one; the other kinds take
        // the form's background.
        if (!own && message == WM_CTLCOLOREDIT)
            return DefWindowProcW(m_window, message, wParam, lParam);
        SetTextColor(dc, textColour(child));
        SetBkColor(dc, colour);
        // The control fills its area with this brush, while SetBkColor covers the cells behind the
        // letters; both need the same colour.
        return reinterpret_cast<LRESULT>(solidBrush(colour));
    }
    case WM_ACTIVATE:
        // As a dialog does: the focus comes back to where it was.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus != nullptr && IsChild(m_window, focus))
                m_lastFocus = focus;
        } else if (m_lastFocus != nullptr && IsWindow(m_lastFocus) && IsWindowEnabled(m_lastFocus)) {
            // Returning here matters: the default handling would move the focus to the form
            // itself. IsWindow guards against a control destroyed in the meantime.
            SetFocus(m_lastFocus);
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        // Must be set before applyLayout(), which scales the font and every place by it.
        m_dpi = HIWORD(wParam);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        applyLayout();
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

namespace {

bool isProgramWindow(HWND window)
{
    // Compares the procedure of the class, not of the single window, so a subclassed form is still
    // recognised.
    return window != nullptr && formProcedure() != nullptr &&
           reinterpret_cast<WNDPROC>(GetClassLongPtrW(window, GCLP_WNDPROC)) == formProcedure();
}

}  // namespace

void dispatchMessage(MSG& message)
{
    // Keys go to the focused child, so the top-level window above it is looked up. Messages
    // without a window, and those for foreign windows such as message boxes, take the plain path.
    const HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // A true result means the message has been dispatched already; sending it on would handle it
    // twice.
    if (root != nullptr && isProgramWindow(root) && IsDialogMessageW(root, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void pumpMessages()
{
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Reading the message removed it, so it is posted again. The return has to follow
            // directly, or this loop would fetch its own WM_QUIT over and over.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        dispatchMessage(message);
    }
}

std::wstring windowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // One more character for the terminating null, which the resize below cuts off again: a text
    // of 4 needs a buffer of 5. The reported length may be too large, so the number copied
    // decides; a failure gives an empty string.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

void setWindowText(HWND window, const std::wstring& text)
{
    SetWindowTextW(window, text.c_str());
}

bool isChecked(HWND button)
{
    // The third, indeterminate state counts as not checked.
    return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setChecked(HWND button, bool checked)
{
    // Setting the state this way sends the parent no click notification, so onCommand() does not
    // run.
    SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace farrowdeck::win32app
