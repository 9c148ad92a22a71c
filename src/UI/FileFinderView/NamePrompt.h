#pragma once
// The small alerts that ask for one name (rename, new folder, new file, archive name) and
// the alert that reports a failed name operation.
#include <QString>
#include <optional>

namespace nameprompt {

struct Field {
    QString text;
    int width = 420;
    int fontPx = 0;            // 0: the alert's own font
    int selectLength = -1;     // characters selected from the start; -1 selects everything
};

// Shows the alert, without an icon, with an editable field; the field gets the focus and its
// selection from a unit posted just before the modal run. Returns the trimmed text when the
// first button was pressed, nothing otherwise.
std::optional<QString> Ask(const QString& message, const QString& informative, const QString& accept, const Field& field);

// Critical alert with the failure's title, the system's message and "OK".
void ShowFailure(const QString& title, const QString& message);

} // namespace nameprompt
