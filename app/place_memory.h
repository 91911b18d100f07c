#pragma once
// What the window remembers between sessions: the folder last used for each
// kind of file, so its dialog starts there, the projects opened or saved
// last, and the height given to the log pane. Kept in the user's settings file (QSettings, INI format). A store that
// is missing or cannot be read or written remembers nothing and changes
// nothing else.
#include <QString>
#include <QStringList>

namespace vantrel {

enum class PlaceKind { CellShapefile, WaspGrid, Plan, OutputFolder, Project, MinimumCsv, Observations, Figure };

class PlaceMemory {
public:
    static constexpr int kRecentProjects = 8;

    // The folder to start the dialog for kind in; empty when none is known
    // or it no longer exists.
    static QString folder(PlaceKind kind);
    // Remembers the folder of a chosen file, or a chosen folder itself for
    // PlaceKind::OutputFolder. An empty path changes nothing.
    static void remember(PlaceKind kind, const QString& path);

    // The projects last opened or saved, latest first, at most kRecentProjects.
    static QStringList recent_projects();
    static void add_recent_project(const QString& path);
    static void remove_recent_project(const QString& path);

    // The share of the main window's height the modeller gave the log pane
    // by moving its splitter; 0 when never moved.
    static double log_pane_share();
    static void remember_log_pane_share(double share);
};

}  // namespace vantrel
