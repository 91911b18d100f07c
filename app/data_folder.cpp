/*
 * Finds the folder holding the program's data files and the files inside it: data_folder_for tries
 * folders relative to the executable before falling back to the working folder, and
 * user_guide_path and window_icon look inside whatever folder they are given.
 */
#include "app/data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vantrel {

QString data_folder_for(const QString& executable_folder, const QString& working_folder)
{
    const QDir executable(executable_folder);
    // "data" is tried first, so a build tree's copy wins when both folders exist.
    for (const QString& relative : {QStringLiteral("data"), QStringLiteral(VANTREL_INSTALLED_DATA_RELATIVE)}) {
        QFileInfo candidate(executable.filePath(relative));
        // The canonical path carries no "." or ".." parts and no symbolic links.
        if (candidate.isDir()) return candidate.canonicalFilePath();
    }
    // Neither candidate is a folder, so files are then sought in the working folder.
    return working_folder;
}

QString program_data_folder()
{
    return data_folder_for(QCoreApplication::applicationDirPath(), QDir::currentPath());
}

QString user_guide_path(const QString& data_folder, const QString& working_folder)
{
    // The data folder is searched before the working folder; the first that holds the file wins.
    for (const QString& folder : {data_folder, working_folder}) {
        const QFileInfo manual(QDir(folder).filePath(QString::fromUtf8(kUserGuideFileName)));
        if (manual.isFile()) return manual.absoluteFilePath();
    }
    return QString();
}

QIcon window_icon(const QString& data_folder)
{
    const QString path = QDir(data_folder).filePath(QStringLiteral("vantrel.ico"));
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace vantrel
