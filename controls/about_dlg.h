#pragma once

#include "dialog_style.h"

#include <QDialog>

class CXLabel;
class QLabel;
class QPushButton;

// About box: product description, program version, supported firmware, the development line
// and a link to the maker's site, with Help and Close.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(const kv840::DialogColours& colours = {}, QWidget* parent = nullptr);

    // The maker's web address the link opens.
    static QString makerUrl();

signals:
    // Help was pressed. When nothing is connected, the dialog opens the help file of the
    // current language beside the program itself.
    void helpRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void setTexts();
    void styleLabels(const kv840::DialogColours& colours);
    void connectSignals();
    void openMakerSite();
    void onHelp();

    QLabel* m_icon = nullptr;
    CXLabel* m_title = nullptr; // product description
    CXLabel* m_versionCaption = nullptr;
    CXLabel* m_version = nullptr;
    CXLabel* m_firmwareCaption = nullptr;
    CXLabel* m_firmware = nullptr;
    QLabel* m_devLine = nullptr;
    QLabel* m_link = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_close = nullptr;
};
