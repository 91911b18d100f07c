/*
 * Implements the Dialogs interface with Qt's static file dialogs and message boxes, each call
 * blocking until the person answers. ask_grid builds a GridDialog whose output button calls
 * save_file through this object, so a subclass that overrides save_file also answers that nested
 * question.
 */
#include "app/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

#include <QLineEdit>
#include <QPushButton>

#include "app/grid_dialog.h"
#include "app/place_memory.h"

namespace vantrel {

QString QtDialogs::open_file(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString QtDialogs::save_file(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, folder, filter);
}

QString QtDialogs::save_file_of_type(QWidget* parent, const QString& title, const QString& folder,
                                     const QString& filter, QString& chosen_filter)
{
    return QFileDialog::getSaveFileName(parent, title, folder, filter, &chosen_filter);
}

QString QtDialogs::existing_folder(QWidget* parent, const QString& title, const QString& folder)
{
    // ShowDirsOnly lists only folders, so no file can be picked.
    return QFileDialog::getExistingDirectory(parent, title, folder, QFileDialog::ShowDirsOnly);
}

void QtDialogs::message(QWidget* parent, MessageKind kind, const QString& title, const QString& text)
{
    switch (kind) {
    case MessageKind::Information: QMessageBox::information(parent, title, text); break;
    case MessageKind::Warning: QMessageBox::warning(parent, title, text); break;
    case MessageKind::Critical: QMessageBox::critical(parent, title, text); break;
    }
}

bool QtDialogs::question(QWidget* parent, const QString& title, const QString& text)
{
    // Only Yes gives true; the default No and any other result give false.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

SaveChoice QtDialogs::ask_save_changes(QWidget* parent, const QString& title, const QString& text)
{
    switch (QMessageBox::question(parent, title, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                  QMessageBox::Cancel)) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    // Any other button code maps to Cancel, the answer that keeps the unsaved changes.
    default: return SaveChoice::Cancel;
    }
}

bool QtDialogs::open_with_desktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool QtDialogs::ask_grid(QWidget* parent, const QString& area, std::size_t cells, GridRequest& request)
{
    // The dialog lives only for this call, parented to the caller's window, so request is filled
    // before it goes away.
    GridDialog dialog(area, cells, nullptr, parent);
    // Runs while exec() blocks: the save dialog opens over the grid dialog at the folder
    // remembered for WASP grids, and a cancelled choice leaves the field as it was.
    QObject::connect(dialog.output_button, &QPushButton::clicked, &dialog, [this, &dialog] {
        const QString chosen = save_file(&dialog, QStringLiteral("Save WASP Grid"),
                                         PlaceMemory::folder(PlaceKind::WaspGrid), QStringLiteral("Shapefile (*.shp)"));
        if (!chosen.isEmpty()) dialog.output_field->setText(chosen);
    });
    if (dialog.exec() != QDialog::Accepted) return false;
    // Accepting is not enough: true only when fill writes the options into request and returns
    // empty text.
    return dialog.fill(request).isEmpty();
}

}  // namespace vantrel
