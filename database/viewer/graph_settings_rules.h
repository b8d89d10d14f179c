// Everything the graph settings dialog decides, kept free of widgets: the values it edits,
// its modified flag, the width rule and the messages of Save and Exit; and the graph's
// appearance as the settings record gives it.
#pragma once

#include "graph_appearance.h"
#include "settings_dlg_prompts.h"

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class CAppSettings;
class CLanguage;

namespace kv840 {

/// The nine colours, in the order of their rows on the dialog.
enum class GraphColour {
    Background = 0,
    Text,
    Lines,
    Cursor,
    Series1,
    Series2,
    Series3,
    Series4,
    Series5
};
inline constexpr int kGraphColourCount = 9;

/// Every setting the dialog edits, as its controls hold it.
struct GraphSettingsValues {
    std::array<int32_t, kGraphColourCount> colours{};
    int32_t width = 1;
    int32_t gridX = 1;
    int32_t gridY = 1;
    int32_t points = 0;

    static GraphSettingsValues fromSettings(const CAppSettings& settings);
    /// What Default puts into the controls: the settings store's defaults of these keys.
    static GraphSettingsValues defaults();
    /// Copies the values into the record; leaves its other fields and modified flag alone.
    void applyTo(CAppSettings& settings) const;

    int32_t& colour(GraphColour c) { return colours[static_cast<std::size_t>(c)]; }
    int32_t colour(GraphColour c) const { return colours[static_cast<std::size_t>(c)]; }
    friend bool operator==(const GraphSettingsValues&, const GraphSettingsValues&) = default;
};

/// The graph's appearance from the record: line width, grid and marker switches and the
/// picture's four colours (each cut to its 24 colour bits). The series' colours are the
/// viewer's to hand to each series.
GraphAppearance graphAppearanceOf(const CAppSettings& settings);

/// The dialog's state besides its controls and the decisions taken on it.
class GraphSettingsDlgModel {
public:
    /// `settings` is read now and written by save(); both outlive the model.
    GraphSettingsDlgModel(CAppSettings& settings, const CLanguage& language);

    GraphSettingsValues& values() { return m_values; }
    const GraphSettingsValues& values() const { return m_values; }

    bool modified() const { return m_modified; }
    /// A check box clicked or a colour chosen.
    void setModified() { m_modified = true; }

    /// The width box now holds `text`. Takes its number; returns "1" when the box must show
    /// that instead (empty or 0), nullopt when the text stands.
    std::optional<QString> widthEdited(QStringView text);

    /// Default: the controls take the defaults and the dialog counts as modified.
    void reset();

    /// Save: copies the values into the record, marks it modified and writes it. Returns the
    /// message to show: "All settings saved." and the flag cleared, or an error when the file
    /// could not be written (the dialog then stays modified).
    Prompt save();

    /// The question before Exit with unsaved changes; nullopt when nothing is unsaved.
    std::optional<Prompt> exitQuestion() const;

private:
    Prompt prompt(int textRow, MessageIcon icon, PromptButtons buttons,
                  PromptAnswer defaultAnswer) const;

    CAppSettings& m_settings;
    const CLanguage& m_language;
    GraphSettingsValues m_values;
    bool m_modified = false;
};

} // namespace kv840
