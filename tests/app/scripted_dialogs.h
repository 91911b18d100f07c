#pragma once
// Dialogs answered by the test: queued answers, recorded questions.
#include <QString>
#include <QList>
#include <QSettings>
#include <QTemporaryDir>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <vector>

#include "app/dialogs.h"

struct ShownMessage {
    vantrel::MessageKind kind;
    QString title;
    QString text;
};

class ScriptedDialogs : public vantrel::Dialogs {
public:
    // The window's remembered folders and recent projects go to a folder of
    // this process, emptied for every new set of dialogs, never the user's own.
    ScriptedDialogs()
    {
        static QTemporaryDir settings_folder;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_folder.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_folder.path());
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vantrel"), QStringLiteral("vantrel")).clear();
    }
    std::deque<QString> answers;  // next dialog's result; none left means cancel
    QStringList asked;            // "title|folder|filter" of each file dialog, "title[|folder]" of a folder one
    std::vector<ShownMessage> messages;
    std::deque<bool> replies;  // next question's answer; none left means no
    QStringList questions;     // "title|text" of each question
    // The next answers to "Save changes?"; none left means Discard, so a
    // test that does not expect the question loses its changes as before.
    std::deque<vantrel::SaveChoice> save_choices;
    QStringList save_asked;    // "title|text" of each
    std::deque<QString> chosen_filters;  // the type picked in the next save dialog; none: the first
    QList<QUrl> opened;        // what was handed to the desktop
    bool desktop_opens = true; // what the desktop answers
    // Fills in the grid dialog; none means cancel. grid_asked: "area|cells".
    std::function<bool(vantrel::GridRequest&)> grid_answer;
    QStringList grid_asked;

    QString open_file(QWidget*, const QString& title, const QString& folder, const QString& filter) override
    {
        asked << title + "|" + folder + "|" + filter;
        return next();
    }
    QString save_file(QWidget*, const QString& title, const QString& folder, const QString& filter) override
    {
        asked << title + "|" + folder + "|" + filter;
        return next();
    }
    QString save_file_of_type(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                              QString& chosen_filter) override
    {
        chosen_filter = filter.section(";;", 0, 0);
        if (!chosen_filters.empty()) {
            chosen_filter = chosen_filters.front();
            chosen_filters.pop_front();
        }
        return save_file(parent, title, folder, filter);
    }
    vantrel::SaveChoice ask_save_changes(QWidget*, const QString& title, const QString& text) override
    {
        save_asked << title + "|" + text;
        if (save_choices.empty()) return vantrel::SaveChoice::Discard;
        const vantrel::SaveChoice choice = save_choices.front();
        save_choices.pop_front();
        return choice;
    }
    QString existing_folder(QWidget*, const QString& title, const QString& folder) override
    {
        asked << (folder.isEmpty() ? title : title + "|" + folder);
        return next();
    }
    using vantrel::Dialogs::existing_folder;
    void message(QWidget*, vantrel::MessageKind kind, const QString& title, const QString& text) override
    {
        messages.push_back({kind, title, text});
    }
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        questions << title + "|" + text;
        if (replies.empty()) return false;
        const bool yes = replies.front();
        replies.pop_front();
        return yes;
    }
    bool open_with_desktop(const QUrl& url) override
    {
        opened << url;
        return desktop_opens;
    }
    bool ask_grid(QWidget*, const QString& area, std::size_t cells, vantrel::GridRequest& request) override
    {
        grid_asked << area + "|" + QString::number(cells);
        return grid_answer && grid_answer(request);
    }

private:
    QString next()
    {
        if (answers.empty()) return QString();
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
