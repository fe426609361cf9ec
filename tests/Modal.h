#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <deque>
#include <functional>

// Answers the next modal dialog from inside its own event loop: f gets the dialog as soon as
// it runs. No real time passes.
inline void whenModal(std::function<void(QWidget*)> f) {
    QTimer::singleShot(0, [f = std::move(f)] {
        QWidget* w = QApplication::activeModalWidget();
        if (w)
            f(w);
    });
}

template <typename T>
T* child(QWidget* w, const char* name) {
    return w ? w->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Answers modal dialogs that come up one after another, each with the next action, while it
// lives: for a command that opens a dialog, then another from inside a question's answer.
class ModalAnswers {
public:
    explicit ModalAnswers(std::deque<std::function<void(QWidget*)>> actions)
        : actions_(std::move(actions)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // A dialog answered already is marked: a later one may sit at the same address.
            if (!w || actions_.empty() || w->property("answered").toBool())
                return;
            w->setProperty("answered", true);
            auto action = std::move(actions_.front());
            actions_.pop_front();
            action(w);
        });
        poll_.start(0);
    }
    // The actions no dialog came for.
    std::size_t left() const { return actions_.size(); }

private:
    std::deque<std::function<void(QWidget*)>> actions_;
    QTimer poll_;
};

// A click on the named button of a dialog, as an action of ModalAnswers.
inline std::function<void(QWidget*)> clickOn(const char* button) {
    return [button](QWidget* w) {
        if (auto* b = w->findChild<QAbstractButton*>(QLatin1String(button)))
            b->click();
    };
}
