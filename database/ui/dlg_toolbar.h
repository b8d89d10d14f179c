// A toolbar inside a dialog: one button per command of a consecutive range,
// each with its 24 x 24 picture and its tool tip, flat buttons of a fixed
// side. The host enables and disables the buttons itself.
#pragma once

#include "text_source.h"

#include <QToolBar>
#include <map>

class QAction;

class CDlgToolBar : public QToolBar {
    Q_OBJECT

public:
    // Buttons for the commands `first` .. `last`; `buttonSide` in pixels.
    CDlgToolBar(int first, int last, int buttonSide, const kv840::TextSource& texts,
                QWidget* parent = nullptr);

    QAction* action(int command) const;
    void setCommandEnabled(int command, bool enabled);
    bool commandEnabled(int command) const;
    // The size the buttons take side by side.
    QSize buttonsSize() const;

signals:
    void commandTriggered(int command);

private:
    std::map<int, QAction*> m_actions;
    int m_buttonSide;
};
