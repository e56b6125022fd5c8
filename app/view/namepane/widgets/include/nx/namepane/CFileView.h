#pragma once
// The signal name pane: the content of the frame's left docking pane. It
// lists, row for row beside the waveform view, what each row shows; the
// user selects rows and members, drags the lower edge of Analog bus rows,
// expands and collapses buses by double-clicking and opens the row menu.
//
// Hosting it:
//     auto* pane = new CFileView(dock);
//     dock->setWidget(pane);
//     pane->setPaneView(view);   // when a view is initialised or activated
// Message 1126 arrives as a posted event of type 1126 and repaints the pane.
// The pane reads and writes the records of the view's document under the
// display-data lock; it draws nothing while it has no view (or the view no
// document).
#include <nx/namepane/decoder_lines.h>
#include <nx/view/CNXView.h>

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QWidget>

#include <functional>

class CNXDoc;

// The pane's toolbar along the top of its client area; it has no commands.
class CFileViewToolBar : public QToolBar {
public:
    explicit CFileViewToolBar(QWidget* parent) : QToolBar(parent)
    {
        setMovable(false);
        setFloatable(false);
    }
};

class CFileView : public QWidget {
    Q_OBJECT
public:
    // Ids of the row menu's commands, as the view knows them.
    enum Command : int {
        FormatBinary = 32802,
        FormatDecimal = 32803,
        FormatHex = 32804,
        StyleAnalog = 32806,
        StyleDigital = 32807,
        OrderMsbOnTop = 32818,
        OrderLsbOnTop = 32819,
        DisplayColor = 32816,
        ShowProperty = 32774,
    };

    // Where the row menu's commands go. Unset parts: a command is disabled
    // and, when run, goes to the view's OnCommand.
    struct CommandRoute {
        std::function<bool(int id)> enabled;
        std::function<void(int id)> run;
        // Check mark of an option item (format, style, order); unset: none.
        std::function<bool(int id)> checked;
    };
    // Language lookup of a menu text by its id; unset: the English text.
    using TextLookup = std::function<QString(int id, const QString& english)>;

    explicit CFileView(QWidget* parent = nullptr);
    ~CFileView() override;

    void setPaneView(CNXView* view);
    CNXView* paneView() const { return paneView_; }
    void setDecoderLines(const nx::namepane::DecoderLines* decoders);
    void setCommandRoute(CommandRoute route) { route_ = std::move(route); }
    void setTextLookup(TextLookup lookup) { lookup_ = std::move(lookup); }

    // The pane's rows into `rows` of another surface (the printed page's
    // name column), leaving the pane's own hit state alone.
    void printRows(nx::Surface& s, const nx::Rect& rows) const;

    // State of the last paint and of the interaction.
    QRect paneClient() const { return paneClient_; }
    QRect paneRows() const { return paneRows_; }
    bool resizing() const { return resizing_; }
    int resizeRecord() const { return resizeRecord_; }
    CFileViewToolBar* toolBar() const { return toolBar_; }
    // The row menu while it is open (or after it closed), else null.
    QMenu* rowMenu() const { return rowMenu_; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    CNXDoc* document() const;
    void invalidateBoth();
    void showRowMenu(const QPoint& globalPos);
    QMenu* buildRowMenu();

    QPointer<CNXView> paneView_;
    const nx::namepane::DecoderLines* decoders_ = nullptr;
    CommandRoute route_;
    TextLookup lookup_;
    CFileViewToolBar* toolBar_;
    QPointer<QMenu> rowMenu_;
    QImage offscreen_;
    QRect paneClient_;
    QRect paneRows_;
    bool resizing_ = false;
    int resizeRecord_ = -1;
    int wheelRest_ = 0; // wheel turn not yet worth a row (fine-grained wheels)
};
