// The graph settings dialog.
#pragma once

#include "graph_settings_rules.h"

#include <QDialog>
#include <array>

class CAppSettings;
namespace kv840 {
class ColourPickerButton;
}
class CLanguage;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// What the dialog works with; every member left empty takes the program's own.
struct SettingsGraphDlgEnv {
    CAppSettings* settings = nullptr;              ///< appSettings()
    const CLanguage* language = nullptr;           ///< lang()
    kv840::ISettingsDlgPrompts* prompts = nullptr; ///< kv840::qtSettingsDlgPrompts()
};

/// The modal dialog in which the user chooses the graph's colours, line width, grids and
/// point markers. Save writes them into the settings record and "settings.ini"; the host
/// then applies them to its graph. Enter and Escape do not close it; Exit asks first when
/// something is unsaved, the close box closes it without asking.
///
/// Controls carry the object names "ctl<id>", one number per control, so that tests and
/// style sheets can find them (for example "ctl1080" is the background colour button, "ctl1088" the
/// width box, "ctl1100" Save).
class CSettingsGraphDlg : public QDialog {
    Q_OBJECT

public:
    explicit CSettingsGraphDlg(QWidget* parent = nullptr);
    explicit CSettingsGraphDlg(const SettingsGraphDlgEnv& env, QWidget* parent = nullptr);
    ~CSettingsGraphDlg() override;

    const kv840::GraphSettingsDlgModel& model() const { return m_model; }

    /// Exit: asks when modified; No keeps the dialog open.
    void exit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void connectSignals();
    void applyColours();
    /// Puts the model's values into every control without counting it as a change.
    void loadControls();
    void widthEdited(const QString& text);
    void resetToDefaults();
    void save();

    QLabel* label(int id, int row);
    QString text(int row) const;

    CAppSettings& m_settings;
    const CLanguage& m_language;
    kv840::ISettingsDlgPrompts& m_prompts;
    kv840::GraphSettingsDlgModel m_model;

    std::array<kv840::ColourPickerButton*, kv840::kGraphColourCount> m_colours{};
    QLineEdit* m_width = nullptr;
    QCheckBox* m_gridX = nullptr;
    QCheckBox* m_gridY = nullptr;
    QCheckBox* m_points = nullptr;
    QPushButton* m_defaultButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_exitButton = nullptr;
};
