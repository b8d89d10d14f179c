// Start at log-on through an XDG autostart entry.
#pragma once

#include <QString>

namespace kv840 {

/// Receives the settings store's warnings for the user. The window layer shows each as a
/// warning box with the given message and caption rows of the language table; tests record
/// them.
class SettingsNotifier {
public:
    virtual ~SettingsNotifier() = default;
    virtual void warn(int textRow, int captionRow) = 0;
};

/// Outcome of AutostartEntry::apply().
enum class AutorunResult {
    Ok,         ///< the entry now matches the request
    NoAccess,   ///< the directory cannot be created, or the entry cannot be removed
    CannotSave, ///< the entry file cannot be written
};

/// The autostart entry "<dir>/<name>.desktop" that starts `programPath` at log-on.
class AutostartEntry {
public:
    AutostartEntry(QString directory, QString name, QString programPath);

    QString filePath() const;

    /// Creates (enabled) or removes (disabled) the entry. Creating makes the directory when
    /// it is missing and rewrites the file only when its contents differ; removing a missing
    /// entry is no error.
    AutorunResult apply(bool enabled) const;

    /// The desktop entry text written for `name` and `programPath`.
    static QString contents(const QString& name, const QString& programPath);

    /// `programPath` as one argument of an Exec key: quoted, with the characters the desktop
    /// entry format reserves escaped, so any path starts exactly that program.
    static QString quoteExecArgument(const QString& programPath);

private:
    QString m_directory;
    QString m_name;
    QString m_programPath;
};

} // namespace kv840
