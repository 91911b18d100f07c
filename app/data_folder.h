#pragma once
// The program's data folder: where the installed data files (the icons) lie.
#include <QIcon>
#include <QString>

namespace vantrel {

// The first of these that exists: "data" beside the executable (build tree),
// the installed share folder relative to the executable's folder; otherwise
// the working folder.
QString data_folder_for(const QString& executable_folder, const QString& working_folder);

// data_folder_for with the running executable's folder and the current folder.
QString program_data_folder();

// "vantrel.ico" from the data folder; a null icon when the file is missing.
QIcon window_icon(const QString& data_folder);

}  // namespace vantrel
