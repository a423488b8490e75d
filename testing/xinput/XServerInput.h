#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>

struct _XDisplay;

namespace SimX {

// Pointer and keyboard input made by the X server itself (XTest), on a
// connection of its own: the program under test gets it exactly as it gets
// a person's, through the server, its platform plugin and its windows.
// Points are in root-window (screen) coordinates.
class XServerInput
{
public:
    explicit XServerInput(const QString &display = QString());
    ~XServerInput();
    XServerInput(const XServerInput &) = delete;
    XServerInput &operator=(const XServerInput &) = delete;

    bool isOpen() const { return m_display != nullptr; }
    static bool hasExtension(const QString &display = QString());

    void moveTo(QPoint screen);
    void press(int button = 1);
    void release(int button = 1);
    void click(QPoint screen, int button = 1);
    void doubleClick(QPoint screen);
    // Pressed at `from`, moved in `steps` even steps, released at `to`.
    void drag(QPoint from, QPoint to, int steps = 6);
    // Printable ASCII and the keys named by X keysym names ("Escape", "Return").
    void type(const QString &asciiText);
    void key(const char *keysymName);
    // How many top-level windows of that title and at least that width the
    // server shows (mapped and viewable).
    int viewableTopLevels(const QByteArray &title, int minimumWidth);
    // True when top-level window `upper` is stacked above `lower` (both
    // children of the root: no window manager reparents them here).
    bool isStackedAbove(unsigned long upper, unsigned long lower);
    // Waits until the server has carried out everything sent so far.
    void sync();
    // True when no client holds the pointer grabbed, as an open popup does:
    // until it lets go, a click anywhere reaches that popup.
    bool pointerFree();

private:
    void keyOf(unsigned long keysym, bool shifted);
    QByteArray windowTitle(unsigned long window) const;

    _XDisplay *m_display = nullptr;
};

} // namespace SimX
