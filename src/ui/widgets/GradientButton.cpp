/*
 * Gets its whole look from a style sheet set once in the constructor, with the checked state
 * choosing between the flat and the gradient face.
 */
#include "ui/widgets/GradientButton.h"

GradientButton::GradientButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setCheckable(true);
    const QString font = QStringLiteral(
        "    font-family: 'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif;    font-style: normal;"
        "    font-weight: 400;    font-size: 12px;    line-height: 17px;    text-align: center;");
    // The one arg() call fills both %1 places with the same font rules. The hover rule sets just
    // the text colour, so a checked button keeps its gradient under the pointer.
    setStyleSheet(QStringLiteral("GradientButton {    background-color: #1A1A1B;    border: none;    border-radius: 8px;"
                                 "    padding: 6px 10px;%1    color: #999999;}"
                                 "GradientButton:checked {    background: qlineargradient(        x1:0, y1:1, x2:1, y2:0,"
                                 "        stop:0.1471 #6532CB,        stop:0.8934 #410290);%1    color: #FFFFFF;}"
                                 "GradientButton:hover {    color: #FFFFFF;}GradientButton:pressed {}")
                      .arg(font));
}

void GradientButton::setSelected(bool selected)
{
    setChecked(selected);
}
