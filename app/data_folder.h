#pragma once
// The program's data folder: where the installed data files (the icons and
// the users' manual) lie.
#include <QIcon>
#include <QString>

namespace vantrel {

// The first of these that exists: "data" beside the executable (build tree),
// the installed share folder relative to the executable's folder; otherwise
// the working folder.
QString data_folder_for(const QString& executable_folder, const QString& working_folder);

// data_folder_for with the running executable's folder and the current folder.
QString program_data_folder();

inline constexpr const char* kUserGuideFileName = "Vantrel Users' Manual.pdf";

// The user guide in the data folder, else in the working folder; empty
// when neither holds it.
QString user_guide_path(const QString& data_folder, const QString& working_folder);

// "vantrel.ico" from the data folder; a null icon when the file is missing.
QIcon window_icon(const QString& data_folder);

}  // namespace vantrel
