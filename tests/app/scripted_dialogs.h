#pragma once
// Dialogs answered by the test: queued answers, recorded questions.
#include <QString>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <vector>

#include "app/dialogs.h"

struct ShownMessage {
    vantrel::MessageKind kind;
    QString title;
    QString text;
};

class ScriptedDialogs : public vantrel::Dialogs {
public:
    std::deque<QString> answers;  // next dialog's result; none left means cancel
    QStringList asked;            // "title|filter" of each file or folder dialog
    std::vector<ShownMessage> messages;
    std::deque<bool> replies;  // next question's answer; none left means no
    QStringList questions;     // "title|text" of each question
    QList<QUrl> opened;        // what was handed to the desktop
    bool desktop_opens = true; // what the desktop answers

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
    QString existing_folder(QWidget*, const QString& title) override
    {
        asked << title;
        return next();
    }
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

private:
    QString next()
    {
        if (answers.empty()) return QString();
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
