// The small "please wait" window of every long operation: an icon and one line
// of text telling which step runs. Modeless, but it keeps the input away from
// its owner while it is shown, since the owner's state is changing under it.
// An operation the user may stop gives it a Cancel button (allowCancel); the
// window then stays up until the operation ends it, so that the owner learns
// how the operation ended before anything else happens.
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace kv840 {

class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Adds a button labelled `buttonText` below the text; the button, Esc and the
    // close box then ask to cancel (cancelRequested) and the button is disabled
    // until the owner ends the window.
    void allowCancel(const QString& buttonText);
    bool cancelAllowed() const { return m_cancel != nullptr; }

signals:
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void requestCancel();

    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_cancel = nullptr; // null while the operation cannot be stopped
};

} // namespace kv840

namespace kv840 {

// The owner's handle on its progress window; empty when none exists. The
// window is a child of its owner, so the holder empties itself if the owner
// goes first.
using ProgressHolder = QPointer<ProgressWindow>;

// Destroys a window still in the holder, then makes a new one owned by
// `parent` with `caption` (may be empty) and an empty text line, shows it and
// paints it at once.
void ShowProgressWindow(const QString& caption, ProgressHolder& holder, QWidget* parent);
// Sets the text line of the window in the holder, if any, and paints it at once.
void SetProgressText(const QString& text, ProgressHolder& holder);
// Hides and destroys the window in the holder, if any.
void DestroyProgressWindow(ProgressHolder& holder);

} // namespace kv840
