#pragma once
// The window's file dialogs, message boxes and the desktop's opener behind
// one interface, so tests can answer them without a person or a viewer.
#include <QString>
#include <QUrl>
#include <cstddef>

class QWidget;

namespace vantrel {

struct GridRequest;

enum class MessageKind { Information, Warning, Critical };

// The answer to "Save changes?" before unsaved changes would be lost.
enum class SaveChoice { Save, Discard, Cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Each returns empty text when the person cancels.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& folder,
                              const QString& filter) = 0;
    virtual QString save_file(QWidget* parent, const QString& title, const QString& folder,
                              const QString& filter) = 0;
    // As save_file, with the filter the person picked in chosen_filter.
    virtual QString save_file_of_type(QWidget* parent, const QString& title, const QString& folder,
                                      const QString& filter, QString& chosen_filter) = 0;
    // folder: where the dialog starts; empty lets the platform choose.
    virtual QString existing_folder(QWidget* parent, const QString& title, const QString& folder) = 0;
    QString existing_folder(QWidget* parent, const QString& title) { return existing_folder(parent, title, QString()); }
    virtual void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) = 0;
    // A yes-or-no question; true for yes. No is the default answer.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // Save, Discard or Cancel; Cancel is the default answer.
    virtual SaveChoice ask_save_changes(QWidget* parent, const QString& title, const QString& text) = 0;
    // Hands a file or folder to the desktop's default application; false
    // when the desktop could not open it.
    virtual bool open_with_desktop(const QUrl& url) = 0;
    // File > Make WASP Grid from Plan...: the grid's options and shapefile
    // for the plan's area of `cells` real cells (0: not known) written into
    // request; false when the person cancels.
    virtual bool ask_grid(QWidget* parent, const QString& area, std::size_t cells, GridRequest& request) = 0;
};

// The platform's standard dialogs and message boxes.
class QtDialogs : public Dialogs {
public:
    QString open_file(QWidget* parent, const QString& title, const QString& folder,
                      const QString& filter) override;
    QString save_file(QWidget* parent, const QString& title, const QString& folder,
                      const QString& filter) override;
    QString save_file_of_type(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                              QString& chosen_filter) override;
    QString existing_folder(QWidget* parent, const QString& title, const QString& folder) override;
    using Dialogs::existing_folder;
    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    SaveChoice ask_save_changes(QWidget* parent, const QString& title, const QString& text) override;
    bool open_with_desktop(const QUrl& url) override;
    bool ask_grid(QWidget* parent, const QString& area, std::size_t cells, GridRequest& request) override;
};

}  // namespace vantrel
