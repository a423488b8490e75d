/*
 * Replaces the combo box's list with a custom-painted one and reshapes Qt's popup window around it
 * each time it opens. Opening and closing both end in setPopupOpen, which keeps the arrow in step
 * with the list.
 */
#include "app/settings/SettingsLanguageComboBox.h"

#include "app/settings/LanguageComboItemDelegate.h"
#include "app/settings/LanguageComboPopupFrame.h"

#include <QAbstractItemView>
#include <QListView>
#include <QStyle>

SettingsLanguageComboBox::SettingsLanguageComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setProperty("popupOpen", false);
    auto *list = new QListView(this);
    list->setItemDelegate(new LanguageComboItemDelegate(list));
    list->setMouseTracking(false);
    list->setAlternatingRowColors(false);
    list->setFrameShape(QFrame::NoFrame);
    list->setAttribute(Qt::WA_TranslucentBackground);
    list->setStyleSheet(QStringLiteral(
        "QListView { background: transparent; color: #888A9E; border: none; outline: none; }"
        "QListView::item { min-height: 40px; background: transparent; }"
        "QListView::item:selected { background: transparent; }"));
    setView(list);
}

void SettingsLanguageComboBox::showPopup()
{
    // Must run first: Qt sizes and places its popup here, and the lines below override the result.
    QComboBox::showPopup();
    QWidget *container = view()->parentWidget();
    view()->setFixedWidth(240);
    if (container) {
        container->setFixedSize(240, 80);
        container->move(mapToGlobal(QPoint(0, height() + 8)));
        container->setAttribute(Qt::WA_TranslucentBackground);
        // Created on the first opening and reused afterwards; as a child of the container it is
        // deleted with it.
        if (!m_frame)
            m_frame = new LanguageComboPopupFrame(container);
        m_frame->setGeometry(container->rect());
        // Behind the list, or it would cover the rows.
        m_frame->lower();
        m_frame->show();
    }
    setPopupOpen(true);
}

void SettingsLanguageComboBox::hidePopup()
{
    // Stops a nested call made while the base class is still closing the list.
    if (m_closing)
        return;
    m_closing = true;
    QComboBox::hidePopup();
    m_closing = false;
    setPopupOpen(false);
}

void SettingsLanguageComboBox::setPopupOpen(bool open)
{
    if (property("popupOpen").toBool() == open)
        return;
    setProperty("popupOpen", open);
    // Makes the style sheet read the changed property again.
    style()->unpolish(this);
    style()->polish(this);
    update();
}
