/*
 * Makes one QAction per command from first to last inclusive, each with the command's icon and tip
 * text, and stores it in a map keyed by command number. A triggered action is passed on as
 * commandTriggered(command), so the host tells buttons apart by number alone. The host looks
 * actions up by number to enable or disable them. buttonsSize assumes the buttons sit side by side
 * with no gaps, which the zero spacing in the style sheet provides.
 */
#include "dlg_toolbar.h"

#include "viewer_commands.h"

#include <QAction>
#include <QIcon>
#include <QToolButton>

CDlgToolBar::CDlgToolBar(int first, int last, int buttonSide, const kv840::TextSource& texts,
                         QWidget* parent)
    : QToolBar(parent), m_buttonSide(buttonSide) {
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(24, 24));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Transparent over the dialog's own background.
    setStyleSheet(
        QStringLiteral("QToolBar { background: transparent; border: none; spacing: 0; }"));
    // If first is greater than last, no buttons are made and buttonsSize is 0 pixels wide.
    for (int command = first; command <= last; ++command) {
        QAction* action = addAction(QIcon(kv840::commandIcon(command)),
                                    texts.text(kv840::commandTipRow(command)));
        action->setObjectName(QStringLiteral("cmd%1").arg(command));
        action->setToolTip(texts.text(kv840::commandTipRow(command)));
        // widgetForAction can return null; in that case only the action itself is set up.
        if (QWidget* button = widgetForAction(action)) {
            button->setFixedSize(buttonSide, buttonSide);
            button->setObjectName(QStringLiteral("button%1").arg(command));
        }
        connect(action, &QAction::triggered, this,
                [this, command] { emit commandTriggered(command); });
        m_actions.emplace(command, action);
    }
}

// An unknown command gives nullptr, which setCommandEnabled ignores and commandEnabled reports as
// false.
QAction* CDlgToolBar::action(int command) const {
    const auto found = m_actions.find(command);
    return found != m_actions.end() ? found->second : nullptr;
}

void CDlgToolBar::setCommandEnabled(int command, bool enabled) {
    if (QAction* a = action(command)) {
        a->setEnabled(enabled);
    }
}

bool CDlgToolBar::commandEnabled(int command) const {
    const QAction* a = action(command);
    return a != nullptr && a->isEnabled();
}

QSize CDlgToolBar::buttonsSize() const {
    // For example, 4 actions with 36-pixel sides give 144 x 36.
    return {m_buttonSide * static_cast<int>(m_actions.size()), m_buttonSide};
}
