#pragma once
// A short modal message with one button, callable from any thread. Run() returns at once;
// the alert is shown application-modally on the main thread after the current unit of work.
#include "platform/Modal.h"

#include <QString>
#include <memory>

class Alert {
    // The fields live in state shared with the posted work, which reads them when it runs,
    // even after this object is gone.
    struct Fields {
        QString MessageText;
        QString InformativeText;
        QString ButtonTitle = QStringLiteral("OK");
        int Style = platform::Informational;
    };
    std::shared_ptr<Fields> state_ = std::make_shared<Fields>();

public:
    Alert() = default;
    Alert(const Alert& other) : state_(std::make_shared<Fields>(*other.state_)) {}
    Alert& operator=(const Alert& other) {
        *state_ = *other.state_;
        return *this;
    }

    QString& MessageText = state_->MessageText;          // the bold first line
    QString& InformativeText = state_->InformativeText;  // the text below it
    QString& ButtonTitle = state_->ButtonTitle;          // the only button
    int& Style = state_->Style;                          // 0 warning, 1 informational, 2 critical

    void Run();
};
