/*
 * Reads and writes the window's remembered places in a per-user INI settings store, opened afresh
 * on every call, so nothing is kept in memory between calls. Each folder kind has its own key. The
 * recent list is cut to kRecentProjects both when read and when written, and the log pane share is
 * kept only when strictly between 0 and 1. When the store reports an error, readers return empty
 * or 0 and writers return without writing.
 */
#include "app/place_memory.h"

#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace vantrel {

namespace {

const char* const kRecentKey = "recent_projects";
const char* const kLogShareKey = "window/log_pane_share";

std::unique_ptr<QSettings> store()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                                       QStringLiteral("vantrel"));
}

// Each PlaceKind has its own key under "folders/"; the empty string after the switch is reached
// only for a value outside the enum.
QString key_of(PlaceKind kind)
{
    switch (kind) {
    case PlaceKind::CellShapefile: return QStringLiteral("folders/cell_shapefile");
    case PlaceKind::WaspGrid: return QStringLiteral("folders/wasp_grid");
    case PlaceKind::Plan: return QStringLiteral("folders/plan");
    case PlaceKind::OutputFolder: return QStringLiteral("folders/output");
    case PlaceKind::Project: return QStringLiteral("folders/project");
    case PlaceKind::MinimumCsv: return QStringLiteral("folders/minimum_csv");
    case PlaceKind::Observations: return QStringLiteral("folders/observations");
    case PlaceKind::Figure: return QStringLiteral("folders/figure");
    }
    return QString();
}

}  // namespace

QString PlaceMemory::folder(PlaceKind kind)
{
    const auto settings = store();
    if (settings->status() != QSettings::NoError) return QString();
    const QString folder = settings->value(key_of(kind)).toString();
    // A folder deleted or renamed since it was remembered gives an empty result rather than a path
    // that no longer exists.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void PlaceMemory::remember(PlaceKind kind, const QString& path)
{
    if (path.isEmpty()) return;
    const QFileInfo chosen(path);
    // For a chosen file "/data/run/plan.csv" this stores "/data/run"; for an output folder the
    // chosen path itself is stored.
    const QString folder = kind == PlaceKind::OutputFolder ? chosen.absoluteFilePath() : chosen.absolutePath();
    const auto settings = store();
    if (settings->status() != QSettings::NoError) return;
    settings->setValue(key_of(kind), folder);
}

QStringList PlaceMemory::recent_projects()
{
    const auto settings = store();
    if (settings->status() != QSettings::NoError) return {};
    QStringList list = settings->value(QString::fromLatin1(kRecentKey)).toStringList();
    // Empty entries are dropped before the cap, so they never take one of the kRecentProjects
    // places.
    list.removeAll(QString());
    return list.mid(0, kRecentProjects);
}

void PlaceMemory::add_recent_project(const QString& path)
{
    if (path.isEmpty()) return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = recent_projects();
    // Removing before prepending moves a project already listed to the front instead of listing it
    // twice.
    list.removeAll(absolute);
    list.prepend(absolute);
    const auto settings = store();
    if (settings->status() != QSettings::NoError) return;
    settings->setValue(QString::fromLatin1(kRecentKey), QVariant(list.mid(0, kRecentProjects)));
}

void PlaceMemory::remove_recent_project(const QString& path)
{
    QStringList list = recent_projects();
    if (list.removeAll(QFileInfo(path).absoluteFilePath()) == 0) return;
    const auto settings = store();
    if (settings->status() != QSettings::NoError) return;
    settings->setValue(QString::fromLatin1(kRecentKey), QVariant(list));
}

double PlaceMemory::log_pane_share()
{
    const auto settings = store();
    if (settings->status() != QSettings::NoError) return 0.0;
    bool ok = false;
    const double share = settings->value(QString::fromLatin1(kLogShareKey)).toDouble(&ok);
    return ok && share > 0.0 && share < 1.0 ? share : 0.0;
}

void PlaceMemory::remember_log_pane_share(double share)
{
    if (!(share > 0.0 && share < 1.0)) return;
    const auto settings = store();
    if (settings->status() != QSettings::NoError) return;
    settings->setValue(QString::fromLatin1(kLogShareKey), share);
}

}  // namespace vantrel
