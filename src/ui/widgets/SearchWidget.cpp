/*
 * Builds a search row in a wide layout and can rebuild it into a compact one, with searchClicked()
 * as the single outcome of a click or a Return. A Return typed in the field passes through three
 * places: eventFilter() notes it, the field emits returnPressed, and the key then reaches
 * keyPressEvent(), which uses the note to stay silent. The compact layout also has to defend its
 * placeholder colour, since polishing resets the palette; eventFilter() watches for that and
 * queues keepPlaceholderColour().
 */
#include "ui/widgets/SearchWidget.h"

#include "ui/widgets/PaintHelpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

namespace {

// The rounded field background of the compact layout.
class SearchInputHost : public QWidget
{
public:
    explicit SearchInputHost(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_StyledBackground);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(37, 38, 56));
        // Radius 18 is half the 36-pixel height that applyCloudSearchLayout() gives this host, so
        // the ends come out nearly semicircular.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

// The gradient pill search button of the compact layout.
class SearchGradientButton : public QPushButton
{
public:
    SearchGradientButton(const QString &text, QWidget *parent)
        : QPushButton(text, parent)
    {
        QFont f = font();
        f.setFamily(QStringLiteral("Microsoft YaHei"));
        f.setPixelSize(14);
        f.setWeight(QFont::Normal);
        setFont(f);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath pill;
        pill.addRoundedRect(r, 18, 18);
        p.fillPath(pill, brandGradient(r));
        p.setFont(font());
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text());
    }
};

const char *const kFontList = "'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif";

} // namespace

SearchWidget::SearchWidget(QWidget *parent)
    : QWidget(parent)
{
    // A QWidget subclass does not draw a style sheet background or border unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(20, 20);
    m_icon->setAlignment(Qt::AlignCenter);
    const QPixmap icon(QStringLiteral(":/svgs/search.svg"));
    if (!icon.isNull())
        m_icon->setPixmap(icon.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    m_field = new QLineEdit(this);
    m_field->setClearButtonEnabled(false);
    // The filter sees key presses before the field acts on them, which the Return bookkeeping
    // depends on.
    m_field->installEventFilter(this);
    m_button = new QPushButton(this);
    m_button->setCursor(Qt::PointingHandCursor);
    // Writes to both the field and the button, so it must come after both are created.
    retranslate();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(7);
    layout->addWidget(m_icon);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_button);

    connect(m_button, &QPushButton::clicked, this, &SearchWidget::searchClicked);
    connect(m_field, &QLineEdit::returnPressed, this, &SearchWidget::searchClicked);

    setStyleSheet(QStringLiteral("SearchWidget {    background-color: #1A1A1B;    border: 1px solid #6532CB;"
                                 "    border-radius: 23px;}"
                                 "QLineEdit {    background: transparent;    border: none;    color: #999999;"
                                 "    font-family: %1;    font-size: 12px;}"
                                 "QPushButton {    background: transparent;    border: none;    color: #999999;"
                                 "    font-family: %1;    font-size: 13px;}"
                                 "QLabel { background: transparent; }")
                      .arg(QLatin1String(kFontList)));
    setFixedSize(443, 46);
}

void SearchWidget::retranslate()
{
    m_field->setPlaceholderText(tr("请输入关键字/分享码"));
    m_button->setText(tr("搜索"));
}

// Empties the row and refills it with a new host around the existing field and a new button. It
// may be called again: the row then holds the earlier host, which is scheduled for deletion, and
// the field has to move into the new host before the event loop runs or it would be deleted with
// the old one.
void SearchWidget::applyCloudSearchLayout()
{
    setFixedSize(328, 36);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_icon) // gone after the first call
        m_icon->hide();
    if (auto *row = qobject_cast<QHBoxLayout *>(layout())) {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        while (QLayoutItem *item = row->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                if (w != m_field && w != m_button)
                    w->deleteLater();
                else
                    w->setParent(nullptr);
            }
            // takeAt() hands over ownership of the layout item. Deleting it does not delete its
            // widget, which is why the widget is dealt with first.
            delete item;
        }
        m_icon = nullptr;

        auto *host = new SearchInputHost(this);
        host->setFixedSize(240, 36);
        m_field->setParent(host);
        m_field->setGeometry(0, 0, 240, 36);
        m_field->setStyleSheet(QStringLiteral("QLineEdit {    background: transparent;    border: none;    color: #FFFFFF;"
                                              "    font-family: %1;    font-size: 12px;    padding: 0px 12px;}"
                                              "QLineEdit::placeholder { color: #888A9E; }")
                                   .arg(QLatin1String(kFontList)));
        // setParent() hides a widget, so the field must be shown again explicitly.
        m_field->show();
        // Has to be set before the call below, which returns at once while it is false.
        m_compactPlaceholder = true;
        keepPlaceholderColour();

        // The old button takes its clicked connection with it, so the new one is connected again.
        // The field survives, and its returnPressed connection with it.
        delete m_button;
        m_button = new SearchGradientButton(tr("搜索"), this);
        m_button->setCursor(Qt::PointingHandCursor);
        m_button->setFixedSize(72, 36);
        connect(m_button, &QPushButton::clicked, this, &SearchWidget::searchClicked);

        row->addWidget(host);
        row->addWidget(m_button);
    }
    // Replaces the constructor's whole sheet, including its field and button rules; the field now
    // relies on its own. Polishing straight away lets the colour be put back after the new sheet
    // has been applied.
    setStyleSheet(QStringLiteral("SearchWidget { background: transparent; border: none; }"));
    m_field->ensurePolished();
    keepPlaceholderColour();
}

void SearchWidget::setText(const QString &text)
{
    m_field->setText(text);
}

QString SearchWidget::text() const
{
    return m_field->text();
}

void SearchWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The field announces its own Return through returnPressed and then
        // lets the key travel on to us; announcing it here too would search
        // twice for one key press.
        const bool fromField = m_returnFromField;
        // Cleared on every Return that arrives, so a later one that did not come from the field is
        // announced.
        m_returnFromField = false;
        if (!fromField)
            emit searchClicked();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Style sheets here have no placeholder colour and reset the palette on every
// polish, so the compact layout puts its colour back after each one.
void SearchWidget::keepPlaceholderColour()
{
    const QColor wanted(0x88, 0x8A, 0x9E);
    // This test also ends a loop: setPalette() causes a PaletteChange, eventFilter() queues
    // another call, and that call finds the colour in place and stops.
    if (!m_compactPlaceholder || m_field->palette().color(QPalette::PlaceholderText) == wanted)
        return;
    QPalette pal = m_field->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::PlaceholderText, wanted);
    m_field->setPalette(pal);
}

bool SearchWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the field handles the event, so a direct call could be overwritten by
    // the polish that follows. Queuing puts the colour back afterwards.
    if (watched == m_field && (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish))
        QMetaObject::invokeMethod(this, &SearchWidget::keepPlaceholderColour, Qt::QueuedConnection);
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Assigned on every key press in the field, so any other key clears a leftover note.
        m_returnFromField = key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    return QWidget::eventFilter(watched, event);
}

void SearchWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
