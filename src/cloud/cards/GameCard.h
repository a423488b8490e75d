/*
 * Turns one preset's texts, counters and avatar address into a tree of child labels that can be
 * painted and hit-tested as a unit. Setters fill in the content, getters hand out child widgets or
 * stored values, and two const queries map a point to the action row. Content, scale and display
 * mode stay until they are set again, so a caller that reuses the card for another row has to set
 * whatever differs. An avatar may arrive after its setter has returned, which is why a signal
 * reports it by address.
 */
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

// Forward declarations suffice for pointers. Code that uses these widgets, or converts their
// pointers to a base class, needs the full headers.
class ClickableLabel;
class QFrame;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class CircularAvatarLabel;
class CloudDownloadApplyButton;

// One shared preset drawn as a 328 x 154 card: name, author with a round
// avatar, two lines of description, two chips and the action row of its
// display mode (0 counters, 1 own shares, 2 downloaded). The card delegate
// keeps one hidden card, fills it per row and asks it what lies under a
// click; nothing here is connected.
class GameCard : public QWidget
{
    Q_OBJECT

public:
    explicit GameCard(QWidget *parent = nullptr);
    ~GameCard() override;

    void setUiScale(double factor);
    double uiScale() const { return m_scale; }
    int scaled(int n) const;
    void retranslateUi();

    void setTitle(const QString &text);
    void setAuthor(const QString &text);
    void setDescription(const QString &text);
    void setPrimaryTag(const QString &text);
    void setSecondaryTag(const QString &text);
    // Counts are passed as text, the same form in which the list items hold them.
    void setDownloadCount(const QString &text);
    void setLikeCount(const QString &text);
    void setCollectCount(const QString &text);
    void setShareCodeText(const QString &text);
    void setCollectVisible(bool visible);
    void setApplied(bool applied);
    bool isApplied() const { return m_applied; }
    void setDisplayMode(int mode);
    int displayMode() const { return m_displayMode; }
    void setAvatarSource(const QString &address);
    QString avatarSource() const { return m_avatarSource; }
    void reloadAvatar();

    // The return type is a base class of a type that is incomplete here, so the conversion cannot
    // be written inline as it is for shareCodeIcon().
    QWidget *downloadIcon() const;
    QWidget *likeIcon() const;
    QWidget *collectIcon() const;
    ClickableLabel *shareCodeIcon() const { return m_shareCodeIcon; }
    ClickableLabel *myDeleteIcon() const { return m_myDeleteIcon; }
    ClickableLabel *myDeleteText() const { return m_myDeleteText; }
    ClickableLabel *previewIcon() const { return m_previewIcon; }
    ClickableLabel *previewText() const { return m_previewText; }
    ClickableLabel *shareIcon() const { return m_shareIcon; }
    ClickableLabel *shareText() const { return m_shareText; }
    ClickableLabel *downloadedDeleteIcon() const { return m_dlDeleteIcon; }
    ClickableLabel *downloadedDeleteText() const { return m_dlDeleteText; }
    QWidget *applyButton() const;

    // The result is a plain QWidget pointer, which a caller can compare with the accessors above
    // to learn which action was hit.
    QWidget *actionWidgetAt(const QPoint &point) const;
    bool isInActionRow(const QPoint &point) const;

    // Read back by tests and the preview popup.
    QString titleText() const;
    QString authorText() const;
    QString descriptionText() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *authorLabel() const { return m_author; }
    QLabel *primaryChip() const { return m_chip1; }
    QLabel *secondaryChip() const { return m_chip2; }
    QLabel *avatarLabel() const;

    // Only the service text's bounded prefix is wrapped; the rest shows as
    // an ellipsis.
    static QString wrapTextToTwoLines(const QString &text, const QFont &font, int width);
    // Static like the wrapping helper, so it works without a card; the source pixmap is left
    // unchanged.
    static QPixmap circularAvatarPixmap(const QPixmap &source, const QSize &size);

signals:
    // Carries the address and not a row: by the time an avatar arrives, the shared card may
    // already be filled for another row.
    void avatarCacheUpdated(const QString &avatarSource);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    void applyScale();
    void updateDescriptionText();
    void fitHeader();
    void updateTagChips();
    void showStoredAvatar(bool fresh);
    void setAvatarPixmap(const QPixmap &pixmap);
    void showDefaultAvatar();
    void onAvatarStored(const QString &address, QObject *requester);
    void onAvatarFailed(const QString &address);

    double m_scale = 1.0;
    // The child pointers start null and the inline getters return them unchecked, so they are
    // usable only once the widgets have been built.
    QVBoxLayout *m_root = nullptr;
    QWidget *m_headerRow = nullptr;
    QWidget *m_chipRow = nullptr;
    QLabel *m_title = nullptr;
    CircularAvatarLabel *m_avatar = nullptr;
    QLabel *m_author = nullptr;
    QString m_titleFull;
    QString m_authorFull;
    QLabel *m_description = nullptr;
    QLabel *m_chip1 = nullptr;
    QLabel *m_chip2 = nullptr;
    QFrame *m_divider = nullptr;
    QLabel *m_downloadCount = nullptr;
    QLabel *m_likeCount = nullptr;
    QLabel *m_collectCount = nullptr;
    QLabel *m_shareCodeText = nullptr;
    // A widget has one parent, so a counter that appears on two pages of a stacked layout needs a
    // second label and icon.
    QLabel *m_downloadCount2 = nullptr;
    QLabel *m_likeCount2 = nullptr;
    QLabel *m_collectCount2 = nullptr;
    ClickableLabel *m_downloadIcon = nullptr;
    ClickableLabel *m_likeIcon = nullptr;
    ClickableLabel *m_collectIcon = nullptr;
    QWidget *m_collectGroup = nullptr;
    ClickableLabel *m_shareCodeIcon = nullptr;
    ClickableLabel *m_downloadIcon2 = nullptr;
    ClickableLabel *m_likeIcon2 = nullptr;
    ClickableLabel *m_collectIcon2 = nullptr;
    ClickableLabel *m_myDeleteIcon = nullptr;
    ClickableLabel *m_myDeleteText = nullptr;
    ClickableLabel *m_previewIcon = nullptr;
    ClickableLabel *m_previewText = nullptr;
    ClickableLabel *m_shareIcon = nullptr;
    ClickableLabel *m_shareText = nullptr;
    ClickableLabel *m_dlDeleteIcon = nullptr;
    ClickableLabel *m_dlDeleteText = nullptr;
    CloudDownloadApplyButton *m_applyButton = nullptr;
    QWidget *m_shareCodeGroup = nullptr;
    QStackedLayout *m_rightStack = nullptr;
    QStackedLayout *m_leftStack = nullptr;
    int m_displayMode = 0;
    QWidget *m_actionRow = nullptr;
    bool m_applied = false;
    QString m_avatarSource;
    // The full text is kept because a label shortened with an ellipsis could not be wrapped again
    // for another width or font.
    QString m_descriptionText;
};
