/*
 * Turns pointer and keyboard calls into fake XTest events on a private X connection, and asks the
 * same server about top-level windows, stacking and pointer grabs. The constructor leaves
 * m_display null unless both the connection and the XTest extension are there; without it the
 * input calls send nothing and the queries return -1 or false. Clicks and drags are built from
 * moveTo, press and release, typed text from keyOf. Those primitives end in sync, so the server
 * has processed one step before the next is sent.
 */
#include "XServerInput.h"

#include <QByteArray>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace SimX {

namespace {

// An empty name becomes a null pointer, which makes Xlib use the DISPLAY variable.
Display *openDisplay(const QString &name)
{
    const QByteArray n = name.toLocal8Bit();
    return XOpenDisplay(name.isEmpty() ? nullptr : n.constData());
}

} // namespace

XServerInput::XServerInput(const QString &display)
{
    m_display = openDisplay(display);
    int event = 0, error = 0, major = 0, minor = 0;
    // A server without XTest counts as not open: the connection is closed and nulled, so isOpen
    // covers both cases and the destructor does not close it twice.
    if (m_display && !XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

XServerInput::~XServerInput()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool XServerInput::hasExtension(const QString &display)
{
    // The temporary object opens a connection and closes it again on return; the answer is also
    // false when the display cannot be opened.
    XServerInput input(display);
    return input.isOpen();
}

// The title as the desktop shows it: the UTF-8 _NET_WM_NAME, else WM_NAME.
QByteArray XServerInput::windowTitle(unsigned long window) const
{
    // Needs an open display; the caller checks that.
    const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    QByteArray title;
    // The length of 1024 counts 32-bit units, so up to 4096 bytes of title are read. A property of
    // another type than UTF8_STRING yields no items, which leads to WM_NAME below.
    if (XGetWindowProperty(m_display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data)
            == Success
        && data) {
        title = QByteArray(reinterpret_cast<const char *>(data), int(items));
        XFree(data);
    }
    if (!title.isEmpty())
        return title;
    XTextProperty name;
    if (XGetWMName(m_display, window, &name) && name.value) {
        title = QByteArray(reinterpret_cast<const char *>(name.value), int(name.nitems));
        XFree(name.value);
    }
    return title;
}

// Counts only direct children of the root, comparing titles byte for byte. -1 means that the
// server could not be asked, 0 that no window matched.
int XServerInput::viewableTopLevels(const QByteArray &title, int minimumWidth)
{
    if (!m_display)
        return -1;
    Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    int viewable = 0;
    if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
        return -1;
    for (unsigned int i = 0; i < count; ++i) {
        const QByteArray text = windowTitle(children[i]);
        XWindowAttributes attributes;
        if (text == title && XGetWindowAttributes(m_display, children[i], &attributes)
            && attributes.map_state == IsViewable && attributes.width >= minimumWidth)
            ++viewable;
    }
    XFree(children);
    return viewable;
}

bool XServerInput::isStackedAbove(unsigned long upper, unsigned long lower)
{
    if (!m_display)
        return false;
    Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
        return false;
    // The root's children come bottom first.
    int upperAt = -1, lowerAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == upper)
            upperAt = int(i);
        if (children[i] == lower)
            lowerAt = int(i);
    }
    XFree(children);
    // An id that is not a child of the root keeps -1, so a missing window gives false, as does
    // passing the same window twice.
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

void XServerInput::sync()
{
    if (m_display)
        XSync(m_display, False);
}

bool XServerInput::pointerFree()
{
    if (!m_display)
        return false;
    // Tries to take the grab itself: the server refuses while another client holds it. A grab that
    // succeeds is given back at once, and the sync makes sure it is gone before the caller's next
    // input.
    const int status = XGrabPointer(m_display, DefaultRootWindow(m_display), False, 0, GrabModeAsync, GrabModeAsync,
                                    None, None, CurrentTime);
    if (status == GrabSuccess)
        XUngrabPointer(m_display, CurrentTime);
    sync();
    return status == GrabSuccess;
}

void XServerInput::moveTo(QPoint screen)
{
    if (!m_display)
        return;
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(m_display, -1, screen.x(), screen.y(), CurrentTime);
    sync();
}

void XServerInput::press(int button)
{
    if (!m_display)
        return;
    XTestFakeButtonEvent(m_display, unsigned(button), True, CurrentTime);
    sync();
}

void XServerInput::release(int button)
{
    if (!m_display)
        return;
    XTestFakeButtonEvent(m_display, unsigned(button), False, CurrentTime);
    sync();
}

void XServerInput::click(QPoint screen, int button)
{
    // Button events carry no position and act where the pointer is, so the move comes first.
    moveTo(screen);
    press(button);
    release(button);
}

void XServerInput::doubleClick(QPoint screen)
{
    click(screen);
    click(screen);
}

// Multiplying before dividing keeps the steps even: from x = 0 to 100 in 6 steps gives 17, 33, 50,
// 67, 83, 100. The last step lands exactly on `to`.
void XServerInput::drag(QPoint from, QPoint to, int steps)
{
    moveTo(from);
    press();
    for (int i = 1; i <= steps; ++i) {
        // A pause between steps, as a hand gives: the program sees each one.
        QThread::msleep(15);
        moveTo(from + (to - from) * i / steps);
    }
    release();
}

void XServerInput::keyOf(unsigned long keysym, bool shifted)
{
    if (!m_display)
        return;
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    // No key of the current keyboard mapping gives this keysym, so nothing is sent.
    if (code == 0)
        return;
    const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
    // Shift has to go down before the key and come up after it, or the program would see the
    // unshifted character.
    if (shifted)
        XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
    sync();
}

void XServerInput::type(const QString &asciiText)
{
    if (!m_display)
        return;
    for (const QChar c : asciiText) {
        const char ch = c.toLatin1();
        // Characters outside Latin-1 become 0 and are skipped here; those above 0x7e are skipped
        // whether char is signed or not.
        if (ch < 0x20 || ch > 0x7e)
            continue;
        // Printable ASCII keysyms are the characters' own codes.
        const KeySym plain = KeySym(ch);
        // For 'A' on a US layout this finds the key whose first level is 'a'; the two differ, so
        // shift is held.
        const KeyCode code = XKeysymToKeycode(m_display, plain);
        // On the key's first level it is typed plainly, else with shift.
        const bool shifted = code != 0 && XkbKeycodeToKeysym(m_display, code, 0, 0) != plain;
        keyOf(plain, shifted);
    }
}

// Meant for keys that need no shift, since none is held; an unknown name sends nothing.
void XServerInput::key(const char *keysymName)
{
    const KeySym sym = XStringToKeysym(keysymName);
    if (sym != NoSymbol)
        keyOf(sym, false);
}

} // namespace SimX
